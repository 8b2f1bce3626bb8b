// Reading Standard MIDI Files, plain or wrapped in a RIFF form "RMID", into a
// sequence.
//
// Reading is tolerant: every chunk is read within its declared size (clamped to the file),
// unknown chunks are skipped, and a damaged track keeps what came before the damage. What was lost
// is reported as damage; a file opens unless it has no MIDI header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "midi/smf/smf_stream.h"
#include "platform/file_reading.h"

namespace midi {

class CMidiSequence;

struct SmfReadReport {
    enum class Status {
        kRead,               // the sequence holds the file's content
        kNotMidi,            // no MThd (or RIFF without a "data" chunk first): the sequence is unchanged
    };
    Status status = Status::kNotMidi;
    int format = 0;
    int tracksRead = 0;
    int tracksBeyondLimit = 0;  // MTrk chunks past the 127 track numbers a sequence has: not read
    bool riff = false;
    SmfReadLog log;

    bool isDamaged() const { return !log.damage.empty(); }
};

// How a track's events reach the track: all at once after the track is read (the fast way), or
// each as it is read through the track's list operations (for tests that compare the two; they
// differ in the list keys only).
enum class SmfTrackStorage { kFileRun, kEventByEvent };

// Told of each track once it is read, before the next one is read: a reader of a large file may
// use the track and then free its events (CMidiSequence::EmptyTrack).
using SmfTrackRead = std::function<void(CMidiSequence& sequence, int track)>;

// Replaces the sequence's content (and its document's timing and length) with the file's. The
// measure map is rebuilt and both undo lists are emptied.
SmfReadReport ReadMidiData(CMidiSequence& sequence, std::span<const std::uint8_t> bytes,
                           SmfTrackStorage storage = SmfTrackStorage::kFileRun, const SmfTrackRead& trackRead = {});

// Files beyond this size are refused before they are loaded; the largest MIDI files in use are a
// few megabytes.
inline constexpr std::uintmax_t kMaxMidiFileBytes = std::uintmax_t{1} << 30;

// The bytes of a MIDI file: a regular file of at most kMaxMidiFileBytes. On failure `bytes` is
// empty and `detail` (when given) holds the system's reason or the size.
platform::FileLoadError LoadMidiFileBytes(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                                          std::string* detail = nullptr);

// Reads a file and tells the user what went wrong: "Unable to open file %s", "This is not MIDI
// file" (each: result 0), or that the file was damaged and opened with what
// could be read, or held more tracks than a sequence has (result 1).
int ReadMidiFile(CMidiSequence& sequence, const std::filesystem::path& path);

}  // namespace midi
