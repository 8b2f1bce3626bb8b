/*
 * Carries one score through its life: building or reading it, editing it in versions, backing it
 * up, writing it out and tearing it down. The header owns the versions and the score model reads
 * and changes whichever version is attached to it, so each step that moves to another version
 * attaches that version to the model again. Structural edits run as a bracket, in which
 * BeginScoreEdit gives an engine a working copy and EndScoreEdit or AbandonScoreEdit closes it.
 * Changes pass through setModifiedFlag, which counts them and may trigger a backup. Store calls
 * work on a global current header, so it is set before versions are touched and cleared when its
 * score is freed.
 */
#include "document/score_document.h"

#include <QTimer>
#include <algorithm>

#include "document/file_formats.h"
#include "document/operations_ui.h"
#include "document/score_document_hooks.h"
#include "document/structure_commands.h"
#include "document/document_commands.h"
#include "framework/doc_template.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "model/beam_passes.h"
#include "model/model_hooks.h"
#include "model/score_engine.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "model/staff_tables.h"
#include "model/start_signs.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "platform/file_names.h"
#include "platform/path_helpers.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_versions.h"
#include "store/store_hooks.h"
#include "store/undo_history.h"

namespace document {
namespace {

constexpr std::uint32_t kMsgInvalidImages = 77;
constexpr std::uint32_t kMsgBackupCreated = 37;
constexpr std::uint32_t kMsgBackupFailed = 24833;
constexpr std::uint32_t kMsgNotAvailable = 46001;
constexpr int kStatusMessagePane = 0;
constexpr int kSelectionLevelScorePart = 32;
// The palettes' mode bits and their Hand mode.
constexpr std::uint32_t kEditModeMask = 0x30BFF8;
// A MIDI file saved from a score: asked whether it is for notation programs (articulations left
// out) or for playback while the first bit is set; the answer is kept in the second.
constexpr std::uint32_t kOptionAskMidiArticulations = 0x40000;
// Set means the articulations stay in the file, so AskMidiForNotation returns the opposite of this
// bit.
constexpr std::uint32_t kOptionKeepMidiArticulations = 0x80000;
constexpr std::uint32_t kMsgMidiArticulations = 303;
constexpr std::uint32_t kButtonRemoveArticulations = 304;
constexpr std::uint32_t kButtonLeaveArticulations = 305;
constexpr std::uint32_t kEditModeHand = 0x200000;

// The list sits inside the function so that it exists from the first call on, whatever the order
// of static initialisation. It holds plain pointers and owns no document.
std::vector<CEMFDoc*>& registry() {
    static std::vector<CEMFDoc*> docs;
    return docs;
}

}  // namespace

CEMFDoc::CEMFDoc(const FileFormats* formats) : m_formats(formats) {
    registry().push_back(this);
    // A document without a path passes an empty string here, which makes doSave ask for a file
    // name.
    commands().on(doc_cmd::kFileSave, [this] { doSave(pathName(), true); },
                  [this](framework::CommandUpdate& u) { u.enable(isModified()); });
    // The empty path forces the dialog even when the document has a file, and the true argument
    // makes the document take over the chosen name.
    commands().on(doc_cmd::kFileSaveAs, [this] { doSave(QString(), true); });
    commands().on(doc_cmd::kFileClose, [this] {
        // Closing deletes this document: it happens once the command has returned.
        CEMFDoc* doc = this;
        // The document may already be gone when the timer fires, so its pointer is looked up in
        // the registry before anything is called through it. A false answer from saveModified
        // keeps the document open.
        QTimer::singleShot(0, [doc] {
            const auto& docs = allDocuments();
            if (std::find(docs.begin(), docs.end(), doc) != docs.end() && doc->saveModified()) doc->onCloseDocument();
        });
    });
    commands().on(doc_cmd::kEditUndo, [this] { OnEditUndo(); },
                  [this](framework::CommandUpdate& u) { u.enable(m_pHeader && store::CanUndo(m_pHeader.get())); });
    commands().on(doc_cmd::kEditRedo, [this] { OnEditRedo(); },
                  [this](framework::CommandUpdate& u) { u.enable(m_pHeader && store::CanRedo(m_pHeader.get())); });
    registerOptionCommands();
    const auto withScore = [this](framework::CommandUpdate& u) { u.enable(m_scoreModel != nullptr); };
    commands().on(kEditTransposeCommand, [this] { OnEditTranspose(*this); }, withScore);
    commands().on(kEditErrorCheckCommand, [this] { OnEditErrorCheck(*this); }, withScore);
    InstallStructureCommands(*this, commands());
    InstallDocumentCommands(*this, commands());
}

CEMFDoc::~CEMFDoc() {
    // Runs while the members still exist and the document is still registered, since the hooks it
    // calls receive this document.
    deleteContents();
    auto& docs = registry();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
}

const std::vector<CEMFDoc*>& CEMFDoc::allDocuments() { return registry(); }

bool CEMFDoc::isModified() const { return Document::isModified(); }

void CEMFDoc::setTitle(const QString& title) {
    Document::setTitle(title);
    updateAllViews(nullptr, kHintTitle, nullptr);
}

void CEMFDoc::setModifiedFlag(bool modified) {
    // Without a score there is nothing to count or back up, and just the base class's flag
    // changes.
    if (m_scoreModel) {
        if (modified) {
            // Counted before AutoSave runs, so the change being reported already takes part in the
            // decision whether a backup is due.
            ++m_scoreModel->m_nChangeCount;
            AutoSave();
        } else {
            m_backup.remove();
        }
    }
    Document::setModifiedFlag(modified);
}

void CEMFDoc::deleteContents() {
    if (m_scoreModel) {
        // Uses the base class's setter on purpose: the override would raise the change count and
        // could start a backup of a score that is about to be freed.
        if (m_scoreModel->m_Pane && m_scoreModel->m_Pane->CommitEdits()) Document::setModifiedFlag(true);
        scoreDocumentHooks().RemoveLinkedMidi(*this);
    }
    m_backup.remove();
    // The address is kept for the comparison below and is not dereferenced once the header has
    // been freed.
    store::ScoreHeader* header = m_pHeader.get();
    // The model works on the header's contexts, so it goes first.
    m_scoreModel.reset();
    m_pHeader.reset();
    // The current header is shared by all documents. It is cleared just when it is this one, so
    // another document's current header is left alone.
    if (header && store::GetCurrentScoreHeader() == header) store::SetCurrentScoreHeader(nullptr);
}

bool CEMFDoc::makeScore() {
    m_pHeader.reset(store::AllocScoreHeader());
    if (!m_pHeader) return false;
    store::ScoreContext* ctx = store::InitNewScore(m_pHeader.get());
    if (!ctx) return false;
    m_scoreModel = std::make_unique<model::ScoreModel>(m_pHeader.get(), ctx);
    // The backup interval is measured from this minute, so a new score does not count as overdue
    // at its first change.
    m_scoreModel->m_dwAutoSaveMinute = CurrentMinute();
    m_scoreModel->m_nChangeCount = 0;
    return true;
}

int CEMFDoc::RecognizeIntoDocument() { return m_scoreModel ? scoreDocumentHooks().RecognizeIntoDocument(*this) : 0; }

// Swaps the score without the rest of deleteContents: pending pane edits are not committed, and
// the linked MIDI and the backup are not touched.
bool CEMFDoc::remakeScore() {
    store::ScoreHeader* header = m_pHeader.get();
    m_scoreModel.reset();
    m_pHeader.reset();
    if (header && store::GetCurrentScoreHeader() == header) store::SetCurrentScoreHeader(nullptr);
    return makeScore();
}

bool CEMFDoc::onNewDocument() {
    if (!Document::onNewDocument()) return false;
    const std::uint32_t state = framework::AppStateFlags();
    m_hasPageImages = state & framework::state::kSrcRecognition;
    if (state & framework::state::kSrcNone) return false;
    // Scores from recognition, MIDI, a copy and NIFF come with their subsystems.
    const char* source = state & framework::state::kSrcMidi          ? "MIDI"
                         : state & framework::state::kSrcRecognition ? "Recognition"
                         : state & framework::state::kSrcCopy        ? "Copy"
                         : state & framework::state::kSrcNiff        ? "NIFF"
                                                                      : nullptr;
    if (source) {
        if (!makeScore()) return false;
        // The result has three cases: 1 means the score is built, 0 ends quietly, and a negative
        // value also tells the user that this source is not available. In the last two the started
        // score is thrown away.
        const int built = scoreDocumentHooks().BuildScoreFromSource(*this, *m_scoreModel, state);
        if (built == 1) {
            afterScoreLoaded();
            return true;
        }
        deleteContents();
        if (built < 0)
            platform::MessageBoxText(platform::formatString(kMsgNotAvailable, QString::fromLatin1(source)),
                                     platform::MessageIcon::Information);
        return false;
    }
    model::NewScoreSettings settings;
    NewScoreOptions options;
    // Asked before makeScore, so a cancelled dialog leaves no score to clean up.
    if (!scoreDocumentHooks().AskNewScoreSettings(settings, options)) return false;
    if (!makeScore() || !m_scoreModel->BuildNewScore(settings)) {
        deleteContents();
        return false;
    }
    // The new staves open with their clefs, bar lines at both ends of every system and common
    // time, so notes can be written into them at once.
    if (options.openingSigns) {
        // Synchronisation is held off while the signs go in one after another. The earlier state
        // is remembered, so it is switched on again just when it was on before.
        const int wasOn = store::EnableMidiSync(0);
        model::ScoreModel& m = *m_scoreModel;
        m.ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
        m.SelectRowPart(store::kEditRow, 0);
        if (options.insertClefs) model::SetStartClefsEverySystem(m, settings.systemType);
        model::RelayoutEdgeBarlinesEverywhere(m);
        model::InsertDefaultTimeSignature(m);
        // Every system's staves are joined as one grand staff; the template's bar-line groups stay.
        if (const model::StaffLayoutTable layout = m.GetPartStaffLayout(store::kEditRow); layout && layout.size() > 0) {
            // Both staff indexes are inclusive: with three staves the group runs from 0 to 2. The
            // group flags are recomputed from this grouping before it is applied to the systems.
            model::SetStaffGroup(layout, model::grouping::kGrandMember, 0, layout.size() - 1);
            model::RecomputeGroupFlags(layout);
            m.ApplyPartGroupingToSystems(store::kEditRow);
        }
        if (wasOn) store::EnableMidiSync(1);
    }
    // Applied before the undo base, so Undo never takes the indent away.
    if (settings.firstSystemIndent > 0)
        m_scoreModel->ApplyFirstSystemIndent(store::kLevelScore, settings.firstSystemIndent - 1.0);
    afterScoreLoaded();
    return true;
}

bool CEMFDoc::onOpenDocument(const QString& path) {
    deleteContents();
    // deleteContents may just have set the flag while committing edits of the former score; that
    // must not carry over to the file being opened.
    Document::setModifiedFlag(false);
    m_pHeader.reset(store::AllocScoreHeader());
    if (!m_pHeader) return false;
    m_scoreModel = std::make_unique<model::ScoreModel>(m_pHeader.get(), nullptr);
    m_scoreModel->m_dwAutoSaveMinute = CurrentMinute();
    m_scoreModel->m_nChangeCount = 0;
    // A failed read may leave a partly filled model, so everything is taken down again before
    // reporting failure.
    if (!m_scoreModel->ReadEnf(platform::fileNameBytes(path))) {
        deleteContents();
        return false;
    }
    m_docFolder = platform::ExtractFolder(path, false);
    platform::programSettings().dirSaveEmf = m_docFolder;

    if (!(framework::AppStateFlags() & framework::state::kCdWriterOpen) &&
        !scoreDocumentHooks().CheckAllPageImages(*this))
        platform::MessageBoxById(kMsgInvalidImages, platform::MessageIcon::Warning);

    // Link ids of new records follow every id of the file and of every other open score.
    const std::uint16_t m = m_scoreModel->m_wNextLineId;
    m_scoreModel->m_wNextLineId = std::uint16_t(m + 1);
    if (m > store::LinkIdCounter()) {
        store::SetLinkIdCounter(std::uint16_t(m + 1));
        m_scoreModel->m_wNextLineId = std::uint16_t(m + 2);
    }

    m_hasPageImages = false;
    // Stops at the first part with page images, or when no further part can be selected. The walk
    // row is used so that the edit row stays where it is.
    for (int part = 0; !m_hasPageImages && m_scoreModel->SelectRowPart(store::kWalkRow, part); ++part)
        m_hasPageImages = m_scoreModel->PartHasPageImages(store::kWalkRow);
    m_scoreModel->ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
    afterScoreLoaded();
    // An opened score is first looked through: the Hand moves it, nothing edits it by accident.
    model::modelHooks().SetEditModeBits(kEditModeMask, kEditModeHand);
    return true;
}

void CEMFDoc::afterScoreLoaded() {
    scoreDocumentHooks().CreateLinkedMidi(*this);
    // The row is brought up to score level and then onto the first part, so the snapshot below is
    // taken from a known position rather than from wherever loading left it.
    m_scoreModel->ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    m_scoreModel->SelectRowPart(store::kEditRow, 0);
    store::PushUndoSnapshot(m_pHeader.get());
    // The undo base leaves row 0 on the first staff; the editing position starts at the part.
    m_scoreModel->ReleaseCursorToLevel(store::kEditRow, store::kLevelScore);
    m_scoreModel->SelectRowPart(store::kEditRow, 0);
    updateBracketingCommand();
}

void CEMFDoc::updateBracketingCommand() {
    // Set first, so the early return for a missing score or part already leaves a valid command.
    m_bracketingCommand = kBracketingNone;
    if (!m_scoreModel || m_scoreModel->SelectRowPart(store::kWalkRow, 0) == 0) return;
    const model::StaffLayoutTable layout = m_scoreModel->GetPartStaffLayout(store::kWalkRow);
    if (layout.data() && layout.count() > 0) {
        // The first staff alone decides, and the 0x700 bits win over the 0x70 bits: 0x110 gives
        // the grand staff, 0x010 the brace and 0x001 none.
        const std::uint16_t grouping = layout.entry(0).grouping();
        if (grouping & 0x700) m_bracketingCommand = kBracketingGrandStaff;
        else if (grouping & 0x70) m_bracketingCommand = kBracketingBrace;
    }
    m_scoreModel->ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
}

bool CEMFDoc::doSave(const QString& path, bool replace) {
    // Back to the first choice for each save, so an earlier export's format does not carry over to
    // a plain Save.
    m_saveType = 1;
    QString target = path;
    if (target.isEmpty()) {
        framework::FileDialogRequest r;
        // The proposed name comes from the document's own file, then from the proposed path, and
        // for a replacing save from the title.
        QString name = platform::ExtractFileName(pathName());
        r.folder = platform::programSettings().dirSaveEmf;
        if (name.isEmpty() && !m_proposedPath.isEmpty()) {
            name = platform::ExtractFileName(m_proposedPath);
            r.folder = platform::ExtractFolder(m_proposedPath, false);
        }
        if (name.isEmpty() && replace) name = title();
        // Just the last extension is cut: "Suite.v2.enf" becomes "Suite.v2". A name whose sole dot
        // comes first, such as ".enf", is kept whole.
        if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) name.truncate(dot);
        r.fileName = name;
        r.defaultExtension = QStringLiteral("enf");
        if (m_formats) r.filters = m_formats->saveFilters();
        r.filterIndex = 1;
        target = framework::fileDialogs().saveFile(r);
        // An empty answer means no file was chosen. It returns before the save folder or the
        // document's path is changed.
        if (target.isEmpty()) return false;
        platform::programSettings().dirSaveEmf = platform::ExtractFolder(target, false);
        // The dialog hands its chosen filter back in the request, counted from 1. The clamp keeps
        // it within the list: 5 with three filters becomes 3, and an empty list still gives 1.
        m_saveType = std::clamp(r.filterIndex, 1, std::max(1, int(r.filters.size())));
    }
    // Only a save of the document's own file answers true: an export leaves the document as it was.
    if (!onSaveDocument(target)) return false;
    // The new path is taken over after the file was written, so a failed save leaves the document
    // attached to its old one.
    if (replace) {
        setPathName(target);
        m_docFolder = platform::ExtractFolder(target, false);
        scoreDocumentHooks().RenameLinkedMidi(*this);
    }
    return true;
}

