#include "recognition/signs/signatures/sign_pass.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "model/layout/entry_points.h"
#include "recognition/page/systems.h"
#include "recognition/common/zone_bands.h"
#include "recognition/common/zone_strokes.h"
#include "recognition/signs/signatures/time_signature.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/record_view.h"
#include "store/signatures.h"

namespace recognition::signs {

namespace {

// An octave clef is printed with its 8 at the start of every system of its part. A stave holding
// the place in its system of a stave whose octave clef was read, with the same clef read plain,
// takes the 8 when ink like that 8 stands where it stood: thin or blurred print breaks the 8's
// hairlines on some systems until its loops no longer read.
void takeOctaveMarksOfTheirParts(const page::StaveSystemList& list, const SignPage& page, std::vector<StaveSigns>& staves) {
    const std::vector<page::SystemSpan> systems = page::systemsOf(list);
    // Only 8s read as 8s stand for their part, not those taken here.
    std::vector<Rect> read;
    for (const StaveSigns& s : staves) read.push_back(s.clef.octaveMark);
    for (const page::SystemSpan& sys : systems)
        for (int k = 0; k < sys.count; ++k) {
            ClefMatch& clef = staves[std::size_t(sys.first + k)].clef;
            const int base = clef.code & 0x7F;
            if (base != kClefTreble && base != kClefBass) continue;
            for (const page::SystemSpan& other : systems) {
                if (k >= other.count) continue;
                const int j = other.first + k;
                const ClefMatch& ref = staves[std::size_t(j)].clef;
                const Rect& refMark = read[std::size_t(j)];
                if (refMark.isEmpty() || keyReadingClef(ref.code) != base) continue;
                Rect mark;
                if (!showsOctaveMarkLike(clef.box, list[sys.first + k], ref.box, refMark, list[j], page, mark)) continue;
                const bool below = (ref.code & 0x7F) == kClefTrebleOctaveDown || (ref.code & 0x7F) == kClefBassOctaveDown;
                const int octave = base == kClefTreble ? (below ? kClefTrebleOctaveDown : kClefTrebleOctaveUp)
                                                       : (below ? kClefBassOctaveDown : kClefBassOctaveUp);
                clef.code = (clef.code & kClefChange) | octave;
                clef.box = clef.box.united(mark);
                clef.octaveMark = mark;
                break;
            }
        }
}

// The staves of a system open with one key, printed in a column: heavy print that runs a key's
// sharps or flats together leaves a stave reading fewer of them, or none. A stave that reads less
// of the key that the system's other staves read (no other key among them) takes it where each of
// that key's accidentals shows its upright stroke in the stave, at the column the other staves
// show it in; a stave that prints no key (a transposing part) has no stroke there. A key of one
// accidental needs two staves reading it.
void takeKeysOfTheirSystems(const page::StaveSystemList& list, const SignPage& page, std::vector<StaveSigns>& staves) {
    for (const page::SystemSpan& sys : page::systemsOf(list)) {
        if (sys.count < 2) continue;
        int key = 0, readers = 0;
        bool mixed = false;
        for (int i = sys.first; i < sys.first + sys.count; ++i) {
            const int k = staves[std::size_t(i)].key;
            if (!k) continue;
            if (key && k != key) mixed = true;
            if (!key || (k & 0xFF) > (key & 0xFF)) key = k;
        }
        const int n = key & 0xFF;
        if (!n || n > 7) continue;
        int reference = -1;
        for (int i = sys.first; i < sys.first + sys.count; ++i)
            if (staves[std::size_t(i)].key == key) ++readers, reference = reference < 0 ? i : reference;
        // Every other key read is a part of this one: a run of its kind cut short.
        for (int i = sys.first; i < sys.first + sys.count && mixed; ++i) {
            const int k = staves[std::size_t(i)].key;
            if (k && ((k & ~0xFF) != (key & ~0xFF))) reference = -1;
        }
        // A lone sharp or flat read on one stave only may be a note's own.
        if (reference < 0 || 2 * readers < sys.count || (readers == 1 && n == 1)) continue;
        const KeyRects& columns = staves[std::size_t(reference)].keyRects;
        for (int i = sys.first; i < sys.first + sys.count; ++i) {
            StaveSigns& s = staves[std::size_t(i)];
            if (s.key == key || !s.clef.code) continue;
            const page::StaveGeometry& stave = list[i];
            const std::array<int, 5> L = linesAt(stave, columns[0].left);
            const int sp = std::max(4, (L[4] - L[0]) / 4);
            // An upright stroke one and a half spacings long or more within each accidental's
            // columns, from above the stave to below it (a sharp's strokes and a flat's stem reach
            // past the lines they stand between).
            auto stroke = [&](const Rect& column) {
                for (int x = column.left; x < column.right; ++x)
                    for (int y = L[0] - 2 * sp; y < L[4] + 2 * sp;) {
                        const page::RunSpan run = page::columnRunAt(x, std::max(0, y), page.runs);
                        if (run.end <= y) break;
                        if (run.black && 2 * run.length() >= 3 * sp) return true;
                        y = run.end;
                    }
                return false;
            };
            bool shown = true;
            for (int k = 0; k < n && shown; ++k) shown = stroke(columns[std::size_t(k)]);
            if (!shown) continue;
            s.key = key;
            for (int k = 0; k < n; ++k) {
                const Rect& c = columns[std::size_t(k)];
                s.keyRects[std::size_t(k)] = {c.left, L[0] - sp, c.right, L[4] + sp};
            }
            const Rect& last = s.keyRects[std::size_t(n - 1)];
            if (n < 8) s.keyRects[std::size_t(n)] = {last.right, last.top, last.right, last.bottom};
        }
    }
}

}  // namespace

SignPassResult recognizeStaveStartSigns(const page::StaveSystemList& list, const page::PageRuns& runs,
                                        page::StageTrace* trace) {
    SignPassResult r;
    const SignPage page{runs, std::max(1, runs.units.unitSmall)};
    r.staves.resize(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i) r.staves[std::size_t(i)].clef = matchClef(list[i], page);
    takeOctaveMarksOfTheirParts(list, page, r.staves);
    std::vector<Rect> starts(std::size_t(list.count()));
    for (int i = 0; i < list.count(); ++i) {
        const page::StaveGeometry& stave = list[i];
        StaveSigns& s = r.staves[std::size_t(i)];
        if (s.clef.code) r.clefs.addClef(i, s.clef.box, s.clef.code);
        // The key after the clef, or from the stave's first sample point without one.
        const std::array<int, 5> L = linesAt(stave, stave.firstPoint().x);
        const Rect start = s.clef.code ? s.clef.box : Rect{stave.firstPoint().x, L[0], stave.firstPoint().x, L[4]};
        starts[std::size_t(i)] = start;
        KeyContext kc{page, stave, [&](const Rect& box) { return readTimeSignatureAt(box, stave, page) != 0; }};
        s.key = recognizeKeySignature(true, keyReadingClef(s.clef.code), start, s.keyRects, kc);
        s.key = withoutNotesAccidentals(s.key, keyReadingClef(s.clef.code), s.keyRects,
                                        [&](const Rect& a, int step) { return headFollows(a, step, stave, page); });
    }
    takeKeysOfTheirSystems(list, page, r.staves);
    for (int i = 0; i < list.count(); ++i) {
        const page::StaveGeometry& stave = list[i];
        StaveSigns& s = r.staves[std::size_t(i)];
        const Rect start = starts[std::size_t(i)];
        KeyContext kc{page, stave, [&](const Rect& box) { return readTimeSignatureAt(box, stave, page) != 0; }};
        const int count = s.key & 0xFF;
        if (s.key) r.keys.addKeySignature(i, (s.key & kKeyFlats) != 0, std::span<const Rect>(s.keyRects.data(), std::size_t(count)));
        s.timeBox = count ? s.keyRects[std::size_t(count - 1)] : start;
        if (count) {
            s.keyAlterations = findKeyAlterations(s.timeBox, kc, [&](const Rect& a, int step) { return headFollows(a, step, stave, page); });
            if (!s.keyAlterations.empty()) s.timeBox = s.keyAlterations.back().box;
        }
    }
    // Each system votes over what its staves read.
    for (const page::SystemSpan& sys : page::systemsOf(list)) {
        std::vector<int> values;
        for (int i = sys.first; i < sys.first + sys.count; ++i) {
            StaveSigns& s = r.staves[std::size_t(i)];
            Rect box = s.timeBox;
            s.timeRead = timeSignatureAfterBarline(box, list[i], page);
            if (s.timeRead) s.timeBox = box;
            values.push_back(s.timeRead);
        }
        const TimeVote vote = voteTimeSignatures(values);
        if (!vote.accepted) continue;
        const int wanted = vote.numerator ? vote.numerator * 256 + vote.denominator : vote.denominator;
        if (!vote.numerator) {
            // A sign must show on every stave that keeps it: the staves' boxes united, each stave
            // checked over that range.
            Rect united;
            bool any = false;
            for (int i = sys.first; i < sys.first + sys.count; ++i) {
                const StaveSigns& s = r.staves[std::size_t(i)];
                if (!s.timeRead) continue;
                united = any ? Rect{std::min(united.left, s.timeBox.left), 0, std::max(united.right, s.timeBox.right), 0}
                             : Rect{s.timeBox.left, 0, s.timeBox.right, 0};
                any = true;
            }
            const int u = page.unit;
            for (int i = sys.first; i < sys.first + sys.count; ++i) {
                const std::array<int, 5> L = linesAt(list[i], united.left);
                const Rect box{united.left - 2 * u, L[0] - 2 * u, united.right + 2 * u, L[4] + 2 * u};
                const bool shown = wanted == kCutTime ? verifyCutTime(box, list[i], page) : verifyCommonTime(box, list[i], page);
                if (!shown) values[std::size_t(i - sys.first)] = 0;
            }
        }
        // What fewer than a quarter of the staves read is no time signature of the system: a
        // single stave's reading is its first note or a letter.
        const int seen = int(std::count_if(values.begin(), values.end(), [](int v) { return v != 0; }));
        if (seen * 4 < sys.count) continue;
        // The first stave that read the winner gives the rectangle for staves that read nothing.
        Rect templ;
        bool haveTemplate = false;
        for (int i = sys.first; i < sys.first + sys.count && !haveTemplate; ++i)
            if (r.staves[std::size_t(i)].timeRead == wanted) templ = r.staves[std::size_t(i)].timeBox, haveTemplate = true;
        for (int i = sys.first; i < sys.first + sys.count; ++i) {
            StaveSigns& s = r.staves[std::size_t(i)];
            Rect box = s.timeBox;
            if (s.timeRead != wanted && haveTemplate) {
                const std::array<int, 5> L = linesAt(list[i], templ.left);
                box = {templ.left, L[0], templ.right, L[4]};
            }
            r.times.addTimeSignature(i == sys.first, i, box, vote.numerator, vote.denominator);
        }
    }
    if (trace) {
        trace->text("stave_start_signs", dump(r));
        std::vector<page::TraceMark> marks;
        for (const common::ClefItem& c : r.clefs.items())
            marks.push_back({page::TraceMark::Shape::Box, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, 0x0000FF});
        for (const common::KeySignatureItem& k : r.keys.items())
            for (int i = 0; i < k.count; ++i) {
                const Rect& a = k.accidentals[std::size_t(i)];
                marks.push_back({page::TraceMark::Shape::Box, a.left, a.top, a.right, a.bottom, 0x00A000});
            }
        for (const common::TimeSignatureItem& t : r.times.items())
            for (int i = 0; i < t.count; ++i) {
                const Rect& a = t.rects[std::size_t(i)];
                marks.push_back({page::TraceMark::Shape::Box, a.left, a.top, a.right, a.bottom, 0xFF00FF});
            }
        trace->marks("stave_start_signs", std::move(marks));
    }
    return r;
}

namespace {

// The stave's table of sign boxes in the zone after bar line `j` of `bars`: the zone's vertical
// strokes (column runs in the bands above, in and below the stave over its first two stave
// heights, leaving out the clefs found) and the boxes of those clefs, in left-x then top order.
std::vector<Rect> zoneSignBoxes(const page::StaveSystemList& list, int i, const std::vector<Rect>& bars, std::size_t j,
                                int signatureEnd, const std::vector<ClefMatch>& clefs, const page::PageRuns& runs,
                                int h0) {
    const page::StaveGeometry& stave = list[i];
    const int u = std::max(1, runs.units.unitSmall);
    const common::StaveContext context{i > 0 ? &list[i - 1] : nullptr, &stave, i + 1 < list.count() ? &list[i + 1] : nullptr};
    common::ZoneStrokeLists lists;
    for (const ClefMatch& m : clefs) common::insertBoxSorted(m.box, lists.boxesAbove);
    common::BoxList table = lists.boxesAbove;
    common::ZoneBands bands;
    bands.signatureEndX = signatureEnd;
    // Bar line j is record j + 1; the zone after it is the next one.
    if (!common::computeZoneBands(int(j) + 2, context, runs.height, u, bars, 1, bands)) return table.boxes;
    for (Rect* band : {&bands.above, &bands.stave, &bands.below}) band->right = std::min(band->right, band->left + 2 * h0);
    const int s = std::max(1, bars[j].right - bars[j].left);
    if (common::findZoneStrokes(bands, lists, u, stave.spacing, s, runs))
        for (const common::StrokeEntry& e : lists.merged.entries) {
            const int top = e.centreY - e.value / 2;
            common::insertBoxSorted({e.left, top, e.left + e.width, top + e.value}, table);
        }
    return table.boxes;
}

// The key change right after `bar`, read in `clef` over the key `key` in force before it;
// `signBoxes` the stave's sign boxes of the zone after it.
std::optional<KeyChange> keyChangeAt(const Rect& bar, int clef, int key, std::span<const Rect> signBoxes,
                                     const KeyContext& kc) {
    const page::StaveGeometry& stave = kc.stave;
    const SignPage& page = kc.page;
    const std::array<int, 5> L = linesAt(stave, bar.right);
    // The search starts a unit past the bar line: the flat probe widens its window a unit
    // to the left and would take the bar line for the stroke that ends it.
    const int x = bar.right + page.unit;
    KeyChange change;
    change.naturals = findCancellationNaturals(clef, key, x, signBoxes, kc);
    const int from = change.naturals.count
                         ? change.naturals.rects[std::size_t(change.naturals.count - 1)].right + page.unit
                         : x;
    const int found = recognizeKeySignature(false, clef, {from, L[0], from, L[4]}, change.rects, kc);
    const int n = found & 0xFF;
    // Some engravers write the naturals after the new accidentals.
    if (found && !change.naturals.count && (found & 0xFF00) == (key & 0xFF00) && n < (key & 0xFF))
        change.naturals =
            findCancellationNaturals(clef, key, change.rects[std::size_t(n - 1)].right + page.unit, signBoxes, kc);
    const int next = keyAfterBarline(key, found, change.naturals.cancelled);
    if (next < 0) return std::nullopt;
    change.key = next;
    change.oldKey = key;
    // A note's own accidental right after the bar line is no key, whichever sign is last.
    const int lastStep = n ? (*accidentalSteps(clef, (found & kKeyFlats) != 0))[std::size_t(n - 1)]
                           : change.naturals.lastStep;
    if (headFollows(change.last(), lastStep, stave, page)) return std::nullopt;
    const int m = change.naturals.count;
    if (n && m && change.naturals.rects[std::size_t(m - 1)].left > change.last().left &&
        headFollows(change.naturals.rects[std::size_t(m - 1)], change.naturals.lastStep, stave, page))
        return std::nullopt;
    return change;
}

// A time change holds for a whole system: accepted only where every stave reads it.
void voteTimeChanges(const page::StaveSystemList& list, const SignPage& page, int staves, SignPassResult& result) {
    for (const page::SystemSpan& sys : page::systemsOf(list)) {
        if (sys.first >= staves || sys.first + sys.count > staves) continue;
        StaveSigns& first = result.staves[std::size_t(sys.first)];
        for (TimeChange& t : first.timeChanges) {
            const int h = t.box.bottom - t.box.top;
            std::vector<TimeChange*> agreeing{&t};
            for (int i = sys.first + 1; i < sys.first + sys.count; ++i)
                for (TimeChange& o : result.staves[std::size_t(i)].timeChanges)
                    if (o.value == t.value && std::abs(o.box.left - t.box.left) <= h / 2) {
                        agreeing.push_back(&o);
                        break;
                    }
            if (int(agreeing.size()) < sys.count) continue;
            // A sign must show as one on every stave, and one stave's sign is no evidence: a half
            // note on the middle line with its stem has its outline.
            if ((t.value >> 8) == 0) {
                if (sys.count < 2) continue;
                bool shown = true;
                for (int k = 0; k < sys.count; ++k) {
                    const Rect& b = agreeing[std::size_t(k)]->box;
                    const int u = page.unit;
                    const Rect wide{b.left - 2 * u, b.top - 2 * u, b.right + 2 * u, b.bottom + 2 * u};
                    const page::StaveGeometry& g = list[sys.first + k];
                    shown = shown && (t.value == kCutTime ? verifyCutTime(wide, g, page) : verifyCommonTime(wide, g, page));
                }
                if (!shown) continue;
            }
            for (TimeChange* a : agreeing) a->accepted = true;
        }
    }
}

}  // namespace

void recognizeBarlineChanges(const page::StaveSystemList& list, const page::PageRuns& runs,
                             const std::vector<std::vector<Rect>>& barlines, SignPassResult& result) {
    const SignPage page{runs, std::max(1, runs.units.unitSmall)};
    const int staves = std::min({list.count(), int(barlines.size()), int(result.staves.size())});
    for (int i = 0; i < staves; ++i) {
        const page::StaveGeometry& stave = list[i];
        StaveSigns& s = result.staves[std::size_t(i)];
        const std::array<int, 5> L0 = linesAt(stave, stave.firstPoint().x);
        const int h0 = L0[4] - L0[0];
        const KeyContext kc{page, stave, {}};
        int key = s.key;
        auto add = [&](const ClefMatch& m) {
            // Two zones may share a clef: the better reading keeps it.
            for (ClefMatch& o : s.changes)
                if (o.box.left < m.box.right && m.box.left < o.box.right) {
                    if (m.score > o.score) o = m;
                    return;
                }
            s.changes.push_back(m);
        };
        auto scanAfter = [&](int x) {
            if (stave.rightX - x <= h0) return;
            const std::array<int, 5> L = linesAt(stave, x);
            for (const ClefMatch& m : matchClefsInZone({x, L[0], x + 9 * h0 / 8, L[4]}, stave, page)) add(m);
        };
        // Each measure's clef zone runs from the end of the signatures before it (the opening
        // ones, or the key and time changed at its bar line) to its closing bar line, or to the
        // stave's end; a clef may also open the measure, right after those signatures.
        int pos = std::max({s.clef.box.right, s.timeBox.right, stave.leftX});
        const int signatureEnd = pos;
        std::vector<const Rect*> stops;
        for (const Rect& bar : barlines[std::size_t(i)]) stops.push_back(&bar);
        if (stops.empty() || stave.rightX - stops.back()->right >= h0 / 4) stops.push_back(nullptr);
        scanAfter(pos + page.unit);
        for (const Rect* bar : stops) {
            const int a = bar ? bar->right : stave.rightX;
            if (a - pos > h0 / 2 + h0 / 4) {
                const std::array<int, 5> L = linesAt(stave, a);
                for (const ClefMatch& m : matchClefAfterBarline({pos, L[0], a, L[4]}, stave, page)) add(m);
            }
            // The stretch after a bar line starts a unit past it, and past the key and time
            // signatures changed there.
            int next = a + page.unit;
            // Nothing follows the stave's closing bar line, and the opening signatures stand
            // after the line that opens the stave.
            if (bar && stave.rightX - a >= h0 / 2 && a > s.clef.box.right && s.clef.code) {
                int clef = keyReadingClef(s.clef.code);
                for (const ClefMatch& m : s.changes)
                    if (m.box.left < bar->left) clef = keyReadingClef(m.code);
                // Naturals only cancel a key: the zone's strokes are sought only over one.
                const std::size_t j = std::size_t(bar - barlines[std::size_t(i)].data());
                const std::vector<Rect> boxes =
                    key ? zoneSignBoxes(list, i, barlines[std::size_t(i)], j, signatureEnd, s.changes, runs, h0)
                        : std::vector<Rect>{};
                if (const std::optional<KeyChange> change = keyChangeAt(*bar, clef, key, boxes, kc)) {
                    s.keyChanges.push_back(*change);
                    key = change->key;
                    next = std::max(next, change->last().right + page.unit);
                }
            }
            if (bar && stave.rightX - a >= h0 / 2 && a > std::max(s.clef.box.right, s.timeBox.right)) {
                const std::array<int, 5> L = linesAt(stave, a);
                Rect after{a, L[0], a + page.unit, L[4]};
                for (const KeyChange& k : s.keyChanges)
                    if (k.left() > a && k.left() - a < h0) after = k.last();
                if (const int value = timeSignatureAfterBarline(after, stave, page)) {
                    s.timeChanges.push_back({value, after, false});
                    next = std::max(next, after.right + page.unit);
                }
            }
            if (a <= pos) continue;
            pos = next;
            scanAfter(pos);
        }
        std::sort(s.changes.begin(), s.changes.end(), [](const ClefMatch& x, const ClefMatch& y) { return x.box.left < y.box.left; });
    }
    voteTimeChanges(list, page, staves, result);
}

bool headFollows(const Rect& accidental, int step, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, accidental.right);
    const int sp = std::max(4, (L[4] - L[0]) / 4);
    const int yc = stepY(L, step);
    // An accidental stands a fraction of a spacing before its note; a key signature leaves about a
    // spacing before the first note. The head is looked for a third of a spacing above and below
    // its step's centre, off any stave line however heavy its print: ink starting less than 3/4 of
    // a spacing right of the accidental on both rows, on one of them a run about a head wide (a
    // beam or a line is longer on both; a slur or tie leaving the head lengthens one).
    int middle = -1;
    for (const int y : {yc - sp / 3, yc + sp / 3}) {
        int x = accidental.right;
        while (x < accidental.right + 3 * sp / 4 && !isBlack(x, y, page.runs)) ++x;
        if (!isBlack(x, y, page.runs)) return false;
        int end = x;
        while (end < x + 2 * sp && isBlack(end, y, page.runs)) ++end;
        const int length = end - x;
        if (5 * length >= 3 * sp && length < 2 * sp) middle = x + length / 2;
    }
    if (middle < 0) return false;
    // Through its middle a head is one solid run about a spacing tall; a digit's strokes are thin.
    int top = yc, bottom = yc;
    if (!isBlack(middle, yc, page.runs)) return false;
    while (top > yc - 2 * sp && isBlack(middle, top - 1, page.runs)) --top;
    while (bottom < yc + 2 * sp && isBlack(middle, bottom + 1, page.runs)) ++bottom;
    const int tall = bottom - top + 1;
    return 5 * tall >= 3 * sp && 5 * tall <= 8 * sp;
}

