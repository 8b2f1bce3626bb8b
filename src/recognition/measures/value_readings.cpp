#include "recognition/measures/value_readings.h"

#include <algorithm>

#include "store/column_records.h"
#include "store/record_view.h"
#include "store/record_types.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::measures {

namespace {

using store::tagWord;

constexpr int kQuarter = 4, kShortest = 9;  // duration codes

StemValue valueOf(store::StaffBlockRef b, int stem) {
    const store::StemRec r(b.record(stem));
    return {stem, r.durationByte(), r.dotsByte(), r.beamLevels()};
}

struct MeasureStem {
    int off = 0;
    int group = -1;  // the beam group's link id, -1 unbeamed
};

// The stems of the measure with their beam groups; grace notes and columns left out
// (StaffMeasure::leftOut) passed over.
std::vector<MeasureStem> measureStems(const StaffMeasure& m) {
    const store::StaffBlockRef b = m.block;
    std::vector<MeasureStem> stems;
    bool passed = false;
    for (int off = store::streams::nextRecord(b, m.start); off >= 0 && off < m.end; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        const store::TagWord tag = store::loadTag(r);
        if (tag == tagWord("vrte") || tag == tagWord("grcn"))
            passed = tag == tagWord("grcn") || std::find(m.leftOut.begin(), m.leftOut.end(), off) != m.leftOut.end();
        else if (tag == tagWord("stem") && !passed) stems.push_back({off, -1});
        else if (tag == tagWord("beam") && !stems.empty() && !passed) stems.back().group = store::BeamRec(r).linkId();
        else if (tag == tagWord("bea~") && !stems.empty() && !passed) stems.back().group = store::BeamContRec(r).linkId();
    }
    return stems;
}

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
        StemValue v = valueOf(b, off);
        v.duration = std::uint8_t((v.duration & 0xF0) | code);
        v.beams = delta < 0 ? movedBeams(v.beams, -1, 2) : movedBeams(v.beams, 1, 1);
        out.values.push_back(v);
    }
    return !out.values.empty();
}

}  // namespace

bool ValueReadings::inkForOneMoreBeam(const StaffMeasure& m, const std::vector<int>& stems) const {
    if (!m_oneMoreBeam) return true;
    const store::ShortRect staff = m.block.rect().get();
    for (int off : stems) {
        const store::ShortRect box = store::RecordView(m.block.record(off)).box();
        // The stored box holds the stem beside its head: the page stem stands within it, or a
        // quarter of its width off.
        const int grow = (box.right - box.left) / 4;
        for (const auto& [stave, stem] : *m_oneMoreBeam) {
            const int x = (stem.left + stem.right) / 2 - staff.left;
            if (stave == m.stave && x >= box.left - grow && x <= box.right + grow) return true;
        }
    }
    return false;
}

void ValueReadings::offer(const StaffMeasure& m, std::vector<Reading>& out) {
    const store::StaffBlockRef b = m.block;
    const bool over = m.asRead.content > m.meter.units();
    const std::vector<MeasureStem> stems = measureStems(m);
    // Beam groups in the order of their first stem.
    std::vector<std::pair<int, std::vector<int>>> groups;
    for (const MeasureStem& s : stems) {
        if (s.group < 0) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& e) { return e.first == s.group; });
        if (g == groups.end()) groups.push_back({s.group, {s.off}});
        else g->second.push_back(s.off);
    }
    for (const auto& [id, list] : groups) {
        if (list.size() < 2) continue;
        Reading r{over ? "a beam more on every stem of a group" : "a beam counted twice on every stem of a group"};
        if (over && !inkForOneMoreBeam(m, list)) r.doubt = kUnseen;
        if (groupReading(b, list, over ? 1 : -1, r)) out.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < stems.size(); ++i) {
        const store::StemRec s(b.record(stems[i].off));
        const StemValue v = valueOf(b, stems[i].off);
        if (over && s.dots() > 0) {
            Reading r{"a dot that is no dot", kPlausible, {v}};
            r.values.back().dots = std::uint8_t((v.dots & 0xF0) | (s.dots() - 1));
            // A dotted note under a beam leaves its beat short by half its value: a shorter note
            // of its group (one more beam) makes that up. Where the group holds none, the dot is a
            // staccato mark read as a dot.
            if (stems[i].group >= 0 && !s.isRest() &&
                std::none_of(stems.begin(), stems.end(), [&](const MeasureStem& o) {
                    return o.group == stems[i].group && store::StemRec(b.record(o.off)).beamCount() > s.beamCount();
                }))
                r.doubt = kLikely;
            out.push_back(std::move(r));
        }
        // The value of a rest's shape or of a lone stem's flags, one step off.
        if (stems[i].group < 0 && (s.isRest() || s.durationCode() >= kQuarter)) {
            const int code = s.durationCode() + (over ? 1 : -1);
            if (code >= (s.isRest() ? 2 : kQuarter) && code <= kShortest) {
                Reading r{s.isRest() ? "a rest one value off" : "the flags of a stem one value off", kPlausible, {v}};
                r.values.back().duration = std::uint8_t((v.duration & 0xF0) | code);
                out.push_back(std::move(r));
            }
        }
        // A beamed note followed in its group by one of half its value: the dotted figure's first
        // note, its dot lost.
        if (!over && stems[i].group >= 0 && s.dots() == 0 && i + 1 < stems.size() &&
            stems[i + 1].group == stems[i].group) {
            const store::StemRec next(b.record(stems[i + 1].off));
            if (!s.isRest() && next.durationCode() == s.durationCode() + 1 && next.dots() == 0) {
                Reading r{"the dot of a dotted pair lost", kPlausible, {v}};
                r.values.back().dots = std::uint8_t((v.dots & 0xF0) | 1);
                out.push_back(std::move(r));
            }
        }
    }
}

}  // namespace recognition::measures
