#include "recognition/measures/voice_readings.h"

#include <algorithm>
#include <limits>
#include <map>

#include "model/measure_lanes.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/stream_steps.h"

namespace recognition::measures {

namespace {

using store::tagWord;

// The voices a reading may give a column: the lanes the playback names as voices.
constexpr int kVoices = 4;

// The stems of each timed column of the measure, in the order of MeasureTimes::columns: grace
// columns, columns left out and columns without stems are passed over as the timing passes them.
std::vector<std::vector<int>> timedColumns(const StaffMeasure& m) {
    const store::StaffBlockRef b = m.block;
    std::vector<std::vector<int>> columns;
    bool open = false, fresh = false;
    for (int off = store::streams::nextRecord(b, m.start); off >= 0 && off < m.end; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) {
            open = tag == tagWord("vrte") && std::find(m.leftOut.begin(), m.leftOut.end(), off) == m.leftOut.end();
            fresh = true;
        } else if (tag == tagWord("stem") && open) {
            if (fresh) columns.emplace_back();
            fresh = false;
            columns.back().push_back(off);
        }
    }
    return columns;
}

// Each stem's beam group in the measure (its beam records' link id; -1 unbeamed), columns timed or not.
std::map<int, int> beamGroups(const StaffMeasure& m) {
    const store::StaffBlockRef b = m.block;
    std::map<int, int> groups;
    int stem = -1;
    for (int off = store::streams::nextRecord(b, m.start); off >= 0 && off < m.end; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("stem")) groups[stem = off] = -1;
        else if (tag == tagWord("beam") && stem >= 0) groups[stem] = store::BeamRec(b.record(off)).linkId();
        else if (tag == tagWord("bea~") && stem >= 0) groups[stem] = store::BeamContRec(b.record(off)).linkId();
    }
    return groups;
}

// A note whose beam goes on to the right and none arrives from the left: the first of a figure.
bool opensFigure(store::StemRec st) {
    return !st.isRest() && st.isBeamed() && (st.beamLevels() & 0x0F) != 0 && st.beamLevels() < 16;
}

}  // namespace

void VoiceReadings::offer(const StaffMeasure& m, std::vector<Reading>& out) {
    const std::vector<std::vector<int>> columns = timedColumns(m);
    const std::vector<MeasureTimes::Column>& times = m.asRead.columns;
    if (columns.size() != times.size() || m.asRead.voiceEnds.size() < 2) return;
    const int voices = std::min<int>(kVoices, int(m.asRead.voiceEnds.size()));
    for (std::size_t i = 1; i < columns.size(); ++i) {
        // The first note of the column before to end.
        std::int64_t firstEnd = std::numeric_limits<std::int64_t>::max();
        for (int off : columns[i - 1]) {
            const store::StemRec st(m.block.record(off));
            const std::int64_t units = stemUnits(st);
            if (units > 0 && !model::wholeMeasureRest(st.durationCode(), m.meter.numerator, m.meter.denominator))
                firstEnd = std::min(firstEnd, times[i - 1].start + units);
        }
        if (firstEnd == std::numeric_limits<std::int64_t>::max() || times[i].start <= firstEnd) continue;
        // A voice entering mid-measure with no rest before it, beside a voice that goes on: the
        // lanes send its first note after the held note of the voice its stem turns the same way
        // as. The entering note opens the first voice the measure does not use, its beam and the
        // later notes of the measure turned its way with it.
        if (columns[i].size() >= 2 && voices < kVoices) {
            const std::map<int, int> groups = beamGroups(m);
            for (int off : columns[i]) {
                const store::StemRec first(m.block.record(off));
                model::LaneStem entering;
                model::readLaneShape(first, entering);
                if (first.isRest() || !entering.stemmed || (first.isBeamed() && first.beamLevels() >= 16)) continue;
                std::vector<int> stems{off};
                for (std::size_t j = i + 1; j < columns.size(); ++j)
                    for (int later : columns[j]) {
                        const store::StemRec st(m.block.record(later));
                        model::LaneStem shape;
                        model::readLaneShape(st, shape);
                        if (!st.isRest() && shape.stemmed && shape.side == entering.side) stems.push_back(later);
                    }
                Reading r{"a voice entering mid-measure with no rest before it"};
                r.voices = true;
                for (const auto& [stem, g] : groups) {
                    const bool beamed = groups.at(off) >= 0 && g == groups.at(off);
                    if (!beamed && std::find(stems.begin(), stems.end(), stem) == stems.end()) continue;
                    const store::StemRec st(m.block.record(stem));
                    r.values.push_back({stem, st.durationByte(), st.dotsByte(), st.beamLevels(),
                                        (st.voiceByte() & ~0x43) | store::StemRec::kVoiceSetByUser | voices});
                }
                out.push_back(std::move(r));
            }
        }
        if (!std::all_of(columns[i].begin(), columns[i].end(), [&](int off) { return opensFigure(store::StemRec(m.block.record(off))); }))
            continue;
        for (int voice = 0; voice < voices; ++voice) {
            Reading r{"a column's stems in voice " + std::to_string(voice + 1)};
            r.voices = true;
            for (int off : columns[i]) {
                const store::StemRec st(m.block.record(off));
                r.values.push_back({off, st.durationByte(), st.dotsByte(), st.beamLevels(),
                                    (st.voiceByte() & ~0x43) | store::StemRec::kVoiceSetByUser | voice});
            }
            out.push_back(std::move(r));
        }
    }
}

}  // namespace recognition::measures
