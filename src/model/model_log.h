// The logging category of the score engine: fonts found or missing, data it refused.
#pragma once

#include <QLoggingCategory>

namespace model {
Q_DECLARE_LOGGING_CATEGORY(lcModel)
}