bool CEMFDoc::onSaveDocument(const QString& path) {
    if (!m_scoreModel) return false;
    const std::vector<FileFormats::SaveEntry> choices = m_formats ? m_formats->saveEntries() : std::vector<FileFormats::SaveEntry>{};
    // m_saveType counts from 1, so 2 picks choices[1]. Without a format table the list is empty
    // and each save goes to saveEnf.
    if (m_saveType < 1 || std::size_t(m_saveType) > choices.size()) return saveEnf(path);
    const FileFormats::SaveEntry& chosen = choices[std::size_t(m_saveType - 1)];
    // A format that has no save function answers false, which doSave passes on as a failed save.
    return chosen.format->save && chosen.format->save(*this, path, chosen.choice->options);
}

bool CEMFDoc::saveEnf(const QString& path) {
    if (!m_scoreModel) return false;
    // Curves drawn in the controller windows over the staves go into the score first.
    if (ControllersOverStaves()) m_scoreModel->UpdateControllerPanes(1, nullptr, 1);
    // The writer replaces the file only once the new one is complete and reports a failure
    // itself; the document then stays modified.
    if (!m_scoreModel->WriteEnf(platform::fileNameBytes(path))) return false;
    // This also removes the backup, so it must not run before the file has been written
    // successfully.
    setModifiedFlag(false);
    return true;
}

