// Stem flips made by the layout.
#include "model/layout/stem_flip.h"

#include "model/layout/layout_common.h"
#include "store/column_records.h"

namespace model::layout {

// Exchanging bits by XOR makes a second call restore direction, byte 29 and head sides, though not
// the selection. The stem's box is not recomputed, so LayoutColumnStemsAndBeams starts its layout
// again after a flip.
int FlipStemRecord(store::StaffBlockRef b, int stem) {
    if (!b || !store::streams::tagAt(b, stem, kStem)) return 0;
    const store::StemRec s(b.record(stem));
    s.setStemFlags(std::uint8_t(s.stemFlags() ^ (store::StemRec::kDown | store::StemRec::kUp)));
    s.setByte29(std::uint8_t(s.byte29() ^ store::StemRec::kFlipped));
    s.setSelected(false);
    const int n = s.noteCount();
    int seen = 0;
    // The stem, column and bar line stops keep a note count that is too high from reaching another
    // stem's heads.
    for (int off = store::streams::nextRecord(b, stem); off >= 0 && seen < n; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kStem || isColumn(t) || t == kBarl) break;
        if (t != kNote) continue;
        ++seen;
        // The heads change sides with the stem.
        const store::NoteRec note(b.record(off));
        note.setPlacement(std::uint8_t(note.placement() ^ (store::NoteRec::kHeadLeft | store::NoteRec::kHeadRight)));
    }
    return 1;
}

}  // namespace model::layout
