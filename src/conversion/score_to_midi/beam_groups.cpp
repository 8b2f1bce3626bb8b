#include "conversion/score_to_midi/beam_groups.h"

#include <algorithm>
#include <map>
#include <vector>

#include "model/layout/entry_points.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/spanners.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace conversion {
namespace {

constexpr int kLanes = 8;
constexpr int kQuarterCode = 4;
// Record flags bit 4 of a stem (the store's kMidiQueued, which nothing else sets).
constexpr std::uint8_t kRelayoutMark = 0x10;

bool g_stemMarking = true;
int g_markedStems = 0;

}  // namespace

int BeamsOfCode(int code) { return code > kQuarterCode ? code - kQuarterCode : 0; }

int BuildLaneBeamGroups(std::span<BeamLaneStem> stems) {
    // One pass in column order: each lane's stems (normal and grace apart) come in their order.
    struct Running {
        int group = 0, index = 0;
        BeamLaneStem* previous = nullptr;  // the running group's latest member
    };
    Running running[kLanes][2] = {};
    int groups = 0;
    for (BeamLaneStem& s : stems) {
        if (s.lane < 0 || s.lane >= kLanes) continue;
        Running& r = running[s.lane][s.grace ? 1 : 0];
        const bool beamed = s.flags & store::StemRec::kBeamed;
        const bool toNext = beamed && (s.levels & 0x0F) != 0;
        const bool fromPrevious = beamed && s.levels >= 16;
        // A rest inside a group does not break it; a note not beamed from its left does.
        if (s.hasNotes && !fromPrevious) r = {};
        if (!toNext && !fromPrevious) continue;
        if (r.group == 0) r = {++groups, 0, nullptr};
        s.group = r.group;
        s.index = ++r.index;
        if (r.previous) {
            s.previousBeams = BeamsOfCode(r.previous->code);
            r.previous->nextBeams = BeamsOfCode(s.code);
        }
        r.previous = &s;
    }
    return groups;
}

bool SetStemBeamAndVoice(store::StaffBlockRef block, int stemOffset, int ownBeams, int nextBeams, int previousBeams,
                         bool inGroup, int voice, bool beamsCrossBarLines) {
    std::uint8_t* rec = block.record(stemOffset);
    const store::StemRec stem(rec);
    const std::uint8_t levels = stem.beamLevels();
    const int toNext = levels & 0x0F, fromPrevious = levels >> 4;
    int low = 0, high = 0;
    if (inGroup && stem.isBeamed()) {
        // The side with more beams in common keeps the stem's own count; the other side takes
        // what the neighbour shares (a sixteenth after an eighth: one beam back, two on).
        if (nextBeams < previousBeams || (nextBeams == previousBeams && toNext < fromPrevious)) {
            low = std::min(ownBeams, nextBeams);
            high = ownBeams;
        } else {
            low = ownBeams;
            high = std::min(ownBeams, previousBeams);
        }
        // The group goes on after the next bar line (came from before the previous one): its
        // beams leave the measure on the right (enter it on the left).
        if (beamsCrossBarLines && (stem.beamCut() & 0x0F)) low = std::max(low, high);
        if (beamsCrossBarLines && (stem.beamCut() & 0xF0)) high = std::max(high, low);
    }
    const std::uint8_t now = std::uint8_t(std::min(high, 15) << 4 | std::min(low, 15));
    // A note that lost its beams draws its own flag.
    if (now == 0 && stem.isBeamed() && stem.durationCode() > kQuarterCode && !stem.isRest())
        stem.setStemFlags(std::uint8_t((stem.stemFlags() & ~store::StemRec::kBeamed) | store::StemRec::kHasFlag));
    stem.setBeamLevels(now);
    const std::uint8_t voiceByte = std::uint8_t((stem.voiceByte() & ~3) | (voice & 3));
    if (voiceByte != stem.voiceByte()) store::ChangeRecordVoice(block, rec, voiceByte);
    return now != levels;
}

