/*
 * Carries out the commands that remove a score part and that insert or remove systems and staves,
 * and decides when each is enabled. A command notes indexes or system numbers, changes a working
 * copy between BeginScoreEdit and EndScoreEdit, and then finds its place again in the finished
 * score, because cursor positions do not carry across. Row 0 is the editing position and row 3 a
 * scratch or source position; helpers that copy signatures read row 3 and write row 0. A frame
 * object around the edit handles pending controller edits and the linked MIDI.
 */
#include "document/structure_commands.h"

#include <QTimer>
#include <algorithm>
#include <cstring>

#include "document/score_document.h"
#include "framework/command_target.h"
#include "model/area_selection.h"
#include "model/barline_layout.h"
#include "model/cursor_guards.h"
#include "model/sign_cursors.h"
#include "model/layout/entry_points.h"
#include "model/layout/reflow.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "model/start_signs.h"
#include "platform/services.h"
#include "store/bar_lines.h"
#include "store/block_layouts.h"
#include "store/cross_staff_counts.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/selection_edits.h"
#include "store/signatures.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/structure_edits.h"

namespace document {
namespace {

using store::kEditRow;
using store::kWalkRow;

constexpr std::uint32_t kMsgDeletePart = 41;
constexpr int kMidiProgressText = 256;
constexpr std::uint8_t kHeaderPlacedBits = 0x0C;  // cleared so the reflow places the header anew
constexpr int kArrangeSystemsCommand = 63001;
constexpr int kTrebleClef = 1;
constexpr int kClefCodeByte = 16;
constexpr std::uint8_t kClefNotCopied = 0x80;  // clef codes with this bit are never copied
// Applied both to the staves one system shows and to the staves of the score part, which can be
// more because a system may hide some.
constexpr int kMaxStaves = store::StaffLayoutRef::kMaxEntries;

// Record type indexes of the opening group.
constexpr int kTypeBarLine = 1;
constexpr int kTypeClef = 4;
constexpr int kTypeKey = 6;
constexpr int kTypeTime = 12;

// Row `row` completed down to a staff: the first element wherever it stands higher. False when
// the score has nothing there.
bool completeRow(model::ScoreEngine& e, int row) {
    // The indexes are read before the release below, which would lose them. A level the row does
    // not reach gives a negative index and becomes 0: a row standing on part 1, page 2 ends on
    // part 1, page 2, system 0, staff 0.
    const int part = std::max(0, e.GetRowPartIndex(row));
    const int page = std::max(0, e.GetRowPageIndex(row));
    const int system = std::max(0, e.GetRowSystemIndex(row));
    const int staff = std::max(0, e.GetRowStaffIndex(row));
    // A row already on a staff is left untouched, together with its record position.
    if (e.GetRowStaffIndex(row) >= 0) return true;
    e.ReleaseCursorToLevel(row, store::kLevelScore);
    return e.SelectRowPart(row, part) && e.SelectRowPage(row, page) && e.SelectRowSystem(row, system) &&
           e.SelectRowStaff(row, staff);
}

// Row 3 on the editing position, completed down to a staff; row 0 is not moved.
bool walkRowOnEditPosition(model::ScoreModel& m) {
    // Like completeRow, but the position is rebuilt on another row, so an enabled check can look
    // at the layout without disturbing where the user is editing. Row 3 stays there afterwards;
    // the caller releases it.
    const int part = m.GetRowPartIndex(kEditRow), page = m.GetRowPageIndex(kEditRow);
    const int system = m.GetRowSystemIndex(kEditRow), staff = m.GetRowStaffIndex(kEditRow);
    m.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    return m.SelectRowPart(kWalkRow, std::max(0, part)) && m.SelectRowPage(kWalkRow, std::max(0, page)) &&
           m.SelectRowSystem(kWalkRow, std::max(0, system)) && m.SelectRowStaff(kWalkRow, std::max(0, staff));
}

// Works on row 0 of the working copy, which must stand in a score part. The other flag bits are
// kept: 0x0F becomes 0x03.
void clearHeaderPlaced(store::ScoreContext& working) {
    const store::ScorePartBlockRef part(working.rows[kEditRow].scorePart);
    if (part.data()) part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
}

// The frame every structure command runs in: controller edits committed first, then (for the
// system and staff commands) the selection cleared and immediate MIDI updates switched off; at
// the end the updates come back as they were and the linked MIDI is made again, also when the
// edit could not start.
class CommandFrame {
public:
    // Must be constructed before BeginScoreEdit, so that the committed controller edits are part
    // of the score the working copy is made from. The selection and MIDI steps are skipped for the
    // removal of a part.
    CommandFrame(CEMFDoc& doc, bool structureOfSystems) : m_doc(doc), m_m(*doc.scoreModel()) {
        m_m.CommitControllerEdits(0);
        if (structureOfSystems) {
            model::ClearSelection(m_m, kEditRow, nullptr);
            m_midiWasOn = store::EnableMidiSync(0);
            m_midiOff = true;
        }
    }
    ~CommandFrame() {
        // Updates are switched on again only if they were on before, so a command run while they
        // are off leaves them off. This happens before the MIDI is made again.
        if (m_midiOff && m_midiWasOn) store::EnableMidiSync(1);
        if (store::ScoreContext* ctx = m_m.GetContext()) store::storeHooks().CreateMidiOfScore(*ctx, 0, kMidiProgressText);
    }
    CommandFrame(const CommandFrame&) = delete;
    CommandFrame& operator=(const CommandFrame&) = delete;

private:
    CEMFDoc& m_doc;
    model::ScoreModel& m_m;
    bool m_midiOff = false;
    // The earlier state as EnableMidiSync returned it; it has meaning only while m_midiOff is
    // true.
    int m_midiWasOn = 0;
};

// The first-system indent of row 0's score part, read on row 3 of the engine; -1 without one.
double firstSystemIndent(model::ScoreEngine& e) {
    // Row 0 stays put and row 3 ends on the first system of the part. Callers read this before
    // they insert or remove a system, since either may change which system comes first, and set it
    // again after the reflow. They test for a value above -1, so an indent of 0 is still restored.
    const int part = e.GetRowPartIndex(kEditRow);
    e.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    if (part < 0 || !e.SelectRowPart(kWalkRow, part) || !e.SelectRowPage(kWalkRow, 0) || !e.SelectRowSystem(kWalkRow, 0))
        return -1.0;
    return e.GetSystemLeftOffset(kWalkRow);
}

// Gives each staff of row 0's system the opening signatures of the staff with the same index in
// the system on row 3, or a treble clef where that staff opens with none.
void giveSystemStartSignatures(model::ScoreModel& m) {
    store::ScoreContext& ctx = *m.GetContext();
    // The two systems may show different numbers of staves. With 3 staves on row 0 and 2 on row 3,
    // staves 0 and 1 copy their counterparts and staff 2 gets a treble clef.
    const int staves = std::min(m.GetRowStaffCount(kEditRow), m.GetRowStaffCount(kWalkRow));
    for (int i = 0; i < m.GetRowStaffCount(kEditRow); ++i) {
        if (!m.SelectRowStaff(kEditRow, i)) break;
        const int group = i < staves && m.SelectRowStaff(kWalkRow, i) ? store::SeekStaffStartSignatures(ctx, kWalkRow) : 0;
        // The group length also serves as the keepClefCode argument: being above 0, it keeps the
        // copied clefs as they are.
        if (group > 0) CopyStartSignatures(m, kEditRow, kWalkRow, group, kSignAllButBarLines);
        else InsertDefaultClef(m, kTrebleClef);
    }
}

// Opening signatures for row 0's staff from the staff on row 3 (when it opens with any).
void giveStaffStartSignatures(model::ScoreModel& m) {
    // Both rows must already stand on staves, unlike in giveSystemStartSignatures, which selects
    // them itself. InsertStaff uses this for its one new staff.
    store::ScoreContext& ctx = *m.GetContext();
    const int group = store::SeekStaffStartSignatures(ctx, kWalkRow);
    if (group > 0) CopyStartSignatures(m, kEditRow, kWalkRow, group, kSignAllButBarLines);
    else InsertDefaultClef(m, kTrebleClef);
}

// After a staff came or went: cross-staff counts, arpeggios and bar lines of row 0's system.
void repairSystemAfterStaffChange(model::ScoreModel& m) {
    // Row 0 must stand in the system concerned. The bar lines are checked before they are laid
    // out, so the layout works on the checked set. Callers select their staff again afterwards and
    // do not rely on where this leaves the row.
    store::ScoreContext& ctx = *m.GetContext();
    store::CountCrossStaffNotes(ctx, kEditRow);
    model::LinkSystemArpeggios(&m, kEditRow);
    store::CheckBarLines(ctx, store::kLevelSystem, true);
    model::RelayoutAllBarlines(m, store::kLevelSystem);
}

void normalizeGrouping(CEMFDoc& doc, model::ScoreModel& m) {
    // The part's grouping is normalised first because the next call hands it on to the systems;
    // the other way round they would receive the old grouping.
    m.NormalizePartGrouping();
    m.ApplyPartGroupingToSystems(kEditRow);
    (void)doc;
}

void askArrangeSystems(CEMFDoc& doc) {
    CEMFDoc* target = &doc;
    // The zero timer delays the command until control is back in the event loop, after the running
    // command has finished. The document may be closed by then, so the pointer is looked up among
    // the open documents before it is used.
    QTimer::singleShot(0, [target] {
        const auto& docs = CEMFDoc::allDocuments();
        if (std::find(docs.begin(), docs.end(), target) != docs.end()) target->onCommand(kArrangeSystemsCommand);
    });
}

}  // namespace

// Copies the chosen kinds of opening records one by one and returns the bytes inserted, 0 when
// there was nothing to copy. The rows must stand on different staves: an insertion into the source
// staff would shift the offsets being read. With keepClefCode 0, copied clefs become treble clefs;
// any other value keeps their codes.
int CopyStartSignatures(model::ScoreModel& m, int destinationRow, int sourceRow, int keepClefCode, int mask) {
    store::ScoreContext* ctxp = m.GetContext();
    if (!ctxp) return 0;
    store::ScoreContext& ctx = *ctxp;
    // The group on the source staff: its first record and its length bound the walk, so that no
    // later clef or signature of the staff is taken along.
    const int groupLength = store::SeekStaffStartSignatures(ctx, sourceRow);
    if (groupLength <= 0) return 0;
    // Offsets are kept instead of pointers, because making room can move blocks. A group of 60
    // bytes at offset 40 is read from 40 up to 100, the first offset that no longer belongs to it.
    int reading = store::CurrentRecordOffset(ctx, sourceRow);
    const int readEnd = reading + groupLength;

    // The destination: after 'sbeg' and an opening bar line.
    if (!store::FirstRecord(ctx, destinationRow)) return 0;
    // Steps onto the record after the staff's first one, and over a bar line there, so that the
    // copied signs land behind it.
    const std::uint8_t* after = store::NextRecord(ctx, destinationRow);
    if (after && store::RecordTypeIndex(after) == kTypeBarLine) store::NextRecord(ctx, destinationRow);
    int inserting = store::CurrentRecordOffset(ctx, destinationRow);
    if (inserting < 0) return 0;

    int copied = 0;
    while (reading < readEnd) {
        const std::uint8_t* source = store::StaffRecordArea(ctx, sourceRow);
        if (!source) break;
        const std::uint8_t* record = source + reading;
        const int type = store::RecordTypeIndex(record);
        const int length = store::RecordLength(record);
        // A record of unknown type, without length or reaching past the group ends the copy. A
        // length of 0 would otherwise keep the loop on the same record for ever.
        if (type < 0 || length <= 0 || reading + length > readEnd) break;
        const bool take = (type == kTypeBarLine && (mask & kSignBarLine)) ||
                          (type == kTypeClef && !(record[kClefCodeByte] & kClefNotCopied) && (mask & kSignClef)) ||
                          (type == kTypeKey && (mask & kSignKey)) || (type == kTypeTime && (mask & kSignTime));
        if (take) {
            // Room is made at the cursor, so the cursor is set explicitly for each record. If this
            // or the next step fails, records already inserted stay and are counted in the result.
            if (store::SetRecordOffset(ctx, destinationRow, inserting) < 0) break;
            std::uint8_t* gap = store::MakeRoomAtCursor(ctx, destinationRow, length);
            if (!gap) break;
            // The gap may have moved the destination block; the source is read again.
            const std::uint8_t* again = store::StaffRecordArea(ctx, sourceRow) + reading;
            std::memcpy(gap, again, std::size_t(length));
            if (type == kTypeClef && keepClefCode == 0 && gap[kClefCodeByte] != kTrebleClef) gap[kClefCodeByte] = kTrebleClef;
            // The write position advances only for records taken, the read position for each one.
            // Skipping a 20-byte bar line and taking two 30-byte records moves reading by 80 and
            // inserting by 60, so the copies lie side by side in their old order.
            inserting += length;
            copied += length;
            store::SetRecordOffset(ctx, destinationRow, inserting);
        }
        reading += length;
    }
    return copied;
}

// Copies a key signature, a time signature or both in one block, between two scores or within one.
// Returns the bytes inserted, or 0 when a staff does not begin as expected or no such record
// follows its opening. Whatever signatures the destination already has are not removed.
int CopyKeyTimeGroup(store::ScoreContext& source, int sourceRow, store::ScoreContext& destination, int destinationRow) {
    // Steps the row over the staff's 'sbeg' and the bar line and clef that may open it; the
    // offset of the first record after them, or -1.
    const auto afterOpening = [](store::ScoreContext& ctx, int row) {
        // Bar line and clef are each optional but are looked for in this order and once each. The
        // row is left on the record whose offset is returned, which the length count below relies
        // on for the source.
        const std::uint8_t* r = store::FirstRecord(ctx, row);
        if (!r || store::RecordTypeIndex(r) != store::kTypeStaffBegin) return -1;
        r = store::NextRecord(ctx, row);
        if (r && store::RecordTypeIndex(r) == kTypeBarLine) r = store::NextRecord(ctx, row);
        if (r && store::RecordTypeIndex(r) == kTypeClef) r = store::NextRecord(ctx, row);
        return r ? store::CurrentRecordOffset(ctx, row) : -1;
    };
    const int from = afterOpening(source, sourceRow);
    const int at = afterOpening(destination, destinationRow);
    if (from < 0 || at < 0) return 0;
    int length = 0;
    // The row still stands on the source record at offset from. A key of 20 bytes followed by a
    // time of 24 gives one block of 44; a time signature alone counts too, but a time signature
    // followed by a key gives just the time.
    const std::uint8_t* r = store::CurrentRecord(source, sourceRow);
    if (r && store::RecordTypeIndex(r) == kTypeKey) {
        length += store::RecordLength(r);
        r = store::NextRecord(source, sourceRow);
    }
    if (r && store::RecordTypeIndex(r) == kTypeTime) length += store::RecordLength(r);
    if (length <= 0) return 0;
    // Finding the opening moved the destination cursor, and the gap is made at the cursor, so it
    // is set to the insertion offset here.
    if (store::SetRecordOffset(destination, destinationRow, at) < 0) return 0;
    std::uint8_t* gap = store::MakeRoomAtCursor(destination, destinationRow, length);
    if (!gap) return 0;
    // The gap may have moved blocks: the source is read again.
    std::memcpy(gap, store::StaffRecordArea(source, sourceRow) + from, std::size_t(length));
    return length;
}

// Gives the first staff of row 0's part the key and time of the first staff of a neighbouring
// part, with direction as the step to that part's index. The result is 0 when either staff cannot
// be reached, and 1 otherwise, even when there was no key or time to copy. Rows 0 and 3 are left
// on the two staves.
int CopyNeighbourPartSignatures(model::ScoreModel& m, int systemType, int direction) {
    store::ScoreContext* ctx = m.GetContext();
    const int part = m.GetRowPartIndex(kEditRow);
    if (!ctx || part < 0) return 0;
    // The start clefs are set before the key and time are copied, because CopyKeyTimeGroup inserts
    // behind an opening clef.
    model::SetStartClefsEverySystem(m, systemType);
    const auto firstStaff = [&m](int row, int index) {
        m.ReleaseCursorToLevel(row, store::kLevelScore);
        return m.SelectRowPart(row, index) && m.SelectRowPage(row, 0) == store::kLevelPage &&
               m.SelectRowSystem(row, 0) == store::kLevelSystem && m.SelectRowStaff(row, 0) == store::kLevelStaff;
    };
    if (!firstStaff(kEditRow, part)) return 0;
    // The index is tested for the lower end here; beyond the last part the selection itself fails.
    // Part 0 with direction -1 therefore returns 0 after its start clefs have been set.
    if (part + direction < 0 || !firstStaff(kWalkRow, part + direction)) return 0;
    if (CopyKeyTimeGroup(*ctx, kWalkRow, *ctx, kEditRow) > 0) {
        // The copied signatures take the new staff's clef and their places after it.
        store::UpdateStaffSignatures(*ctx, kEditRow);
    }
    return 1;
}

// Row 0 must stand on a staff. Returns 1 when the clef was inserted and 0 otherwise.
int InsertDefaultClef(model::ScoreModel& m, int clefCode) {
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx || m.GetRowStaffIndex(kEditRow) < 0) return 0;
    const model::StaffMetrics metrics = model::ComputeStaffMetrics(m, kEditRow, nullptr);
    // One line spacing in from the staff's left edge, at its top: with left 300 and spacing 20 the
    // point has x 320. The clef's record is then placed through the offset that the insertion
    // returns.
    const platform::Point at{metrics.left + metrics.lineSpacing, metrics.top};
    const int offset = store::InsertClef(*ctx, at, clefCode);
    if (offset < 0) return 0;
    model::PlaceClefForStore(ctx, offset, metrics.lineSpacing, kEditRow);
    return 1;
}

