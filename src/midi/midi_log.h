// The logging category of the MIDI subsystem. Code that tools link writes plain lines under
// kMidiLog (platform/log.h); the Qt-side code (timer, ports) logs through lcMidi.
#pragma once

#include <QLoggingCategory>

#include "platform/log.h"

namespace midi {
Q_DECLARE_LOGGING_CATEGORY(lcMidi)
inline constexpr platform::LogCategory kMidiLog{"qv.midi"};
}