bool CEMFDoc::AskMidiForNotation() {
    platform::ApplicationSettings& app = platform::programSettings().application;
    if (app.option(kOptionAskMidiArticulations)) {
        int dontAsk = 0;
        const int answer = platform::ShowCheckMessageBoxButtons(
            platform::kAppTitleStringId, kMsgMidiArticulations, platform::kDoNotDisplayDialogStringId,
            kButtonRemoveArticulations, kButtonLeaveArticulations, 0, platform::kMbIconQuestion, &dontAsk, 1);
        // No sets the keep bit and Yes clears it. Any other answer changes nothing, so the result
        // then follows the answer kept from before.
        if (answer == platform::kIdYes || answer == platform::kIdNo)
            app.setOption(kOptionKeepMidiArticulations, answer == platform::kIdNo);
        // Honoured whichever button was pressed; later calls then use the kept answer without
        // asking.
        if (dontAsk) app.setOption(kOptionAskMidiArticulations, false);
    }
    return !app.option(kOptionKeepMidiArticulations);
}

int CEMFDoc::AutoSave() {
    model::ScoreModel* m = m_scoreModel.get();
    if (!m || !m->GetContext()) return 0;
    // A backup in the middle of a long operation, an edit bracket or a drag would catch the score
    // half changed (and stop the operation's progress); the change count waits for the next try.
    if (platform::ProgressRunning() || m_inScoreEdit || m->m_DragState.draggedRecord >= 0) return 0;
    // The rule gets the changes and the minutes since the last backup. Both are reset below after
    // a success and left alone after a failure, so the next change tries again.
    if (!AutoSaveDue(autoSaveRuleFromSettings(), m->m_nChangeCount, CurrentMinute() - m->m_dwAutoSaveMinute))
        return 0;

    std::string error;
    std::filesystem::path file = m_backup.reserve(error);
    bool ok = !file.empty();
    // The writer needs the walk row at score level. If the row cannot be released that far, the
    // attempt counts as failed.
    if (ok && m->ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore) == store::kLevelScore) {
        // Text styles and drum sections are held outside the score context, so they are handed to
        // the writer separately; otherwise the backup would lack them.
        enf::EnfSideTables side;
        side.textStyles = m->m_TextStyles;
        side.drumSections = m_drumSections;
        // Writes the context directly instead of going through saveEnf, which would mark the
        // document as saved and delete the backup.
        const enf::EnfWriteResult written = enf::saveEnfFile(file, *m->GetContext(), side);
        ok = bool(written);
        if (!ok) error = written.error;
        else ok = m_backup.setDocumentPath(pathName(), error);
    } else if (ok) {
        // Reached when a file was reserved but the row could not be released. A failed reservation
        // skips this branch and keeps its own error text.
        ok = false;
        error = "the score cannot be walked";
    }
    if (!ok) {
        // Told once: a full disk would otherwise interrupt every change.
        if (!m_backupFailureShown)
            platform::MessageBoxText(platform::loadQString(kMsgBackupFailed)
                                         .arg(title(), QString::fromStdString(file.string()),
                                              QString::fromStdString(error)),
                                     platform::MessageIcon::Warning);
        m_backupFailureShown = true;
        return 0;
    }
    // A success arms the message again, so a later failure is reported once more.
    m_backupFailureShown = false;
    m->m_dwAutoSaveMinute = CurrentMinute();
    m->m_nChangeCount = 0;
    platform::programSettings().lastAutoSavedFile = pathName();
    framework::shell().setStatusText(kStatusMessagePane, platform::loadQString(kMsgBackupCreated));
    return 1;
}

