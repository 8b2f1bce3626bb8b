/*
 * Ties tempo points to places on a staff by reading its records into a list of anchors and tempo
 * sources. Deriving, placing and committing all use passOverStaff, which gives anchors a running
 * time and interpolates each source's time between the anchors around it. Derivation feeds words,
 * marks and ramps into the buffer, display steps through events and buffer entries side by side,
 * and commit maps the x of curve points back to times. Display relies on entries sorted by time,
 * commit on curve points running from left to right.
 */
#include "playback_ui/controllers/tempo_staff_walk.h"

#include <algorithm>
#include <map>
#include <vector>

#include "model/tempo_mark_cursor.h"
#include "playback_ui/controllers/controller_curve.h"
#include "playback_ui/controllers/tempo_anchors.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_header.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace playback_ui {
namespace {

constexpr int kRampSteps = 10;

enum class EventKind { Anchor, Word, Mark, RampBegin, RampEnd };

// One record of the walk that matters to the tempo controller.
struct WalkEvent {
    EventKind kind = EventKind::Anchor;
    TempoAnchor anchor;   // Anchor: the anchor it sets
    int x = 0;            // tempo sources: the x the source stands at
    int left = 0;         // RampBegin: its box
    int right = 0;
    int tempo = 0;        // Word, Mark
    std::uint16_t link = 0;
    int percent = 100;    // RampBegin, RampEnd
    MusicalTime time;     // tempo sources: interpolated between the anchors around the source
};

struct StaffPass {
    std::vector<WalkEvent> events;   // in record order; the first is the staff's start anchor
    std::map<int, std::uint32_t> lengths;
};

int roundHalfUp(double x) { return static_cast<int>(x + 0.5); }

std::int64_t absoluteTime(const TempoAnchor& a) { return std::int64_t(a.time) + a.dX; }

// The measure a walk starts with: the first bar line's, or the one before it when records stand
// ahead of it; `fallback` on a staff without bar lines.
int startMeasure(store::ScoreContext& ctx, int row, int fallback) {
    int measure = fallback;
    bool ahead = false;
    for (std::uint8_t* rec = store::FirstRecord(ctx, row); rec; rec = store::NextRecord(ctx, row)) {
        const int type = store::RecordTypeIndex(rec);
        if (type == store::kTypeBarLine) {
            const int n = store::BarLineRec(rec).measureNumber();
            // The sign of a bar line's number is dropped. If a column came before a bar line
            // numbered 5, the staff opens in measure 4; if only the staff's begin came before it,
            // in 5.
            measure = (n < 0 ? -n : n) - (ahead ? 1 : 0);
            break;
        }
        if (type != store::kTypeStaffBegin) ahead = true;
    }
    // The loop may stop in mid-row; starting the row again leaves the walk at its first record for
    // the next reader.
    store::FirstRecord(ctx, row);
    return measure;
}

// Collects events in record order, with `cur` as the latest anchor, then fills in the sources'
// times in a second loop, since a source's time needs the anchor that follows it.
StaffPass passOverStaff(store::ScoreContext& ctx, const TempoStaff& staff) {
    StaffPass pass;
    const auto clampX = [&](int x) { return std::clamp(x, 0, std::max(staff.width, 0)); };
    const auto middle = [&](store::RecordView r) {
        const store::ShortRect b = r.box();
        return std::min((b.left + b.right) / 2, staff.width);
    };
    TempoAnchor cur;
    cur.measure = startMeasure(ctx, staff.row, staff.firstMeasure);
    cur.length = staff.measureLength;
    std::uint32_t signatureLength = staff.measureLength;
    pass.events.push_back({EventKind::Anchor, cur});
    std::map<std::uint16_t, int> rampRight;  // a ramp's end stands at its begin's box right
    const auto closeMeasure = [&](int measure, int x) {
        pass.lengths[cur.measure] = cur.length;
        TempoAnchor next;
        next.measure = measure;
        next.x = x;
        // The start time moves on by whole lengths: from measure 5 at time 384 with length 384, a
        // bar line numbered 6 starts at 768. A bar line carrying the current number adds nothing,
        // so an opening bar line leaves the time where it was.
        next.time = static_cast<std::uint32_t>(std::int64_t(cur.time) + std::int64_t(measure - cur.measure) * cur.length);
        next.length = signatureLength;
        cur = next;
        pass.events.push_back({EventKind::Anchor, cur});
    };
    for (std::uint8_t* rec = store::FirstRecord(ctx, staff.row); rec; rec = store::NextRecord(ctx, staff.row)) {
        const store::RecordView r(rec);
        switch (store::RecordTypeIndex(rec)) {
            case store::kTypeBarLine: {
                const int n = store::BarLineRec(rec).measureNumber();
                closeMeasure(n < 0 ? -n : n, middle(r));
                break;
            }
            case store::kTypeStaffEnd: closeMeasure(staff.lastMeasure, middle(r)); break;
            case store::kTypeColumn:
                // Grace columns set no anchor, so an x near them interpolates between the anchors
                // on either side.
                if (store::ColumnRec(rec).isGrace()) break;
                cur.dX = store::ColumnRec(rec).tick();
                cur.x = middle(r);
                pass.events.push_back({EventKind::Anchor, cur});
                break;
            case store::kTypeTimeSig: {
                const platform::Fraction f = store::TimeSigRec(rec).measureLength();
                // Multiplied before dividing to keep whole ticks: 3/4 gives 384 * 3 / 4 = 288. A
                // zero denominator falls back to the staff's opening length.
                signatureLength = f.denominator ? kTempoTicksPerWhole * f.numerator / f.denominator : staff.measureLength;
                // The signature counts for the measure it stands in as well as for later ones;
                // anchors already stored keep the old length.
                cur.length = signatureLength;
                break;
            }
            case store::kTypeTempoWord: {
                WalkEvent e{EventKind::Word};
                e.x = clampX(r.box().left);
                e.tempo = TempoOfWord(store::TempoWordRec(rec).beatsPerMinute());
                pass.events.push_back(e);
                break;
            }
            case store::kTypeTempoMark: {
                const store::TempoMarkRec mark(rec);
                WalkEvent e{EventKind::Mark};
                e.x = clampX(r.box().left);
                // A mark whose number is 0 counts as 120 of its unit.
                e.tempo = model::QuarterTempoOf(mark.beatsPerMinute() ? mark.beatsPerMinute() : 120, mark.unitWord());
                pass.events.push_back(e);
                break;
            }
            case store::kTypeRitardando:
            case store::kTypeAccelerando: {
                const store::ValueLineStartRec line(rec);
                WalkEvent e{EventKind::RampBegin};
                e.left = clampX(r.box().left);
                e.right = clampX(r.box().right);
                e.x = e.left;
                e.link = line.linkId();
                e.percent = line.startValue();
                rampRight[e.link] = e.right;
                pass.events.push_back(e);
                break;
            }
            case store::kTypeRitardandoEnd:
            case store::kTypeAccelerandoEnd: {
                const store::ValueLineEndRec end(rec);
                WalkEvent e{EventKind::RampEnd};
                e.link = end.linkId();
                const auto begin = rampRight.find(e.link);
                if (begin == rampRight.end()) break;  // an end without its begin on this staff
                e.x = begin->second;
                e.percent = end.endValue();
                pass.events.push_back(e);
                break;
            }
            default: break;
        }
    }
    store::FirstRecord(ctx, staff.row);
    // A source's time lies between the anchor before it and the one after it; sources after
    // the last anchor stay on it.
    TempoAnchor before = pass.events.front().anchor;
    std::size_t waiting = 0;
    const auto resolve = [&](std::size_t upTo, const TempoAnchor& after) {
        for (; waiting < upTo; ++waiting) {
            WalkEvent& e = pass.events[waiting];
            if (e.kind != EventKind::Anchor) e.time = InterpolateTempoTime(before, after, e.x, 0);
        }
    };
    for (std::size_t i = 0; i < pass.events.size(); ++i) {
        if (pass.events[i].kind != EventKind::Anchor) continue;
        resolve(i, pass.events[i].anchor);
        before = pass.events[i].anchor;
    }
    resolve(pass.events.size(), before);
    return pass;
}

}  // namespace

