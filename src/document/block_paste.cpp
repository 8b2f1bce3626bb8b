/*
 * Deletes, copies, cuts and pastes blocks of a score: selected records, whole systems or a score
 * part. Records are changed in the document's own model inside an undo step. Systems are deleted,
 * and systems or parts pasted, through a separate ScoreEngine between BeginScoreEdit() and
 * EndScoreEdit(), or AbandonScoreEdit() when nothing came of it; afterwards the model is taken
 * from the document again. The functions share the kEditRow cursor, which they move freely, and
 * after a change they have the MIDI data created anew.
 */
#include "document/block_paste.h"

#include <vector>

#include "document/score_document.h"
#include "document/structure_commands.h"
#include "model/area_selection.h"
#include "model/score_clipboard.h"
#include "model/score_clipboard_qt.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "store/bar_lines.h"
#include "store/block_layouts.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/selection_edits.h"
#include "store/store_hooks.h"

namespace document {
namespace {

using store::kEditRow;

constexpr std::uint32_t kMsgLastPart = 44;
constexpr std::uint32_t kMsgLastSystem = 45;
constexpr int kMidiProgressText = 256;
constexpr std::uint8_t kMarked = 0x80;
constexpr std::uint8_t kHeaderPlacedBits = 0x0C;

// Zero-based indexes rather than block references, so places found in the document's model can be
// selected again in the engine that does the editing.
struct SystemPlace {
    int part, page, system;
};

// The marked systems of the engine's context, in score order.
std::vector<SystemPlace> markedSystems(model::ScoreEngine& e) {
    std::vector<SystemPlace> found;
    store::ScoreContext& ctx = *e.GetContext();
    e.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
    for (int part = 0; e.SelectRowPart(kEditRow, part); ++part) {
        for (int page = 0; e.SelectRowPage(kEditRow, page); ++page) {
            for (int system = 0; e.SelectRowSystem(kEditRow, system); ++system)
                if (store::CurrentSystemBlock(ctx, kEditRow).flags() & kMarked) found.push_back({part, page, system});
            e.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
        }
        e.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    }
    return found;
}

// Starts from the score level, so the row's earlier position does not matter. On false the cursor
// may have stopped on the way, at a part or page that does exist.
bool selectSystem(model::ScoreEngine& e, const SystemPlace& p) {
    e.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
    return e.SelectRowPart(kEditRow, p.part) && e.SelectRowPage(kEditRow, p.page) &&
           e.SelectRowSystem(kEditRow, p.system);
}

// The list must not be empty. The first check uses the document's model, so a part with a single
// system is refused before an edit is opened.
int deleteMarkedSystems(CEMFDoc& doc, model::ScoreModel& m, const std::vector<SystemPlace>& marked) {
    if (!selectSystem(m, marked.front())) return kBlocksNone;
    if (m.CountSystemsInPart(kEditRow) <= 1) {
        platform::MessageBoxById(kMsgLastSystem, platform::MessageIcon::Information);
        return kBlocksNone;
    }
    // MIDI sync is off while blocks are deleted and comes back on only if it was on before; the
    // early returns stand above this call, so they cannot leave it off.
    const int wasOn = store::EnableMidiSync(0);
    model::ScoreEngine e(doc.scoreHeader(), nullptr);
    int deleted = 0;
    if (doc.BeginScoreEdit(&e)) {
        // Last first, so that the places of the others stay as they were found.
        for (auto it = marked.rbegin(); it != marked.rend(); ++it) {
            if (!selectSystem(e, *it)) continue;
            // Counted anew for each deletion, as a part must keep one system. With 3 systems, all
            // marked, the last two go, then the count is 1, the message appears and the two
            // deletions are still committed.
            if (e.CountSystemsInPart(kEditRow) <= 1) {
                platform::MessageBoxById(kMsgLastSystem, platform::MessageIcon::Information);
                break;
            }
            const store::ScorePartBlockRef part = store::CurrentScorePartBlock(*e.GetContext(), kEditRow);
            // Clears the bits of 0x0C in the part's flags and leaves the rest: 0x8F becomes 0x83.
            part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
            deleted += e.DeleteCurrentBlock() != 0;
        }
        if (deleted) doc.EndScoreEdit(&e, 1, nullptr);
        else doc.AbandonScoreEdit(&e);
    }
    if (wasOn) store::EnableMidiSync(1);
    if (!deleted) return kBlocksNone;
    model::ScoreModel& now = *doc.scoreModel();
    store::ScoreContext& ctx = *now.GetContext();
    store::storeHooks().CreateMidiOfScore(ctx, 0, kMidiProgressText);
    store::storeHooks().NumberMeasures(ctx, marked.front().part);
    // The first marked place may be gone, for instance when it was the last system of its page;
    // the first part is selected then.
    if (!selectSystem(now, marked.front())) now.SelectRowPart(kEditRow, 0);
    return kBlocksSystems;
}

int deleteSelectedRecords(CEMFDoc& doc, model::ScoreModel& m) {
    // Gives up only if both calls answer 0; OpenUndoLevel() is tried only after BeginUndoStep()
    // has failed.
    if (m.BeginUndoStep(store::kLevelScorePart) == 0 && m.OpenUndoLevel() == 0) return kBlocksNone;
    store::ScoreContext& ctx = *m.GetContext();
    int removed = 0;
    const int wasOn = store::EnableMidiSync(0);
    m.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
    for (int part = 0; m.SelectRowPart(kEditRow, part); ++part) {
        bool partChanged = false;
        for (int page = 0; m.SelectRowPage(kEditRow, page); ++page) {
            for (int system = 0; m.SelectRowSystem(kEditRow, system); ++system) {
                for (int staff = 0; m.SelectRowStaff(kEditRow, staff); ++staff) {
                    int rest = 0;
                    if (store::FirstSelectedRecordOffset(m.GetRowStaffBlock(kEditRow)) < 0) continue;
                    const int n = store::DeleteSelectionInStaff(ctx, &rest);
                    if (n > 0) removed += n, partChanged = true;
                }
                m.ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            }
            m.ReleaseCursorToLevel(kEditRow, store::kLevelPage);
        }
        // Numbered once per changed part, after its last staff, instead of after each deletion.
        if (partChanged) store::storeHooks().NumberMeasures(ctx, part);
        m.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
    }
    if (wasOn) store::EnableMidiSync(1);
    m.EndUndoStep(removed > 0 ? 1 : 0);
    m.SelectRowPart(kEditRow, 0);
    if (removed > 0) {
        doc.setModifiedFlag(true);
        store::storeHooks().CreateMidiOfScore(ctx, 0, kMidiProgressText);
    }
    return removed > 0 ? kBlocksRecords : kBlocksNone;
}

}  // namespace

int DeleteSelectedBlocks(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext()) return kBlocksNone;
    m->CommitControllerEdits(0);
    platform::Point start;
    // The kind picks the route: 5 a score part, 3 or 4 systems, 1 records. Another kind deletes
    // nothing but still reaches the cleanup below.
    const int kind = store::FindSelectionStart(*m->GetContext(), start);
    int result = kBlocksNone;
    if (kind == 5) {
        if (store::ScorePartCount(*m->GetContext(), store::kWalkRow) <= 1)
            platform::MessageBoxById(kMsgLastPart, platform::MessageIcon::Information);
        else if (RemoveCurrentPart(doc)) result = kBlocksScorePart;
    } else if (kind == 3 || kind == 4) {
        const std::vector<SystemPlace> marked = markedSystems(*m);
        if (!marked.empty()) result = deleteMarkedSystems(doc, *m, marked);
    } else if (kind == 1) {
        result = deleteSelectedRecords(doc, *m);
    }
    // Fetched again because the branches above may have gone through a score edit, after which m
    // must not be relied on. The selection is cleared even when the deletion was refused.
    model::ScoreModel& now = *doc.scoreModel();
    model::ClearSelection(now, kEditRow, nullptr);
    doc.updateAllViews(nullptr, 1, nullptr);
    now.WarnTempoControllerStale();
    return result;
}

