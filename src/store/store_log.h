// The logging category of the score store: corrupt data met and refused growth, never per record.
#pragma once

#include <QLoggingCategory>

namespace store {
Q_DECLARE_LOGGING_CATEGORY(lcStore)
}