// Asks the user first and returns true only when the part is gone from the score. The last
// remaining part is not removed.
bool RemoveCurrentPart(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext()) return false;
    if (platform::MessageBoxById(kMsgDeletePart, platform::MessageIcon::Question, platform::MessageButtons::YesNo) !=
        platform::kIdYes)
        return false;
    if (store::ScorePartCount(*m->GetContext(), kEditRow) <= 1) return false;
    completeRow(*m, kEditRow);
    // Remembered as an index because the row has to be placed anew once the edit is over.
    const int part = m->GetRowPartIndex(kEditRow);
    bool changed = false;
    {
        CommandFrame frame(doc, false);
        model::ScoreEngine e(doc.scoreHeader(), nullptr);
        if (doc.BeginScoreEdit(&e)) {
            e.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
            const bool removed = e.RemoveScorePart() != 0;
            // EndScoreEdit stands first in the condition so that it runs even when the removal
            // failed; placed behind removed, it would be skipped and the bracket left open.
            changed = doc.EndScoreEdit(&e, 1, nullptr) && removed && !doc.editCancelled();
        }
    }
    if (changed) {
        model::ScoreModel& now = *doc.scoreModel();
        now.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
        const int parts = store::ScorePartCount(*now.GetContext(), kWalkRow);
        // The part that moved into the freed index is selected, or the new last one. Removing
        // index 2 of 3 parts leaves 2, and 2 is clamped to 1; removing index 0 selects the new
        // part 0.
        now.SelectRowPart(kEditRow, std::clamp(part, 0, std::max(0, parts - 1)));
        completeRow(now, kEditRow);
    }
    return changed;
}

