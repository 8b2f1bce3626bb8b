#include "recognition/signs/localizer/stemless_chord_table.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "recognition/common/skipped_items.h"
#include "recognition/notes/mark_probes.h"
#include "recognition/page/run_primitives.h"
#include "recognition/signs/localizer/page_stem_passes.h"

namespace recognition::signs {

namespace {

int countStaveSlots(PageLocalizer& l) {
    int n = 0;
    while (n < kMaxStaveSlots && l.staveAt(n)) ++n;
    return n;
}

// Steps from the down stem's highest head up to the up stem's lowest: heads of two voices that
// collide when set on one line, so the engraver moves one aside.
bool secondOrUnison(int steps) { return steps == 0 || steps == 1; }

// A stem's lowest and highest head (the first of equals); the stem has at least one.
const notes::NoteHeadRecord* lowestHead(const notes::StemRecord& s) {
    const notes::NoteHeadRecord* low = &s.heads[0];
    for (int a = 1; a < s.headCount; ++a)
        if (s.heads[std::size_t(a)].step < low->step) low = &s.heads[std::size_t(a)];
    return low;
}

const notes::NoteHeadRecord* highestHead(const notes::StemRecord& s) {
    const notes::NoteHeadRecord* high = &s.heads[0];
    for (int a = 1; a < s.headCount; ++a)
        if (s.heads[std::size_t(a)].step > high->step) high = &s.heads[std::size_t(a)];
    return high;
}

}  // namespace

StemlessChordTable::StemlessChordTable(PageLocalizer& localizer) : m_localizer(localizer) {
    m_staveCount = countStaveSlots(localizer);
    if (m_staveCount >= 1) m_chords.resize(std::size_t(m_staveCount));
}

int StemlessChordTable::probeLedgerLines(int step, const Rect& head, int stave) {
    if (step >= 128 && step <= 136) return 0;
    StaveParams& s = m_localizer.getStave(stave);
    if (!s.metrics.geometry) return 0;
    return notes::NoteHeadFinder::countLedgerLines(step, head, *s.metrics.geometry, s.metrics);
}

bool StemlessChordTable::addFoundHeads(int stave, const notes::NoteHeadFinder& finder) {
    std::vector<Rect> boxes;
    std::vector<int> steps;
    for (int k = 0; k < finder.headCount(); ++k) {
        boxes.push_back(finder.headBox(k));
        steps.push_back(finder.headStep(k));
    }
    return addFoundHeads(stave, boxes, steps);
}

bool StemlessChordTable::addFoundHeads(int stave, std::span<const Rect> boxes, std::span<const int> steps) {
    const int n = int(std::min(boxes.size(), steps.size()));
    if (n < 1 || m_chords.empty() || stave < 0 || stave >= m_staveCount) return false;
    std::vector<std::unique_ptr<notes::StemRecord>>& chords = m_chords[std::size_t(stave)];
    const Rect& first = boxes[0];
    const int w2 = 2 * (first.right - first.left);
    const int xc = (first.left + first.right) / 2;
    notes::StemRecord* chord = nullptr;
    for (auto& c : chords)
        if (std::abs((c->chordBox.left + c->chordBox.right) / 2 - xc) < w2) {
            chord = c.get();
            break;
        }
    if (chord) {
        for (int k = 0; k < n; ++k) {
            const int step = steps[std::size_t(k)];
            const Rect& box = boxes[std::size_t(k)];
            bool held = false;
            for (int i = 0; i < chord->headCount; ++i)
                if (chord->heads[std::size_t(i)].step == step) held = true;
            // A chord holds sixteen heads; the rest of a crowded column is refused.
            if (held || chord->headCount >= notes::kMaxHeads) continue;
            chord->addHead(step, box);
            chord->lineCount = std::max(chord->lineCount, probeLedgerLines(step, box, stave));
            if (chord->linesBox.isEmpty()) chord->linesBox = box;
        }
        return true;
    }
    auto fresh = std::make_unique<notes::StemRecord>();
    fresh->filled = false;
    int highest = 0;
    for (int k = 0; k < n && k < notes::kMaxHeads; ++k) {
        const Rect& box = boxes[std::size_t(k)];
        fresh->addHead(steps[std::size_t(k)], box);
        highest = std::max(highest, steps[std::size_t(k)]);
        fresh->lineCount = probeLedgerLines(highest, box, stave);
        fresh->linesBox = box;
    }
    chords.push_back(std::move(fresh));
    return true;
}

void StemlessChordTable::dropStackedHeads(notes::StemRecord& chord) {
    const int n = chord.headCount;
    chord.sortHeadsBySide();
    for (int i = 0; i < n - 1; ++i) {
        const notes::NoteHeadRecord a = chord.heads[std::size_t(i)];
        for (int j = i + 1; j < n; ++j) {
            const notes::NoteHeadRecord b = chord.heads[std::size_t(j)];
            if (j >= chord.headCount || std::abs(a.step - b.step) != 1 ||
                std::abs(a.box.left - b.box.left) >= 0.25 * (a.box.right - a.box.left))
                continue;
            if (a.step % 2 == 0) {
                if (i < chord.headCount) chord.removeHead(i);
            } else {
                chord.removeHead(j);
                ++i;
            }
        }
    }
    chord.sortHeadsBySide();
}

void StemlessChordTable::insertIntoStave(int stave, const notes::StemRecord& chord) {
    try {
        StaveParams& s = m_localizer.getStave(stave);
        int i = 0;
        while (i < s.stemCount() && s.getStem(i).stemBox.left >= chord.stemBox.left) ++i;
        s.insertStemAt(i, chord);
        // The page's beams name stems by index: those from i on moved up by one.
        m_localizer.beams.shiftStemIndices(stave, i, false);
        if (stemInserted) stemInserted(stave, i);
    } catch (const common::CLocExc& e) {
        common::countSkipped("stemless_chord_table:insertIntoStave", e);
    }
}

bool StemlessChordTable::completeChords() {
    if (m_chords.empty()) return false;
    // The chords are analysed on the page as printed (the measures' page), not the masked one:
    // their accidentals and marks may touch ink the mask hides. An accidental before a whole note
    // in mid-line may be read first as a key change, which the arbitration after this pass drops
    // for standing on the chord; masked, the note would have lost its accidental by then.
    for (int s = 0; s < m_staveCount; ++s) {
        StaveParams& stave = m_localizer.getStave(s);
        const int sp = stave.metrics.spacing();
        const std::size_t count = m_chords[std::size_t(s)].size();
        for (std::size_t j = 0; j < count; ++j) {
            notes::StemRecord& chord = *m_chords[std::size_t(s)][j];
            try {
                dropStackedHeads(chord);
                Rect box = chord.chordBox;
                if (m_localizer.matchTimeSignatureBox(box)) continue;
                chord.sortHeadsBySide();
                chord.refineHeadBoxes(stave.metrics, 0);
                if (findMarks) findMarks(chord, stave);
                const Rect search{chord.chordBox.right + int(0.3 * sp), chord.chordBox.top - int(0.3 * sp),
                                  chord.chordBox.right + int(1.2 * sp), chord.chordBox.bottom};
                std::span<int> rows = stave.metrics.getTrBuf(5);
                std::span<int> edges = stave.metrics.getTrBuf(4);
                Rect dotSearch = search;
                int dots = 0;
                for (; dots < 3; ++dots) {
                    Rect out;
                    const int x = notes::findSolidBlock(dotSearch, rows, edges, int(0.2 * sp), int(0.7 * sp), 0, out,
                                                        stave.metrics.runs());
                    if (x == 0) break;
                    dotSearch.left = x;
                    dotSearch.right = x + int(1.2 * sp);
                }
                chord.dotCount = dots;
                // A head on a ledger line has the next ledger line half a space off its edge, as
                // short as a dash: a tenuto found that near the head is that line.
                if (chord.markFlags & (notes::kMarkTenutoAbove | notes::kMarkTenutoBelow))
                    chord.clearCoveredMarks(chord.linesBox, stave.metrics);
                chord.updateChordBox(true);
                insertIntoStave(s, chord);
            } catch (const common::CLocExc& e) {
                common::countSkipped("stemless_chord_table:completeChords", e);
            }
        }
    }
    mergeOverlappingChords(m_localizer);
    for (int s = 0; s < m_staveCount; ++s) joinDisplacedHeads(m_localizer.getStave(s));
    return true;
}

void StemlessChordTable::joinDisplacedHeads(StaveParams& stave) {
    // Heads moved aside touch; notes one after the other keep more than half a space apart.
    const int gapLimit = std::max(2, stave.metrics.spacing() / 2);
    for (int i = 0; i < stave.stemCount(); ++i) {
        notes::StemRecord& w = stave.getStem(i);
        if (!w.valid || !w.wholeNote) continue;
        for (int k = 0; k < stave.stemCount(); ++k) {
            notes::StemRecord& o = stave.getStem(k);
            if (k == i || !o.valid || o.chordBox.left > w.chordBox.right + gapLimit ||
                o.chordBox.right < w.chordBox.left - gapLimit)
                continue;
            for (int a = 0; a < w.headCount; ++a)
                for (int b = 0; b < o.headCount; ++b) {
                    const Rect& p = w.heads[std::size_t(a)].box;
                    const Rect& q = o.heads[std::size_t(b)].box;
                    const int gap = std::max(p.left, q.left) - std::min(p.right, q.right);
                    if (std::abs(w.heads[std::size_t(a)].step - o.heads[std::size_t(b)].step) > 1 || gap > gapLimit ||
                        2 * -gap > std::min(p.width(), q.width()))
                        continue;
                    w.columnX = (q.left + q.right) / 2;
                    o.columnX = (p.left + p.right) / 2;
                }
        }
    }
    // Two voices a second apart, or in unison with heads that cannot be shared (a hollow and a
    // black head, a dotted and a plain one): the engraver sets the upper voice's head (stem up) to
    // the left and the lower voice's (stem down) to the right, so that the two stems stand together
    // between them. Notes one after the other never stand so: the two sound together.
    for (int i = 0; i < stave.stemCount(); ++i) {
        notes::StemRecord& up = stave.getStem(i);
        if (!up.valid || up.wholeNote || up.down || up.headCount <= 0) continue;
        for (int k = 0; k < stave.stemCount(); ++k) {
            notes::StemRecord& down = stave.getStem(k);
            if (k == i || !down.valid || down.wholeNote || !down.down || down.headCount <= 0) continue;
            const int upX = (up.stemBox.left + up.stemBox.right) / 2;
            const int downX = (down.stemBox.left + down.stemBox.right) / 2;
            if (std::abs(upX - downX) > gapLimit) continue;
            const notes::NoteHeadRecord* low = lowestHead(up);
            const notes::NoteHeadRecord* high = highestHead(down);
            const Rect& p = low->box;
            const Rect& q = high->box;
            const int gap = q.left - p.right;
            if (!secondOrUnison(low->step - high->step) || q.left <= (p.left + p.right) / 2 || gap > gapLimit)
                continue;
            up.columnX = (q.left + q.right) / 2;
            down.columnX = (p.left + p.right) / 2;
        }
    }
    // The other setting of two voices a second apart or in unison: the lower voice's head (stem
    // down) to the left and the upper voice's (stem up) to the right, the heads touching and the
    // stems on their outer sides. One voice stepping by a second or repeating a note never sets
    // its heads touching.
    const int touchSecond = std::max(1, stave.metrics.spacing() / 4);
    for (int i = 0; i < stave.stemCount(); ++i) {
        notes::StemRecord& down = stave.getStem(i);
        if (!down.valid || down.wholeNote || !down.down || down.headCount <= 0) continue;
        for (int k = 0; k < stave.stemCount(); ++k) {
            notes::StemRecord& up = stave.getStem(k);
            if (k == i || !up.valid || up.wholeNote || up.down || up.headCount <= 0) continue;
            if (up.stemBox.left <= down.stemBox.right) continue;
            const notes::NoteHeadRecord* low = lowestHead(up);
            const notes::NoteHeadRecord* high = highestHead(down);
            const Rect& p = high->box;  // left
            const Rect& q = low->box;   // right
            const int gap = q.left - p.right;
            if (!secondOrUnison(low->step - high->step) || gap > touchSecond ||
                4 * -gap >= std::min(p.width(), q.width()) ||
                (up.columnX > 0 && down.columnX > 0))
                continue;
            if (up.columnX == 0) up.columnX = (p.left + p.right) / 2;
            if (down.columnX == 0) down.columnX = (q.left + q.right) / 2;
        }
    }
    // Heads of two stems that overlap across a quarter of a head's width or more: notes one after
    // the other always keep their heads apart, so these start together (two voices set aside by
    // less than a head, or a head shared by two stems). Each points into the other's column, so
    // whichever is written second joins the first.
    for (int i = 0; i < stave.stemCount(); ++i) {
        notes::StemRecord& w = stave.getStem(i);
        if (!w.valid || w.wholeNote || w.headCount <= 0 || w.columnX > 0) continue;
        for (int k = i + 1; k < stave.stemCount() && w.columnX == 0; ++k) {
            notes::StemRecord& o = stave.getStem(k);
            if (!o.valid || o.wholeNote || o.headCount <= 0 || o.columnX > 0 ||
                o.headsBox.left >= w.headsBox.right || o.headsBox.right <= w.headsBox.left)
                continue;
            for (int a = 0; a < w.headCount && w.columnX == 0; ++a)
                for (int b = 0; b < o.headCount; ++b) {
                    const Rect& p = w.heads[std::size_t(a)].box;
                    const Rect& q = o.heads[std::size_t(b)].box;
                    const int overlap = std::min(p.right, q.right) - std::max(p.left, q.left);
                    if (4 * overlap < std::min(p.width(), q.width())) continue;
                    w.columnX = (q.left + q.right) / 2;
                    o.columnX = (p.left + p.right) / 2;
                    break;
                }
        }
    }
    // Heads a third or more apart never collide, yet the engraver may still shift one voice's
    // column aside by a head's width (a third voice on the beat): the heads then touch side by
    // side. Notes one after the other keep white between their heads, so these start together.
    // A chord already paired with another voice's keeps that column; the other joins it.
    const int touch = std::max(1, stave.metrics.spacing() / 4);
    for (int i = 0; i < stave.stemCount(); ++i) {
        notes::StemRecord& w = stave.getStem(i);
        if (!w.valid || w.wholeNote || w.headCount <= 0) continue;
        for (int k = i + 1; k < stave.stemCount(); ++k) {
            notes::StemRecord& o = stave.getStem(k);
            if (!o.valid || o.wholeNote || o.headCount <= 0 || (w.columnX > 0 && o.columnX > 0)) continue;
            for (int a = 0; a < w.headCount; ++a)
                for (int b = 0; b < o.headCount; ++b) {
                    const Rect& p = w.heads[std::size_t(a)].box;
                    const Rect& q = o.heads[std::size_t(b)].box;
                    if (std::abs(w.heads[std::size_t(a)].step - o.heads[std::size_t(b)].step) < 2) continue;
                    const int gap = std::max(p.left, q.left) - std::min(p.right, q.right);
                    if (gap > touch || 4 * -gap >= std::min(p.width(), q.width()) || (w.columnX > 0 && o.columnX > 0))
                        continue;
                    if (w.columnX == 0) w.columnX = (q.left + q.right) / 2;
                    if (o.columnX == 0) o.columnX = (p.left + p.right) / 2;
                }
        }
    }
}

std::string dump(const StemlessChordTable& table) {
    std::string out;
    for (int s = 0; s < table.staveCount(); ++s)
        for (const auto& c : table.chordsOf(s)) {
            out += "stave " + std::to_string(s) + " chord " + std::to_string(c->chordBox.left) + "," +
                   std::to_string(c->chordBox.top) + "-" + std::to_string(c->chordBox.right) + "," +
                   std::to_string(c->chordBox.bottom) + " steps";
            for (int k = 0; k < c->headCount; ++k) out += " " + std::to_string(c->heads[std::size_t(k)].step);
            out += " ledgers " + std::to_string(c->lineCount) + " dots " + std::to_string(c->dotCount) + "\n";
        }
    return out;
}

}  // namespace recognition::signs