// Points go in without reindexing, so the measure index can lag behind the list until it is
// rebuilt after the loop. Of two words or marks at the same time, the later record replaces the
// earlier one.
void DeriveStaffTempoPoints(store::ScoreContext& ctx, const TempoStaff& staff, CGrCtTempoBuffer& buffer, int staffRef,
                            bool callerFlag, int first, int end, bool reindex) {
    StaffPass pass = passOverStaff(ctx, staff);
    const auto inRange = [&](const MusicalTime& t) { return first < 0 || (t.measure >= first && t.measure < end); };
    struct RampBegin {
        MusicalTime time;
        int percent;
        // Whether the begin lies in the range, which alone decides for the ramp: one that starts
        // inside [first, end) goes to AddRamp whole even if it ends beyond, and one that starts
        // earlier is left out.
        bool counted;
    };
    std::map<std::uint16_t, RampBegin> ramps;
    for (const WalkEvent& e : pass.events) {
        const MusicalTime& t = e.time;
        switch (e.kind) {
            case EventKind::Word:
            case EventKind::Mark:
                if (!inRange(t)) break;
                buffer.InsertOrReplace({static_cast<std::int16_t>(t.measure), t.dX, static_cast<std::int16_t>(e.tempo),
                                        DerivedFlags(kTempoDerivedPoint, staffRef, callerFlag)},
                                       false);
                break;
            case EventKind::RampBegin: ramps[e.link] = {t, e.percent, inRange(t)}; break;
            case EventKind::RampEnd: {
                const auto begin = ramps.find(e.link);
                if (begin == ramps.end() || !begin->second.counted) break;
                pass.lengths[t.measure] = t.dX;
                buffer.AddRamp(begin->second.time.measure, begin->second.time.dX, t.measure, t.dX, begin->second.percent,
                               e.percent, DerivedFlags(kTempoRampPoint, staffRef, callerFlag), pass.lengths);
                ramps.erase(begin);
                break;
            }
            case EventKind::Anchor: break;
        }
    }
    if (reindex) buffer.RebuildMeasureIndex();
}

