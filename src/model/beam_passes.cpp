#include "model/beam_passes.h"

#include <algorithm>
#include <set>
#include <vector>

#include "model/cursor_guards.h"
#include "model/layout/beam_joining.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace model {
namespace {

namespace streams = store::streams;

constexpr int kMaxGroupStems = 128;
// View option bit: beams are kept across bar lines ("Do Not Break").
constexpr std::uint16_t kKeepBeamsAcrossBarlines = 0x80;
// The beam leaves its last stem across a bar line, or arrives at its first.
constexpr std::uint8_t kLeavesAcrossBar = store::StemRec::kCutRight, kArrivesAcrossBar = store::StemRec::kCutLeft;

bool keepBeamsAcrossBarlines() { return platform::programSettings().enfView.u16(0) & kKeepBeamsAcrossBarlines; }
const store::TagWord kBeamTag = store::tagWord("beam"), kBeamContTag = store::tagWord("bea~"),
                     kStemTag = store::tagWord("stem");
const store::TagWord kBarTag = store::tagWord("barl");

// A stem that leaves its group: no beam to either side, a flag of its own.
void unbeamStem(store::StemRec stem) {
    stem.setStemFlags(std::uint8_t((stem.stemFlags() & ~store::StemRec::kBeamed) | store::StemRec::kHasFlag));
    stem.setBeamLevels(0);
    stem.setBeamCut(0);
}

// The beam group of `id` with each record's stem, in stream order, across bar lines.
std::vector<store::GroupRecord> collectGroup(store::StaffBlockRef b, int id) {
    std::vector<store::GroupRecord> out;
    int stem = -1;
    for (int off = 0; off >= 0 && int(out.size()) < kMaxGroupStems; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == kStemTag) stem = off;
        else if (t == kBeamTag && out.empty() && store::BeamRec(b.record(off)).linkId() == id) out.push_back({off, stem});
        else if (t == kBeamContTag && !out.empty() && store::BeamContRec(b.record(off)).linkId() == id)
            out.push_back({off, stem});
    }
    return out;
}

// The column before a stem, or -1.
int columnOf(store::StaffBlockRef b, int stem) {
    int column = -1;
    for (int off = 0; off >= 0 && off < stem; off = streams::nextTopLevel(b, off))
        if (streams::isColumnTag(store::loadTag(b.record(off)))) column = off;
    return column;
}

// Splits the first group found that runs through a bar line: true when one was split.
bool splitOne(ScoreModel& model, int row) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!ctx || !b) return false;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        if (!streams::tagAt(b, off, kBeamTag)) continue;
        const int id = store::BeamRec(b.record(off)).linkId();
        const std::vector<store::GroupRecord> group = collectGroup(b, id);
        if (group.size() < 2 || group[0].stem < 0) continue;
        std::size_t cut = 0;
        for (std::size_t k = 1; k < group.size() && !cut; ++k)
            for (int r = group[k - 1].stem; r >= 0 && r < group[k].stem; r = streams::nextRecord(b, r))
                if (streams::tagAt(b, r, kBarTag)) {
                    cut = k;
                    break;
                }
        if (!cut) continue;
        // Kept across bar lines, the two halves are marked for the join pass to find them.
        if (keepBeamsAcrossBarlines() && group[cut - 1].stem >= 0 && group[cut].stem >= 0) {
            const store::StemRec leaves(b.record(group[cut - 1].stem)), arrives(b.record(group[cut].stem));
            leaves.setBeamCut(std::uint8_t(leaves.beamCut() | kLeavesAcrossBar));
            arrives.setBeamCut(std::uint8_t(arrives.beamCut() | kArrivesAcrossBar));
        }
        // The stems after the bar line become a group of their own.
        const std::uint16_t newId = model.m_wNextLineId == 0 ? 1 : model.m_wNextLineId;
        model.m_wNextLineId = std::uint16_t(newId + 1);
        for (std::size_t k = cut + 1; k < group.size(); ++k) {
            const store::BeamContRec r(b.record(group[k].record));
            r.setLinkId(newId);
            r.setStemIndex(std::uint8_t(k - cut));
        }
        const std::uint8_t slope = store::BeamRec(b.record(off)).levelSlope();
        store::BeamRec(b.record(off)).setStemCount(std::uint8_t(cut));
        const int stem = group[cut].stem;
        if (!store::RemoveStemAttachment(*ctx, row, stem, group[cut].record)) return false;
        const int begin = store::InsertStemAttachment(*ctx, row, stem, store::kTypeBeam, newId,
                                                      int(group.size() - cut), 0, 3);
        if (begin < 0) return false;
        b = model.GetRowStaffBlock(row);
        store::BeamRec(b.record(begin)).setLevelSlope(slope);
        model.LayoutColumnStemsAndBeams(group[0].stem, 1, row);
        model.LayoutColumnStemsAndBeams(stem, 1, row);
        return true;
    }
    return false;
}