// Adds an empty system next to the current one in the working copy, lets the reflow place it, and
// then fills in its opening signatures and edge bar lines in the finished score. Returns false
// when nothing was inserted or the edit was cancelled.
bool InsertSystem(CEMFDoc& doc, bool below) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext() || !completeRow(*m, kEditRow)) return false;
    const int wasNumber = store::CurrentSystemNumber(*m->GetContext());
    completeRow(*m, kEditRow);
    int newNumber = -1;
    double indent = -1.0;
    bool changed = false;
    {
        CommandFrame frame(doc, true);
        model::ReflowScope scope;
        scope.enabled = 1;
        model::ScoreEngine e(doc.scoreHeader(), nullptr);
        if (doc.BeginScoreEdit(&e)) {
            store::ScoreContext& w = *e.GetContext();
            completeRow(e, kEditRow);
            indent = firstSystemIndent(e);
            // The new system takes the staves the current one shows.
            model::StaffLayoutTableBytes shown;
            const model::StaffLayoutTable current = e.GetRowStaffLayout(kEditRow);
            // A set mark means that the system has a staff table of its own; without it the system
            // follows the part's table, and the new system needs no adjustment.
            const bool ownLayout = store::CurrentSystemBlock(w, kEditRow).staffLayout().setMark() != 0;
            // Copied now because row 0 leaves this system when the new one is inserted, and the
            // insertion may move the blocks that current points into.
            if (current) std::memcpy(shown.table().data(), current.data(), store::StaffLayoutRef::kSize);
            e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            if (e.InsertSystemBlock(below ? 0x7FFF : -1, nullptr)) {
                e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
                if (ownLayout && current) {
                    // Its staves were made from the part's layout: the system's own table starts
                    // as that and then follows the copied one.
                    const store::StaffLayoutRef own = store::CurrentSystemBlock(w, kEditRow).staffLayout();
                    std::memmove(own.data(), e.GetPartStaffLayout(kEditRow).data(), store::StaffLayoutRef::kSize);
                    // The mark is set before the staves are synchronised, so the table counts as
                    // the system's own while staves are added or removed to match the copy.
                    own.setSetMark(1);
                    store::SyncSystemStaves(w, own, shown.table());
                    e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
                }
                // Stays -1 when the insertion fails, which makes the result below false even
                // though the bracket is still closed.
                newNumber = store::CurrentSystemNumber(w);
                clearHeaderPlaced(w);
            }
            changed = doc.EndScoreEdit(&e, 1, &scope) && newNumber >= 0 && !doc.editCancelled();
        }
        if (changed) {
            model::ScoreModel& now = *doc.scoreModel();
            store::ScoreContext& ctx = *now.GetContext();
            // Row 3 on the system that was current, row 0 on the new one.
            const int neighbour = below ? newNumber - 1 : newNumber + 1;
            // (The search by number walks on row 3, so row 3 is placed by indexes afterwards.)
            if (store::SelectSystemByNumber(ctx, neighbour)) {
                // System numbers lead back to both systems: if the current one was 4, inserting
                // below makes the new one 5 with neighbour 4, and inserting above makes the new
                // one 4 with neighbour 5. The neighbour's indexes are saved because the next
                // search moves row 0 to the new system.
                const int part = now.GetRowPartIndex(kEditRow), page = now.GetRowPageIndex(kEditRow);
                const int system = now.GetRowSystemIndex(kEditRow);
                if (store::SelectSystemByNumber(ctx, newNumber)) {
                    now.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
                    if (now.SelectRowPart(kWalkRow, part) && now.SelectRowPage(kWalkRow, page) &&
                        now.SelectRowSystem(kWalkRow, system))
                        giveSystemStartSignatures(now);
                    // The new system opens and closes with a bar line, as every system of a new
                    // score does.
                    if (now.SelectRowStaff(kEditRow, 0) == store::kLevelStaff) model::RelayoutEdgeBarlines(now);
                }
            }
            if (indent > -1.0) now.SetFirstSystemIndent(indent);
            // Row 0 ends on the original system after an insertion below and on the new one after
            // an insertion above.
            store::SelectSystemByNumber(ctx, below ? wasNumber : newNumber);
            // The edit numbered the measures while the new system stood empty; with its opening
            // signatures it may begin no measure, so the numbers are taken again (as Redo does).
            store::storeHooks().NumberMeasures(ctx, store::CurrentScorePartIndex(ctx, kEditRow));
            now.WarnTempoControllerStale();
        }
    }
    // Done after the frame has closed, so the linked MIDI is made and updates are restored before
    // the arrange command is queued.
    if (changed && doc.scoreModel()->PartHasPageImages(kEditRow)) askArrangeSystems(doc);
    return changed;
}

