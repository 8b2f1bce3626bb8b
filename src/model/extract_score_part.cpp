/*
 * Builds a new score part in a target score from chosen part staves of a source score part. Two
 * cursor rows drive the work: kWalkRow steps through the source while kEditRow follows in the
 * target, both led down again from score level by selectPath for each page and system. The
 * part-staff map is filled first, from the copied part block; system layouts, staff copies, voice
 * masks and initial signatures all look up their source reference in it. Each system then gets its
 * layout, its staves, the copied staff blocks and positions for the staves left empty, in that
 * order. Signatures and rests are put in order once all pages are through.
 */
#include "model/extract_score_part.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/layout/entry_points.h"
#include "model/score_engine.h"
#include "model/unify_signatures.h"
#include "store/bar_lines.h"
#include "store/block_layouts.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_versions.h"
#include "store/selection_edits.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/staff_block_editing.h"
#include "store/stream_steps.h"
#include "store/structure_copies.h"
#include "store/structure_edits.h"

namespace model {
namespace {

using store::ScoreContext;
using store::kEditRow;
using store::kWalkRow;

// A row's position, put back when the work ends.
class RowKeeper {
public:
    // Saves the position on construction and writes it back in the destructor, so each return path
    // after the declaration restores the row. The context is held by reference and must outlive
    // the keeper.
    RowKeeper(ScoreContext& ctx, int row) : m_ctx(ctx), m_row(row) { store::GetCursorPosition(ctx, row, m_position); }
    ~RowKeeper() { store::SetCursorPosition(m_ctx, m_row, m_position); }

private:
    ScoreContext& m_ctx;
    int m_row;
    store::CursorPosition m_position;
};

// The row from score level onto the score part, page and system given (-1 stops there).
int selectPath(ScoreContext& ctx, int row, int part, int page = -1, int system = -1) {
    // Starting from score level makes the result independent of where the row stood. The level
    // reached is returned, so a caller finds out about a failed step by comparing it with the
    // level it asked for.
    store::ResetRowToScore(ctx, row);
    if (part < 0 || !store::SelectScorePart(ctx, row, part)) return store::CursorLevel(ctx, row);
    // A page of -1 ends at score-part level. The copy loops rely on this: for the first page they
    // pass p - 1 = -1, and the insertion starts from the score part itself.
    if (page < 0 || !store::SelectPage(ctx, row, page)) return store::CursorLevel(ctx, row);
    if (system >= 0) store::SelectSystem(ctx, row, system);
    return store::CursorLevel(ctx, row);
}

// A staff with no layout entry stands for the part staff of its own index. The remainder keeps the
// result usable as an index into PartStaffMap: with 36 part staves, a value of 40 becomes 4.
int partStaffRef(ScoreContext& ctx, int row, int staff) {
    const store::StaffLayoutRef layout = store::EffectiveStaffLayout(ctx, row);
    return staff < layout.count() ? layout.entry(staff).partStaffRef() % kMaxPartStaves : staff % kMaxPartStaves;
}

// The staff of the row's system whose part-staff reference is `ref`; -1 none.
int staffOfPartStaff(ScoreContext& ctx, int row, int ref) {
    const int staves = store::StaffCount(ctx, row);
    // With duplicate references the topmost staff wins.
    for (int s = 0; s < staves; ++s)
        if (partStaffRef(ctx, row, s) == ref) return s;
    return -1;
}

// Moves entry `from` of a layout to `to` (to <= from) with the reference `ref`.
void moveEntry(store::StaffLayoutRef layout, int from, int to, int ref) {
    // The reference is written even when the entry stays in place, because the kept entries are
    // renumbered from 0.
    if (from != to) std::memmove(layout.entry(to).data(), layout.entry(from).data(), store::StaffLayoutEntryRef::kSize);
    layout.entry(to).setPartStaffRef(std::uint8_t(ref));
}

// Clears the half-open range from..to; nothing happens when from is not below to.
void zeroEntries(store::StaffLayoutRef layout, int from, int to) {
    for (int i = from; i < to; ++i) std::memset(layout.entry(i).data(), 0, store::StaffLayoutEntryRef::kSize);
}

// The new score part's part staves: the chosen ones moved to the front in order with their names
// and voice settings, renumbered. The map gets the source reference of each. The count kept.
int keepChosenPartStaves(store::ScorePartBlockRef part, std::span<const std::uint32_t> chosen, PartStaffMap& map) {
    store::ScorePartStaffAreaRef area = part.staffArea();
    store::StaffLayoutRef layout = part.staffLayout();
    // The clamp keeps i and kept inside the map, whatever count the block holds.
    const int count = std::clamp<int>(layout.count(), 0, kMaxPartStaves);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        // The reference is read before moveEntry overwrites it with the new number.
        const int ref = layout.entry(i).partStaffRef();
        // A reference past the end of chosen counts as not chosen.
        if (ref >= int(chosen.size()) || chosen[std::size_t(ref)] == 0) continue;
        // Since kept never exceeds i, a move overwrites only entries already handled. With
        // references 0, 1, 2 and 0 and 2 chosen, entry 2 moves to place 1, gets reference 1, and
        // map[1] becomes 2.
        moveEntry(layout, i, kept, kept);
        if (kept != i) {
            // Names and voice settings are stored by entry position, not by reference, so they
            // must move along with the entry. The four voices of a staff are moved as one run.
            std::memmove(area.staffName(kept).data(), area.staffName(i).data(), store::StaffNameEntryRef::kSize);
            std::memmove(area.voiceSettings(kept, 0).data(), area.voiceSettings(i, 0).data(), 4 * store::VoiceSettingsRef::kSize);
        }
        map[std::size_t(kept)] = std::int16_t(ref);
        ++kept;
    }
    // The places behind the kept ones still hold data of moved or dropped staves, so layout
    // entries, names and voice settings are cleared there.
    zeroEntries(layout, kept, count);
    for (int i = kept; i < count; ++i) {
        std::memset(area.staffName(i).data(), 0, store::StaffNameEntryRef::kSize);
        std::memset(area.voiceSettings(i, 0).data(), 0, 4 * store::VoiceSettingsRef::kSize);
    }
    layout.setCount(std::uint16_t(kept));
    return kept;
}

// A system's own layout (when it has one) follows the new part staves: for each, the source
// system's entry of its part staff, else the source part's.
void keepChosenSystemEntries(store::StaffLayoutRef own, store::StaffLayoutRef sourcePart, const PartStaffMap& map,
                             int kept) {
    // Without the mark the system has no layout of its own and nothing needs to be rewritten.
    if (own.setMark() == 0) return;
    // The entries are read after the layout has been cleared and partly refilled, so the lookup
    // works on a snapshot. The vector must live as long as the reference to it.
    std::vector<std::uint8_t> before(own.data(), own.data() + store::StaffLayoutRef::kSize);
    const store::StaffLayoutRef old(before.data());
    const auto find = [](store::StaffLayoutRef l, int ref) {
        for (int i = 0; i < std::min<int>(l.count(), kMaxPartStaves); ++i)
            if (l.entry(i).partStaffRef() == ref) return i;
        return -1;
    };
    zeroEntries(own, 0, kMaxPartStaves);
    for (int e = 0; e < kept; ++e) {
        const int ref = map[std::size_t(e)];
        // The system's own entry is preferred and the source part's is the fallback. When neither
        // has the part staff, the entry stays zero apart from its reference.
        const int i = find(old, ref), j = i < 0 ? find(sourcePart, ref) : -1;
        if (i >= 0) std::memcpy(own.entry(e).data(), old.entry(i).data(), store::StaffLayoutEntryRef::kSize);
        else if (j >= 0) std::memcpy(own.entry(e).data(), sourcePart.entry(j).data(), store::StaffLayoutEntryRef::kSize);
        // The copied entry still carries the source's number; the new score part counts its part
        // staves from 0.
        own.entry(e).setPartStaffRef(std::uint8_t(e));
    }
    own.setCount(std::uint16_t(kept));
}

// Target row 0's staff becomes a copy of source row 3's staff, marked; the flagged voices go.
bool copyStaff(ScoreContext& target, int staff, ScoreContext& source, const ExtractVoiceMask* mask) {
    // Needs the source row on a staff and the target row on the system that holds the given staff
    // index.
    const store::StaffBlockRef from = store::CurrentStaffBlock(source, kWalkRow);
    if (!from || store::SelectStaff(target, kEditRow, staff) != store::kLevelStaff) return false;
    const store::BlockHandle handle = store::SystemBlockRef(target.rows[kEditRow].system).staffHandle(staff);
    const std::size_t size = std::clamp<std::size_t>(from.allocatedSize(), store::StaffBlockRef::kHeaderSize,
                                                     store::StaffBlockRef::kMaxSize);
    // The block only grows here; a target block that is already large enough keeps its allocation.
    if (store::CurrentStaffBlock(target, kEditRow).allocatedSize() < size && !store::ResizeStaffBlock(target, handle, size))
        return false;
    store::ReplaceStaffBlockBytes(target, handle, {from.data(), size});
    // The staff is selected and its block fetched again, so that the flags below are set on the
    // replaced contents.
    store::SelectStaff(target, kEditRow, staff);
    store::StaffBlockRef to = store::CurrentStaffBlock(target, kEditRow);
    // The mark has to follow the byte copy, which would overwrite it. InsertInitialSignatures
    // skips staves that carry it.
    to.setFlags(std::uint8_t(to.flags() | kCopiedStaffMark));
    // A mask without any flag set skips the deletion altogether.
    if (mask && std::any_of(mask->begin(), mask->end(), [](std::uint32_t v) { return v != 0; })) {
        int restRemoved = 0;
        store::DeleteSelectedRecords(target, false, mask->data(), &restRemoved);
    }
    return true;
}

// Staves left empty take a place below the staff above them (or at the system's top).
void placeEmptyStaves(ScoreContext& target, const std::vector<bool>& copied) {
    const store::SystemBlockRef system(target.rows[kEditRow].system);
    const store::ShortRect systemRect = system.rect().get();
    const store::StaffLayoutRef layout = store::EffectiveStaffLayout(target, kEditRow);
    const store::StaffSizeTableRef sizes = target.staffSizes();
    // The imaginary staff above the first one has no height and lies at the system's top, so an
    // empty first staff starts exactly there.
    store::ShortRect above{systemRect.left, systemRect.top, systemRect.right, systemRect.top};
    int distance = 0;
    for (int s = 0; s < int(copied.size()); ++s) {
        if (store::SelectStaff(target, kEditRow, s) != store::kLevelStaff) return;
        store::StaffBlockRef b = store::CurrentStaffBlock(target, kEditRow);
        const store::StaffLayoutEntryRef entry = layout.entry(std::min(s, kMaxPartStaves - 1));
        if (!copied[std::size_t(s)]) {
            // The distance comes from the entry of the staff above. If that staff ends at 100 with
            // distance 40 and this one is 30 high, it runs from 140 to 170.
            const int top = above.bottom + (s == 0 ? 0 : distance);
            const int height = sizes.height(std::min<int>(entry.sizeIndex(), store::StaffSizeTableRef::kMaxEntries - 1));
            b.rect().set({above.left, std::int16_t(top), above.right, std::int16_t(top + height)});
        }
        // Copied and newly placed staves both become the reference for the next one, so several
        // empty staves in a row stack up instead of overlapping.
        above = b.rect().get();
        distance = entry.distance();
    }
}

// The first clef code and key (negative for flats) of a part staff in source row's score part.
struct FirstSigns {
    int clef = 0;
    int key = 0;
};
// Looks at the first system that contains the part staff and returns what it finds there, even if
// that is no sign at all; systems without the staff are passed over. The row is left moved, so the
// caller has to keep its position.
FirstSigns firstSignsOf(ScoreContext& source, int row, int scorePart, int ref) {
    FirstSigns out;
    selectPath(source, row, scorePart);
    const int pages = store::PageCount(source, row);
    for (int p = 0; p < pages; ++p) {
        if (selectPath(source, row, scorePart, p) != store::kLevelPage) break;
        const int systems = store::SystemCount(source, row);
        for (int sy = 0; sy < systems; ++sy) {
            if (selectPath(source, row, scorePart, p, sy) != store::kLevelSystem) break;
            const int staff = staffOfPartStaff(source, row, ref);
            if (staff < 0 || store::SelectStaff(source, row, staff) != store::kLevelStaff) continue;
            const store::StaffBlockRef b = store::CurrentStaffBlock(source, row);
            // The walk ends at the block's send offset or when nextTopLevel answers a negative
            // offset.
            for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
                const int type = store::RecordTypeIndex(b.record(off));
                if (type == store::kTypeClef && out.clef == 0) out.clef = store::ClefRec(b.record(off)).clefCode();
                if (type == store::kTypeKeySig && out.key == 0) {
                    const store::KeySigRec key(b.record(off));
                    const int count = std::min<int>(key.count(), 7);
                    // Three sharps give 3 and three flats -3. A key signature ends the scan, so a
                    // clef after it is not considered.
                    out.key = key.kind() == store::KeySigRec::kSharps ? count : -count;
                    break;
                }
                // Only signs ahead of the first column or bar line count as initial ones.
                if (type == store::kTypeColumn || type == store::kTypeBarLine) break;
            }
            return out;
        }
    }
    return out;
}

}  // namespace

