#include "midi/midi_log.h"

Q_LOGGING_CATEGORY(lcMidi, "qv.midi")