int CEMFDoc::BeginScoreEdit(model::ScoreEngine* engine) {
    m_editCancelled = false;
    store::ScoreHeader* h = m_pHeader.get();
    if (!engine || !h || !m_scoreModel) return 0;
    // Another document may have been current, so this header is made current before the working
    // context is created.
    store::SetCurrentScoreHeader(h);
    store::ScoreContext* working = store::CreateWorkingContext(h);
    if (!working) return 0;
    engine->AttachScoreContext(working);
    // The engine is already attached to the working context, which is filled here from the current
    // version. The bracket counts as open when both calls succeed.
    if (!store::CopyCurrentToWorking(h) || !store::FollowCurrentContext(h)) return 0;
    // From here until the bracket is closed, AutoSave writes nothing.
    m_inScoreEdit = true;
    return 1;
}

void CEMFDoc::AbandonScoreEdit(model::ScoreEngine* engine) {
    m_inScoreEdit = false;
    store::ScoreHeader* h = m_pHeader.get();
    if (!h || !m_scoreModel) return;
    store::SetCurrentScoreHeader(h);
    // Tested first, so a bracket that failed before its working copy was made can be closed here
    // as well.
    if (store::WorkingScoreContext(h)) store::FreeWorkingContext(h);
    // The engine's context has just been freed, so it must not keep pointing at it.
    if (engine) engine->AttachScoreContext(nullptr);
    m_scoreModel->AttachScoreContext(store::CurrentScoreContext(h));
}