bool RemoveCurrentSystem(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext() || !completeRow(*m, kEditRow)) return false;
    // Refuses the last system of a part's only page. A page with a single system can still lose it
    // as long as the part has other pages.
    if (m->GetRowSystemCount(kEditRow) <= 1 && m->GetRowPageCount(kEditRow) <= 1) return false;
    const int part = m->GetRowPartIndex(kEditRow);
    const int number = store::CurrentSystemNumber(*m->GetContext());
    double indent = -1.0;
    bool changed = false;
    {
        CommandFrame frame(doc, true);
        model::ScoreEngine e(doc.scoreHeader(), nullptr);
        if (doc.BeginScoreEdit(&e)) {
            completeRow(e, kEditRow);
            indent = firstSystemIndent(e);
            bool removed = false;
            {
                model::CursorRowsGuard rows(&e);
                // Must come before the deletion, while the row still stands on the system whose
                // space is to be kept.
                e.KeepSpaceOfRemovedSystem(kEditRow);
                e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
                // Deletes the block at the level the row stands on. The release just above brings
                // it to the system; from a staff the same call would act on the staff.
                removed = e.DeleteCurrentBlock() != 0;
                if (removed) clearHeaderPlaced(*e.GetContext());
            }
            model::ReflowScope scope;
            changed = doc.EndScoreEdit(&e, 1, &scope) && removed && !doc.editCancelled();
        }
        if (changed) {
            model::ScoreModel& now = *doc.scoreModel();
            store::ScoreContext& ctx = *now.GetContext();
            store::storeHooks().NumberMeasures(ctx, part);
            if (indent > -1.0) now.SetFirstSystemIndent(indent);
            // The system that moved up now has the old number. After the last system was removed
            // nothing has it, so the one before is selected: 6 falls back to 5.
            if (!store::SelectSystemByNumber(ctx, number)) store::SelectSystemByNumber(ctx, std::max(0, number - 1));
            doc.updateAllViews(nullptr, 0, nullptr);
            now.WarnTempoControllerStale();
        }
    }
    return changed;
}