int CopyBlocks(CEMFDoc& doc, QClipboard* clipboard) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext()) return 0;
    return model::CopySelectionToClipboard(*m, clipboard);
}

int CutBlocks(CEMFDoc& doc, QClipboard* clipboard) {
    // Nothing is deleted unless the copy succeeded. A refused deletion gives kBlocksNone although
    // the clipboard has been filled.
    if (CopyBlocks(doc, clipboard) <= 0) return kBlocksNone;
    return DeleteSelectedBlocks(doc);
}

int PasteBlocks(CEMFDoc& doc, bool replace, std::optional<platform::Point> point, const QClipboard* clipboard) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext() || !model::IsScoreOnClipboard(clipboard)) return kBlocksNone;
    int messageId = 0;
    const std::optional<model::ValidatedClipboard> form = model::ReadValidatedClipboard(&messageId, clipboard);
    if (!form) {
        // Data under our type that fails validation: damaged or foreign, and nothing is pasted.
        if (messageId) platform::MessageBoxById(std::uint32_t(messageId), platform::MessageIcon::Warning);
        return kBlocksNone;
    }
    m->CommitControllerEdits(0);
    model::PasteRequest request;
    // Mode and point matter for records and systems; a score part is pasted without the request.
    request.mode = replace ? model::PasteRequest::Mode::Replace : model::PasteRequest::Mode::Insert;
    request.point = point;
    int result = kBlocksNone;
    // The first item's kind decides for the whole form; a kind handled by neither branch pastes
    // nothing.
    if (form->firstKind() == model::ClipboardItemKind::StaffRecords) {
        if (m->BeginUndoStep(store::kLevelScorePart) == 0) return kBlocksNone;
        model::ReadClipboardStyles(m, *form);
        const model::PasteOutcome out = model::PasteStaffRecordsForm(*m, *form, request);
        m->EndUndoStep(out ? 1 : 0);
        if (out.messageId) platform::MessageBoxById(std::uint32_t(out.messageId), platform::MessageIcon::Information);
        if (out) {
            result = kBlocksRecords;
            doc.setModifiedFlag(true);
            store::storeHooks().CreateMidiOfScore(*m->GetContext(), 0, kMidiProgressText);
        }
    } else if (form->firstKind() == model::ClipboardItemKind::System ||
               form->firstKind() == model::ClipboardItemKind::ScorePart) {
        model::ScoreEngine e(doc.scoreHeader(), nullptr);
        if (!doc.BeginScoreEdit(&e)) return kBlocksNone;
        // The engine starts with the model's text styles and then reads in the clipboard's. They
        // are assigned back to the model only after the edit is committed, so an abandoned paste
        // skips that step.
        e.m_TextStyles = m->m_TextStyles;
        model::ReadClipboardStyles(&e, *form);
        // A score part goes in as a new score part after the current one.
        const model::PasteOutcome out = form->firstKind() == model::ClipboardItemKind::ScorePart
                                            ? model::PasteScorePartForm(e, *form)
                                            : model::PasteSystems(e, *form, request);
        // Read before the edit ends, while the engine is still open; it is used below to put the
        // cursor of the document's model in the same part.
        const int part = e.GetRowPartIndex(kEditRow);
        if (!out) {
            doc.AbandonScoreEdit(&e);
            // Differing staves are always reported, with kMastersDifferMessage if the outcome has
            // no message of its own; other failures without one stay silent.
            if (out.status == model::PasteStatus::StavesDiffer || out.messageId)
                platform::MessageBoxById(std::uint32_t(out.messageId ? out.messageId : model::kMastersDifferMessage),
                                         platform::MessageIcon::Error);
        } else if (doc.EndScoreEdit(&e, 1, nullptr) && !doc.editCancelled()) {
            // Reached only when the edit was committed and not cancelled; otherwise the result
            // stays kBlocksNone.
            model::ScoreModel& now = *doc.scoreModel();
            now.m_TextStyles = e.m_TextStyles;
            store::ScoreContext& ctx = *now.GetContext();
            now.ReleaseCursorToLevel(kEditRow, store::kLevelScore);
            if (part >= 0 && now.SelectRowPart(kEditRow, part) && now.SelectRowPage(kEditRow, 0) &&
                now.SelectRowSystem(kEditRow, 0))
                now.SelectRowStaff(kEditRow, 0);
            // A part index of -1 skips the selection above, and the first part is numbered
            // instead.
            store::storeHooks().NumberMeasures(ctx, std::max(0, part));
            store::storeHooks().CreateMidiOfScore(ctx, 0, kMidiProgressText);
            result = kBlocksSystems;
        }
    }
    doc.updateAllViews(nullptr, 1, nullptr);
    doc.scoreModel()->WarnTempoControllerStale();
    return result;
}

}  // namespace document