// Steps back to the version before the bracket and then drops the newer step, so Redo cannot reach
// the abandoned version. The model is attached last, to the version that is current after both
// moves.
void CEMFDoc::rollBackNewVersion() {
    store::ScoreHeader* h = m_pHeader.get();
    store::FreeWorkingContext(h);
    store::ScoreContext* ctx = store::CurrentScoreContext(h);
    store::UndoStep(h, &ctx);
    store::DropNewestStep(h);
    m_scoreModel->AttachScoreContext(store::CurrentScoreContext(h));
}

int CEMFDoc::EndScoreEdit(model::ScoreEngine* engine, int redraw, model::ReflowScope* scope) {
    store::ScoreHeader* h = m_pHeader.get();
    // Lowered before any work, so that setModifiedFlag at the end can write a backup and a failed
    // bracket does not block later ones.
    m_inScoreEdit = false;
    if (!engine || !h || !m_scoreModel || !store::WorkingScoreContext(h)) return 0;
    store::SetCurrentScoreHeader(h);
    // Makes room for the new version. The steps after it copy the header tables, let the reflow
    // fill the version from the engine's working copy, free that copy and place the cursor, in
    // this order.
    store::ScoreContext* next = store::PushContextSlot(h);
    if (!next) {
        // The document stays on its version; the working copy goes with the next bracket.
        m_scoreModel->AttachScoreContext(store::CurrentScoreContext(h));
        return 0;
    }
    m_scoreModel->AttachScoreContext(next);
    // From here on any failure takes the new version back as a cancelled reflow would, so the
    // model is never left on an empty version.
    if (m_failStep == 1 || !store::CopyWorkingContextHeader(h)) {
        rollBackNewVersion();
        return 0;
    }
    const int reflowed = scoreDocumentHooks().ReflowScore(*m_scoreModel, *engine, scope);
    // The reflow runs outside this class and may have made another header current, for instance
    // through FindDocOfContext.
    store::SetCurrentScoreHeader(h);
    if (m_failStep == 2 || !store::FreeWorkingContext(h)) {
        rollBackNewVersion();
        return 0;
    }
    if (m_failStep == 3 || !store::FollowPreviousContext(h)) {
        rollBackNewVersion();
        return 0;
    }
    // A cancelled reflow is no failure: the version is taken back, but the views are still updated
    // and the answer is 1, so callers have to look at editCancelled().
    if (reflowed == 0) {
        rollBackNewVersion();
        m_editCancelled = true;
    }
    setModifiedFlag(true);
    if (redraw) {
        ViewUpdateHint hint;
        // The rectangle stays empty, which asks the views to redraw all of their area.
        hint.first = hint.second = 1;
        updateAllViews(nullptr, 0, &hint);
    }
    return 1;
}

