/*
 * Carries out the score window's editing commands and binds them to their menu ids. Structural
 * changes run on a working engine between BeginScoreEdit and EndScoreEdit, velocity changes and
 * voice joining run on the live model inside a whole-score undo step, and bracketing writes
 * straight to the model. Dialogs are reached through one installed interface that can be swapped,
 * and their answers are collected before the score is touched. Afterwards a command remakes the
 * linked MIDI, updates the views or does both, depending on what it changed.
 */
#include "document/document_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document_dialogs.h"
#include "document/score_document.h"
#include "document/structure_commands.h"
#include "framework/command_target.h"
#include "framework/shell.h"
#include "model/cursor_guards.h"
#include "model/new_score.h"
#include "model/operations/recognition_cleanup.h"
#include "model/operations/velocity_commands.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "model/staff_tables.h"
#include "model/start_signs.h"
#include "model/unify_signatures.h"
#include "platform/services.h"
#include "store/block_layouts.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/structure_edits.h"
#include "store/voice_tables.h"

namespace document {
namespace {

using store::kEditRow;

constexpr int kMidiProgressText = 256;
constexpr int kRedrawAll = 1;
constexpr int kUndoWholeScore = 32;
constexpr int kSystemManagerNewScore = 6;
// Two bits cleared together while the others stay: flags of 0x0F become 0x03.
constexpr std::uint8_t kHeaderPlacedBits = 0x0C;

DocumentDialogs g_noDialogs;
// Never null: it starts at the object that provides nothing and returns to it, so
// documentDialogs() can hand out a reference unchecked.
DocumentDialogs* g_dialogs = &g_noDialogs;

// Both the model and its context must exist; the commands that pass this test dereference the
// model without checking again.
bool hasScore(CEMFDoc& doc) { return doc.scoreModel() && doc.scoreModel()->GetContext(); }

void remakeMidi(CEMFDoc& doc, int row) {
    if (hasScore(doc)) store::storeHooks().CreateMidiOfScore(*doc.scoreModel()->GetContext(), row, kMidiProgressText);
}

// Touches only the score part the edit row stands in, and does nothing when the row is in none.
// The cast is needed because ~ widens the mask to int.
void clearHeaderPlaced(store::ScoreContext& working) {
    const store::ScorePartBlockRef part(working.rows[kEditRow].scorePart);
    if (part.data()) part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
}

// One bracketed edit of the working copy; the edit answers false to leave the score as it was.
template <class Edit>
bool bracketed(CEMFDoc& doc, Edit edit, model::ReflowScope* scope = nullptr) {
    // The edit must work through this engine, which holds the working copy, and not through the
    // document's model.
    model::ScoreEngine e(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&e)) return false;
    const bool done = edit(e);
    // EndScoreEdit stands first in the chain so that a bracket once begun is closed even when the
    // edit answered false; with done in front, short-circuiting would skip the close. A cancelled
    // edit also counts as no change.
    return doc.EndScoreEdit(&e, 1, scope) && done && !doc.editCancelled();
}

// True when pending edits were written. The model is not checked here, so callers test hasScore
// first.
bool commitControllerEdits(CEMFDoc& doc) { return doc.scoreModel()->CommitControllerEdits(0) != 0; }

}  // namespace

DocumentDialogs& documentDialogs() { return *g_dialogs; }

DocumentDialogs* installDocumentDialogs(DocumentDialogs* dialogs) {
    // The object that provides nothing is reported as null, and null installs it again. A caller
    // can therefore pass the returned pointer back later and get the earlier state, whichever it
    // was.
    DocumentDialogs* previous = g_dialogs == &g_noDialogs ? nullptr : g_dialogs;
    g_dialogs = dialogs ? dialogs : &g_noDialogs;
    return previous;
}

bool FormatScore(CEMFDoc& doc) {
    if (!hasScore(doc)) return false;
    commitControllerEdits(doc);
    // The edit itself only clears the header bits and answers true; the rest of the work is left
    // to the closing of the bracket.
    const bool done = bracketed(doc, [](model::ScoreEngine& e) {
        clearHeaderPlaced(*e.GetContext());
        return true;
    });
    doc.updateAllViews(nullptr, 0, nullptr);
    return done;
}

