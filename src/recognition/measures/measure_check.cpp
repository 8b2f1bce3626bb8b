#include "recognition/measures/measure_check.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "model/operations/recognition_cleanup.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/measures/note_spacing.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/short_rect.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace recognition::measures {

namespace {

using store::tagWord;

// A reading set apart from others as likely by the page's spacing alone must fit it clearly
// better: its misfit at most this share of the next best one's.
constexpr double kSpacingMargin = 0.6;

// One measure of a staff as the walk finds it, timed as read.
struct Found {
    StaffMeasure m;
    bool aside = false;  // short by design, not judged
    bool judged = false;
    bool fits = false;
};

// The columns of the staff whose stem overlaps a clef, key or time signature (StaffMeasure::leftOut).
std::vector<int> signStrokeColumns(store::StaffBlockRef b) {
    const model::SignatureAreas areas(b, b.staffHeight());
    std::vector<int> columns;
    int column = -1;
    for (int off = 0; areas.count() > 0 && off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = store::loadTag(b.record(off));
        if (tag == tagWord("vrte") || tag == tagWord("grcn")) column = off;
        else if (tag == tagWord("stem") && column >= 0 && areas.overlaps(store::RecordView(b.record(off)).box()) &&
                 (columns.empty() || columns.back() != column))
            columns.push_back(column);
    }
    return columns;
}

// The measures of the page's staves, each staff's in order, with the meter in force in each.
std::vector<std::vector<Found>> findMeasures(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves) {
    std::vector<int> staffIndex;
    const std::vector<Meter> meterAt = metersAtStaves(ctx, row, staves, staffIndex);
    std::vector<std::vector<Found>> out(std::size_t(staves.count()));
    for (int stave = 0; stave < staves.count(); ++stave) {
        if (!common::selectPageStaff(ctx, row, stave)) continue;
        const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
        if (!b) continue;
        const int system = store::CurrentSystemIndex(ctx, row), staff = store::CurrentStaffIndex(ctx, row);
        const std::vector<int> leftOut = signStrokeColumns(b);
        int number = 0;
        forEachMeasure(b, meterAt[std::size_t(stave)], [&](int start, int end, const Meter& meter) {
            // A line opening the staff closes no measure: the first measure is the one after it.
            if (start == 0 && store::OpensStaff(b, end)) return;
            Found f;
            f.m = {b, stave, system, staff, ++number, start, end, meter, leftOut, {}};
            f.m.asRead = timeMeasure(b, start, end, meter, {{}, {}, leftOut});
            out[std::size_t(stave)].push_back(std::move(f));
        });
    }
    return out;
}

bool judgeable(const Found& f) { return f.m.meter.numerator > 0 && f.m.asRead.timed && f.m.asRead.stems; }

bool shortOf(const Found& f) { return judgeable(f) && f.m.asRead.content < f.m.meter.units(); }

// Sets the measures aside that are short by design (see measure_check.h).
void setAside(std::vector<std::vector<Found>>& measures, bool pageOpensScore, int lastSystem) {
    // Each staff's measures in page order, a system's staff followed by the same staff of the next.
    std::map<int, std::vector<Found*>> chains;
    for (std::vector<Found>& staff : measures)
        for (Found& f : staff)
            if (judgeable(f)) chains[f.m.staff].push_back(&f);
    for (auto& [staff, chain] : chains) {
        const bool pickup = pageOpensScore && !chain.empty() && chain.front()->m.system == 0 &&
                            chain.front()->m.number == 1 && shortOf(*chain.front());
        if (pickup) chain.front()->aside = true;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            Found& f = *chain[i];
            if (!shortOf(f)) continue;
            // The last measure makes up the pickup the piece opened with.
            if (pickup && i + 1 == chain.size() && f.m.system == lastSystem) f.aside = true;
            if (i + 1 < chain.size()) {
                Found& next = *chain[i + 1];
                if (shortOf(next) && next.m.meter.units() == f.m.meter.units() &&
                    f.m.asRead.content + next.m.asRead.content == f.m.meter.units())
                    f.aside = next.aside = true;
            }
        }
    }
}

// The value bytes of the stems a reading changes, as written.
std::vector<StemValue> valuesNow(store::StaffBlockRef b, const std::vector<StemValue>& of) {
    std::vector<StemValue> now;
    for (const StemValue& v : of) {
        const store::StemRec r(b.record(v.stem));
        now.push_back({v.stem, r.durationByte(), r.dotsByte(), r.beamLevels(), v.voice >= 0 ? r.voiceByte() : -1});
    }
    return now;
}

void putValues(store::StaffBlockRef b, const std::vector<StemValue>& values) {
    for (const StemValue& v : values) {
        const store::StemRec r(b.record(v.stem));
        r.setDurationByte(v.duration);
        r.setDotsByte(v.dots);
        r.setBeamLevels(v.beams);
        if (v.voice >= 0) r.setVoiceByte(std::uint8_t(v.voice));
    }
}

// The readings of a combination taken together.
struct Combination {
    std::vector<const Reading*> parts;
    int doubt = 0;
    double misfit = 0;  // of the measure's spacing with them (NoteSpacing)
};

