// Stem flips made by the layout.
#include "model/layout/stem_flip.h"

#include "model/layout/layout_common.h"

namespace model::layout {

int FlipStemRecord(store::StaffBlockRef b, int stem) {
    if (!b || !store::streams::tagAt(b, stem, kStem)) return 0;
    std::uint8_t* s = b.record(stem);
    s[18] ^= 0x0C;
    s[29] ^= 0x08;
    s[5] &= std::uint8_t(~0x01);
    const int n = stemNoteCount(s);
    int seen = 0;
    for (int off = store::streams::nextRecord(b, stem); off >= 0 && seen < n; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kStem || isColumn(t) || t == kBarl) break;
        if (t != kNote) continue;
        ++seen;
        b.record(off)[10] ^= 0xC0;
    }
    return 1;
}

}  // namespace model::layout
