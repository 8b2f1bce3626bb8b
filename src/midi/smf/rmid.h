// RIFF MIDI files: a RIFF form "RMID" whose "data" chunk holds a Standard MIDI File.
//
//   "RIFF" u32le size-of-rest "RMID"  "data" u32le size  <SMF bytes>  [pad byte when odd]
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "midi/smf/smf_stream.h"

namespace midi {

struct RmidContent {
    bool isMidi = false;  // false: a RIFF file whose first chunk inside the form is not "data"
    bool riff = false;
    std::span<const std::uint8_t> smf;  // the Standard MIDI File inside (or the whole input)
    std::size_t offset = 0;             // where it starts in the input
};

// Finds the SMF in a file: the whole file, or the "data" chunk of a RIFF form (its form type is
// not checked; a size past the end is clamped and reported as damage).
RmidContent unwrapRmid(std::span<const std::uint8_t> file, SmfReadLog& log);

// Puts an SMF into a RIFF form "RMID"; a pad byte follows an odd-sized SMF.
std::vector<std::uint8_t> wrapRmid(std::span<const std::uint8_t> smf);

}  // namespace midi
