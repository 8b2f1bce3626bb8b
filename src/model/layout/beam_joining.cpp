// Beam joining at note entry.
#include "model/layout/beam_joining.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "model/column_cursor.h"
#include "model/layout/layout_common.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"

namespace model {

using namespace layout;

namespace {

// Links the beam record of a newly entered stem to a neighbouring beam group, or makes it a
// one-stem beam. JoinFollowingBeam starts from a "beam" and looks at the next column with stems;
// AttachBeamSegment starts from a "bea~" and looks back. Both pick a partner through
// partnerStemInBlock, take over its voice, and have RenumberBeamSegments rebuild the group's
// indices, cuts and box. A group has one "beam" at its head, so joining or failing to join can
// turn one record type into the other; the lengths differ, and SlotKeeper then shifts the row's
// saved offsets.
constexpr int kBeamSize = 24;
// Both lengths serve to work out how far later records move, so they have to agree with
// store::typeLength for the two types.
constexpr int kBeamContSize = 12;
constexpr int kOwnBeamReach = 10;  // a one-stem beam's box reaches this far past its stem
// As a level and slope byte this is low nibble 2, one beam level, and high nibble 0, a beam
// without slope.
constexpr std::uint8_t kNewBeamLevels = 2;
constexpr int kMaxSkipVoices = 4;

store::ScoreContext* contextOr(store::ScoreContext* score) {
    return score ? score : store::CurrentScoreContext(store::GetCurrentScoreHeader());
}

// The row's record slot, put back when the scope ends; offsets at or after a changed record move
// by the change in the stream's length.
class SlotKeeper {
public:
    // Has to be constructed before the first edit, because replaceRecord moves the row's cursor
    // and the slot is copied here.
    SlotKeeper(store::ScoreContext& ctx, int row) : m_ctx(ctx), m_row(row) {
        store::streams::RowStaff rs = store::streams::rowStaff(ctx, row);
        if (rs) m_slot = *rs.slot;
        m_ok = bool(rs);
    }
    ~SlotKeeper() {
        store::streams::RowStaff rs = store::streams::rowStaff(m_ctx, m_row);
        if (!m_ok || !rs) return;
        // An offset equal to m_at stays, as the new record begins where the old one did. With a
        // change of -12 at 200, 224 becomes 212 and 200 is kept; without a change m_at is INT_MAX
        // and nothing moves.
        auto move = [&](std::int16_t v) { return std::int16_t(v > m_at ? v + m_delta : v); };
        store::StaffRecordSlot s = m_slot;
        s.previousTopLevel = move(s.previousTopLevel);
        s.column = move(s.column);
        s.stem = move(s.stem);
        s.note = move(s.note);
        s.previous = move(s.previous);
        s.current = move(s.current);
        *rs.slot = s;
        // An offset that no longer falls on a record would leave the cursor astray, so the row
        // goes back to its first record.
        if (store::streams::isStreamOffset(rs.block, s.current)) rs.setCurrent(s.current);
        else rs.setCurrent(0);
    }
    // A record at `at` changed its length by delta.
    void changed(int at, int delta) {
        // A single position is kept while the deltas add up, which suits callers that report at
        // most one changed record per scope, as both users here do.
        if (delta == 0) return;
        m_at = at;
        m_delta += delta;
    }

private:
    store::ScoreContext& m_ctx;
    int m_row;
    bool m_ok = false;
    store::StaffRecordSlot m_slot{};
    int m_at = INT_MAX;
    int m_delta = 0;
};

// Replaces the record at `offset` by a zeroed record of another type; the new record's offset
// (the same), or -1 when the staff could not take it.
int replaceRecord(store::ScoreContext& ctx, int row, int offset, int type) {
    // The old record's contents are lost, so callers read the link id, count and levels they need
    // beforehand. The cursor is set to the offset between removal and insertion because the new
    // record goes in at the cursor. Block references taken earlier are fetched again by the
    // callers afterwards.
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    if (!b || store::RemoveRecordAt(b, offset) <= 0) return -1;
    if (store::SetRecordOffset(ctx, row, offset) != offset) return -1;
    if (!store::InsertRecordAtCursor(ctx, row, store::typeLength(type), type)) return -1;
    return offset;
}

// The "beam" that begins the group of the record at `group` ("beam" or "bea~"), or -1.
int beamBegin(store::StaffBlockRef b, int group) {
    // A "bea~" holds no offset of its head, just the shared link id, so the row is searched from
    // its start for the "beam" with that id.
    if (tagAt(b, group) == kBeam) return group;
    const std::uint16_t id = store::BeamContRec(b.record(group)).linkId();
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (tagAt(b, off) == kBeam && store::BeamRec(b.record(off)).linkId() == id) return off;
    return -1;
}

// The "beam" or "bea~" among the attachments of the stem at `stem`, or -1.
int stemBeamRecord(store::StaffBlockRef b, int stem) {
    for (int off = store::streams::nextRecord(b, stem); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kBeam || t == kBeamCont) return off;
        // Attachments follow their stem directly, so the next stem, note, column, bar line or end
        // record closes the search; going on would find another stem's beam.
        if (t == kStem || t == kNote || isColumn(t) || t == kBarl || t == kSend) break;
    }
    return -1;
}

// A one-stem beam over the stem's end: its box a quarter of the stem long, reaching `reach`
// units to one side.
void ownBeam(std::uint8_t* beamRecord, const std::uint8_t* stemRecord, int reachLeft, int reachRight) {
    const store::BeamRec beam(beamRecord);
    const store::StemRec stem = store::viewOf<store::StemRec>(stemRecord);
    store::ShortRect r = stem.box();
    r.left = std::int16_t(r.left - reachLeft);
    r.right = std::int16_t(r.right + reachRight);
    // An up stem with box 100..180 has h = 80, so the beam box becomes 100..120; for a down stem
    // it is 160..180, again at the free end.
    const int h = r.bottom - r.top;
    if (stem.isUp()) r.bottom = std::int16_t(r.top + h / 4);
    else r.top = std::int16_t(r.bottom - h / 4);
    beam.setBox(r);
    beam.setStemCount(1);
    beam.setLevelSlope(kNewBeamLevels);
    // A fresh id keeps this beam apart from existing groups, since membership is decided by link
    // id alone.
    beam.setLinkId(store::NextLinkId());
}

// Voice bytes of the column's other stems whose beam levels pass the test.
template <class Test>
int skipList(store::ScoreContext& ctx, int row, int newStem, std::array<int, kMaxSkipVoices>& out, Test test) {
    // Works on the row's current column and leaves out the new stem itself. The callers pass the
    // result to partnerStemInBlock, so that a voice already beamed by a neighbour in this column
    // is not chosen again. At most kMaxSkipVoices entries are written, which is the size of the
    // array.
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
    const int column = store::CurrentColumnOffset(ctx, row);
    int n = 0;
    if (column < 0 || !store::streams::isStreamOffset(b, column)) return 0;
    for (int off = store::streams::nextRecord(b, column); off >= 0 && n < kMaxSkipVoices;
         off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (isColumn(t) || t == kBarl || t == kSend) break;
        const store::StemRec stem(b.record(off));
        if (t == kStem && off != newStem && test(stem.beamLevels())) out[n++] = stem.voiceByte();
    }
    return n;
}

// The partner of the new stem among the stems of the column at `column` (see FindBeamPartnerStem).
int partnerStemInBlock(store::StaffBlockRef b, int column, const std::uint8_t* ns, const int* skip, int skipCount) {
    int partner = -1;
    long long bestDistance = LLONG_MAX;
    for (int s = store::streams::nextRecord(b, column); s >= 0; s = store::streams::nextRecord(b, s)) {
        const store::TagWord u = tagAt(b, s);
        if (isColumn(u) || u == kBarl || u == kSend) break;
        if (u != kStem) continue;
        const store::StemRec c(b.record(s));
        const store::StemRec n = store::viewOf<store::StemRec>(ns);
        // A stem without beam levels is no partner, whatever its voice.
        bool skipped = c.beamLevels() == 0;
        for (int i = 0; i < skipCount && !skipped; ++i) skipped = skip[i] == c.voiceByte();
        if (skipped) continue;
        int end;
        if (n.isUp() && c.isUp()) end = c.box().bottom;
        else if (n.isDown() && c.isDown()) end = c.isUp() ? c.box().bottom : c.box().top;
        else continue;
        const long long d = std::llabs((long long)n.box().bottom - end);
        // The strict comparison lets the first of two equally near stems win. For a new up stem
        // with bottom 120, up stems with bottoms 110 and 150 lie 10 and 30 away, and the first is
        // taken.
        if (d < bestDistance) {
            bestDistance = d;
            partner = s;
        }
    }
    return partner;
}

}  // namespace