// Works with two kinds of index: s and at count the staves this system shows, while r,
// neighbourRef and insertRef count the staves of the score part. A system may hide part staves, so
// inserting either shows a hidden neighbour again or adds a staff to the part. Afterwards the new
// staff gets signatures from the staff the command started on.
bool InsertStaff(CEMFDoc& doc, bool below) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext() || !completeRow(*m, kEditRow)) return false;
    const model::StaffLayoutTable inForce = m->GetRowStaffLayout(kEditRow);
    if (!inForce || inForce.size() >= kMaxStaves) return false;
    const int s = m->GetRowStaffIndex(kEditRow);
    const int number = store::CurrentSystemNumber(*m->GetContext());
    completeRow(*m, kEditRow);
    model::StaffLayoutTableBytes copy;
    // The table in force lies in the score, which the edit may change, so the new layout is
    // prepared in a private copy; local is a view of that copy.
    std::memcpy(copy.table().data(), inForce.data(), store::StaffLayoutRef::kSize);
    const model::StaffLayoutTable local = copy.table();
    const int n = local.size();
    bool changed = false;
    // -1 means no place found yet and -2 that the part is full; from 0 up it is the new staff's
    // index in the system.
    int newIndex = -1;
    {
        CommandFrame frame(doc, true);
        model::ScoreEngine e(doc.scoreHeader(), nullptr);
        if (doc.BeginScoreEdit(&e)) {
            store::ScoreContext& w = *e.GetContext();
            completeRow(e, kEditRow);
            const int r = local.entry(s).partStaffRef();
            const model::PartStaffArea area(store::CurrentScorePartBlock(w, kEditRow).staffArea());
            const model::StaffLayoutTable partLayout = area.layout();
            const int partCount = partLayout.size();
            // The part staff next to r in the direction of the insertion; a hidden one is shown
            // again, else a new part staff is made.
            const int neighbourRef = below ? r + 1 : r - 1;
            bool needNew;
            // A hidden staff shows as a jump in the references. With 0, 1, 3 shown, inserting
            // below the staff with reference 1 finds 3 next, more than 2, so part staff 2 is shown
            // again. Below reference 0 the next is 1, so there is no hidden staff and a new one is
            // needed. Under the last shown staff, the part's last index decides.
            if (below) needNew = s < n - 1 ? local.entry(s + 1).partStaffRef() <= r + 1 : r >= partCount - 1;
            else needNew = s > 0 ? local.entry(s - 1).partStaffRef() >= r - 1 : r == 0;
            if (!needNew && (neighbourRef < 0 || neighbourRef >= partCount)) needNew = true;
            // Only a new part staff runs into the limit; a hidden one can be shown again even when
            // the part is full.
            if (needNew && partCount >= kMaxStaves) needNew = false, newIndex = -2;
            const int at = below ? s + 1 : s;
            if (newIndex == -2) {
                // The score part holds as many staves as it may: nothing to insert.
            } else if (needNew) {
                const int insertRef = below ? r + 1 : r;
                // Every system of the score part shows the part staves from insertRef on one
                // further down; a system that used the part's table gets its own copy first.
                const int part = e.GetRowPartIndex(kEditRow);
                // This pass must run before InsertPartStaff, because systems without their own
                // table copy the part's table as it still is. With insertRef 2, references 0, 1, 2
                // become 0, 1, 3, which leaves 2 free for the new staff. The other systems
                // therefore go on showing what they did, with the new staff hidden.
                e.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
                e.SelectRowPart(kWalkRow, part);
                for (int page = 0; e.SelectRowPage(kWalkRow, page); ++page) {
                    for (int sys = 0; e.SelectRowSystem(kWalkRow, sys); ++sys) {
                        const store::StaffLayoutRef own = store::CurrentSystemBlock(w, kWalkRow).staffLayout();
                        if (own.setMark() == 0) {
                            std::memmove(own.data(), partLayout.data(), store::StaffLayoutRef::kSize);
                            own.setSetMark(1);
                        }
                        model::StaffLayoutTable(own).ShiftStaffRefs(insertRef, true);
                    }
                    e.ReleaseCursorToLevel(kWalkRow, store::kLevelPage);
                }
                // Read before the insertion, after which index r may belong to another staff.
                const int kind = partLayout.entry(r).staffKind();
                area.InsertPartStaff(&w, kEditRow, insertRef, insertRef, e.GetPartTable(), below ? -1 : 1, kind);
                // The part's table lists its staves in order, so each entry refers to its own
                // index again after the insertion.
                for (int j = 0; j < partLayout.size(); ++j) partLayout.entry(j).setPartStaffRef(std::uint8_t(j));
                // The private copy was not reached by the pass over the systems and needs the same
                // shift, before the new entry with reference insertRef is added.
                local.ShiftStaffRefs(insertRef, true);
                local.InsertStaff(at, local.size());
                local.entry(at).setPartStaffRef(std::uint8_t(insertRef));
                // The four voices take over the part assignment of the starting staff. An
                // insertion above has already pushed that staff from s to s + 1.
                for (int v = 0; v < 4; ++v) local.entry(at).setVoicePart(v, local.entry(below ? s : s + 1).voicePart(v));
                newIndex = at;
            } else {
                // The hidden staff still has its entry in the part's table, so that entry is
                // copied and no reference has to be shifted.
                local.InsertStaffCopy(at, partLayout, neighbourRef);
                newIndex = at;
            }
            bool applied = false;
            if (newIndex >= 0) {
                e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
                // Applied at system level, so only the current system shows the staff. When the
                // part was full this is skipped, applied stays false, and the bracket is closed
                // without a change.
                applied = e.SetSystemStaffLayout(local, store::kLevelSystem) != 0;
                if (applied) clearHeaderPlaced(w);
            }
            changed = doc.EndScoreEdit(&e, 1, nullptr) && applied && !doc.editCancelled();
        }
        model::ScoreModel& now = *doc.scoreModel();
        store::ScoreContext& ctx = *now.GetContext();
        if (changed && store::SelectSystemByNumber(ctx, number)) {
            // Row 3 on the staff the command started from, row 0 on the new one.
            const int from = below ? s : s + 1;
            now.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
            // Row 3 is brought to the same system first, then each row selects its own staff
            // there.
            now.CopyCursorPosition(kWalkRow, kEditRow, store::kLevelSystem);
            if (now.SelectRowStaff(kWalkRow, from) && now.SelectRowStaff(kEditRow, newIndex)) {
                giveStaffStartSignatures(now);
                now.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
                now.SelectRowStaff(kEditRow, newIndex);
                repairSystemAfterStaffChange(now);
                now.SelectRowStaff(kEditRow, newIndex);
            }
        }
        // Runs whether or not the insertion took place, and may move the rows, so the new staff is
        // selected again after it.
        normalizeGrouping(doc, now);
        if (changed) store::SelectSystemByNumber(ctx, number), now.SelectRowStaff(kEditRow, std::max(0, newIndex));
    }
    return changed;
}

