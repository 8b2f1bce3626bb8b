// Figures read along a beam, away from its middle: the notes a figure stands over are chosen in the
// written measure. A tuplet's figure counts its notes in one value, so its notes are the run of
// columns under it (beamed notes, and rests beside or between them) whose values add up to that
// many of one plain value, centred under the figure: the three sixteenths under a second beam
// beside an eighth, the last three of a longer group, or five notes and the rest before them under
// a "6". The tuplet plays in the ratio its figure has by convention unless the measure adds up
// only with another; one that would stop a measure adding up that does without it is not written
// (a fingering over the notes, or a letter).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/common/select_page_staff.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "recognition/signs/spanners/tuplet_stems.h"
#include "recognition/signs/spanners/tuplet_figures.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/short_rect.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

using store::tagWord;

// How far a run of notes may stand off the figure over it.
struct FiguredRunLimits {
    // Ratio of the run's spacing from note to note: its middle lies at most this far from the
    // figure's (the figure is centred over its notes).
    double offCentre = 0.5;
    // Staff spaces: and never less than this (a run of one note, or notes set close).
    double minOffCentre = 1.0;
};
constexpr FiguredRunLimits kFiguredRun;

// The in-time-of counts other than the conventional one a figure can mean: a tuplet plays its notes
// quicker (fewer in its time: a 6 in the time of 2 as well as of 4), save the duplets and quadruplets
// of compound time, which play them slower (2 and 4 in the time of 3, 4 in the time of 6).
std::vector<int> otherRatios(int shown) {
    std::vector<int> ratios;
    for (int inTimeOf : {2, 4, 8})
        if (inTimeOf < shown && inTimeOf != conventionalInTimeOf(shown)) ratios.push_back(inTimeOf);
    if (shown == 4) ratios.push_back(6);
    return ratios;
}

bool plainValue(std::int64_t units) {
    for (int code = 1; code <= 9; ++code)
        if (units == (std::int64_t{1536} >> code) * kUnitsPerTick) return true;
    return false;
}

// Duplets and quadruplets divide a beat that divides in three: elsewhere a 2 or a 4 is a fingering.
bool fitsTheMeter(int shown, const Meter& meter) {
    return (shown != 2 && shown != 4) || (meter.numerator % 3 == 0 && (meter.numerator > 3 || meter.denominator >= 8));
}

// The figure stands over as many notes (or rests) of one value as it counts.
bool countsItsNotes(store::StaffBlockRef b, const std::vector<int>& stems, int shown) {
    if (int(stems.size()) != shown) return false;
    const store::StemRec first(b.record(stems.front()));
    return std::all_of(stems.begin(), stems.end(), [&](int off) {
        const store::StemRec s(b.record(off));
        return s.durationCode() == first.durationCode() && s.dots() == first.dots();
    });
}

int centreX(store::StaffBlockRef b, int stem) {
    const store::ShortRect r = store::RecordView(b.record(stem)).box();
    return (r.left + r.right) / 2;
}

// The time signature in force at the record `at` of the staff, from the meter at its start.
Meter meterBefore(store::StaffBlockRef b, int at, Meter meter) {
    for (int off = store::streams::nextRecord(b, 0); off >= 0 && off < at; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == tagWord("tmsg")) takeMeter(b.record(off), meter);
    return meter;
}

}  // namespace

int tupletRatioByMeasure(store::StaffBlockRef b, const std::vector<int>& stems, int shown, const Meter& meter,
                         FigureEvidence evidence) {
    const int conventional = conventionalInTimeOf(shown);
    if (stems.empty() || conventional == 0) return 0;
    const bool needed = evidence == FigureEvidence::WhereNeeded;
    const MeasureColumns m = measureHolding(b, stems.front());
    if (m.end < 0 || meter.numerator <= 0) return needed ? 0 : conventional;
    if (!fitsTheMeter(shown, meter)) return 0;
    const std::int64_t signature = meter.units();
    // A measure that adds up without the tuplet does not with it.
    if (lengthWithTuplets(b, m.start, m.end, meter, {}) == signature) return 0;
    if (lengthWithTuplets(b, m.start, m.end, meter, {{stems, shown, conventional}}) == signature) return conventional;
    // As many notes as the figure counts play in its conventional ratio; another is looked for only
    // where the figure counts other than the notes (three eighths under a 6).
    if (int(stems.size()) == shown) return needed ? 0 : conventional;
    int other = 0, fitting = 0;
    for (int inTimeOf : otherRatios(shown)) {
        if (lengthWithTuplets(b, m.start, m.end, meter, {{stems, shown, inTimeOf}}) == signature) other = inTimeOf, ++fitting;
    }
    if (fitting == 1) return other;
    return needed ? 0 : conventional;
}