std::uint8_t* FindBeamPartnerStem(CColumnCursor& column, const std::uint8_t* newStem, const int* skipVoices,
                                  int skipCount, int* outOffset) {
    // The offset is set to -1 before any check, so a caller can test it after each kind of
    // failure. The returned pointer addresses the record inside the staff block; inserting or
    // removing records can make it stale.
    if (outOffset) *outOffset = -1;
    store::StaffBlockRef b = column.GetStaffBlock();
    if (!newStem || !b || !column.ColumnRecord()) return nullptr;
    const int partner = partnerStemInBlock(b, column.GetOffset(), newStem, skipVoices, skipCount);
    if (partner < 0) return nullptr;
    if (outOffset) *outOffset = partner;
    return b.record(partner);
}

// Walks the row once from the head and treats each "bea~" with the head's link id as the next
// segment, in stream order. The head's stem count must already be right, because it ends the walk
// and is copied into each segment. Returns the number of segments numbered, the head not included.
int RenumberBeamSegments(store::ScoreContext* score, int row, int beamOffset) {
    store::ScoreContext* ctx = contextOr(score);
    if (!ctx) return 0;
    store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, row);
    if (!b || !store::streams::tagAt(b, beamOffset, kBeam)) return 0;
    const store::BeamRec beam(b.record(beamOffset));
    const std::uint16_t id = beam.linkId();
    const int count = beam.stemCount();
    int prev = -1;
    for (int off = 0; off >= 0 && off < beamOffset; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        // A new column clears the stem, so what remains at the end is the last stem before the
        // beam within its own column: the stem that carries it.
        if (isColumn(t)) prev = -1;
        else if (t == kStem) prev = off;
    }
    if (prev >= 0) {
        store::ShortRect r = beam.box();
        r.left = store::StemRec(b.record(prev)).box().left;
        beam.setBox(r);
    }
    int current = -1, numbered = 0;
    bool barSeen = false;
    for (int off = store::streams::nextRecord(b, beamOffset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kStem) {
            // Attachments come after their stem, so the latest stem seen is the one that owns the
            // next "bea~".
            current = off;
        } else if (t == kBarl) {
            barSeen = true;
        } else if (t == kBeamCont && store::BeamContRec(b.record(off)).linkId() == id && current >= 0) {
            const store::BeamContRec c(b.record(off));
            const int i = ++numbered;
            c.setStemCount(std::uint8_t(count));
            c.setStemIndex(std::uint8_t(i));
            const store::StemRec cur(b.record(current));
            // A bar line inside the group cuts the beam after the stem before it and before this one.
            if (barSeen) {
                if (prev >= 0) {
                    const store::StemRec before(b.record(prev));
                    before.setBeamCut(std::uint8_t(before.beamCut() | store::StemRec::kCutRight));
                }
                cur.setBeamCut(std::uint8_t(cur.beamCut() | store::StemRec::kCutLeft));
            } else {
                if (prev >= 0) {
                    const store::StemRec before(b.record(prev));
                    // Masking with the left bit clears a right cut left over from an earlier
                    // numbering and keeps a cut on the stem's other side; the current stem gets
                    // the mirror image below.
                    before.setBeamCut(std::uint8_t(before.beamCut() & store::StemRec::kCutLeft));
                }
                cur.setBeamCut(std::uint8_t(cur.beamCut() & store::StemRec::kCutRight));
            }
            store::ShortRect r = beam.box();
            // The right edge is moved at each segment, so the last one numbered decides where the
            // box ends.
            r.right = cur.box().right;
            beam.setBox(r);
            // The head counts as one stem: with count 3 the second segment has i = 2 and stops
            // here, before its levels are filled in as for an inner stem.
            if (i + 1 >= count) break;
            std::uint8_t levels = cur.beamLevels();
            // An inner stem gets both nibbles filled from the one that is set: 0x20 and 0x02 both
            // become 0x22, while 0x21 has two values and stays.
            if ((levels & 0x0F) == 0) levels = std::uint8_t(levels | (levels >> 4));
            else if (levels < 16) levels = std::uint8_t(levels | (levels << 4));
            cur.setBeamLevels(levels);
            prev = current;
            barSeen = false;
        }
    }
    return numbered;
}

