// Values read again where a measure does not add up to its time signature. The printed meter is
// evidence: a measure that lasts longer or shorter than it holds a misread value. The readings
// tried are the misreadings the stroke counts make: a beam stack counted one beam too many on every
// stem of a group (eighths read as sixteenths) or one too few, a dot read from a staccato mark or
// a dot lost, the flags of a lone stem or the shape of a rest read one value off, and the dotted
// note of a beamed dotted pair read without its dot. A reading is taken only when it alone brings
// the measure to its signature, or when it alone of those that do is likely by the engraving;
// otherwise the measure stays as read.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/common/select_page_staff.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/measure_timing.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace recognition::signs::spanners {

namespace {

using store::tagWord;

constexpr int kQuarter = 4, kShortest = 9;  // duration codes

// The value bytes of one stem: its duration, dots and beam levels.
struct Value {
    int stem = 0;
    std::uint8_t duration = 0, dots = 0, beams = 0;
};

Value valueOf(store::StaffBlockRef b, int stem) {
    const store::StemRec r(b.record(stem));
    return {stem, r.durationByte(), r.dotsByte(), r.beamLevels()};
}

void put(store::StaffBlockRef b, const Value& v) {
    const store::StemRec r(b.record(v.stem));
    r.setDurationByte(v.duration);
    r.setDotsByte(v.dots);
    r.setBeamLevels(v.beams);
}

struct Reading {
    std::string what;
    std::vector<Value> values;
    bool likely = false;  // taken even when readings that are not likely fit as well
};

struct MeasureStem {
    int off = 0;
    int group = -1;  // the beam group's link id, -1 unbeamed
};

// Beam levels moved by `delta` beams on each side that has `from` beams or more.
std::uint8_t movedBeams(std::uint8_t levels, int delta, int from) {
    int left = levels >> 4, right = levels & 15;
    if (left >= from) left += delta;
    if (right >= from) right += delta;
    return std::uint8_t(std::clamp(left, 0, 15) << 4 | std::clamp(right, 0, 15));
}

// Every stem of the group one beam more (delta 1) or one fewer (-1): the value halves or doubles.
// Fewer beams only where every stem carries two or more: the primary beam stays.
bool groupReading(store::StaffBlockRef b, const std::vector<int>& stems, int delta, Reading& out) {
    for (int off : stems) {
        const store::StemRec s(b.record(off));
        const int code = s.durationCode() + delta;
        if (s.isRest() || code < 5 || code > kShortest || (delta < 0 && s.beamCount() < 2)) return false;
        Value v = valueOf(b, off);
        v.duration = std::uint8_t((v.duration & 0xF0) | code);
        v.beams = delta < 0 ? movedBeams(v.beams, -1, 2) : movedBeams(v.beams, 1, 1);
        out.values.push_back(v);
    }
    return !out.values.empty();
}

// The readings of a measure `as` lasting longer (over) or shorter than its signature.
std::vector<Reading> readingsOf(store::StaffBlockRef b, const std::vector<MeasureStem>& stems, bool over) {
    std::vector<Reading> readings;
    // Beam groups in the order of their first stem.
    std::vector<std::pair<int, std::vector<int>>> groups;
    for (const MeasureStem& m : stems) {
        if (m.group < 0) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == m.group; });
        if (g == groups.end()) groups.push_back({m.group, {m.off}});
        else g->second.push_back(m.off);
    }
    std::vector<int> every;
    int groupsTaken = 0;
    for (const auto& [id, list] : groups) {
        if (list.size() < 2) continue;
        Reading r{over ? "a beam more on every stem of a group" : "a beam counted twice on every stem of a group", {}};
        if (!groupReading(b, list, over ? 1 : -1, r)) continue;
        readings.push_back(std::move(r));
        every.insert(every.end(), list.begin(), list.end());
        ++groupsTaken;
    }
    // A passage read with a beam too many is read so in every group of the measure.
    if (!over && groupsTaken > 1) {
        Reading r{"a beam counted twice on every stem of the measure", {}};
        if (groupReading(b, every, -1, r)) readings.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const store::StemRec s(b.record(stems[i].off));
        Value v = valueOf(b, stems[i].off);
        if (over && s.dots() > 0) {
            Reading r{"a dot that is no dot", {v}};
            r.values.back().dots = std::uint8_t((v.dots & 0xF0) | (s.dots() - 1));
            // A dotted note under a beam leaves its beat short by half its value: a shorter note
            // of its group (one more beam) makes that up. Where the group holds none, the dot is a
            // staccato mark read as a dot.
            if (stems[i].group >= 0 && !s.isRest()) {
                r.likely = std::none_of(stems.begin(), stems.end(), [&](const MeasureStem& o) {
                    return o.group == stems[i].group && store::StemRec(b.record(o.off)).beamCount() > s.beamCount();
                });
            }
            readings.push_back(std::move(r));
        }
        // The value of a rest's shape or of a lone stem's flags, one step off.
        if (stems[i].group < 0 && (s.isRest() || s.durationCode() >= kQuarter)) {
            const int code = s.durationCode() + (over ? 1 : -1);
            if (code >= (s.isRest() ? 2 : kQuarter) && code <= kShortest) {
                Reading r{s.isRest() ? "a rest one value off" : "the flags of a stem one value off", {v}};
                r.values.back().duration = std::uint8_t((v.duration & 0xF0) | code);
                readings.push_back(std::move(r));
            }
        }
        // A beamed note followed in its group by one of half its value: the dotted figure's first
        // note, its dot lost.
        if (!over && stems[i].group >= 0 && s.dots() == 0 && i + 1 < stems.size() &&
            stems[i + 1].group == stems[i].group) {
            const store::StemRec next(b.record(stems[i + 1].off));
            if (!s.isRest() && next.durationCode() == s.durationCode() + 1 && next.dots() == 0) {
                Reading r{"the dot of a dotted pair lost", {v}};
                r.values.back().dots = std::uint8_t((v.dots & 0xF0) | 1);
                readings.push_back(std::move(r));
            }
        }
    }
    return readings;
}