// Takes the staff out of this system's layout and leaves the part's table alone, so the part staff
// becomes hidden and InsertStaff can show it again. A system keeps at least one staff.
bool RemoveCurrentStaff(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext() || !completeRow(*m, kEditRow)) return false;
    const model::StaffLayoutTable inForce = m->GetRowStaffLayout(kEditRow);
    if (!inForce || inForce.size() <= 1) return false;
    const int s = m->GetRowStaffIndex(kEditRow);
    model::StaffLayoutTableBytes copy;
    std::memcpy(copy.table().data(), inForce.data(), store::StaffLayoutRef::kSize);
    const model::StaffLayoutTable local = copy.table();
    // The removal is tried on the copy before the frame opens, so a refusal returns without
    // touching the selection, the MIDI or the score.
    if (local.RemoveStaff(s) < 0) return false;
    const int number = store::CurrentSystemNumber(*m->GetContext());
    bool changed = false;
    {
        CommandFrame frame(doc, true);
        model::ScoreEngine e(doc.scoreHeader(), nullptr);
        if (doc.BeginScoreEdit(&e)) {
            completeRow(e, kEditRow);
            e.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            const bool applied = e.SetSystemStaffLayout(local, store::kLevelSystem) != 0;
            if (applied) clearHeaderPlaced(*e.GetContext());
            changed = doc.EndScoreEdit(&e, 1, nullptr) && applied && !doc.editCancelled();
        }
        model::ScoreModel& now = *doc.scoreModel();
        store::ScoreContext& ctx = *now.GetContext();
        if (store::SelectSystemByNumber(ctx, number)) {
            repairSystemAfterStaffChange(now);
            // Selects the staff that moved into the freed index, or the last one: after removing
            // index 3 of 4 staves, 3 remain and index 2 is taken.
            now.SelectRowStaff(kEditRow, std::min(s, std::max(0, now.GetRowStaffCount(kEditRow) - 1)));
        }
        // Covers the whole score part, not just the system that lost the staff.
        now.RelinkGlissandos(store::kLevelScorePart);
        normalizeGrouping(doc, now);
    }
    return changed;
}