std::vector<int> stemsOf(const Reading& r) {
    std::vector<int> stems;
    for (const StemValue& v : r.values) stems.push_back(v.stem);
    for (const TupletTrial& t : r.timing.tuplets) stems.insert(stems.end(), t.stems.begin(), t.stems.end());
    stems.insert(stems.end(), r.timing.graces.begin(), r.timing.graces.end());
    return stems;
}

bool overlap(const Reading& a, const Reading& b) {
    const std::vector<int> x = stemsOf(a), y = stemsOf(b);
    return std::any_of(x.begin(), x.end(), [&](int s) { return std::find(y.begin(), y.end(), s) != y.end(); });
}

// The measure timed with the readings of `c` taken; the records are left as written.
MeasureTimes timeWith(const StaffMeasure& m, const Combination& c) {
    std::vector<StemValue> changed, before;
    TimingTrial trial{{}, {}, m.leftOut};
    for (const Reading* r : c.parts) {
        changed.insert(changed.end(), r->values.begin(), r->values.end());
        trial.tuplets.insert(trial.tuplets.end(), r->timing.tuplets.begin(), r->timing.tuplets.end());
        trial.graces.insert(trial.graces.end(), r->timing.graces.begin(), r->timing.graces.end());
    }
    before = valuesNow(m.block, changed);
    putValues(m.block, changed);
    MeasureTimes t = timeMeasure(m.block, m.start, m.end, m.meter, trial);
    putValues(m.block, before);
    return t;
}

// The fitting combination of least doubt, when no other of the same size fits with as little:
// single readings first, pairs only where no single one fits. Among fitting combinations of as
// little doubt the one that sets the measure's notes at the times the page's spacing gives them
// is kept where it does so clearly better than the others. Without `voices` only the readings
// of symbols are weighed; with it only combinations holding a reading of the voices.
std::optional<Combination> choose(const StaffMeasure& m, const std::vector<Reading>& readings, const NoteSpacing& spacing,
                                  bool voices) {
    for (int size = 1; size <= 2; ++size) {
        std::vector<Combination> fitting;
        auto tryCombination = [&](Combination c) {
            if (voices && std::none_of(c.parts.begin(), c.parts.end(), [](const Reading* r) { return r->voices; })) return;
            const MeasureTimes t = timeWith(m, c);
            if (!addsUp(t, m.meter.units())) return;
            c.misfit = spacing.misfit(t);
            fitting.push_back(c);
        };
        for (std::size_t i = 0; i < readings.size(); ++i) {
            if (readings[i].voices && !voices) continue;
            if (size == 1) {
                tryCombination({{&readings[i]}, readings[i].doubt});
                continue;
            }
            for (std::size_t j = i + 1; j < readings.size(); ++j)
                if ((voices || !readings[j].voices) && !overlap(readings[i], readings[j]))
                    tryCombination({{&readings[i], &readings[j]}, readings[i].doubt + readings[j].doubt});
        }
        if (fitting.empty()) continue;
        const int least = std::min_element(fitting.begin(), fitting.end(), [](const Combination& a, const Combination& b) {
                              return a.doubt < b.doubt;
                          })->doubt;
        std::vector<const Combination*> tied;
        for (const Combination& c : fitting)
            if (c.doubt == least) tied.push_back(&c);
        if (tied.size() == 1) return *tied.front();
        if (!spacing.fitted) return std::nullopt;
        std::sort(tied.begin(), tied.end(), [](const Combination* a, const Combination* b) { return a->misfit < b->misfit; });
        if (tied[0]->misfit < kSpacingMargin * tied[1]->misfit) return *tied.front();
        return std::nullopt;  // as likely one way as another: the measure stays as read
    }
    return std::nullopt;
}

// The symbols' own misreadings first; the voices read otherwise only where none of them, alone
// or in pairs, is kept.
std::optional<Combination> chooseReading(const StaffMeasure& m, const std::vector<Reading>& readings,
                                         const NoteSpacing& spacing) {
    if (std::optional<Combination> c = choose(m, readings, spacing, false)) return c;
    if (std::none_of(readings.begin(), readings.end(), [](const Reading& r) { return r.voices; })) return std::nullopt;
    return choose(m, readings, spacing, true);
}

// The page rectangle around the boxes of the stems.
store::ShortRect pageBoxOf(store::StaffBlockRef b, const std::vector<int>& stems) {
    store::ShortRect r = store::RecordView(b.record(stems.front())).box();
    for (int off : stems) {
        const store::ShortRect s = store::RecordView(b.record(off)).box();
        r = {std::min(r.left, s.left), std::min(r.top, s.top), std::max(r.right, s.right), std::max(r.bottom, s.bottom)};
    }
    const store::ShortRect staff = b.rect().get();
    return {std::int16_t(r.left + staff.left), std::int16_t(r.top + staff.top), std::int16_t(r.right + staff.left),
            std::int16_t(r.bottom + staff.top)};
}

