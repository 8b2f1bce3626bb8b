// Implied triplets: an engraver prints the "3" over the first groups and leaves it off the rest
// where the time signature can only be met with triplets. A beamed group whose "3" was not read
// becomes a triplet only where its measure, timed as it is played, lasts longer than the time
// signature and the triplets make it fit (or the same staff showed the "3" over earlier groups
// of that shape and the triplets bring the measure nearer to its signature), never in compound time,
// whose beats are groups of three as printed. Among triplets a
// beamed pair of equal notes can be one too, its middle note left out or hidden in the other
// voice: only where the measure comes out at its signature with such pairs and not without.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "recognition/common/select_page_staff.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "recognition/signs/spanners/tuplet_stems.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/short_rect.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

using store::tagWord;

struct Group {
    const TupletBracketCandidate* bracket;
    std::vector<int> stems;
};

// Equal stems: the halves of a beamed six must be three notes of one value.
bool equalStems(store::StaffBlockRef b, const std::vector<int>& stems) {
    const store::StemRec first(b.record(stems.front()));
    return std::all_of(stems.begin(), stems.end(), [&](int off) {
        const store::StemRec s(b.record(off));
        return s.durationCode() == first.durationCode() && s.dots() == first.dots();
    });
}

// A tuplet written between the records `start` and `end` of the staff.
bool holdsTuplet(store::StaffBlockRef b, int start, int end) {
    for (int off = store::streams::nextRecord(b, start); off >= 0 && off < end; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == tagWord("tupl")) return true;
    return false;
}

}  // namespace

int writeTripletsWithRests(const std::vector<TupletBracketCandidate>& tuplets, store::ScoreContext& ctx, int row,
                           const page::StaveSystemList& staves, std::vector<std::string>* notes) {
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    int written = 0;
    for (const TupletBracketCandidate& t : tuplets) {
        if (!t.complete() || !t.figured || t.alongBeam || t.number != 3 || (t.groupStems != 2 && t.groupStems != 4) || t.stave < 0 ||
            t.stave >= staves.count() || !common::selectPageStaff(ctx, row, t.stave))
            continue;
        auto note = [&](const std::string& what) {
            if (notes)
                notes->push_back("triplet with rests stave " + std::to_string(t.stave) + " (" + std::to_string(t.box.left) +
                                 "-" + std::to_string(t.box.right) + "): " + what);
        };
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        const std::vector<int> group = stemsUnder(b, toStaff(b, tupletRect(t, staves)));
        if (int(group.size()) != t.groupStems || !equalStems(b, group)) continue;
        const store::StemRec value(b.record(group.front()));
        if (value.isRest() || value.dots() > 0) continue;
        const MeasureColumns m = measureHolding(b, group.front());
        auto columnOf = [&](int stem) {
            for (std::size_t k = 0; k < m.stems.size(); ++k)
                if (std::find(m.stems[k].begin(), m.stems[k].end(), stem) != m.stems[k].end()) return int(k);
            return -1;
        };
        // A column holding nothing but a rest of the group's value: the rest, else -1.
        auto restAt = [&](int k) {
            if (k < 0 || k >= int(m.stems.size()) || m.stems[std::size_t(k)].size() != 1) return -1;
            const int off = m.stems[std::size_t(k)].front();
            const store::StemRec r(b.record(off));
            return r.isRest() && r.durationCode() == value.durationCode() && r.dots() == 0 ? off : -1;
        };
        const int first = columnOf(group.front()), last = columnOf(group.back());
        if (first < 0 || last < first) continue;
        // The beam may run over rests of the group between its notes; any other column breaks it.
        std::vector<int> run;
        bool broken = false;
        for (int k = first; k <= last && !broken; ++k) {
            const auto& col = m.stems[std::size_t(k)];
            const auto at = std::find_first_of(col.begin(), col.end(), group.begin(), group.end());
            if (at != col.end()) run.push_back(*at);
            else if (restAt(k) >= 0) run.push_back(restAt(k));
            else broken = true;
        }
        if (broken) continue;
        // The rests beside the group that make its notes whole triplets: one on the side that has
        // it for two notes, one each side for four (the "3" stands over the notes both triplets share).
        const int before = restAt(first - 1), after = restAt(last + 1);
        const int missing = (3 - int(run.size()) % 3) % 3;
        if (missing == 1 && (before >= 0) != (after >= 0)) {
            if (before >= 0) run.insert(run.begin(), before);
            else run.push_back(after);
        } else if (missing == 2 && run.size() == 4 && before >= 0 && after >= 0) {
            run.insert(run.begin(), before);
            run.push_back(after);
        } else if (missing != 0 || run.size() == group.size()) {
            note("no rest of the notes' value completes the triplet");
            continue;
        }
        std::vector<std::vector<int>> threes;
        for (std::size_t k = 0; k + 3 <= run.size(); k += 3) threes.push_back({run.begin() + long(k), run.begin() + long(k) + 3});
        if (std::any_of(run.begin(), run.end(), [&](int off) { return inTuplet(b, off); })) {
            note("already in a tuplet");
            continue;
        }
        Meter meter = meterAt[std::size_t(t.stave)];
        // The time signature in force: those before the measure's first stem (a staff's first
        // measure holds its own).
        for (int off = store::streams::nextRecord(b, 0); off >= 0 && off < run.front(); off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == tagWord("tmsg")) takeMeter(b.record(off), meter);
        if (meter.numerator > 0 && measureLength(b, m.start, m.end, meter, {}) == meter.units() &&
            measureLength(b, m.start, m.end, meter, threes) != meter.units()) {
            note("the measure fits without");
            continue;
        }
        // Each triplet over the boxes of its three stems, when they take those stems and no other.
        std::vector<store::ShortRect> rects;
        for (const std::vector<int>& three : threes) {
            store::ShortRect r = store::RecordView(b.record(three.front())).box();
            for (int off : three) {
                const store::ShortRect s = store::RecordView(b.record(off)).box();
                r = {std::min(r.left, s.left), std::min(r.top, s.top), std::max(r.right, s.right), std::max(r.bottom, s.bottom)};
            }
            if (stemsUnder(b, r) != three) break;
            rects.push_back(r);
        }
        if (rects.size() != threes.size()) {
            note("its stems cannot be taken alone");
            continue;
        }
        const store::ShortRect staff = b.rect().get();
        for (const store::ShortRect& r : rects) {
            const store::ShortRect page{std::int16_t(r.left + staff.left), std::int16_t(r.top + staff.top),
                                        std::int16_t(r.right + staff.left), std::int16_t(r.bottom + staff.top)};
            if (store::InsertTuplet(ctx, page, 3, 2) >= 0) ++written;
        }
        note("written: " + std::to_string(threes.size()) + " triplet(s) with the rests beside the notes");
    }
    return written;
}