bool ApplyBracketing(CEMFDoc& doc, int command) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || command == doc.bracketingCommand()) return false;
    if (command < CEMFDoc::kBracketingNone || command > CEMFDoc::kBracketingGrandStaff) return false;
    // With no part selected in the edit row, part 0 is taken, and that selection stays after the
    // command.
    if (m->GetRowPartIndex(kEditRow) < 0 && !m->SelectRowPart(kEditRow, 0)) return false;
    const model::StaffLayoutTable layout = m->GetPartStaffLayout(kEditRow);
    if (!layout || layout.size() == 0) return false;
    // Group ranges include both ends: four staves give 0 to 3.
    const int last = layout.size() - 1;
    // Whatever grouping there was goes first, so that braces never stay inside a grand staff.
    model::SetStaffGroup(layout, 0, 0, last);
    // None matches neither branch, so for it the clearing above is the whole change.
    if (command == CEMFDoc::kBracketingBrace) model::SetStaffGroup(layout, model::grouping::kBraceMember, 0, last);
    else if (command == CEMFDoc::kBracketingGrandStaff) model::SetStaffGroup(layout, model::grouping::kGrandMember, 0, last);
    // Must follow the last SetStaffGroup, so that the flags reflect the final grouping, and
    // precede handing the grouping to the systems.
    model::RecomputeGroupFlags(layout);
    m->ApplyPartGroupingToSystems(kEditRow);
    doc.setBracketingCommand(command);
    doc.setModifiedFlag(true);
    doc.updateAllViews(nullptr, kRedrawAll, nullptr);
    return true;
}

bool RefreshMidi(CEMFDoc& doc) {
    if (!hasScore(doc)) return false;
    // Lives until the function returns, so the cursor rows are restored only after the MIDI has
    // been made.
    model::CursorRowsGuard rows(doc.scoreModel());
    remakeMidi(doc, 1);
    return true;
}

bool ResetTempoController(CEMFDoc& doc) {
    if (!hasScore(doc)) return false;
    const bool changed = bracketed(doc, [](model::ScoreEngine& e) { return e.ResetTempoController() != 0; });
    if (changed) remakeMidi(doc, 0);
    // Here the pending controller edits are committed after the bracket and the MIDI, and the
    // views are updated only if that commit wrote something.
    if (commitControllerEdits(doc)) doc.updateAllViews(nullptr, 0, nullptr);
    return changed;
}

bool NormalizeTempoController(CEMFDoc& doc, int command) {
    if (!hasScore(doc) || command < kCmdNormalizeTempoFirst || command > kCmdNormalizeTempoLast) return false;
    // The position in the command range gives the factor: 33144 is (0 + 1) * 0.2 = 0.2 and 33147
    // is 0.8. The range check above keeps it from leaving 0.2 to 0.8.
    const double factor = (command - kCmdNormalizeTempoFirst + 1) * 0.2;
    const bool changed =
        bracketed(doc, [factor](model::ScoreEngine& e) { return e.NormalizeTempoController(factor) != 0; });
    if (changed) remakeMidi(doc, 0);
    if (commitControllerEdits(doc)) doc.updateAllViews(nullptr, 0, nullptr);
    return changed;
}

// A whole-score undo step around a velocity command; the step is kept only when a note changed.
template <class Change>
bool velocityStep(CEMFDoc& doc, Change change) {
    model::ScoreModel* m = doc.scoreModel();
    if (!hasScore(doc)) return false;
    // Committed before the undo step opens, so these edits are written even if the velocity change
    // then finds nothing to do.
    commitControllerEdits(doc);
    if (!m->BeginUndoStep(kUndoWholeScore)) return false;
    const int changed = change(*m);
    // The count of changes decides the step's fate: zero drops it. The step is closed on this one
    // path, so an early return added between begin and end would leave it open.
    m->EndUndoStep(changed);
    if (changed) doc.setModifiedFlag(true);
    doc.updateAllViews(nullptr, kRedrawAll, nullptr);
    return changed != 0;
}

bool ResetVelocity(CEMFDoc& doc) {
    return velocityStep(doc, [](model::ScoreModel& m) { return model::ResetVelocity(m); });
}

bool NormalizeVelocity(CEMFDoc& doc, int command) {
    if (command < kCmdNormalizeVelocityFirst || command > kCmdNormalizeVelocityLast) return false;
    // The same scheme as for the tempo: 33142 is the third command and gives 0.6.
    const double factor = (command - kCmdNormalizeVelocityFirst + 1) * 0.2;
    return velocityStep(doc, [factor](model::ScoreModel& m) { return model::NormalizeVelocity(m, factor); });
}