// With entries in measures 1, 3 and 5 and a staff opening at 4, the search stops at index 2 and 1
// is returned. An empty list gives 0, which is then no valid index.
int TempoStartIndex(const CGrCtTempoBuffer& buffer, int firstMeasure) {
    const auto& entries = buffer.Entries();
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const TempoPoint& p) { return p.measure >= firstMeasure; });
    return std::max(static_cast<int>(at - entries.begin()) - 1, 0);
}

// Walks events and entries together, `i` moving only forward: an entry is placed once, by its
// source or by the anchors around it, or passed over. Without a bar range the curve comes back
// empty, yet with its ranges and default value set.
int PlaceStaffTempoPoints(store::ScoreContext& ctx, const TempoStaff& staff, const CGrCtTempoBuffer& buffer,
                          int startIndex, CGrCtCurve& curve) {
    curve.Clear();
    curve.SetXRange(0, staff.width);
    curve.SetValueRange(CGrCtTempoBuffer::kMinTempo, CGrCtTempoBuffer::kMaxTempo);
    const std::vector<TempoPoint>& entries = buffer.Entries();
    int opening = buffer.DefaultValue();
    for (const TempoPoint& p : entries)
        if (p.measure < staff.firstMeasure) opening = p.value;
    curve.SetDefaultValue(opening);
    if (staff.firstMeasure < 0 || staff.lastMeasure < 0) return 0;

    const StaffPass pass = passOverStaff(ctx, staff);
    std::size_t i = static_cast<std::size_t>(std::max(startIndex, 0));
    int placed = 0;
    // Length of the unbroken run of ramp points placed last; a point of another kind sets it back
    // to 0.
    int rampPlaced = 0;
    const auto place = [&](double x, const TempoPoint& p) {
        curve.Points().push_back({x, p.value, static_cast<std::uint8_t>(p.flags)});
        rampPlaced = TempoKind(p) == kTempoRampPoint ? rampPlaced + 1 : 0;
        ++placed;
    };
    TempoAnchor prev = pass.events.front().anchor;
    for (std::size_t n = 1; n < pass.events.size() && i < entries.size(); ++n) {
        const WalkEvent& e = pass.events[n];
        switch (e.kind) {
            case EventKind::Word:
            case EventKind::Mark:
                // Only the source's own point stands at its x (another staff's may come next).
                if (TempoKind(entries[i]) == kTempoDerivedPoint && entries[i].measure == e.time.measure &&
                    entries[i].dX == e.time.dX)
                    place(e.x, entries[i++]);
                break;
            case EventKind::RampBegin:
                // Ramp points that an earlier anchor already placed count as steps taken. For a
                // box from 100 to 205 the whole-number step is 10, so a fresh ramp gets 100, 110
                // and so on to 190, and with three placed the next goes to 130.
                for (int k = rampPlaced; k < kRampSteps && i < entries.size() && TempoKind(entries[i]) == kTempoRampPoint; ++k)
                    place(e.left + k * ((e.right - e.left) / kRampSteps), entries[i++]);
                break;
            case EventKind::RampEnd: break;
            case EventKind::Anchor: {
                const TempoAnchor& cur = e.anchor;
                // Suppose prev lies in a measure starting at 1152 with length 384, at offset 192
                // and x 200, and the next bar line has time 1536 and x 260. An entry of that
                // measure at offset 288 has t = 1440, so x = 200 + 96 * 60 / 192 = 230.
                const std::int64_t from = absoluteTime(prev);
                const std::int64_t to = absoluteTime(cur);
                for (; i < entries.size(); ++i) {
                    const TempoPoint& p = entries[i];
                    const std::int64_t t =
                        std::int64_t(prev.time) + (std::int64_t(p.measure) - prev.measure) * prev.length + p.dX;
                    if (t > to) break;
                    if (t < from) continue;  // before the staff, or passed without a place
                    // Two anchors at one time would divide by zero, so the earlier one's x is
                    // used.
                    const std::int64_t x = to == from ? prev.x : prev.x + (t - from) * (cur.x - prev.x) / (to - from);
                    if (x >= 0 && x <= staff.width) place(double(x), p);
                }
                prev = cur;
                break;
            }
        }
    }
    return placed;
}

