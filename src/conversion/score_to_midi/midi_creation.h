// Score-to-MIDI creation: the whole MIDI of a score made anew in its linked MIDI document. One
// walk over the records: per system, every staff's measures are read (clef, key and time
// signature in force, the columns with their stems and notes), the measures of a system take the
// length of their longest staff, and then every bar line gets its link event and every note its
// note-on and note-off under the link of its measure.
//
// Voices of a staff run side by side: a column starts where the voices it holds have got to, and
// each voice then moves on by its stem's duration (dots and tuplets counted). Grace notes take
// their time from the note before them or from the one they ornament, as the playback options
// say; articulations, ornaments, fermatas, glissandi, swing, hairpins, tempo marks, lyrics and
// the navigation marks the player follows are played as marked.
#pragma once

#include <cstdint>
#include <functional>

#include "store/score_header.h"

namespace conversion {

// What a creation made, for the caller's report.
struct MidiCreationResult {
    int notes = 0;
    int measures = 0;
    std::int32_t lengthTicks = 0;
    bool cancelled = false;
};

// Told after each system with the staff blocks made and their total; answering false cancels.
using MidiCreationProgress = std::function<bool(int done, int total)>;

// Makes the MIDI of the whole score in its linked document (which must exist); row 3 is used and
// restored. 0 without a linked document, and 0 when cancelled: then the linked MIDI is left empty
// and marked stale, so it is made anew the next time it is needed.
int CreateMidiOfScore(store::ScoreContext& ctx, MidiCreationResult* result = nullptr,
                      const MidiCreationProgress& progress = {});
// The same, from 20 staff blocks on under the progress dialog with the text of string `textId`
// (0: "MIDI creation, please wait..."), one step per staff and without a Cancel.
int CreateMidiOfScoreWithProgress(store::ScoreContext& ctx, std::uint32_t textId,
                                  MidiCreationResult* result = nullptr);

// After an edit inside the measure that holds `recordOffset` on row `row`'s staff (negated for a
// record just removed from there): makes that measure's MIDI again in place, with the measure
// before it and those its ties and grace notes run into, leaving the rest of the linked MIDI as
// it is, so that it equals what a whole creation of the edited score makes. A measure that now
// lasts longer or shorter in the same meter moves every later link event of the score part, with
// its measure, in every track. 1 when patched; 0 when the edit reaches further than those
// measures (their meters or signatures changed, a length change meets several score parts, a
// drum track, whole-measure notes, legato over bar lines or a repeated measure; notes cross
// staves, glissandi, trills, hairpins, tempi, lyrics or repeat signs are involved, or the staff's
// channels would be set up differently) or the linked MIDI is not made: the caller then makes
// the whole MIDI again.
int PatchMidiOfMeasure(store::ScoreContext& ctx, int row, int recordOffset);
// The same for every measure of row `row`'s staff in its system (an edit of several measures).
int PatchMidiOfStaff(store::ScoreContext& ctx, int row);

// After an edit of signs on row `row`'s staff (clefs, key or time signatures, line symbols) from
// a record on to `nextOffset` on the same staff, or to the end of the score part when that is
// -1: makes the staff's measures in its system again, and those of the same staff in the next
// systems while the clefs their measures start in change. 1 when patched; 0 when the edit
// reaches further than the patch can follow (measure lengths, keys or meters, or anything
// PatchMidiOfMeasure refuses), and the caller then makes the whole MIDI again.
int UpdateMidiFromRecord(store::ScoreContext& ctx, int row, int nextOffset);

// Makes every measure play once, in the order of the printed pages: repeats, endings and jumps of
// the linked MIDI are dropped and its measure map rebuilt. 0 without a linked document.
int PlayInPageOrder(store::ScoreContext& ctx);

// Links the score to a MIDI document when it has none and makes its MIDI; the link table's maker
// and the store's MIDI updates call this.
int CreateLinkedMidiOfScore(store::ScoreHeader* header, store::ScoreContext* ctx);

}  // namespace conversion