void CEMFDoc::repairEditRow() {
    model::ScoreModel& m = *m_scoreModel;
    constexpr int row = store::kEditRow;
    // A negative index means nothing is selected at that level. Repair goes from the part inwards,
    // because each level is chosen within the one above it; a row that lost just its staff keeps
    // its part, page and system.
    if (m.GetRowPartIndex(row) < 0) m.SelectRowPart(row, 0);
    if (m.GetRowPageIndex(row) < 0) m.SelectRowPage(row, 0);
    if (m.GetRowSystemIndex(row) < 0) m.SelectRowSystem(row, 0);
    if (m.GetRowStaffIndex(row) < 0) m.SelectRowStaff(row, 0);
}

void CEMFDoc::OnEditUndo() {
    if (!m_scoreModel || !store::CanUndo(m_pHeader.get())) return;
    // Text still being typed is committed before the version changes, while the model is attached
    // to the version it belongs to.
    scoreDocumentHooks().CommitTextEdit(*m_scoreModel);
    store::ScoreHeader* h = m_pHeader.get();
    store::SetCurrentScoreHeader(h);
    store::ScoreContext* ctx = store::CurrentScoreContext(h);
    store::UndoStep(h, &ctx);
    // The step made another version current. Until it is attached, the model would go on working
    // on the one that was left.
    m_scoreModel->AttachScoreContext(store::CurrentScoreContext(h));
    repairEditRow();
    // The "Do Not Break" option may have been switched on since the step was recorded: beams cut at
    // the bar lines of the restored staff are joined again.
    if (m_scoreModel->GetRowStaffIndex(store::kEditRow) >= 0)
        model::JoinBeamsAcrossBarlines(*m_scoreModel, store::kEditRow);
    afterHistoryStep();
}

