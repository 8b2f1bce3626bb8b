/*
 * Defines the Qt logging category lcMidi that the header declares.
 */
#include "midi/midi_log.h"

namespace midi {
Q_LOGGING_CATEGORY(lcMidi, "qv.midi")
}
