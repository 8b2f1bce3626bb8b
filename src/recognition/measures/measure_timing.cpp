/*
 * Turns the records of one measure into times: stems are gathered column by column, given a
 * duration from their value bytes and tuplet ratio, and placed on voice lanes whose ends say how
 * long the measure is. Two walks prepare this, one carrying each staff's meter down the page, the
 * other cutting a staff into measures with the meter in force. A trial can add tuplets, turn
 * columns into grace notes or leave columns out without any record being written. Measures that
 * cannot be placed come back without being marked as timed.
 */
#include "recognition/measures/measure_timing.h"

#include <algorithm>
#include <map>

#include "model/measure_lanes.h"
#include "recognition/common/select_page_staff.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::measures {

namespace {

using store::tagWord;

}  // namespace

// Each code halves the one before: code 1 gives 768 ticks, code 3 gives 192. Each dot adds half of
// the last amount added, so code 3 with two dots is 192 + 96 + 48 = 336 ticks. At most four dots
// count, and a code outside 1 to 9 yields 0.
std::int64_t stemUnits(store::StemRec st) {
    const int code = st.durationCode();
    if (code < 1 || code > 9) return 0;
    std::int64_t value = (std::int64_t{1536} >> code) * kUnitsPerTick, total = value;
    for (int d = 0; d < st.dots() && d < 4; ++d) total += value /= 2;
    return total;
}

// A symbol is taken as 4/4 or 2/2 whatever numbers the record holds. A denominator below 1 becomes
// 1, while the numerator passes as read, so it can still be 0.
void takeMeter(std::uint8_t* r, Meter& m) {
    const store::TimeSigRec t(r);
    m.numerator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : t.numerator();
    m.denominator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : std::max<int>(1, t.denominator());
}

// Staves that cannot be selected keep index -1 in `staffIndex`.
std::vector<Meter> metersAtStaves(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                                  std::vector<int>& staffIndex) {
    staffIndex.assign(std::size_t(staves.count()), -1);
    for (int s = 0; s < staves.count(); ++s)
        if (common::selectPageStaff(ctx, row, s)) staffIndex[std::size_t(s)] = store::CurrentStaffIndex(ctx, row);
    std::map<int, Meter> meterBefore;  // by staff index, carried down the page
    std::vector<Meter> meterAt(std::size_t(staves.count()));
    for (int s = 0; s < staves.count(); ++s) {
        Meter& m = meterBefore[staffIndex[std::size_t(s)]];
        // Copied before the walk below, which updates `m` through the reference: a signature
        // inside this stave reaches the same staff in the next system, not this stave's own
        // opening meter.
        meterAt[std::size_t(s)] = m;
        if (!common::selectPageStaff(ctx, row, s)) continue;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == tagWord("tmsg")) takeMeter(b.record(off), m);
    }
    return meterAt;
}

// `meter` is a copy that follows the signatures met. The visit comes at the closing record, so a
// signature standing anywhere in the measure already counts for it. The walk goes on from that
// record afterwards, so `visit` must leave it where it is.
void forEachMeasure(store::StaffBlockRef b, Meter meter,
                    const std::function<void(int start, int end, const Meter& meter)>& visit) {
    int start = 0;
    for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("tmsg")) takeMeter(b.record(off), meter);
        if (tag != tagWord("barl") && tag != tagWord("send")) continue;
        visit(start, off, meter);
        start = off;
    }
}

