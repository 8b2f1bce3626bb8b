// Standard MIDI files built byte by byte for the reader and writer tests, and Debian's midicsv as
// an independent reader of what the writer makes.
#pragma once

#include <cstdint>
#include <climits>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace midi {
class CMidiSequence;
}

namespace midi::testing_midi {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::initializer_list<int> values);
Bytes operator+(Bytes a, const Bytes& b);
// A chunk with its id and big-endian size (the body's, unless `declared` is given).
Bytes chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declared = {});
Bytes mthd(int format, int tracks, int division);
// MThd followed by one MTrk per body.
Bytes smfFile(int format, int division, const std::vector<Bytes>& tracks);
// A RIFF form "RMID" around `inside`, and a chunk inside it (little-endian size).
Bytes riff(const Bytes& inside);
Bytes riffChunk(std::string_view id, const Bytes& body);

// A note as midicsv shows it, paired first-in first-out per track, channel and key as the MIDI
// document pairs them; length -1 for a note-on never ended.
struct CsvNote {
    int channel;
    int key;
    long start;
    long length;
    bool operator<(const CsvNote& o) const;
    bool operator==(const CsvNote& o) const = default;
};
// midicsv's output for a file; empty when midicsv is not installed.
std::optional<std::string> midicsv(const std::filesystem::path& file);
// The notes of midicsv output, sorted; only those of the first `tracks` MTrk chunks when given.
std::vector<CsvNote> csvNotes(const std::string& csv, int tracks = INT_MAX);
// The system-exclusive messages of midicsv output as "tick: bytes", sorted.
std::vector<std::string> csvSystemExclusive(const std::string& csv);

// What a read leaves in a sequence, event by event (a partner and the track's name events by
// their place in the list, since keys may differ) with each track's counts and the document's
// slot use: two reads that stored the same tracks give the same text.
std::string describeRead(const CMidiSequence& sequence);
// Reads the file event by event through the track's list operations and as one run per track,
// and expects the same tracks and the same report.
void expectBothStoragesAgree(const Bytes& file, bool allowOverlaps);

}  // namespace midi::testing_midi