// Joins the first group whose last stem leaves across a bar line to the group of its voice that
// arrives from it: true when one was joined.
bool joinOne(ScoreModel& model, int row) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!ctx || !b) return false;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        if (!streams::tagAt(b, off, kBeamTag)) continue;
        const std::uint16_t id = store::BeamRec(b.record(off)).linkId();
        const std::vector<store::GroupRecord> group = collectGroup(b, id);
        if (group.empty() || group.front().stem < 0 || group.back().stem < 0) continue;
        const int last = group.back().stem;
        if ((store::StemRec(b.record(last)).beamCut() & kLeavesAcrossBar) != kLeavesAcrossBar) continue;
        const int voice = store::StemRec(b.record(last)).voice();
        const store::TagWord lane = store::loadTag(b.record(columnOf(b, last) < 0 ? last : columnOf(b, last)));
        // The next stem of the voice, past a bar line, leading a group of its own.
        bool barSeen = false;
        int next = -1;
        for (int r = streams::nextRecord(b, group.back().record); r >= 0; r = streams::nextRecord(b, r)) {
            const store::TagWord t = store::loadTag(b.record(r));
            if (t == kBarTag) barSeen = true;
            if (t == kStemTag && store::StemRec(b.record(r)).voice() == voice) {
                next = r;
                break;
            }
        }
        if (next < 0 || !barSeen || (store::StemRec(b.record(next)).beamCut() & kArrivesAcrossBar) != kArrivesAcrossBar)
            continue;
        if (columnOf(b, next) < 0 || store::loadTag(b.record(columnOf(b, next))) != lane) continue;
        int nextBeam = -1;
        for (int r = streams::nextRecord(b, next); r >= 0; r = streams::nextRecord(b, r)) {
            const store::TagWord t = store::loadTag(b.record(r));
            if (t == kBeamTag) nextBeam = r;
            if (t == kBeamTag || t == kStemTag || streams::isColumnTag(t)) break;
        }
        if (nextBeam < 0) continue;
        const std::vector<store::GroupRecord> following = collectGroup(b, store::BeamRec(b.record(nextBeam)).linkId());
        // The following group's continuations take this group's id; its first record becomes one.
        for (std::size_t k = 1; k < following.size(); ++k) store::BeamContRec(b.record(following[k].record)).setLinkId(id);
        if (!store::RemoveStemAttachment(*ctx, row, next, nextBeam)) return false;
        if (store::InsertStemAttachment(*ctx, row, next, store::kTypeBeamCont, id, 0, 0, 0) < 0) return false;
        b = model.GetRowStaffBlock(row);
        store::BeamRec(b.record(off)).setStemCount(std::uint8_t(std::min<std::size_t>(group.size() + following.size(), 255)));
        RenumberBeamSegments(ctx, row, off);
        model.LayoutColumnStemsAndBeams(group.front().stem, 1, row);
        return true;
    }
    return false;
}

}  // namespace

int SplitBeamsAtBarlines(ScoreModel& model, int row) {
    int cuts = 0;
    while (cuts < kMaxGroupStems && splitOne(model, row)) ++cuts;
    return cuts;
}

bool JoinBeamsAcrossBarlines(ScoreModel& model, int row) {
    if (!keepBeamsAcrossBarlines()) return false;
    bool joined = false;
    for (int joins = 0; joins < kMaxGroupStems && joinOne(model, row); ++joins) joined = true;
    return joined;
}

int CleanUpBeams(ScoreModel& model, int row) {
    store::ScoreContext* ctx = model.GetContext();
    store::StaffBlockRef b = model.GetRowStaffBlock(row);
    if (!ctx || !b) return 0;
    int changed = 0;
    // Continuations whose first record is missing, last first so the offsets before stay valid.
    {
        std::set<int> begun;
        std::vector<std::pair<int, int>> orphans;  // record, stem
        int stem = -1;
        for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
            const store::TagWord t = store::loadTag(b.record(off));
            if (t == kStemTag) stem = off;
            else if (t == kBeamTag) begun.insert(store::BeamRec(b.record(off)).linkId());
            else if (t == kBeamContTag && !begun.count(store::BeamContRec(b.record(off)).linkId()) && stem >= 0)
                orphans.push_back({off, stem});
        }
        for (auto it = orphans.rbegin(); it != orphans.rend(); ++it) {
            if (!store::RemoveStemAttachment(*ctx, row, it->second, it->first)) continue;
            b = model.GetRowStaffBlock(row);
            unbeamStem(store::StemRec(b.record(it->second)));
            ++changed;
            if (const int column = columnOf(b, it->second); column >= 0) model.RelayoutNoteColumn(column, 1, row, 0);
            b = model.GetRowStaffBlock(row);
        }
    }
    // A group of one stem keeps its record (the next note may join it) and is laid out alone.
    b = model.GetRowStaffBlock(row);
    std::vector<int> lone;
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off)) {
        if (!streams::tagAt(b, off, kBeamTag)) continue;
        const std::vector<store::GroupRecord> group = collectGroup(b, store::BeamRec(b.record(off)).linkId());
        if (group.size() == 1) lone.push_back(group[0].stem);
    }
    for (int stem : lone)
        if (const int column = columnOf(model.GetRowStaffBlock(row), stem); column >= 0)
            model.RelayoutNoteColumn(column, 1, row, 0);
    return changed;
}

int RebeamScorePart(ScoreModel& model) {
    store::ScoreContext* ctx = model.GetContext();
    using store::kEditRow;
    if (!ctx || store::CursorLevel(*ctx, kEditRow) < store::kLevelScorePart) return 0;
    ScorePositionMark keep(&model, kEditRow, true);
    model.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    int changed = 0;
    for (int page = 0; store::SelectPage(*ctx, kEditRow, page); ++page)
        for (int system = 0; store::SelectSystem(*ctx, kEditRow, system); ++system)
            for (int staff = 0; store::SelectStaff(*ctx, kEditRow, staff); ++staff) {
                model.SelectRowRecord(kEditRow, 0);
                const bool cut = SplitBeamsAtBarlines(model, kEditRow) > 0;
                const bool joined = JoinBeamsAcrossBarlines(model, kEditRow);
                if (CleanUpBeams(model, kEditRow) > 0 || cut || joined) ++changed;
            }
    return changed;
}

}  // namespace model