MeasureTimes timeMeasure(store::StaffBlockRef b, int start, int end, const Meter& meter, const TimingTrial& trial) {
    MeasureTimes out;
    model::MeasureLanes lanes;
    std::vector<model::LaneStem> column;
    bool grace = false, open = false;
    int x = 0;
    model::ColumnSpan span;
    struct Ratio {
        int shown = 0, inTimeOf = 0;
    };
    std::vector<Ratio> ratios;
    // Closes the open column: applies the ratios, places its stems on the lanes and empties the
    // buffers. The ratios wait until here because a stored tuplet record follows its stem. With 3
    // in the time of 2, 192 units become 128. False means the lanes could not take the column,
    // which ends the timing.
    auto settle = [&]() {
        if (!open) return true;
        open = false;
        for (std::size_t i = 0; i < column.size(); ++i)
            if (ratios[i].shown > 0 && ratios[i].inTimeOf > 0)
                column[i].duration = column[i].duration * ratios[i].inTimeOf / ratios[i].shown;
        std::int64_t at = 0;
        const bool placed = column.empty() || lanes.placeColumn(column, grace, at, x, span);
        out.stems = out.stems || (!grace && !column.empty());
        if (placed && !grace && !column.empty()) out.columns.push_back({x, at});
        column.clear();
        ratios.clear();
        return placed;
    };
    for (int off = store::streams::nextRecord(b, start); off >= 0 && off < end; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) {
            // Has to run before `grace`, `x` and `span` are overwritten, since it still places the
            // previous column with them.
            if (!settle()) return out;
            // A column left out opens nothing: its stems are passed over.
            open = std::find(trial.leftOut.begin(), trial.leftOut.end(), off) == trial.leftOut.end();
            grace = tag == tagWord("grcn") || std::find(trial.graces.begin(), trial.graces.end(), off) != trial.graces.end();
            x = store::ColumnRec(r).anchorX();
            const store::ShortRect box = store::ColumnRec(r).box();
            span = {box.left, box.right};
        } else if (tag == tagWord("stem") && open) {
            const store::StemRec st(r);
            // Returns with `timed` not set, so the measure is not judged.
            if (st.isMultiMeasureRest()) return out;
            model::LaneStem s;
            s.wholeMeasure = st.isRest() && model::wholeMeasureRest(st.durationCode(), meter.numerator,
                                                                         meter.denominator);
            s.duration = s.wholeMeasure ? meter.units() : stemUnits(st);
            // Grace notes get a quarter of their value, but at least 1 so that none has an empty
            // duration.
            if (grace) s.duration = std::max<std::int64_t>(1, s.duration / 4);
            s.hasNotes = !st.isRest();
            model::readLaneShape(st, s, b.staffHeight() / 4);
            Ratio ratio;
            for (std::size_t k = 0; k < trial.tuplets.size(); ++k) {
                const std::vector<int>& stems = trial.tuplets[k].stems;
                const auto at = std::find(stems.begin(), stems.end(), off);
                if (at == stems.end()) continue;
                // Ids above any link id of the store: these tuplets are not written yet.
                s.tuplets.push_back({0x10000 + int(k), at == stems.begin(), at + 1 == stems.end()});
                ratio = {trial.tuplets[k].shown, trial.tuplets[k].inTimeOf};
            }
            column.push_back(s);
            ratios.push_back(ratio);
        } else if ((tag == tagWord("tupl") || tag == tagWord("tup~")) && !column.empty()) {
            const bool first = tag == tagWord("tupl");
            const store::TupletRec t(r);
            const store::TupletContRec u(r);
            // Overrides a trial's ratio for the same stem. The tag decides which of the two views
            // of the record is read.
            ratios.back() = first ? Ratio{t.shownNumber(), t.inTimeOf()} : Ratio{u.shownNumber(), u.inTimeOf()};
            column.back().tuplets.push_back(first ? model::LaneTuplet{t.linkId(), true, t.stemCount() <= 1}
                                                  : model::LaneTuplet{u.linkId(), false, u.stemIndex() + 1 >= u.stemCount()});
        }
    }
    // No further column record follows the last column, so it is placed here.
    if (!settle()) return out;
    out.timed = true;
    out.notesEnd = out.content = lanes.contentEnd();
    // Unused lanes are skipped, so a position in `voiceEnds` is not a lane number. `content` grows
    // to the furthest lane end, while `notesEnd` stays at what the lanes report as their content
    // end.
    for (int lane = 0; lane < model::MeasureLanes::kLanes; ++lane)
        if (lanes.laneUsed(lane)) {
            out.voiceEnds.push_back(lanes.laneEnd(lane));
            out.content = std::max(out.content, lanes.laneEnd(lane));
        }
    return out;
}

// Times the measure with each stem list as 3 in the time of 2 and returns `notesEnd`, not
// `content`; -1 when it cannot be timed. No columns are left out here.
std::int64_t measureLength(store::StaffBlockRef b, int start, int end, const Meter& meter,
                           const std::vector<std::vector<int>>& triplets, const std::vector<int>& graces) {
    TimingTrial trial;
    for (const std::vector<int>& stems : triplets) trial.tuplets.push_back({stems, 3, 2});
    trial.graces = graces;
    const MeasureTimes t = timeMeasure(b, start, end, meter, trial);
    return t.timed ? t.notesEnd : -1;
}

}  // namespace recognition::measures