int writeTupletsAlongBeams(const std::vector<TupletBracketCandidate>& tuplets, store::ScoreContext& ctx, int row,
                           const page::StaveSystemList& staves, std::vector<std::string>* notes) {
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    // The runs the figures stand over, by stave and measure: a figure over a beam stands also where
    // fingerings do, so its tuplet is written only where its measure needs it.
    struct Run {
        const TupletBracketCandidate* t;
        int measureStart, measureEnd;
        std::vector<int> stems;
    };
    std::vector<Run> runs;
    auto noteOf = [&](const TupletBracketCandidate& t, const std::string& what) {
        if (notes)
            notes->push_back("figure " + std::to_string(t.number) + " along a beam stave " + std::to_string(t.stave) + " (" +
                             std::to_string(t.figure.left) + "-" + std::to_string(t.figure.right) + "): " + what);
    };
    for (const TupletBracketCandidate& t : tuplets) {
        if (!t.alongBeam || !t.complete() || t.stave < 0 || t.stave >= staves.count() ||
            !common::selectPageStaff(ctx, row, t.stave))
            continue;
        auto note = [&](const std::string& what) { noteOf(t, what); };
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        const std::vector<int> group = stemsUnder(b, toStaff(b, tupletRect(t, staves)));
        if (group.size() < 2) {
            note("no beamed notes under it");
            continue;
        }
        const MeasureColumns m = measureHolding(b, group.front());
        if (m.end < 0 || group.back() >= m.end) {
            note("its notes are not in one measure");
            continue;
        }
        // Each column of the measure as the tuplet may take it: the group's stem in it, a lone rest,
        // or nothing (-1).
        std::vector<int> line;
        int first = -1, last = -1;
        for (const std::vector<int>& column : m.stems) {
            int take = -1;
            const auto inGroup = std::find_first_of(column.begin(), column.end(), group.begin(), group.end());
            if (inGroup != column.end()) take = *inGroup;
            else if (column.size() == 1 && store::StemRec(b.record(column.front())).isRest()) take = column.front();
            if (take >= 0 && inGroup != column.end()) {
                if (first < 0) first = int(line.size());
                last = int(line.size());
            }
            line.push_back(take);
        }
        if (first < 0) continue;
        const int n = t.number;
        const int fx = (t.figure.left + t.figure.right) / 2 - b.rect().get().left;
        const int space = staves[t.stave].spacing;
        // The runs of two columns or more whose values are n of one plain value, with a note of the
        // group in them, and at least half as many columns as the figure counts: a tuplet's notes
        // are at most of twice the value it counts in (three eighths under a 6), and a figure over
        // fewer, as a 7 or 8 under a dotted pair, is a chord name or a fingering.
        std::vector<int> best;
        int bestOff = 0;
        bool bestCounts = false;
        for (int i = std::max(0, first - n + 1); i <= last; ++i) {
            std::int64_t units = 0;
            bool hasNote = false;
            for (int j = i; j < int(line.size()) && j <= last + n - 1; ++j) {
                const int stem = line[std::size_t(j)];
                if (stem < 0) break;
                const store::StemRec st(b.record(stem));
                hasNote = hasNote || !st.isRest();
                units += stemUnits(st);
                if (j == i || 2 * (j - i + 1) < n || !hasNote || units % n != 0 || !plainValue(units / n)) continue;
                const std::vector<int> run(line.begin() + i, line.begin() + j + 1);
                const int a = centreX(b, run.front()), z = centreX(b, run.back());
                const int off = std::abs((a + z) / 2 - fx);
                const double allowed = std::max(kFiguredRun.minOffCentre * space, kFiguredRun.offCentre * (z - a) / double(run.size() - 1));
                // A run of as many notes as the figure counts first (a 6 over six sixteenths, not over
                // the middle three as thirty-seconds of a sixth), then the nearest.
                const bool counts = int(run.size()) == n;
                if (off <= allowed && (best.empty() || counts > bestCounts || (counts == bestCounts && off < bestOff)))
                    best = run, bestOff = off, bestCounts = counts;
            }
        }
        if (best.empty()) {
            note("no notes under it add up to its count");
            continue;
        }
        if (std::any_of(best.begin(), best.end(), [&](int stem) { return inTuplet(b, stem); })) {
            note("already in a tuplet");
            continue;
        }
        runs.push_back({&t, m.start, m.end, best});
    }
    struct Chosen {
        const TupletBracketCandidate* t;
        TupletTrial tuplet;
    };
    std::vector<Chosen> toWrite;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        if (!r.t) continue;
        // The figures of one measure of one stave, judged together.
        std::vector<std::size_t> same;
        for (std::size_t k = i; k < runs.size(); ++k)
            if (runs[k].t && runs[k].t->stave == r.t->stave && runs[k].measureStart == r.measureStart) same.push_back(k);
        if (!common::selectPageStaff(ctx, row, r.t->stave)) continue;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        const Meter meter = meterBefore(b, r.stems.front(), meterAt[std::size_t(r.t->stave)]);
        const std::int64_t signature = meter.units();
        std::vector<TupletTrial> all;
        for (std::size_t k : same)
            if (fitsTheMeter(runs[k].t->number, meter))
                all.push_back({runs[k].stems, runs[k].t->number, conventionalInTimeOf(runs[k].t->number)});
        std::vector<TupletTrial> chosen;
        if (meter.numerator <= 0 || all.empty()) {
        } else if (lengthWithTuplets(b, r.measureStart, r.measureEnd, meter, {}) == signature) {
        } else if (lengthWithTuplets(b, r.measureStart, r.measureEnd, meter, all) == signature) {
            chosen = all;
        } else {
            // A 3, the figure engravers print most, or a figure over as many equal notes as it counts,
            // unless the measure adds up without it (other tuplets of the measure may be left
            // unmarked); another figure where it alone makes the measure add up, in its conventional
            // ratio or another.
            std::vector<TupletTrial> others;
            for (const TupletTrial& one : all) {
                if (one.shown == 3 || countsItsNotes(b, one.stems, one.shown)) chosen.push_back(one);
                else if (const int ratio = tupletRatioByMeasure(b, one.stems, one.shown, meter, FigureEvidence::WhereNeeded))
                    others.push_back({one.stems, one.shown, ratio});
            }
            if (others.size() == 1) chosen.push_back(others.front());
        }
        for (std::size_t k : same) {
            const Run& run = runs[k];
            const auto c = std::find_if(chosen.begin(), chosen.end(), [&](const TupletTrial& a) { return a.stems == run.stems; });
            if (c == chosen.end()) noteOf(*run.t, "its measure does not need it");
            else toWrite.push_back({run.t, *c});
            runs[k].t = nullptr;
        }
    }
    // Staff by staff from the end back: a tuplet's records move the offsets after it.
    std::sort(toWrite.begin(), toWrite.end(), [](const Chosen& a, const Chosen& z) {
        return a.t->stave != z.t->stave ? a.t->stave < z.t->stave : a.tuplet.stems.front() > z.tuplet.stems.front();
    });
    int written = 0;
    for (const Chosen& c : toWrite) {
        if (!common::selectPageStaff(ctx, row, c.t->stave) ||
            !writeTupletOver(ctx, row, c.tuplet.stems, c.tuplet.shown, c.tuplet.inTimeOf))
            continue;
        ++written;
        noteOf(*c.t, "written over " + std::to_string(c.tuplet.stems.size()) + " columns in the time of " +
                         std::to_string(c.tuplet.inTimeOf));
    }
    return written;
}

bool writeTupletOver(store::ScoreContext& ctx, int row, const std::vector<int>& stems, int shown, int inTimeOf) {
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b || stems.empty()) return false;
    store::ShortRect r = store::RecordView(b.record(stems.front())).box();
    for (int off : stems) {
        const store::ShortRect s = store::RecordView(b.record(off)).box();
        r = {std::min(r.left, s.left), std::min(r.top, s.top), std::max(r.right, s.right), std::max(r.bottom, s.bottom)};
    }
    if (stemsUnder(b, r) != stems) return false;
    const store::ShortRect staff = b.rect().get();
    const store::ShortRect page{std::int16_t(r.left + staff.left), std::int16_t(r.top + staff.top),
                                std::int16_t(r.right + staff.left), std::int16_t(r.bottom + staff.top)};
    return store::InsertTuplet(ctx, page, shown, inTimeOf) >= 0;
}

}  // namespace recognition::signs::spanners
