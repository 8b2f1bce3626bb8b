// Writes the voices of a conversion plan into a new score through the store's editing
// operations: pages, systems and staves of the computed geometry, then system by system the
// clefs, key and time signatures and bar lines, and staff by staff the notes and rests of every
// measure at x positions proportional to their time.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "conversion/midi_to_score/conversion_progress.h"
#include "conversion/midi_to_score/score_geometry.h"
#include "conversion/midi_to_score/system_spacing.h"
#include "conversion/midi_to_score/track_notes.h"

namespace model {
class ScoreModel;
}
namespace store {
struct ScoreContext;
}

namespace conversion::midi_to_score {

// What a staff takes from its track: its instrument, and the port, channel and mixer settings
// the MIDI document holds for the track's channel.
struct StaffInstrument {
    std::string name;  // empty: the part's name stays
    int program = -1;  // -1: none set
    int channel = 0;
    int port = -1;     // -1: no channel of the document (port, channel and mixer stay)
    int volume = 100;
    int pan = 64;      // 0..127, 64 the middle
    int transposition = 0;
    bool muted = false;
    bool solo = false;
};

// A tempo the score takes from the start of a measure on.
struct TempoChange {
    int measure = 1;  // numbered from 1
    int bpm = 120;    // quarter notes per minute
};

struct ScoreSource {
    std::string title;
    int tempoBpm = 120;
    std::vector<TempoChange> tempoChanges;  // in measure order; kept as the score's tempo points
    std::vector<StaffInstrument> instruments;  // one per staff of the plan, or none
};

struct ScoreWriteReport {
    bool built = false;      // the empty score with its pages exists
    bool cancelled = false;
    int notesWritten = 0;    // note heads
    int restsWritten = 0;
    int refused = 0;         // spans the store refused (full columns, no room)
    int notesNotPlaced = 0;  // notes of the file the score does not play: merged, refused and unisons
    int merged = 0;          // of them struck with another note of their key at one onset of a staff
    int unisons = 0;         // of them chord notes doubling a key already in the chord, shown once
    int ties = 0;
    int tuplets = 0;
};

// Replaces the score's tempo points (10-byte entries: measure, offset in the measure, quarter
// notes per minute, flags) with one at the start of each change's measure; the last change of a
// measure holds. Changes beyond what one block keeps are dropped. False when memory is short.
bool writeTempoPoints(store::ScoreContext& ctx, std::span<const TempoChange> changes);

// Builds the engine's (empty) score from the plan, its systems where `places` puts them. The
// plan's voices are consumed measure by measure. `progress` gets one step per staff and measure
// and may cancel; a cancelled or failed write leaves a partial score that the caller discards.
ScoreWriteReport writeConvertedScore(model::ScoreModel& engine, ConversionPlan& plan, const ScoreGeometry& geometry,
                                     const std::vector<SystemPlace>& places, const ScoreSource& source,
                                     ConversionProgress* progress = nullptr);

}  // namespace conversion::midi_to_score
