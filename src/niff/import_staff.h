// The contents pass of the NIFF import: one system's bar lines, then each staff's signatures,
// notes, rests and slice signs, walked from the file's chunks and inserted through the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "niff/niff_parser.h"
#include "platform/geometry.h"

namespace model {
class ScoreModel;
}

namespace niff {

// NIFF staff coordinates (relative to the staff's top-left corner) to page points of the score
// staff: each axis scaled by score extent / file extent (truncating), unchanged when equal.
struct NiffStaffScale {
    std::int32_t niffWidth = 1, niffHeight = 1;
    std::int32_t left = 0, top = 0, width = 1, height = 1;  // the score staff, page dots
    std::int32_t lineHeight = 1;  // the staff's height between its outer lines
    int x(std::int64_t v) const { return niffWidth == width ? int(v) : int(v * width / niffWidth); }
    int y(std::int64_t v) const { return niffHeight == height ? int(v) : int(v * height / niffHeight); }
    // A staff-relative file point as a page point, x held inside the staff.
    platform::Point page(std::int64_t nx, std::int64_t ny) const;
    // The page y of staff step s (0 the bottom line, 8 the top line), where the store reads that
    // step back (half a line space per step, rounded to nearest).
    int stepY(int step) const;
};

// Maps a NIFF dynamic code to the score's (0: none) and a navigation code likewise.
int NiffDynamicCode(int niff);
int NiffRepeatMarkCode(int niff);
// The tempo-word code (1 Lento .. 8 Prestissimo) of a text, trimmed and in any case; 0 for none.
int NiffTempoWordCode(const std::string& text);
// The bar-line style of a sum of bar codes.
int NiffBarLineStyle(int barCode);
// The clef code of a clef chunk's shape, staff step and octave number; 0 for none.
int NiffClefCode(int shape, int step, int octave);
// An ending count from an ending text: last digit - first digit + 1, 1 without digits.
int NiffEndingCount(const std::string& text);

// A tie waiting for the whole score: it goes from the note nearest its head (staff-relative)
// to the next note of that pitch, which may stand in a later system.
// A head waiting for its tie keeps the tie's number (1-based) in its spare header word; the tie
// build clears it again.
constexpr std::size_t kMaxTieMark = 0x7FFF;

struct NiffPendingTie {
    int page = 0, system = 0, staff = 0;
    int x = 0, y = 0;
    int direction = 0;  // 1 below, -1 above, 0 the layout's choice
    bool invisible = false;
    int step = 0;  // the head's step byte: a crowded staff finds its note by x and pitch
    int mark = 0;  // the number written into the head's unused header word until the tie is built
    // The step of the head the file closes the tie at in the same staff, -1 where it names none
    // there: a note tied to its enharmonic respelling ends on another step than it starts.
    int endStep = -1;
};

// What the contents pass carries from staff to staff: the ties waiting for the whole score and
// whether the score's tempo has been taken from a metronome mark.
struct NiffImportState {
    std::vector<NiffPendingTie> ties;
    bool scoreTempoSet = false;
    // Note chunks of the file whose heads the store did not take (no column at their place, a
    // head the stem already has): the import's warning counts them.
    int notesNotPlaced = 0;
};

// The ties, once every system is filled, through the layout's tie placement: each goes from its
// note to the note of its step (or of the step of the head the file closes it at) that starts
// where it ends by the durations of the voices, in any voice, else (without one installed) to the
// next note of its pitch in its voice or staff, or in the opening measure of the same staff of
// the next system; ties that cannot be placed are skipped.
void BuildNiffTies(model::ScoreModel& score, const std::vector<NiffPendingTie>& ties);

// Row 0 of the score stands on the system that was built from system `system` of page `page`
// of the file. The bar lines of the system, then every staff. 1, or 0 when a time slice of the
// first staff has no placement (the file lacks the graphical data to place the bar lines).
int ImportNiffSystemContents(CNiffParser& parser, int page, int system, model::ScoreModel& score,
                             NiffImportState* state = nullptr);

}  // namespace niff
