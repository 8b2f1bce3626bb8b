// How far the notes of a Standard MIDI File reach, read straight from its bytes without building
// its events: what a caller needs to refuse a file for its length before reading it costs memory
// in proportion to its events (a 50 MB file holds some twelve million).
#pragma once

#include <cstdint>
#include <span>

namespace midi {

struct SmfExtent {
    // Every track was read to its end as the reader reads it: only then do the figures below
    // bound what the reader finds.
    bool known = false;
    int division = 0;                      // ticks per quarter note
    std::int64_t lastNoteTick = -1;        // the latest note-on outside the drum channel; -1: none
    std::int64_t notes = 0;                // note-ons outside the drum channel
    std::int64_t endTick = 0;              // the latest tick of any track
    std::int64_t longestMeterTicks = 0;    // the longest measure of 4/4 and the file's time signatures
};

// The extent of a Standard MIDI File of format 0 or 1, plain or in a RIFF form. Not known for
// any other file, for SMPTE time, or when a track holds anything the reader would stop at or
// read another way (a running status after a meta event, a data byte above 127, a tick past
// SmfTrackReader::kMaxTick).
SmfExtent ScanSmfExtent(std::span<const std::uint8_t> file);

// The fewest measures the file's measure map can hold up to its last note, less one whole note
// that quantising may move it back: no measure is longer than the longest time signature or the
// map's shortest stretched measure (ShortestMeasureOfMap). 0 when the extent is not known.
std::int64_t FewestMeasuresToLastNote(const SmfExtent& extent);

}  // namespace midi