int KeyChange::left() const {
    if (naturals.count) return std::min(naturals.rects[0].left, key & 0xFF ? rects[0].left : naturals.rects[0].left);
    return rects[0].left;
}

Rect KeyChange::last() const {
    const int n = key & 0xFF;
    if (n) return rects[std::size_t(n - 1)];
    return naturals.count ? naturals.rects[std::size_t(naturals.count - 1)] : rects[0];
}

std::vector<std::vector<Rect>> barlineBoxes(const page::BarlineTable& table, int staves) {
    std::vector<std::vector<Rect>> boxes(std::size_t(std::clamp(staves, 0, page::kBarlineRows)));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const page::BarlineRow& row = table.row(int(i));
        for (int slot = 1; slot <= row.entryCount(); ++slot) {
            const page::BarlineEntry& e = row.entry(slot);
            if (e.kind == 0 || (e.kind & page::kBarStaveStart)) continue;
            boxes[i].push_back({e.x0, e.y0, e.x1, e.y1});
        }
    }
    return boxes;
}

namespace {

struct StaffSlot {
    int system = 0, staff = 0;
};

std::vector<StaffSlot> slotsOf(const page::StaveSystemList& list) {
    std::vector<StaffSlot> slots(std::size_t(list.count()));
    int s = 0;
    for (const page::SystemSpan& sys : page::systemsOf(list)) {
        for (int t = 0; t < sys.count; ++t) slots[std::size_t(sys.first + t)] = {s, t};
        ++s;
    }
    return slots;
}

// Row 0 onto the staff of the score's last page that holds the page's stave.
bool selectStaff(model::ScoreEngine& engine, int system, int staff) {
    using store::kEditRow;
    if (engine.SelectRowPart(kEditRow, 0) != store::kLevelScorePart) return false;
    int pages = 0;
    while (engine.SelectRowPage(kEditRow, pages) == store::kLevelPage) ++pages;
    if (pages == 0 || engine.SelectRowPage(kEditRow, pages - 1) != store::kLevelPage) return false;
    if (engine.SelectRowSystem(kEditRow, system) != store::kLevelSystem) return false;
    return engine.SelectRowStaff(kEditRow, staff) == store::kLevelStaff;
}

// A clef after a bar line is laid out from its glyph; an opening clef keeps the box it was read
// in, so an octave clef's small 8 is drawn where it was printed. An opening clef read far from the
// staff's left edge is moved back to it.
bool emitClef(store::ScoreContext& ctx, const Rect& rect, int code) {
    const int offset = store::InsertClef(ctx, {rect.left, (rect.top + rect.bottom) / 2}, code & 0x7F);
    if (offset < 0) return false;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
    const store::ShortRect staff = b.rect().get();
    if (code & 0x80) {
        model::PlaceClefForStore(&ctx, offset, rect.left - staff.left, store::kEditRow);
        return true;
    }
    const int h = b.staffHeight();
    const int c = (h >> 1) - (h >> 3);
    int left = rect.left - staff.left, right = rect.right - staff.left;
    if (left > c) {
        right -= left - (c - 1);
        left = c - 1;
    }
    store::RecordView(b.record(offset))
        .setBox({std::int16_t(left), std::int16_t(rect.top - staff.top), std::int16_t(right),
                 std::int16_t(rect.bottom - staff.top)});
    return true;
}

}  // namespace