// Undo and Redo end alike: arpeggio halves of restored staves are paired again, the controllers
// follow the restored version, and the views show it with no selection left.
void CEMFDoc::afterHistoryStep() {
    model::LinkScoreArpeggios(m_scoreModel.get(), store::kWalkRow, true);
    m_scoreModel->CommitControllerEdits(1);
    updateAllViews(nullptr, 0, nullptr);
    // Undo and Redo count as changes too, so stepping back to the saved state still leaves the
    // document modified, and a backup may be written here.
    setModifiedFlag(true);
    store::storeHooks().MarkSelection(*m_scoreModel->GetContext(), kSelectionLevelScorePart, false);
}

void CEMFDoc::OnEditRedo() {
    if (!m_scoreModel || !store::CanRedo(m_pHeader.get())) return;
    scoreDocumentHooks().CommitTextEdit(*m_scoreModel);
    store::ScoreHeader* h = m_pHeader.get();
    store::SetCurrentScoreHeader(h);
    store::ScoreContext* ctx = store::CurrentScoreContext(h);
    // Takes the same path as Undo in the other direction, with the model attached to the restored
    // version before the shared ending reads it.
    store::RedoStep(h, &ctx);
    m_scoreModel->AttachScoreContext(store::CurrentScoreContext(h));
    afterHistoryStep();
}