// The stems of the measure between `start` and `end` with their beam groups; grace notes left out.
std::vector<MeasureStem> measureStems(store::StaffBlockRef b, int start, int end) {
    std::vector<MeasureStem> stems;
    bool grace = false;
    for (int off = store::streams::nextRecord(b, start); off >= 0 && off < end; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) grace = tag == tagWord("grcn");
        else if (tag == tagWord("stem") && !grace) stems.push_back({off, -1});
        else if (tag == tagWord("beam") && !stems.empty() && !grace) stems.back().group = store::BeamRec(r).linkId();
        else if (tag == tagWord("bea~") && !stems.empty() && !grace) stems.back().group = store::BeamContRec(r).linkId();
    }
    return stems;
}

}  // namespace

int rereadMeasureValues(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                        std::vector<std::string>* notes) {
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    int changed = 0;
    for (int stave = 0; stave < staves.count(); ++stave) {
        if (!common::selectPageStaff(ctx, row, stave)) continue;
        // A score's opening measure may be a pickup, short of its signature by design.
        const bool opening = store::CurrentPageIndex(ctx, row) == 0 && store::CurrentSystemIndex(ctx, row) == 0;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        Meter meter = meterAt[std::size_t(stave)];
        int start = 0, measure = 0;
        for (int off = store::streams::nextRecord(b, 0); off >= 0; off = store::streams::nextRecord(b, off)) {
            const store::TagWord tag = store::loadTag(b.record(off));
            if (tag == tagWord("tmsg")) takeMeter(b.record(off), meter);
            if (tag != tagWord("barl") && tag != tagWord("send")) continue;
            const int measureStart = start;
            start = off;
            // A line opening the staff closes no measure: the pickup is the measure after it.
            if (measureStart == 0 && store::OpensStaff(b, off)) continue;
            ++measure;
            if (meter.numerator <= 0) continue;
            const std::int64_t signature = meter.units();
            const std::int64_t as = measureLength(b, measureStart, off, meter, {});
            if (as <= 0 || as == signature) continue;
            const bool over = as > signature;
            if (!over && opening && measure == 1) continue;
            const std::vector<MeasureStem> stems = measureStems(b, measureStart, off);
            const Reading *fitting = nullptr, *likely = nullptr;
            int fits = 0, likelyFits = 0;
            const std::vector<Reading> readings = readingsOf(b, stems, over);
            for (const Reading& r : readings) {
                std::vector<Value> before;
                for (const Value& v : r.values) before.push_back(valueOf(b, v.stem));
                for (const Value& v : r.values) put(b, v);
                const std::int64_t length = measureLength(b, measureStart, off, meter, {});
                for (const Value& v : before) put(b, v);
                if (length == signature) {
                    fitting = &r;
                    ++fits;
                    if (r.likely) likely = &r, ++likelyFits;
                }
            }
            if (fits != 1 && likelyFits == 1) fitting = likely, fits = 1;
            if (fits != 1) continue;
            for (const Value& v : fitting->values) put(b, v);
            ++changed;
            if (notes)
                notes->push_back("measure values stave " + std::to_string(stave) + " measure " + std::to_string(measure) +
                                 ": " + fitting->what);
        }
    }
    return changed;
}

}  // namespace recognition::signs::spanners