// The range is emptied first, derived entries included, and then refilled from the curve's user
// points alone; nothing is derived again here.
bool CommitStaffTempoCurve(store::ScoreContext& ctx, const TempoStaff& staff, CGrCtTempoBuffer& buffer,
                           const CGrCtCurve& curve) {
    if (staff.firstMeasure < 0 || staff.lastMeasure < 0) return false;
    // `at` is where the next point goes. It advances with each insertion, so curve points taken
    // from left to right keep the list sorted.
    int at = buffer.RemoveMeasureRange(staff.firstMeasure, staff.lastMeasure);
    const StaffPass pass = passOverStaff(ctx, staff);
    std::vector<TempoAnchor> anchors;
    for (const WalkEvent& e : pass.events)
        if (e.kind == EventKind::Anchor) anchors.push_back(e.anchor);
    // Starts at 1 so that anchors[k - 1] exists. `k` is not set back between points, hence the
    // points must come in rising x.
    std::size_t k = 1;
    for (const CGrCtPoint& point : curve.Points()) {
        if ((point.flags & kTempoKindMask) != kTempoUserPoint) continue;
        while (k < anchors.size() && anchors[k].x < point.x) ++k;
        if (k >= anchors.size()) break;
        const TempoAnchor& prev = anchors[k - 1];
        const TempoAnchor& cur = anchors[k];
        const int x = roundHalfUp(point.x);
        if (x < prev.x || x > cur.x) continue;
        const MusicalTime t = InterpolateTempoTime(prev, cur, x, 0);
        const auto& entries = buffer.Entries();
        const auto sameTime = [&](int index) {
            return index >= 0 && std::size_t(index) < entries.size() && entries[std::size_t(index)].measure == t.measure &&
                   entries[std::size_t(index)].dX == t.dX;
        };
        const std::uint16_t flags = static_cast<std::uint16_t>(point.flags & ~kTempoPointChanged);
        // The time is compared with the neighbours of the insertion place: the entry that would
        // follow, and the one just before, which may be a curve point inserted a moment ago.
        const int same = sameTime(at) ? at : sameTime(at - 1) ? at - 1 : -1;
        if (same >= 0) {
            if (point.flags & kTempoPointChanged) buffer.SetEntry(same, static_cast<std::int16_t>(point.value), flags);
            continue;
        }
        buffer.InsertAt(at++, {static_cast<std::int16_t>(t.measure), t.dX, static_cast<std::int16_t>(point.value), flags});
    }
    return buffer.WriteBack();
}

}  // namespace playback_ui