// Returns the unchanged offset on success, whether the stem joined a group or got its own beam,
// and -1 on failure. The record at that offset may have become a "bea~", so callers should check
// its type again.
int JoinFollowingBeam(store::ScoreContext* score, int row, int offset, int newStem, bool stopAtBarLine) {
    store::ScoreContext* ctx = contextOr(score);
    if (!ctx) return -1;
    store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, row);
    if (!b || !store::streams::tagAt(b, offset, kBeam) || !store::streams::tagAt(b, newStem, kStem)) return -1;
    std::array<int, kMaxSkipVoices> skip{};
    const int skipCount = skipList(*ctx, row, newStem, skip, [](std::uint8_t v) { return (v & 0x0F) != 0; });
    SlotKeeper keep(*ctx, row);
    const int column = store::CurrentColumnOffset(*ctx, row);
    bool joined = false;
    // The search begins after the current column, or after the beam itself when the row has no
    // current column.
    for (int off = store::streams::nextTopLevel(b, column >= 0 ? column : offset); off >= 0;
         off = store::streams::nextTopLevel(b, off)) {
        const store::TagWord t = tagAt(b, off);
        if (t == kBarl && stopAtBarLine) break;
        if (t != kVrte || store::ColumnRec(b.record(off)).stemCount() == 0) continue;
        const int partner = partnerStemInBlock(b, off, b.record(newStem), skip.data(), skipCount);
        if (partner >= 0) {
            store::ChangeRecordVoice(b, b.record(newStem), store::StemRec(b.record(partner)).voiceByte());
            const int group = stemBeamRecord(b, partner);
            const int m = group >= 0 ? beamBegin(b, group) : -1;
            if (m >= 0) {
                const store::BeamRec g(b.record(m));
                // Count, id and levels are copied now, because replacing the record at m below
                // zeroes them.
                const int u = g.stemCount();
                const std::uint16_t id = g.linkId();
                const std::uint8_t levels = g.levelSlope();
                // A group that begins before the new beam already has its head, so the new record
                // becomes a "bea~" of it. Since m lies before the replaced record, it stays valid.
                if (m < offset) {
                    if (replaceRecord(*ctx, row, offset, store::kTypeBeamCont) < 0) return -1;
                    keep.changed(offset, kBeamContSize - kBeamSize);
                    b = store::CurrentStaffBlock(*ctx, row);
                    store::BeamContRec(b.record(offset)).setLinkId(id);
                    store::BeamRec(b.record(m)).setStemCount(std::uint8_t(u + 1));
                    RenumberBeamSegments(ctx, row, m);
                } else {
                    const store::BeamRec head(b.record(offset));
                    // Here the new stem comes first, so its beam becomes the head and the old head
                    // a segment. A group of 2 gets count 3, and its former segment 1 is renumbered
                    // 2.
                    head.setStemCount(std::uint8_t(u + 1));
                    head.setLevelSlope(levels);
                    head.setLinkId(id);
                    if (replaceRecord(*ctx, row, m, store::kTypeBeamCont) < 0) return -1;
                    keep.changed(m, kBeamContSize - kBeamSize);
                    b = store::CurrentStaffBlock(*ctx, row);
                    store::BeamContRec(b.record(m)).setLinkId(id);
                    RenumberBeamSegments(ctx, row, offset);
                }
                joined = true;
            }
        }
        break;  // only the next column with stems is a candidate
    }
    if (!joined) {
        b = store::CurrentStaffBlock(*ctx, row);
        ownBeam(b.record(offset), b.record(newStem), 0, kOwnBeamReach);
    }
    return offset;
}