// Lane units as quarters: "3.5".
std::string quarters(std::int64_t units) {
    std::string s = std::to_string(double(units) * 4 / double(kWholeUnits));
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
}

// "system 2 staff 1 measure 5 (4.5 of 4 quarters)": where a measure is (1-based) and how long it
// was read.
std::string where(const StaffMeasure& m) {
    return "system " + std::to_string(m.system + 1) + " staff " + std::to_string(m.staff + 1) + " measure " +
           std::to_string(m.number) + " (" +
           quarters(m.asRead.content) + " of " + quarters(m.meter.units()) + " quarters)";
}

}  // namespace

bool addsUp(const MeasureTimes& t, std::int64_t signature) {
    if (!t.timed || t.content != signature) return false;
    return std::all_of(t.voiceEnds.begin(), t.voiceEnds.end(), [&](std::int64_t e) { return e <= signature; });
}

MeasureCheckReport checkPageMeasures(store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                                     std::span<ReadingSource* const> sources) {
    MeasureCheckReport report;
    if (store::CursorLevel(ctx, row) < store::kLevelPage) return report;
    const bool opensScore = store::CurrentPageIndex(ctx, row) == 0;
    std::vector<std::vector<Found>> measures = findMeasures(ctx, row, staves);
    int lastSystem = -1;
    for (const std::vector<Found>& staff : measures)
        for (const Found& f : staff) lastSystem = std::max(lastSystem, f.m.system);
    setAside(measures, opensScore, lastSystem);
    std::vector<const MeasureTimes*> timed;
    for (const std::vector<Found>& staff : measures)
        for (const Found& f : staff) timed.push_back(&f.m.asRead);
    const NoteSpacing spacing = fitNoteSpacing(timed);
    report.systems.assign(std::size_t(lastSystem + 1), {});

    for (std::size_t stave = 0; stave < measures.size(); ++stave) {
        if (measures[stave].empty() || !common::selectPageStaff(ctx, row, int(stave))) continue;
        const store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
        if (!block) continue;
        // Tuplets kept are written once the staff's measures are decided, the last first: writing
        // them moves the records after them.
        std::vector<TupletTrial> tuplets;
        for (Found& f : measures[stave]) {
            f.m.block = block;
            if (!judgeable(f) || f.aside) continue;
            f.judged = true;
            ++report.judged;
            const std::int64_t signature = f.m.meter.units();
            f.fits = addsUp(f.m.asRead, signature);
            if (!f.fits) {
                std::vector<Reading> readings;
                for (ReadingSource* s : sources) s->offer(f.m, readings);
                if (const std::optional<Combination> c = chooseReading(f.m, readings, spacing)) {
                    for (const Reading* r : c->parts) {
                        putValues(f.m.block, r->values);
                        for (int column : r->timing.graces) {
                            const store::ColumnRec col(f.m.block.record(column));
                            col.setTag(tagWord("grcn"));
                            col.setTextKey(0);
                        }
                        tuplets.insert(tuplets.end(), r->timing.tuplets.begin(), r->timing.tuplets.end());
                        report.notes.push_back(where(f.m) + ": " + r->what);
                    }
                    f.fits = true;
                    ++report.reread;
                }
            }
            if (f.fits) {
                ++report.addingUp;
                continue;
            }
            UnfitMeasure u{f.m.stave, f.m.system, f.m.staff, f.m.number, signature, f.m.asRead.content,
                           f.m.asRead.voiceEnds};
            report.unfit.push_back(std::move(u));
            report.notes.push_back(where(f.m) + ": does not add up, kept as read");
        }
        std::vector<store::ShortRect> boxes;
        for (const TupletTrial& t : tuplets)
            if (!t.stems.empty()) boxes.push_back(pageBoxOf(block, t.stems));
        for (std::size_t k = boxes.size(); k-- > 0;)
            if (store::InsertTuplet(ctx, boxes[k], tuplets[k].shown, tuplets[k].inTimeOf) < 0)
                report.notes.push_back("stave " + std::to_string(stave) + ": a tuplet kept could not be written");
    }

    // A system's measure adds up when it does in every staff judged there.
    std::map<std::pair<int, int>, std::pair<bool, bool>> bySystemMeasure;  // (system, number) -> (judged, all fit)
    for (const std::vector<Found>& staff : measures)
        for (const Found& f : staff) {
            if (!f.judged) continue;
            auto [it, fresh] = bySystemMeasure.try_emplace({f.m.system, f.m.number}, std::pair{true, true});
            it->second.second = it->second.second && f.fits;
        }
    for (const auto& [key, verdict] : bySystemMeasure) {
        SystemMeasures& s = report.systems[std::size_t(key.first)];
        ++s.judged;
        s.addingUp += verdict.second ? 1 : 0;
    }
    return report;
}

std::string dump(const MeasureCheckReport& r) {
    std::string s = "measures judged " + std::to_string(r.judged) + ", adding up " + std::to_string(r.addingUp) +
                    ", read again " + std::to_string(r.reread) + "\n";
    for (const std::string& n : r.notes) s += "  " + n + "\n";
    return s;
}

}  // namespace recognition::measures