// Applies the same limits as the commands, so an item is greyed where its command would refuse.
// The cases in the first switch need no cursor position and return early; the rest read the layout
// through row 3.
void UpdateStructureCommand(CEMFDoc& doc, framework::CommandUpdate& u) {
    model::ScoreModel* m = doc.scoreModel();
    store::ScoreContext* ctx = m ? m->GetContext() : nullptr;
    if (!ctx) {
        u.enable(false);
        return;
    }
    switch (u.id) {
        case kCmdPartRemove: u.enable(store::ScorePartCount(*ctx, kWalkRow) > 1); return;
        case kCmdSystemInsertAbove:
        case kCmdSystemInsertBelow: u.enable(true); return;
        default: break;
    }
    if (!walkRowOnEditPosition(*m)) {
        u.enable(false);
        return;
    }
    const model::StaffLayoutTable layout = m->GetRowStaffLayout(kWalkRow);
    switch (u.id) {
        case kCmdSystemRemove:
            // Enabled if either count is above 1, the reverse of the refusal in
            // RemoveCurrentSystem.
            u.enable(m->GetRowSystemCount(kWalkRow) > 1 || m->GetRowPageCount(kWalkRow) > 1);
            break;
        case kCmdStaffInsertAbove:
        case kCmdStaffInsertBelow: u.enable(layout && layout.size() < kMaxStaves); break;
        case kCmdStaffRemove: u.enable(layout && layout.size() > 1); break;
        default: u.enable(false); break;
    }
    m->ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
}

void InstallStructureCommands(CEMFDoc& doc, framework::CommandMap& commands) {
    // The handlers keep this plain pointer, so the document must live as long as they can be
    // called. One update function serves all seven commands and tells them apart by u.id.
    CEMFDoc* d = &doc;
    const auto update = [d](framework::CommandUpdate& u) { UpdateStructureCommand(*d, u); };
    commands.on(kCmdPartRemove, [d] { RemoveCurrentPart(*d); }, update);
    commands.on(kCmdSystemInsertAbove, [d] { InsertSystem(*d, false); }, update);
    commands.on(kCmdSystemInsertBelow, [d] { InsertSystem(*d, true); }, update);
    commands.on(kCmdSystemRemove, [d] { RemoveCurrentSystem(*d); }, update);
    commands.on(kCmdStaffInsertAbove, [d] { InsertStaff(*d, false); }, update);
    commands.on(kCmdStaffInsertBelow, [d] { InsertStaff(*d, true); }, update);
    commands.on(kCmdStaffRemove, [d] { RemoveCurrentStaff(*d); }, update);
}

}  // namespace document