bool WriteLaneBeamRecords(store::ScoreContext& ctx, int row, std::span<const BeamLaneStem> stems) {
    struct Group {
        int id = 0;
        int count = 0;
        int code = 0;         // the shortest value in it
        bool crosses = false;  // it runs across a bar line: its records count the whole group
    };
    std::map<int, Group> groups;
    store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
    if (!block) return false;
    for (const BeamLaneStem& s : stems) {
        if (s.group == 0) continue;
        Group& g = groups[s.group];
        ++g.count;
        g.code = std::max(g.code, s.code);
        g.crosses = g.crosses || s.cut != 0;
        int type = -1;
        const int rec = s.index == 1 ? store::StemBeamRecord(block, s.recordOffset, type) : -1;
        // A group whose first stem opens it already keeps its id; any other takes a new one.
        if (type == store::kTypeBeam) g.id = store::BeamRec(block.record(rec)).linkId();
    }
    bool moved = false;
    auto mark = [&](int stemOffset) {
        if (IsStemMarkingEnabled()) MarkStemForRelayout(store::CurrentStaffBlock(ctx, row), stemOffset);
    };
    for (std::size_t k = stems.size(); k-- > 0;) {
        const BeamLaneStem& s = stems[k];
        block = store::CurrentStaffBlock(ctx, row);
        if (s.lane < 0 || s.cut != 0) continue;
        int type = -1;
        int rec = store::StemBeamRecord(block, s.recordOffset, type);
        int wanted = store::kTypeBeam, id = 0, count = 1, index = 0, code = s.code;
        if (s.group != 0) {
            Group& g = groups[s.group];
            if (g.crosses) continue;
            if (g.id == 0) g.id = store::NextLinkId();
            wanted = s.index == 1 ? store::kTypeBeam : store::kTypeBeamCont;
            id = g.id;
            count = g.count;
            index = s.index - 1;
            code = g.code;
        } else if (rec >= 0) {
            id = type == store::kTypeBeam ? store::BeamRec(block.record(rec)).linkId() : store::NextLinkId();
        } else {
            continue;
        }
        if (rec >= 0 && type != wanted) {
            store::RemoveStemAttachment(ctx, row, s.recordOffset, rec);
            rec = -1;
            moved = true;
            mark(s.recordOffset);
        }
        if (rec < 0) {
            if (store::InsertStemAttachment(ctx, row, s.recordOffset, wanted, id, count, index, code) < 0) continue;
            moved = true;
            mark(s.recordOffset);
            continue;
        }
        std::uint8_t* r = block.record(rec);
        if (wanted == store::kTypeBeam) {
            store::BeamRec beam(r);
            if (beam.linkId() != id) beam.setLinkId(static_cast<std::uint16_t>(id));
            if (beam.stemCount() != count) beam.setStemCount(static_cast<std::uint8_t>(count));
        } else {
            store::BeamContRec cont(r);
            if (cont.linkId() != id) cont.setLinkId(static_cast<std::uint16_t>(id));
            if (cont.stemCount() != count) cont.setStemCount(static_cast<std::uint8_t>(count));
            if (cont.stemIndex() != index) cont.setStemIndex(static_cast<std::uint8_t>(index));
        }
    }
    return moved;
}

void EnableStemMarking() { g_stemMarking = true; }
void DisableStemMarking() { g_stemMarking = false; }
bool IsStemMarkingEnabled() { return g_stemMarking; }
int MarkedStemCount() { return g_markedStems; }

void MarkStemForRelayout(store::StaffBlockRef block, int stemOffset) {
    store::RecordView r(block.record(stemOffset));
    if (r.flags() & kRelayoutMark) return;
    r.setFlag(kRelayoutMark, true);
    ++g_markedStems;
}

int RelayoutMarkedStems(store::ScoreContext& ctx, int row) {
    if (g_markedStems <= 0) return 0;
    const store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
    if (!block) return 0;
    model::ScoreModel* engine = model::FindScoreModel(&ctx);
    if (engine && engine->GetContext() != &ctx) engine = nullptr;
    std::vector<int> columns;
    int column = -1;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(block, off)) {
        std::uint8_t* rec = block.record(off);
        const store::TagWord tag = store::loadTag(rec);
        if (store::streams::isColumnTag(tag)) column = off;
        if (tag != store::tagWord("stem")) continue;
        store::RecordView r(rec);
        if (!(r.flags() & kRelayoutMark)) continue;
        r.setFlag(kRelayoutMark, false);
        g_markedStems = std::max(0, g_markedStems - 1);
        if (column >= 0 && (columns.empty() || columns.back() != column)) columns.push_back(column);
    }
    if (!engine) return 0;
    // Laying out moves no records: the offsets gathered stay good.
    for (const int c : columns) {
        store::SetCursorToNote(ctx, row, c, 0, 0);
        engine->LayoutColumnStemsAndBeams(c, 1, row);
    }
    return static_cast<int>(columns.size());
}

int RelayoutBeamedColumns(store::ScoreContext& ctx, int row, model::ScoreModel& engine) {
    const store::StaffBlockRef block = store::CurrentStaffBlock(ctx, row);
    if (!block) return 0;
    std::vector<int> columns;
    int column = -1;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(block, off)) {
        const std::uint8_t* rec = block.record(off);
        const store::TagWord tag = store::loadTag(rec);
        if (store::streams::isColumnTag(tag)) column = off;
        else if (tag == store::tagWord("stem") && (store::StemRec(const_cast<std::uint8_t*>(rec)).beamCut() & 0xF0) &&
                 column >= 0 && (columns.empty() || columns.back() != column))
            columns.push_back(column);
    }
    // A column's layout moves no records: the offsets gathered stay good.
    for (const int c : columns) engine.RelayoutNoteColumn(c, 1, row, 0);
    return static_cast<int>(columns.size());
}

}  // namespace conversion
