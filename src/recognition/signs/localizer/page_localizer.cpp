/*
 * Holds the records of a page's staves beside the lists of its recognised symbols, tells whether a
 * box meets one of those symbols, and paints them all into a page mask. Stave records come into
 * being on the first getStave; the other accessors only look them up. Several walks end at the
 * first empty slot, so slots have to be filled from 0 upwards without a gap. The mask is built
 * from the finished lists, and heads are then refined against the filled page; reset empties
 * everything for the next page.
 */
#include "recognition/signs/localizer/page_localizer.h"

#include <algorithm>
#include <new>

#include "recognition/common/loc_exc.h"
#include "recognition/notes/mask_chord.h"
#include "recognition/signs/localizer/page_stem_passes.h"

namespace recognition::signs {

namespace {

// Points the measures of every stave record at other run images for the lifetime of the guard.
class RunsSwap {
public:
    RunsSwap(PageLocalizer& l, const page::PageRuns& runs) : m_l(l) {
        for (int s = 0; s < kMaxStaveSlots && l.staveAt(s); ++s) {
            m_saved.push_back(l.staveAt(s)->metrics.page);
            l.staveAt(s)->metrics.page = &runs;
        }
    }
    // Runs on an exception too, so no stave is left pointing at the substitute runs. The stave
    // records must outlive the guard, since each is looked up again here without a null test.
    ~RunsSwap() {
        for (std::size_t s = 0; s < m_saved.size(); ++s) m_l.staveAt(int(s))->metrics.page = m_saved[s];
    }
    RunsSwap(const RunsSwap&) = delete;
    RunsSwap& operator=(const RunsSwap&) = delete;

private:
    PageLocalizer& m_l;
    std::vector<const page::PageRuns*> m_saved;
};

}  // namespace

PageLocalizer::PageLocalizer() { reset(); }

PageLocalizer::~PageLocalizer() = default;

// The count rises only once the record exists: a failed allocation leaves the slot empty and
// reaches callers as a CLocExc like the other errors.
StaveParams& PageLocalizer::getStave(int n) {
    if (n < 0 || n >= kMaxStaveSlots) throw common::CLocExc(common::LocExcKind::BadNumStave, n);
    std::unique_ptr<StaveParams>& slot = m_staves[std::size_t(n)];
    if (!slot) {
        try {
            slot = std::make_unique<StaveParams>();
        } catch (const std::bad_alloc&) {
            throw common::CLocExc(common::LocExcKind::NoMemory);
        }
        ++m_staveCount;
    }
    return *slot;
}

// Null for a number out of range as well as for an empty slot, which lets loops use it as their
// end condition.
StaveParams* PageLocalizer::staveAt(int n) {
    if (n < 0 || n >= kMaxStaveSlots) return nullptr;
    return m_staves[std::size_t(n)].get();
}

StaveLink& PageLocalizer::getStaveLink(int n) {
    if (n < 0 || n >= kMaxStaveSlots) throw common::CLocExc(common::LocExcKind::BadNumStave, n);
    return m_links[std::size_t(n)];
}

int PageLocalizer::meanHeadWidth() const {
    int sum = 0, staves = 0;
    for (const auto& s : m_staves) {
        if (!s) break;
        sum += s->metrics.head.mean;
        ++staves;
    }
    // Without staves this returns the sum, 0, and avoids the division. Otherwise the mean is cut
    // to an integer: heads of 20 and 25 give 22.
    if (staves == 0 || sum <= 0) return sum;
    return sum / staves;
}

bool PageLocalizer::findSignOverlap(Rect& box) const {
    return clefs.findOverlap(box) || keySignatures.findOverlap(box) || timeSignatures.findOverlap(box) ||
           rests.findOverlap(box);
}

bool PageLocalizer::matchGapStroke(Rect& box) const {
    for (const common::SymbolItem& it : gapStrokes.items()) {
        Rect raised = it.rect;
        // The stroke also claims boxes just above it: with a height of 60 and its top at row 100
        // it is tested from row 90. The caller gets the box as stored, not the raised one.
        raised.top -= it.rect.height() / 6;
        if (common::boxesMeet(raised, box)) {
            box = it.rect;
            return true;
        }
    }
    return false;
}

bool PageLocalizer::matchBeamBox(Rect& box) const {
    for (const notes::BeamRecord& b : beams.beams()) {
        const notes::BeamLine& l = b.line;
        // The ends may come in either order: (10,40) to (90,20) spans rows 20 to 40. For a slanted
        // beam this takes in the corners off the line too.
        const Rect spanned{std::min(l.x0, l.x1), std::min(l.y0, l.y1), std::max(l.x0, l.x1), std::max(l.y0, l.y1)};
        if (common::boxesMeet(spanned, box)) {
            box = spanned;
            return true;
        }
    }
    return false;
}

// Compares the whole low byte, so a rest coded 0x15 does not match here, though trimFlagsAtRests,
// which masks with 0x0F, accepts it.
bool PageLocalizer::matchEighthRest(Rect& box) const {
    for (const common::RestItem& it : rests.items())
        if ((it.code & 0xFF) == 5 && common::boxesMeet(it.rect, box)) {
            box = it.rect;
            return true;
        }
    return false;
}

bool PageLocalizer::matchClefBox(Rect& box) const { return clefs.findOverlap(box); }

bool PageLocalizer::matchTimeSignatureBox(Rect& box) const { return timeSignatures.findOverlap(box); }

std::vector<int> PageLocalizer::strokeWidths(const page::StaveSystemList& staves) const {
    std::vector<int> widths;
    for (int i = 0; i < staves.count(); ++i) {
        // A stave without a record still gets an entry, 0, so that the widths stay in step with
        // the stave list.
        const StaveParams* s = i < kMaxStaveSlots ? m_staves[std::size_t(i)].get() : nullptr;
        widths.push_back(s ? s->metrics.strokeWidth : 0);
    }
    return widths;
}

int PageLocalizer::buildPageMask(const page::PageView& page, const page::StaveSystemList& staves,
                                 page::PageRuns& runs, std::span<const Rect> marks) {
    mask.init(page, staves, 3, strokeWidths(staves));
    return fillPageMask(runs, marks);
}

int PageLocalizer::buildPageMask(const page::PageRuns& page, const page::StaveSystemList& staves,
                                 page::PageRuns& runs, std::span<const Rect> marks) {
    mask.init(page, staves, 3, strokeWidths(staves));
    return fillPageMask(runs, marks);
}

// The symbols must be painted before the staff lines are restored and the runs rebuilt, because
// the refinement reads those runs.
int PageLocalizer::fillPageMask(page::PageRuns& runs, std::span<const Rect> marks) {
    maskStems(*this, notes::MaskMode::ChordParts);
    signBoxes.markInMask(mask);
    gapStrokes.markInMask(mask);
    beams.mark(mask);
    clefs.markInMask(mask);
    keySignatures.markInMask(mask);
    timeSignatures.markInMask(mask);
    barlines.markInMask(mask);
    rests.markInMask(mask);
    for (const Rect& r : marks) mask.fillRect(r);
    mask.restoreStaffLines();
    mask.rebuildRunImages(runs);
    // Accidentals hidden among the recognised symbols stand free on the filled page.
    int refined = 0;
    {
        // The inner block ends the swap before the heads are trimmed, so later steps see the
        // staves' own page again.
        const RunsSwap onFilled(*this, runs);
        refined = refineAllHeads(*this);
    }
    if (refined <= 0) return refined;
    // Newly refined heads change what the stems cover, so the mask is painted once more and the
    // staff lines restored after it; the runs are not rebuilt.
    trimCoveredHeads(*this);
    maskStems(*this, notes::MaskMode::LaterRefined);
    mask.restoreStaffLines();
    return refined;
}

// Counts only the unbroken run from slot 0: with slots 0, 1 and 3 filled it gives 2, while
// m_staveCount is 3.
int PageLocalizer::slotCount() {
    int n = 0;
    while (n < kMaxStaveSlots && m_staves[std::size_t(n)]) ++n;
    return n;
}

int PageLocalizer::stemCount(int stave) {
    StaveParams* s = staveAt(stave);
    return s ? s->stemCount() : 0;
}

notes::StemRecord& PageLocalizer::stem(int stave, int stem) {
    StaveParams* s = staveAt(stave);
    if (!s) throw common::CLocExc(common::LocExcKind::BadNumStave, stave);
    if (stem < 0 || stem >= s->stemCount()) throw common::CLocExc(common::LocExcKind::BadNumStem, stem);
    return s->getStem(stem);
}

common::StaveMetrics& PageLocalizer::metrics(int stave) {
    StaveParams* s = staveAt(stave);
    if (!s) throw common::CLocExc(common::LocExcKind::BadNumStave, stave);
    return s->metrics;
}

bool PageLocalizer::hasStaveBelow(int stave) { return getStaveLink(stave).linkedBelow != 0; }
bool PageLocalizer::hasStaveAbove(int stave) { return getStaveLink(stave).linkedAbove != 0; }

void PageLocalizer::reset() {
    beams.clear();
    collector.reset();
    signBoxes.clear();
    gapStrokes.clear();
    clefs.clear();
    keySignatures.clear();
    timeSignatures.clear();
    rests.clear();
    arpeggios.reset();
    barlines.clear();
    // Destroys the records, so references obtained from getStave, stem or metrics end here.
    for (auto& s : m_staves) s.reset();
    m_links.fill(StaveLink{});
    m_staveCount = 0;
    mask.release();
}

}  // namespace recognition::signs