int writeImpliedTuplets(const std::vector<TupletBracketCandidate>& tuplets, store::ScoreContext& ctx, int row,
                        const page::StaveSystemList& staves, std::vector<std::string>* notes) {
    std::map<int, std::vector<const TupletBracketCandidate*>> byStave;
    for (const TupletBracketCandidate& t : tuplets)
        if (t.complete() && t.implied && t.stave >= 0 && t.stave < staves.count()) byStave[t.stave].push_back(&t);
    if (byStave.empty()) return 0;
    auto note = [&](const TupletBracketCandidate& t, const std::string& what) {
        if (notes)
            notes->push_back("implied triplet stave " + std::to_string(t.stave) + " (" + std::to_string(t.box.left) + "-" +
                             std::to_string(t.box.right) + "): " + what);
    };
    // Which staff of its system each page stave is, and the meter in force at its start.
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    // Groups of each shape with their "3" read, by staff index: (stave, x) of each.
    auto figuredBefore = [&](const TupletBracketCandidate& t) {
        return std::any_of(tuplets.begin(), tuplets.end(), [&](const TupletBracketCandidate& f) {
            return f.figured && f.number == 3 && !f.alongBeam && f.groupStems == t.groupStems && f.stave >= 0 && f.stave < staves.count() &&
                   staffIndex[std::size_t(f.stave)] == staffIndex[std::size_t(t.stave)] &&
                   (f.stave < t.stave || (f.stave == t.stave && f.box.left < t.box.left));
        });
    };

    std::vector<const TupletBracketCandidate*> chosen;
    for (const auto& [stave, list] : byStave) {
        if (!common::selectPageStaff(ctx, row, stave)) continue;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        std::vector<Group> groups, pairs;
        for (const TupletBracketCandidate* t : list) {
            if (t->groupStems == 4) continue;  // written only with the rests that complete it
            Group g{t, stemsUnder(b, toStaff(b, tupletRect(*t, staves)))};
            if (t->groupStems == 2) {
                // Two equal plain notes: the first and the last of three (not taken with a rest).
                if (g.stems.size() == 2 && equalStems(b, g.stems) && store::StemRec(b.record(g.stems[0])).dots() == 0 &&
                    !inTuplet(b, g.stems[0]) && !inTuplet(b, g.stems[1]))
                    pairs.push_back(std::move(g));
                continue;
            }
            if (g.stems.size() != 3 || (t->groupStems == 6 && !equalStems(b, g.stems))) {
                note(*t, "not three notes of a group (" + std::to_string(g.stems.size()) + " stems)");
                continue;
            }
            groups.push_back(std::move(g));
        }
        Meter meter = meterAt[std::size_t(stave)];
        int start = 0;
        for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::TagWord tag = store::loadTag(b.record(off));
            if (tag == tagWord("tmsg")) takeMeter(b.record(off), meter);
            if (tag != tagWord("barl") && tag != tagWord("send")) continue;
            std::vector<const Group*> inside, pairsInside;
            std::vector<std::vector<int>> triplets;
            for (const Group& g : groups)
                if (g.stems.front() > start && g.stems.back() < off) {
                    inside.push_back(&g);
                    triplets.push_back(g.stems);
                }
            for (const Group& g : pairs)
                if (g.stems.front() > start && g.stems.back() < off) pairsInside.push_back(&g);
            const int measureStart = start;
            start = off;
            if (inside.empty() && pairsInside.empty()) continue;
            auto tell = [&](const std::string& what) {
                for (const Group* g : inside) note(*g->bracket, what);
            };
            if (meter.numerator <= 0) {
                tell("no time signature read");
                continue;
            }
            // In compound time three notes beamed together are a beat or a part of one as printed.
            if (meter.numerator % 3 == 0 && meter.numerator > 3) {
                tell("compound time: groups of three are its beats");
                continue;
            }
            const std::int64_t signature = meter.units();
            auto lengthWith = [&](const std::vector<std::vector<int>>& added) {
                return measureLength(b, measureStart, off, meter, added);
            };
            // The pairs, left to right, that each bring the measure with `added` nearer to its
            // signature, while they make it come out at the signature: a pair that changes
            // nothing (another voice decides the length) stays as printed.
            std::vector<const Group*> pairsTaken;
            auto pairsFit = [&](std::vector<std::vector<int>> added) {
                pairsTaken.clear();
                std::int64_t now = lengthWith(added);
                for (const Group* g : pairsInside) {
                    if (now < 0 || now == signature) break;
                    added.push_back(g->stems);
                    const std::int64_t next = lengthWith(added);
                    if (next >= 0 && std::abs(next - signature) < std::abs(now - signature)) {
                        now = next;
                        pairsTaken.push_back(g);
                    } else {
                        added.pop_back();
                    }
                }
                return now == signature && !pairsTaken.empty();
            };
            const std::int64_t as = lengthWith({});
            const std::int64_t with = inside.empty() ? as : lengthWith(triplets);
            bool threes = false, pairsChosen = false;
            if (as < 0 || with < 0) {
                tell("measure not timed");
                continue;
            }
            if (as == signature) {
                tell("the measure fits without");
                continue;
            }
            if (inside.empty()) {
                // Pairs alone: only beside a triplet written with its "3" (below).
            } else if (with == signature) {
                tell("written: the measure fits with the triplets");
                threes = true;
            } else if (std::abs(with - signature) < std::abs(as - signature) &&
                       std::all_of(inside.begin(), inside.end(), [&](const Group* g) { return figuredBefore(*g->bracket); })) {
                tell("written: groups of its shape before show the 3");
                threes = true;
            } else if (!pairsInside.empty() && pairsFit(triplets)) {
                tell("written: the measure fits with the triplets and beamed pairs as triplets");
                threes = pairsChosen = true;
            } else {
                tell("the triplets do not make the measure fit");
            }
            if (threes)
                for (const Group* g : inside) chosen.push_back(g->bracket);
            // A beamed pair is a triplet with its middle note left out only among triplets.
            if (!pairsChosen && !pairsInside.empty() && (threes || holdsTuplet(b, measureStart, off)))
                pairsChosen = pairsFit(threes ? triplets : std::vector<std::vector<int>>{});
            if (!pairsChosen) continue;
            for (const Group* g : pairsTaken) {
                note(*g->bracket, "written: a beamed pair the measure needs as a triplet");
                chosen.push_back(g->bracket);
            }
        }
    }
    int written = 0;
    for (const TupletBracketCandidate* t : chosen) written += writeTupletBracket(*t, ctx, row, staves, &meterAt) ? 1 : 0;
    return written;
}

}  // namespace recognition::signs::spanners