bool InsertPart(CEMFDoc& doc, bool above) {
    model::ScoreModel* m = doc.scoreModel();
    if (!hasScore(doc)) return false;
    model::NewScoreSettings settings;
    bool insertClefs = true;
    if (!documentDialogs().askInsertPart(doc, settings, insertClefs, above)) return false;
    commitControllerEdits(doc);
    if (m->GetRowPartIndex(kEditRow) < 0) m->SelectRowPart(kEditRow, 0);
    // Read before the insertion, because a part put in above takes over this index and pushes the
    // current one down.
    const int current = m->GetRowPartIndex(kEditRow);
    const bool done = bracketed(doc, [&](model::ScoreEngine& e) {
        if (e.GetRowPartIndex(kEditRow) < 0 && !e.SelectRowPart(kEditRow, 0)) return false;
        e.ReleaseCursorToLevel(kEditRow, store::kLevelScorePart);
        if (!e.CreatePartsForNewScore(settings)) return false;
        // The sign gives the side: -1 inserts before the current part, 1 after it.
        if (!e.InsertPartBlock(above ? -1 : 1, settings.partName.c_str(), nullptr)) return false;
        // The new part is laid out on the page the dialog set up, whatever the others use.
        if (const store::PageFormatRef f = store::LevelPageFormat(*e.GetContext(), kEditRow))
            std::memcpy(f.data(), settings.pageFormat.data(), store::PageFormatRef::kSize);
        if (!store::InsertPage(*e.GetContext(), 0)) return false;
        e.CreateSystemsForNewScore(settings);
        clearHeaderPlaced(*e.GetContext());
        return true;
    });
    // The new part's staves open as its neighbour's do, so that notes can be written into them at
    // once: clefs, the neighbour's key and time, and bar lines at both ends of every system. These
    // repairs change the new version in place and belong to the bracket's undo step.
    const int inserted = above ? current : current + 1;
    // With the current part at 2, a part inserted above is found at 2 and one inserted below at 3.
    if (done && current >= 0) {
        // Sync stays off during the repairs and is switched on again at the end only if it was on
        // before. A new exit from this block must restore it too.
        const int wasOn = store::EnableMidiSync(0);
        m->ReleaseCursorToLevel(kEditRow, store::kLevelScore);
        if (m->SelectRowPart(kEditRow, inserted)) {
            // The direction is opposite to the insertion's: the neighbour of a part inserted above
            // comes after it, hence 1, and of one inserted below before it, hence -1.
            if (insertClefs) CopyNeighbourPartSignatures(*m, settings.systemType, above ? 1 : -1);
            // The cursor is released to the score and the part selected afresh, so the next step
            // does not depend on where the previous one left the row.
            m->ReleaseCursorToLevel(kEditRow, store::kLevelScore);
            m->SelectRowPart(kEditRow, inserted);
            model::RelayoutEdgeBarlinesEverywhere(*m);
            m->ReleaseCursorToLevel(kEditRow, store::kLevelScore);
            // The setting is one higher than the indent applied: 0 leaves the indent alone, 1
            // applies 0.0 and 6 applies 5.0.
            if (settings.firstSystemIndent > 0 && m->SelectRowPart(kEditRow, inserted))
                m->ApplyFirstSystemIndent(store::kLevelScorePart, settings.firstSystemIndent - 1.0);
        }
        // Keys and times are unified over the whole score, so the new part plays in them.
        const int parts = store::ScorePartCount(*m->GetContext(), kEditRow);
        for (int part = 0; part < parts; ++part) {
            m->ReleaseCursorToLevel(kEditRow, store::kLevelScore);
            if (!m->SelectRowPart(kEditRow, part)) break;
            model::UnifyKeySignatures(*m, 0);
            model::UnifyTimeSignatures(*m, 1);
        }
        // The cursor ends on the last staff of the new part's first page.
        m->ReleaseCursorToLevel(kEditRow, store::kLevelScore);
        // Each selection depends on the one before, so the chain stops at the first that fails.
        // The std::max calls turn the -1 of an empty count into index 0.
        if (m->SelectRowPart(kEditRow, inserted) && m->SelectRowPage(kEditRow, 0) == store::kLevelPage &&
            m->SelectRowSystem(kEditRow, std::max(0, m->GetRowSystemCount(kEditRow) - 1)) == store::kLevelSystem)
            m->SelectRowStaff(kEditRow, std::max(0, m->GetRowStaffCount(kEditRow) - 1));
        if (wasOn) store::EnableMidiSync(1);
    }
    remakeMidi(doc, 0);
    return done;
}