int emitStaveStartSigns(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return 0;
    const std::vector<StaffSlot> slots = slotsOf(list);
    int written = 0;
    for (const common::ClefItem& c : result.clefs.items()) {
        const StaffSlot& at = slots[std::size_t(c.stave)];
        if (!selectStaff(engine, at.system, at.staff)) continue;
        written += emitClef(*ctx, c.rect, c.code);
    }
    for (const common::KeySignatureItem& k : result.keys.items()) {
        const StaffSlot& at = slots[std::size_t(k.stave)];
        if (!selectStaff(engine, at.system, at.staff)) continue;
        const int staffLeft = store::CurrentStaffBlock(*ctx, store::kEditRow).rect().get().left;
        const int kind = k.flats ? kAccidentalFlat : kAccidentalSharp;
        written += store::InsertKeySignature(*ctx, k.rect.left - staffLeft, kind, k.count) >= 0;
    }
    for (const common::TimeSignatureItem& t : result.times.items()) {
        if (t.count == 0) continue;
        const StaffSlot& at = slots[std::size_t(t.stave)];
        if (!selectStaff(engine, at.system, 0)) continue;
        const Rect& first = t.rects[0];
        const platform::Point point{(first.left + first.right) / 2, (first.top + first.bottom) / 2};
        std::vector<int> offsets(common::kMaxTimeRects, 0);
        for (int i = 1; i < t.count; ++i) offsets[std::size_t(i)] = (t.rects[std::size_t(i)].left + t.rects[std::size_t(i)].right) / 2 - point.x;
        written += store::InsertTimeSignatureAcrossStaves(*ctx, point, offsets, t.numerator, t.denominator, 0) >= 0;
    }
    return written;
}

