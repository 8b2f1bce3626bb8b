// Writing a sequence as a Standard MIDI File of format 0 or 1, plain or as RIFF MIDI.
//
// The tracks are written in play order through a cursor, so repeats, endings and jumps of the
// measure map are unrolled; tied notes are written as one note; notes still sounding at a jump or
// at the end get their note-offs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace midi {

class CMidiSequence;

// File types of WriteMidiFile.
enum MidiFileType : int {
    kSmfFormat0 = 1,
    kSmfFormat1 = 2,
    kRmidFormat0 = 3,
    kRmidFormat1 = 4,
};

// A file that cannot be made (a gap or a message too long for the format, a file too large).
class SmfWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file type that keeps the form the sequence was read in: format 0 stays format 0, every
// other format is written as format 1, and a RIFF MIDI file stays RIFF.
int SavedFileType(const CMidiSequence& sequence);

// The bytes of the file. Program, volume and pan that the document's channel states hold are
// written at tick 0 where the tracks lack them; the sequence is left as it was on every path.
// Throws SmfWriteError.
std::vector<std::uint8_t> WriteMidiData(CMidiSequence& sequence, int type);

// Writes the file through a temporary file in its folder that replaces it only once complete,
// so a failed save leaves the previous file as it was. Every failure is shown to the user and
// gives 0. A successful save empties the undo and redo lists.
int WriteMidiFile(CMidiSequence& sequence, const std::filesystem::path& path, int type);

}  // namespace midi