namespace {

// The view the command came from fills the current system while a dialog about it runs.
class DialogDrawing {
public:
    // Switches the drawing on for the object's lifetime. Copying is forbidden because a copy's
    // destructor would switch it off early.
    explicit DialogDrawing(CEMFDoc& doc) : m_view(ownerView(doc)) { set(1); }
    ~DialogDrawing() { set(0); }
    DialogDrawing(const DialogDrawing&) = delete;
    DialogDrawing& operator=(const DialogDrawing&) = delete;

private:
    // The active view when it shows the document, else the document's first.
    static framework::DocumentView* ownerView(CEMFDoc& doc) {
        framework::DocumentView* active = framework::shell().activeView();
        if (active && active->document() == &doc) return active;
        return doc.views().empty() ? nullptr : doc.views().front();
    }
    void set(int on) {
        // The hint points at this function's own parameter, so a view must read the value during
        // the call and not keep the pointer. Without a view nothing is sent.
        if (m_view) m_view->onDocumentUpdate(nullptr, kHintDialogDrawing, &on);
    }
    framework::DocumentView* m_view;
};

}  // namespace

bool EditInstrumentTemplates(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!hasScore(doc)) return false;
    const model::PartTable parts = m->GetPartTable();
    if (!parts) return false;
    // The dialog edits this copy, so Cancel leaves the score's table untouched. It receives a span
    // and cannot change the length, which keeps the later memcpy at exactly kSize bytes.
    std::vector<std::uint8_t> copy(parts.data(), parts.data() + store::PartTableRef::kSize);
    // Negative answers, for no current staff or no part reference, both become 0.
    const int reference = std::max(0, m->GetStaffPartRef(kEditRow, std::max(0, m->GetRowStaffIndex(kEditRow))));
    // Declared before the dialog and alive to the end of the function, so it also covers the edit
    // and the remaking of the MIDI.
    const DialogDrawing drawing(doc);
    if (!documentDialogs().askInstrumentTemplates(doc, copy, reference)) return false;
    const bool done = bracketed(doc, [&](model::ScoreEngine& e) {
        const model::PartTable target = e.GetPartTable();
        if (!target) return false;
        std::memcpy(target.data(), copy.data(), copy.size());
        // Staves whose part reference lies past the edited table's end take one inside it.
        store::ClampPartReferences(*e.GetContext());
        return true;
    });
    remakeMidi(doc, 0);
    return done;
}

bool OpenSystemManager(CEMFDoc& doc, bool staveTemplates) {
    model::ScoreModel* m = doc.scoreModel();
    if (!hasScore(doc)) return false;
    commitControllerEdits(doc);
    if (staveTemplates) {
        const model::StaffSizeTable sizes = m->GetStaffSizeTable();
        if (!sizes) return false;
        std::vector<std::uint8_t> copy(sizes.data(), sizes.data() + store::StaffSizeTableRef::kSize);
        if (!documentDialogs().askStaveTemplates(doc, copy)) return false;
        const bool done = bracketed(doc, [&](model::ScoreEngine& e) {
            const model::StaffSizeTable target = e.GetStaffSizeTable();
            if (!target) return false;
            std::memcpy(target.data(), copy.data(), copy.size());
            return true;
        });
        remakeMidi(doc, 0);
        return done;
    }
    const DialogDrawing drawing(doc);
    // Only the request for a new score counts as true; other answers of the dialog give false.
    return documentDialogs().runSystemManager(doc) == kSystemManagerNewScore;
}

int& rememberedJoinDistance() {
    // One value shared by all documents, 0 until a distance is given or confirmed.
    static int distance = 0;
    return distance;
}

bool JoinVoices(CEMFDoc& doc, int distance) {
    model::ScoreModel* m = doc.scoreModel();
    if (!hasScore(doc)) return false;
    if (distance != -1) {
        // Remembered before the joining starts, so it stands even if no voice is joined.
        rememberedJoinDistance() = distance;
    } else {
        int asked = rememberedJoinDistance();
        // The dialog works on a local value, so Cancel keeps the remembered distance. With no
        // dialog installed the call answers true and leaves the value as it was, and the command
        // runs with it.
        if (!documentDialogs().askJoinVoicesDistance(asked)) return false;
        rememberedJoinDistance() = distance = asked;
    }
    if (!m->BeginUndoStep(kUndoWholeScore)) return false;
    const int joined = model::JoinVoices(*m, distance, doc.recognitionUnit());
    m->EndUndoStep(joined > 0 ? 1 : 0);
    // The selection is cleared whether or not anything was joined.
    model::ClearSelection(*m, 0, nullptr);
    if (joined > 0) doc.setModifiedFlag(true);
    doc.updateAllViews(nullptr, kRedrawAll, nullptr);
    return joined > 0;
}