int emitClefChanges(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return 0;
    const std::vector<StaffSlot> slots = slotsOf(list);
    int written = 0;
    for (std::size_t i = 0; i < result.staves.size() && i < slots.size(); ++i)
        for (const ClefMatch& m : result.staves[i].changes) {
            if (!(m.code & 0x7F) || !selectStaff(engine, slots[i].system, slots[i].staff)) continue;
            // The store derives the change bit from the clef before it; the record is laid out
            // as a clef after a bar line.
            written += emitClef(*ctx, m.box, (m.code & 0x7F) | 0x80);
        }
    for (std::size_t i = 0; i < result.staves.size() && i < slots.size(); ++i)
        for (const KeyChange& k : result.staves[i].keyChanges) {
            if (!selectStaff(engine, slots[i].system, slots[i].staff)) continue;
            const int staffLeft = store::CurrentStaffBlock(*ctx, store::kEditRow).rect().get().left;
            // A cancelled key keeps the kind of the key it cancels.
            const bool flats = ((k.key ? k.key : k.oldKey) & kKeyFlats) != 0;
            written += store::InsertKeySignature(*ctx, k.left() - staffLeft, flats ? kAccidentalFlat : kAccidentalSharp, k.key & 0xFF) >= 0;
        }
    for (const page::SystemSpan& sys : page::systemsOf(list)) {
        if (std::size_t(sys.first + sys.count) > result.staves.size()) continue;
        for (const TimeChange& t : result.staves[std::size_t(sys.first)].timeChanges) {
            if (!t.accepted || !selectStaff(engine, slots[std::size_t(sys.first)].system, 0)) continue;
            const platform::Point point{(t.box.left + t.box.right) / 2, (t.box.top + t.box.bottom) / 2};
            std::vector<int> offsets(common::kMaxTimeRects, 0);
            for (int k = 1; k < sys.count && k < common::kMaxTimeRects; ++k)
                for (const TimeChange& o : result.staves[std::size_t(sys.first + k)].timeChanges)
                    if (o.accepted && o.value == t.value && std::abs(o.box.left - t.box.left) <= (t.box.bottom - t.box.top) / 2)
                        offsets[std::size_t(k)] = (o.box.left + o.box.right) / 2 - point.x;
            const int numerator = t.value >> 8, denominator = numerator ? t.value & 0xFF : t.value;
            written += store::InsertTimeSignatureAcrossStaves(*ctx, point, offsets, numerator, denominator, 0) >= 0;
        }
    }
    return written;
}