int InsertInitialSignatures(ScoreContext& ctx, ScoreContext& source, int sourceRow, const PartStaffMap& map) {
    if (store::CursorLevel(ctx, kEditRow) < store::kLevelSystem || store::CursorLevel(source, sourceRow) < store::kLevelScorePart)
        return 0;
    RowKeeper keepSource(source, sourceRow);
    // The index is read up front because firstSignsOf sends this row back to score level.
    const int scorePart = store::CurrentScorePartIndex(source, sourceRow);
    int inserted = 0;
    const int staves = store::StaffCount(ctx, kEditRow);
    for (int s = 0; s < staves; ++s) {
        if (store::SelectStaff(ctx, kEditRow, s) != store::kLevelStaff) continue;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
        // Copied staves brought their own records along; only the staves left empty need signs.
        if (!b || (b.flags() & kCopiedStaffMark)) continue;
        const int ref = map[std::size_t(partStaffRef(ctx, kEditRow, s))];
        if (ref < 0) continue;
        const FirstSigns signs = firstSignsOf(source, sourceRow, scorePart, ref);
        const store::ShortRect staff = store::CurrentStaffRect(ctx, kEditRow).get();
        // A quarter of the staff height is the left margin of the clef, and of the key when no
        // clef goes in.
        const int quarter = staff.height() / 4;
        int keyX = quarter;
        if (signs.clef > 0) {
            const int clef = store::InsertClef(ctx, {staff.left + quarter, staff.top}, signs.clef);
            if (clef >= 0) {
                ++inserted;
                PlaceClefForStore(&ctx, clef, quarter, kEditRow);
                // The block is fetched again after the insertion before the clef's box is read
                // from it.
                b = store::CurrentStaffBlock(ctx, kEditRow);
                const store::ShortRect box = store::RecordView(b.record(clef)).box();
                // The key starts at the clef's right edge but at least a quarter past its left
                // edge. With a quarter of 7 and a box from 7 to 9 it starts at 14.
                keyX = std::max<int>(box.right, box.left + quarter);
            }
        }
        if (signs.key != 0) {
            const int kind = signs.key < 0 ? store::KeySigRec::kFlats : store::KeySigRec::kSharps;
            if (store::InsertKeySignature(ctx, keyX, kind, std::abs(signs.key)) >= 0) ++inserted;
        }
    }
    return inserted;
}