void InstallDocumentCommands(CEMFDoc& doc, framework::CommandMap& commands) {
    // The handlers copy this pointer and run long after this function has returned, so the
    // document must outlive the command map's use of them.
    CEMFDoc* d = &doc;
    const auto withScore = [d](framework::CommandUpdate& u) { u.enable(hasScore(*d)); };
    // A dialog command is there once its dialog is.
    const auto withDialog = [d](framework::CommandUpdate& u) { u.enable(hasScore(*d) && documentDialogs().provides(u.id)); };

    commands.on(kCmdFormatScore, [d] { FormatScore(*d); }, withScore);
    commands.on(kCmdRefreshMidi, [d] { RefreshMidi(*d); }, withScore);
    commands.onRange(
        CEMFDoc::kBracketingNone, CEMFDoc::kBracketingGrandStaff, [d](int id) { ApplyBracketing(*d, id); },
        [d](framework::CommandUpdate& u) {
            u.enable(hasScore(*d));
            u.setRadio(d->bracketingCommand() == u.id);
        });
    commands.on(kCmdResetTempo, [d] { ResetTempoController(*d); }, withScore);
    commands.onRange(kCmdNormalizeTempoFirst, kCmdNormalizeTempoLast, [d](int id) { NormalizeTempoController(*d, id); },
                     withScore);
    commands.on(kCmdResetVelocity, [d] { ResetVelocity(*d); }, withScore);
    commands.onRange(kCmdNormalizeVelocityFirst, kCmdNormalizeVelocityLast, [d](int id) { NormalizeVelocity(*d, id); },
                     withScore);

    commands.on(dialog_cmd::kInsertPartAbove, [d] { InsertPart(*d, true); }, withDialog);
    commands.on(dialog_cmd::kInsertPartBelow, [d] { InsertPart(*d, false); }, withDialog);
    commands.on(dialog_cmd::kInstrumentTemplates, [d] { EditInstrumentTemplates(*d); }, withDialog);
    commands.on(
        dialog_cmd::kSystemManager,
        [d] {
            const platform::KeyboardState& k = platform::keyboard();
            const bool templates = k.isDown(platform::ModifierKey::Shift) && k.isDown(platform::ModifierKey::Control) &&
                                   platform::beeper().beep(platform::BeepKind::Ok);
            OpenSystemManager(*d, templates);
        },
        withDialog);
    commands.on(dialog_cmd::kArrangeSystems, [d] { documentDialogs().arrangeSystems(*d); }, withDialog);
    commands.on(
        dialog_cmd::kAutomaticDrumTrack,
        [d] {
            // The MIDI is remade only when the dialog reports a change.
            if (documentDialogs().automaticDrumTrack(*d)) remakeMidi(*d, 1);
        },
        withDialog);
    // -1 asks for the distance. The command needs only a score to be enabled, since it also works
    // without a dialog.
    commands.on(kCmdJoinVoices, [d] { JoinVoices(*d, -1); }, withScore);
    commands.on(
        kCmdStepDrawing,
        [d] {
            // The flag belongs to the application, so the check mark of each document's command
            // follows the same state; the redraw goes to this document's views.
            framework::AppStateFlags() ^= framework::state::kStepDrawing;
            d->updateAllViews(nullptr, kRedrawAll, nullptr);
        },
        [d](framework::CommandUpdate& u) {
            u.enable(hasScore(*d));
            u.setCheck((framework::AppStateFlags() & framework::state::kStepDrawing) != 0);
        });
    commands.on(dialog_cmd::kPageSetup, [d] { documentDialogs().pageSetup(*d); }, withDialog);
    commands.on(dialog_cmd::kUnifySignatures, [d] { documentDialogs().unifySignatures(*d); }, withDialog);
    commands.on(dialog_cmd::kUnifyAfterRecognition, [d] { documentDialogs().unifyAfterRecognition(*d); }, withDialog);
    commands.on(dialog_cmd::kSystemReport, [d] { documentDialogs().systemReport(*d); }, withDialog);
    commands.on(
        dialog_cmd::kDrumSet,
        [d] {
            // The question takes no document because the drum map is the program's; OK remakes the
            // MIDI of the document the command came from.
            if (documentDialogs().askDrumSet()) remakeMidi(*d, 1);
        },
        withDialog);
}

}  // namespace document
