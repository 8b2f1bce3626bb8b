// Chords of heads without a stem (whole notes), found box by box by the note-head finder during
// the page's inter-stave scan and grouped per stave by x.
//
// When the scan is over, completeChords analyses each chord as a stem-built one (stacked heads
// settled, head boxes refined, marks, augmentation dots) and inserts a copy into the stave's stem
// table in right-to-left order, where the page's chord passes and the chord writer take it like any
// other chord. The table lives for one page pass.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "recognition/notes/note_head_finder.h"
#include "recognition/notes/stem_record.h"
#include "recognition/signs/localizer/page_localizer.h"

namespace recognition::signs {

class StemlessChordTable {
public:
    // One chord array per stave record of the localizer (the slots in use from 0); none when the
    // page has no stave.
    explicit StemlessChordTable(PageLocalizer& localizer);

    int staveCount() const { return m_staveCount; }
    const std::vector<std::unique_ptr<notes::StemRecord>>& chordsOf(int stave) const {
        return m_chords[std::size_t(stave)];
    }

    // Takes the heads the finder found for `stave`: into the first chord whose centre lies within
    // two head widths of the first head, skipping steps the chord holds, else as a new chord. A
    // chord keeps at most 16 heads; further heads are refused. False when the finder holds no head
    // or the table has no stave.
    bool addFoundHeads(int stave, const notes::NoteHeadFinder& finder);
    // The same for head boxes and their steps given directly (boxes[k] at steps[k]).
    bool addFoundHeads(int stave, std::span<const Rect> boxes, std::span<const int> steps);

    // Analyses every chord and inserts a copy into its stave's stem table; then merges overlapping
    // chords of the page. A chord whose analysis throws CLocExc is left out. False without staves.
    bool completeChords();

    // Of two heads a step apart at nearly the same x, the one on a line goes.
    static void dropStackedHeads(notes::StemRecord& chord);
    // Ledger lines between a head and the stave (0 for steps 128..136).
    int probeLedgerLines(int step, const Rect& head, int stave);
    // Inserts a copy of the chord into the stave's stem table; a full table drops it.
    void insertIntoStave(int stave, const notes::StemRecord& chord);
    // A whole note whose head touches another chord's head a second or a unison away was moved
    // aside by the engraver: the two sound together, so each is pointed at the other's column. So
    // are an up stem's lowest head and a down stem's highest head a step under it, set beside it
    // to the right with the two stems together between them.
    static void joinDisplacedHeads(StaveParams& stave);

    // Marks of a completed chord (accents, tenuto, fermatas); not called when empty.
    std::function<void(notes::StemRecord&, StaveParams&)> findMarks;
    // Heard after a chord was inserted at `index` of the stave's table (the page's beam references
    // to the stems from there on have already moved up by one); not called when empty.
    std::function<void(int stave, int index)> stemInserted;

private:
    PageLocalizer& m_localizer;
    int m_staveCount = 0;
    std::vector<std::vector<std::unique_ptr<notes::StemRecord>>> m_chords;
};

std::string dump(const StemlessChordTable& table);

}  // namespace recognition::signs
