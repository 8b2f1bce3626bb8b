#include "model/beam_passes.h"

#include <set>
#include <vector>

#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/spanners.h"
#include "store/stream_steps.h"

namespace model {
namespace {

namespace streams = store::streams;

constexpr int kMaxGroupStems = 128;
const store::TagWord kBeamTag = store::tagWord("beam"), kBeamContTag = store::tagWord("bea~"),
                     kStemTag = store::tagWord("stem"), kBarTag = store::tagWord("barl");

// A stem that leaves its group: no beam to either side, a flag of its own.
void unbeamStem(std::uint8_t* stem) {
    stem[18] = std::uint8_t((stem[18] & ~store::StemRec::kBeamed) | store::StemRec::kHasFlag);
    stem[20] = 0;
    stem[31] = 0;
}

// The beam group of `id` with each record's stem, in stream order, across bar lines.
std::vector<store::GroupRecord> collectGroup(store::StaffBlockRef b, int id) {
    std::vector<store::GroupRecord> out;
    int stem = -1;
    for (int off = 0; off >= 0 && int(out.size()) < kMaxGroupStems; off = streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (t == kStemTag) stem = off;
        else if (t == kBeamTag && out.empty() && store::loadU16(b.record(off) + 16) == id) out.push_back({off, stem});
        else if (t == kBeamContTag && !out.empty() && store::loadU16(b.record(off) + 8) == id) out.push_back({off, stem});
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
        const int id = store::loadU16(b.record(off) + 16);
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
        // The stems after the bar line become a group of their own.
        const std::uint16_t newId = model.m_wNextLineId == 0 ? 1 : model.m_wNextLineId;
        model.m_wNextLineId = std::uint16_t(newId + 1);
        for (std::size_t k = cut + 1; k < group.size(); ++k) {
            std::uint8_t* r = b.record(group[k].record);
            store::storeU16(r + 8, newId);
            r[11] = std::uint8_t(k - cut);
        }
        const std::uint8_t slope = b.record(off)[19];
        b.record(off)[18] = std::uint8_t(cut);
        const int stem = group[cut].stem;
        if (!store::RemoveStemAttachment(*ctx, row, stem, group[cut].record)) return false;
        const int begin = store::InsertStemAttachment(*ctx, row, stem, store::kTypeBeam, newId,
                                                      int(group.size() - cut), 0, 3);
        if (begin < 0) return false;
        b = model.GetRowStaffBlock(row);
        b.record(begin)[19] = slope;
        model.LayoutColumnStemsAndBeams(group[0].stem, 1, row);
        model.LayoutColumnStemsAndBeams(stem, 1, row);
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

bool JoinBeamsAcrossBarlines(ScoreModel&, int) { return false; }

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
            else if (t == kBeamTag) begun.insert(store::loadU16(b.record(off) + 16));
            else if (t == kBeamContTag && !begun.count(store::loadU16(b.record(off) + 8)) && stem >= 0)
                orphans.push_back({off, stem});
        }
        for (auto it = orphans.rbegin(); it != orphans.rend(); ++it) {
            if (!store::RemoveStemAttachment(*ctx, row, it->second, it->first)) continue;
            b = model.GetRowStaffBlock(row);
            unbeamStem(b.record(it->second));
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
        const std::vector<store::GroupRecord> group = collectGroup(b, store::loadU16(b.record(off) + 16));
        if (group.size() == 1) lone.push_back(group[0].stem);
    }
    for (int stem : lone)
        if (const int column = columnOf(model.GetRowStaffBlock(row), stem); column >= 0)
            model.RelayoutNoteColumn(column, 1, row, 0);
    return changed;
}

}  // namespace model