int CEMFDoc::CountPaneViews(framework::DocumentView* sender) {
    framework::DocumentView* slots[3] = {nullptr, nullptr, nullptr};
    updateAllViews(sender, kHintPaneSlots, slots);
    // The views fill in the array during the call. Slot 0 is not counted, since panes are numbered
    // from 1: with just slot 2 filled the count is 1.
    m_paneViewCount = (slots[1] ? 1 : 0) + (slots[2] ? 1 : 0);
    return m_paneViewCount;
}

int CEMFDoc::FindPaneSlot(framework::DocumentView* view) {
    framework::DocumentView* slots[3] = {nullptr, nullptr, nullptr};
    updateAllViews(nullptr, kHintPaneSlots, slots);
    // Gives the lowest pane that is free or already this view's own. If another view holds pane 1
    // and pane 2 is empty, the answer is 2; a view in pane 2 gets 1 when pane 1 is free.
    for (int pane = 1; pane <= 2; ++pane)
        if (!slots[pane] || slots[pane] == view) return pane;
    return 0;
}

CEMFDoc* FindDocOfContext(store::ScoreContext* context) {
    if (!context) return nullptr;
    for (CEMFDoc* doc : CEMFDoc::allDocuments()) {
        model::ScoreModel* m = doc->scoreModel();
        if (!m) continue;
        // The search itself changes the current header. Without a match it stays on the last
        // document that has a model, so a caller that needs the former one must keep it
        // beforehand.
        store::SetCurrentScoreHeader(doc->scoreHeader());
        if (m->GetContext() == context) return doc;
    }
    return nullptr;
}

model::ScoreModel* FindScoreModel(store::ScoreContext* context) {
    CEMFDoc* doc = FindDocOfContext(context);
    return doc ? doc->scoreModel() : nullptr;
}

model::ScoreModel* FindScoreModelOrCurrent(store::ScoreContext* context) {
    // Resolved before the search, because FindDocOfContext moves the current header this depends
    // on.
    if (!context) context = store::CurrentScoreContext(store::GetCurrentScoreHeader());
    return FindScoreModel(context);
}

std::vector<enf::DrumSection>* GetDrumSectionsOfContext(store::ScoreContext* context) {
    CEMFDoc* doc = FindDocOfContext(context);
    // Points into the document itself, so the result must not be used after that document is
    // deleted.
    return doc ? &doc->drumSections() : nullptr;
}

bool ControllersOverStaves() {
    // The controller display byte of the score-view settings: in its low four bits 2 (filled)
    // and 3 (line view) show the windows over the staves.
    constexpr std::size_t kControllerDisplayByte = 104;
    // The upper four bits are masked off first: 0x13 gives 3 and answers true, 0x21 gives 1 and
    // answers false.
    const int mode = platform::programSettings().enfView.u8(kControllerDisplayByte) & 0x0F;
    return mode == 2 || mode == 3;
}

int RebindDocumentContext(store::ScoreContext* old, store::ScoreContext* replacement) {
    // Finds the document by the context its model still has attached, so this must be called
    // before that model is moved to another one.
    CEMFDoc* doc = FindDocOfContext(old);
    if (!doc) return 0;
    doc->scoreModel()->AttachScoreContext(replacement);
    return 1;
}

}  // namespace document
