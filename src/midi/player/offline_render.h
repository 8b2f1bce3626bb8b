// Plays a MIDI document through the player, the clock's engine and the synthesiser in lockstep
// with a clock moved by hand, and answers the samples: what the user hears, rendered without an
// audio device (tests, and the midi-render tool).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midi {

class CMidDoc;

struct RenderOptions {
    std::string soundFont;                    // empty: the system's General MIDI sound font
    int sampleRate = 44100;
    std::int64_t stepNs = 10'000'000;         // how far the clock moves per step (10 ms)
    std::int64_t limitNs = 900'000'000'000;   // stop after 15 minutes of music at most
    std::int64_t tailNs = 1'500'000'000;      // rendered after the end, for the notes to die away
};

struct RenderResult {
    bool ok = false;
    std::string error;
    std::vector<float> stereo;  // interleaved left, right
    int sampleRate = 44100;
    std::int64_t playedNs = 0;  // when the player stopped
};

// Plays the document from its start (or its play range) to its end.
RenderResult RenderDocument(CMidDoc& doc, const RenderOptions& options = {});

}  // namespace midi
