// The logging category of the MIDI subsystem.
#pragma once

#include <QLoggingCategory>

namespace midi {
Q_DECLARE_LOGGING_CATEGORY(lcMidi)
}