int ExtractScorePart(store::ScoreHeader* targetHeader, ScoreContext& target, ScoreContext& source,
                     std::span<const std::uint32_t> chosen, std::span<const ExtractVoiceMask> voiceMasks,
                     PartStaffMap& map, bool replace) {
    // Filled ahead of the checks, so an early return leaves a map without any assignment.
    map.fill(-1);
    if (store::CursorLevel(source, kWalkRow) < store::kLevelScorePart) return -1;
    if (std::none_of(chosen.begin(), chosen.end(), [](std::uint32_t v) { return v != 0; })) return 0;
    if (replace && target.scorePartCount > 0) return -1;
    RowKeeper keepSource(source, kWalkRow);
    const int scorePart = store::CurrentScorePartIndex(source, kWalkRow);
    // The row may have stood deeper; the copy starts from the score part itself.
    selectPath(source, kWalkRow, scorePart);

    // The tables are the target's own copy: a shared tempo block would be freed twice.
    if (replace) {
        store::CopyContextHeader(target, source);  // it leaves the source's row 3 at score level
        selectPath(source, kWalkRow, scorePart);
    }
    // The former state comes back on each return below. Being declared after keepSource, syncBack
    // is destroyed first, so syncing is on again before the source row is put back.
    const int wasOn = store::EnableMidiSync(0);
    struct SyncBack {
        int on;
        ~SyncBack() {
            if (on) store::EnableMidiSync(1);
        }
    } syncBack{wasOn};

    store::ResetRowToScore(target, kEditRow);
    const int parts = store::ScorePartCount(target, kEditRow);
    if (parts > 0) store::SelectScorePart(target, kEditRow, parts - 1);
    // The second argument is 1 to insert behind the selected block and 0 when there is none yet;
    // pages and systems below follow the same pattern.
    if (!store::InsertScorePartCopy(target, parts > 0 ? 1 : 0, source)) return -1;
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(target, kEditRow);
    part.setFlags(std::uint8_t(part.flags() & ~0x08));
    // The system layouts fall back on the source's layout, because the target's own is renumbered
    // in the next step.
    const store::StaffLayoutRef sourcePart = store::CurrentScorePartBlock(source, kWalkRow).staffLayout();
    const int kept = keepChosenPartStaves(part, chosen, map);
    const int newPart = store::CurrentScorePartIndex(target, kEditRow);

    int result = 1;
    bool first = true;
    const int pages = store::PageCount(source, kWalkRow);
    // A break in the system loop leaves only that loop; the test of result ends the page loop as
    // well.
    for (int p = 0; p < pages && result > 0; ++p) {
        if (selectPath(source, kWalkRow, scorePart, p) != store::kLevelPage) break;
        selectPath(target, kEditRow, newPart, p - 1);
        if (!store::InsertPageCopy(target, p > 0 ? 1 : 0, source)) {
            result = -1;
            break;
        }
        // The page image belongs to the source document; the copy names none.
        const store::PageBlockRef page(target.rows[kEditRow].page);
        page.setImagePath("");
        page.setImageIndex(0);
        const int systems = store::SystemCount(source, kWalkRow);
        for (int sy = 0; sy < systems; ++sy) {
            if (selectPath(source, kWalkRow, scorePart, p, sy) != store::kLevelSystem) break;
            selectPath(target, kEditRow, newPart, p, sy - 1);
            if (!store::InsertSystemCopy(target, sy > 0 ? 1 : 0, source)) {
                result = -1;
                break;
            }
            // Has to come before CreateSystemStaves, so that the staves are made from the reduced
            // layout.
            keepChosenSystemEntries(store::SystemBlockRef(target.rows[kEditRow].system).staffLayout(), sourcePart, map, kept);
            store::CreateSystemStaves(target);
            selectPath(target, kEditRow, newPart, p, sy);
            const int staves = store::StaffCount(target, kEditRow);
            // A different number of staves would no longer match the numbering in the map.
            if (staves != kept) {
                result = -1;
                break;
            }
            std::vector<bool> copied(std::size_t(staves), false);
            for (int s = 0; s < staves; ++s) {
                const int ref = map[std::size_t(partStaffRef(target, kEditRow, s))];
                // A part staff absent from this source system leaves its target staff uncopied,
                // and placeEmptyStaves gives it a position.
                const int from = ref < 0 ? -1 : staffOfPartStaff(source, kWalkRow, ref);
                if (from < 0 || store::SelectStaff(source, kWalkRow, from) != store::kLevelStaff) continue;
                // Masks are looked up by the source's reference, not by the new staff number.
                const ExtractVoiceMask* mask = ref < int(voiceMasks.size()) ? &voiceMasks[std::size_t(ref)] : nullptr;
                copied[std::size_t(s)] = copyStaff(target, s, source, mask);
                store::DeselectStaff(source, kWalkRow);
                // A failed staff does not stop the rest of its page; the page loop ends
                // afterwards.
                if (!copied[std::size_t(s)]) result = -1;
            }
            placeEmptyStaves(target, copied);
            store::SelectStaff(target, kEditRow, 0);
            store::CheckBarLines(target, store::kLevelSystem, false);
            // Runs after placeEmptyStaves because clef and key positions are derived from the
            // staff rectangles, and just for the first system of the whole part.
            if (first) InsertInitialSignatures(target, source, kWalkRow, map);
            first = false;
        }
    }

    // Signatures and rests over the new score part.
    selectPath(target, kEditRow, newPart);
    // These passes also run when copying stopped early, over whatever pages and systems were made.
    ScoreEngine engine(targetHeader, &target);
    UnifyKeySignatures(engine, 1);
    UnifyTimeSignatures(engine, 0);
    InsertRestsInEmptyMeasures(engine, 1);
    return result;
}

}  // namespace model