std::vector<int> keySignatureEnds(const SignPassResult& result) {
    std::vector<int> ends;
    for (const StaveSigns& s : result.staves) {
        int end = s.clef.code ? s.clef.box.right : 0;
        if (const int n = s.key & 0xFF) end = std::max(end, s.keyRects[std::size_t(n - 1)].right);
        for (const KeyAlteration& a : s.keyAlterations) end = std::max(end, a.box.right);
        ends.push_back(end);
    }
    return ends;
}

std::vector<int> signatureEnds(const SignPassResult& result) {
    std::vector<int> ends = keySignatureEnds(result);
    // Only time signatures the system voted for: a stave's own reading may be its first note.
    // rects[k] is that of the item's stave + k.
    for (const common::TimeSignatureItem& t : result.times.items())
        for (int k = 0; k < t.count; ++k) {
            const int i = t.stave + k;
            if (i >= 0 && i < int(ends.size())) ends[std::size_t(i)] = std::max(ends[std::size_t(i)], t.rects[std::size_t(k)].right);
        }
    return ends;
}

SignPassResult recognizePageSigns(const page::PageRuns& runs, const page::StaveSystemList& list,
                                  const std::vector<std::vector<Rect>>* barlines) {
    if (list.count() == 0) return {};
    SignPassResult result = recognizeStaveStartSigns(list, runs);
    if (barlines) {
        recognizeBarlineChanges(list, runs, *barlines, result);
    }
    return result;
}