// The counterpart of JoinFollowingBeam toward earlier columns, with the same return values. The
// types work the other way round: a "bea~" that finds no group is turned into a "beam", because a
// segment needs a head.
int AttachBeamSegment(store::ScoreContext* score, int row, int offset, int newStem, bool stopAtBarLine) {
    store::ScoreContext* ctx = contextOr(score);
    if (!ctx) return -1;
    store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, row);
    if (!b || !store::streams::tagAt(b, offset, kBeamCont) || !store::streams::tagAt(b, newStem, kStem)) return -1;
    std::array<int, kMaxSkipVoices> skip{};
    const int skipCount = skipList(*ctx, row, newStem, skip, [](std::uint8_t v) { return v > 15; });
    SlotKeeper keep(*ctx, row);
    const int column = store::CurrentColumnOffset(*ctx, row);
    const int limit = column >= 0 ? column : newStem;
    // Top-level records before the column, nearest first.
    std::vector<int> before;
    // Records are stepped through forward, so the offsets are gathered first and then read from
    // the back.
    for (int off = 0; off >= 0 && off < limit; off = store::streams::nextTopLevel(b, off)) before.push_back(off);
    bool joined = false;
    const std::uint8_t* ns = b.record(newStem);
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        const int off = *it;
        const store::TagWord t = tagAt(b, off);
        if (t == kBarl && stopAtBarLine) break;
        if (t != kVrte || store::ColumnRec(b.record(off)).stemCount() == 0) continue;
        const int partner = partnerStemInBlock(b, off, ns, skip.data(), skipCount);
        if (partner >= 0) {
            store::ChangeRecordVoice(b, b.record(newStem), store::StemRec(b.record(partner)).voiceByte());
            const int group = stemBeamRecord(b, partner);
            const int m = group >= 0 ? beamBegin(b, group) : -1;
            if (m >= 0) {
                const store::BeamRec beam(b.record(m));
                // The count goes up before renumbering, which would otherwise stop one segment
                // short.
                beam.setStemCount(std::uint8_t(beam.stemCount() + 1));
                store::BeamContRec(b.record(offset)).setLinkId(beam.linkId());
                RenumberBeamSegments(ctx, row, m);
                joined = true;
            }
        }
        break;
    }
    if (!joined) {
        if (replaceRecord(*ctx, row, offset, store::kTypeBeam) < 0) return -1;
        keep.changed(offset, kBeamSize - kBeamContSize);
        b = store::CurrentStaffBlock(*ctx, row);
        // The stem stands before its attachments, so newStem still holds after the record at
        // offset has grown by 12.
        store::StemRec(b.record(newStem)).setBeamCut(store::StemRec::kCutLeft);
        ownBeam(b.record(offset), b.record(newStem), kOwnBeamReach, 0);
    }
    return offset;
}

}  // namespace model