int writePageSigns(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result) {
    if (list.count() == 0) return 0;
    return emitStaveStartSigns(engine, list, result) + emitClefChanges(engine, list, result);
}

int recognizeAndWriteSigns(model::ScoreEngine& engine, const page::PageRuns& runs, const page::StaveSystemList& list,
                           std::vector<int>* ends, const std::vector<std::vector<Rect>>* barlines,
                           SignPassResult* read) {
    if (list.count() == 0) return 0;
    SignPassResult result = recognizePageSigns(runs, list, barlines);
    if (ends) *ends = signatureEnds(result);
    const int written = writePageSigns(engine, list, result);
    if (read) *read = std::move(result);
    return written;
}

std::string dump(const SignPassResult& r) {
    std::string s;
    for (std::size_t i = 0; i < r.staves.size(); ++i) {
        const StaveSigns& st = r.staves[i];
        char buf[400];
        const int n = st.key & 0xFF;
        const Rect kb = n ? Rect{st.keyRects[0].left, st.keyRects[0].top, st.keyRects[std::size_t(n - 1)].right,
                                 st.keyRects[std::size_t(n - 1)].bottom}
                          : Rect{};
        std::snprintf(buf, sizeof buf, "stave %zu: clef %s; key %s (%d,%d,%d,%d); time %s (%d,%d,%d,%d)\n", i,
                      dump(st.clef).c_str(), keyName(st.key).c_str(), kb.left, kb.top, kb.right, kb.bottom,
                      timeName(st.timeRead).c_str(), st.timeBox.left, st.timeBox.top, st.timeBox.right,
                      st.timeBox.bottom);
        s += buf;
        for (const KeyAlteration& a : st.keyAlterations)
            s += std::string("  key alteration ") + (a.accidental == 0x80 ? "sharp" : "flat") + " step " +
                 std::to_string(a.step) + " at " + std::to_string(a.box.left) + "\n";
        for (const ClefMatch& m : st.changes) s += "  change candidate " + dump(m) + "\n";
        for (const KeyChange& k : st.keyChanges)
            s += "  key change " + keyName(k.key) +
                 (k.naturals.count ? " after " + std::to_string(k.naturals.cancelled) + " naturals" : std::string()) +
                 " at " + std::to_string(k.left()) + "\n";
        for (const TimeChange& t : st.timeChanges)
            s += "  time " + timeName(t.value) + (t.accepted ? "" : " (not agreed)") + " at " + std::to_string(t.box.left) + "\n";
    }
    for (const common::TimeSignatureItem& t : r.times.items())
        s += "system time " + (t.numerator ? std::to_string(t.numerator) + "/" + std::to_string(t.denominator)
                                            : timeName(t.denominator)) +
             " from stave " + std::to_string(t.stave) + " on " + std::to_string(t.count) + " staves\n";
    return s;
}

}  // namespace recognition::signs
