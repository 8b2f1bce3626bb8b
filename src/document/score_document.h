// The score document: one score of one window. It owns the score's ScoreHeader (with its
// versions and undo history) and the ScoreModel through which everything reads and changes it;
// it makes new scores, opens and saves ENF files, keeps the score's backup copy and answers the
// edit bracket through which structural commands pour a working copy back as a new version.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/auto_save.h"
#include "document/enf/enf_files.h"
#include "framework/document.h"

namespace model {
class ScoreEngine;
class ScoreModel;
struct ReflowScope;
}  // namespace model

namespace document {

class FileFormats;

// Command ids the score document handles.
namespace doc_cmd {
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
}  // namespace doc_cmd

// The hint object the document and the score view send their views: the area to redraw (empty:
// all of it) and two flags. EndScoreEdit sends (empty, 1, 1).
struct ViewUpdateHint {
    int rect[4] = {0, 0, 0, 0};
    int first = 0;
    int second = 0;
};

// Hint number of the pane-slot inquiry: the object is an array of three view pointers; each
// score view writes itself into the slot of its pane number (1 or 2).
inline constexpr int kHintPaneSlots = 2;
// Hint number sent when the document's title changed (a save under a new name); no object.
inline constexpr int kHintTitle = 3;
// Hint numbers that scroll a score view (no object): to the current system of cursor row 0, and
// to the error check's marked position.
inline constexpr int kHintScrollToCurrentSystem = 4;
inline constexpr int kHintShowMarkedPosition = 5;
// Hint number sent when only the score's tempo changed while its mark stays shown: the score views
// draw the mark again over the first page and leave the rest of it (no object).
inline constexpr int kHintTempoMark = 6;
// Hint number sent to the view a dialog about the current system was opened from, while the
// dialog runs: the object is an int, 1 when the dialog opens and 0 when it closes.
inline constexpr int kHintDialogDrawing = 7;

class CEMFDoc : public framework::Document {
public:
    // "Edit > Bracketing" commands that reflect the first staff's grouping.
    static constexpr int kBracketingNone = 32951;
    static constexpr int kBracketingBrace = 32952;
    static constexpr int kBracketingGrandStaff = 32953;

    // Save As offers the save choices of `formats` (which outlives the document); without a
    // table the document saves only its own ENF files.
    explicit CEMFDoc(const FileFormats* formats = nullptr);
    ~CEMFDoc() override;

    model::ScoreModel* scoreModel() const { return m_scoreModel.get(); }
    store::ScoreHeader* scoreHeader() const { return m_pHeader.get(); }
    std::vector<enf::DrumSection>& drumSections() { return m_drumSections; }
    const QString& documentFolder() const { return m_docFolder; }
    // The folder page images are looked for in (also the image folder), when it was not known.
    void setDocumentFolder(const QString& folder) { m_docFolder = folder; }
    // The Save As filter chosen last, counted from 1 (1: ENF, the document's own).
    int saveType() const { return m_saveType; }
    bool hasPageImages() const { return m_hasPageImages; }
    void setHasPageImages(bool has) { m_hasPageImages = has; }
    // Recognises chosen page images into this score as a new score part after the current one:
    // 1 added, 0 nothing chosen, failed or cancelled.
    int RecognizeIntoDocument();
    int bracketingCommand() const { return m_bracketingCommand; }
    void setBracketingCommand(int command) { m_bracketingCommand = command; }
    // The note-head width the last recognition into this score measured (0 until then, not
    // stored in the file); Join Voices scales its distance by it.
    int recognitionUnit() const { return m_recognitionUnit; }
    void setRecognitionUnit(int unit) { m_recognitionUnit = unit; }
    // The file the first Save As of a document without a path proposes (a recognised score: its
    // first page image's name, as ENF, beside it); the document keeps no path until it is saved.
    void setProposedPath(const QString& path) { m_proposedPath = path; }
    const QString& proposedPath() const { return m_proposedPath; }
    // Set when the user leaves the System Report for the System Manager: its next opening starts
    // with the part's own staff table ("Super").
    void setSystemReportFlag(bool on) { m_systemReport = on; }
    bool systemReportFlag() const { return m_systemReport; }
    // Set by EndScoreEdit when the reflow was cancelled and the edit rolled back.
    bool editCancelled() const { return m_editCancelled; }
    const AutoSaveBackup& backup() const { return m_backup; }
    // While a builder makes the score of a new document: the score so far goes and an empty one
    // takes its place, as the document started it. False when no score could be made.
    bool remakeScore();

    // framework::Document
    bool isModified() const override;
    void setTitle(const QString& title) override;
    // Modified raises the score's change count and writes the backup when it is due; not modified
    // deletes this document's backup.
    void setModifiedFlag(bool modified = true) override;
    void deleteContents() override;
    bool onNewDocument() override;
    bool onOpenDocument(const QString& path) override;
    bool onSaveDocument(const QString& path) override;
    bool doSave(const QString& path, bool replace) override;
    // Writes the score as the document's own ENF file: true when written, the document then
    // unmodified; a failure the writer has reported leaves it modified.
    bool saveEnf(const QString& path);
    // Whether a MIDI file saved from the score is for notation programs, articulations left out
    // (asked while the option says so; the answer is kept for the next save).
    bool AskMidiForNotation();

    // Writes the backup copy when it is due and nothing (a long operation, an edit bracket, a
    // drag) is in progress: 1 when written.
    int AutoSave();

    // The edit bracket. BeginScoreEdit gives the caller's engine (over this document's header,
    // no context) a working copy of the current version: 1, or 0 when nothing may be edited.
    // EndScoreEdit makes the working copy the new current version, one undo step: 1, or 0 when
    // that failed (the document then stays on its previous version). A reflow the user cancelled
    // is rolled back and answers 1 with editCancelled() set.
    int BeginScoreEdit(model::ScoreEngine* engine);
    int EndScoreEdit(model::ScoreEngine* engine, int redraw, model::ReflowScope* scope);
    // Closes a bracket without a new version: the working copy is dropped, the score unchanged.
    void AbandonScoreEdit(model::ScoreEngine* engine);

    void OnEditUndo();
    // Edit > Score Header.
    void OnEditScoreHeader();
    // Edit > Tempo.
    void OnEditTempo();
    // The tempo from playback (the console), in quarter beats per minute; a hidden mark stays
    // hidden. The score's MIDI is made again.
    void SetScoreTempo(int quarterBeatsPerMinute);
    void OnEditRedo();

    // The number of score panes of the document's views (0 to 2), and the pane number a view may
    // take (1 or 2; 0 when both belong to other views).
    int CountPaneViews(framework::DocumentView* sender);
    int FindPaneSlot(framework::DocumentView* view);

    // Tests make a step of EndScoreEdit after the version was pushed fail (1 copying the tables,
    // 2 freeing the working copy, 3 placing the cursor).
    void failEndScoreEditStepForTest(int step) { m_failStep = step; }

    // Every score document alive, in the order they were made.
    static const std::vector<CEMFDoc*>& allDocuments();

private:
    bool makeScore();
    void afterScoreLoaded();
    void rollBackNewVersion();
    void repairEditRow();
    void afterHistoryStep();
    void updateBracketingCommand();
    void registerOptionCommands();
    void storeTempo(int tempo, int unitWord);

    enf::ScoreHeaderPtr m_pHeader;
    std::unique_ptr<model::ScoreModel> m_scoreModel;
    std::vector<enf::DrumSection> m_drumSections;
    int m_recognitionUnit = 0;
    bool m_systemReport = false;
    QString m_docFolder;
    QString m_proposedPath;
    const FileFormats* m_formats = nullptr;
    int m_saveType = 1;
    bool m_hasPageImages = false;
    int m_bracketingCommand = kBracketingNone;
    int m_paneViewCount = 0;
    bool m_editCancelled = false;
    bool m_inScoreEdit = false;
    int m_failStep = 0;
    AutoSaveBackup m_backup;
    bool m_backupFailureShown = false;
};

// Lookups by which the store, which knows only score versions, finds the document of a version.
// Each makes the found document's header the current one.
CEMFDoc* FindDocOfContext(store::ScoreContext* context);
model::ScoreModel* FindScoreModel(store::ScoreContext* context);
// A null context stands for the current version of the current header.
model::ScoreModel* FindScoreModelOrCurrent(store::ScoreContext* context);
std::vector<enf::DrumSection>* GetDrumSectionsOfContext(store::ScoreContext* context);
// Attaches `replacement` to the score model of the document that shows `old`: 1, or 0 when no
// document shows it.
int RebindDocumentContext(store::ScoreContext* old, store::ScoreContext* replacement);

// Whether the controller windows show over the staves (display modes 2 and 3 of the score-view
// settings), where their edits wait in the windows until they are committed.
bool ControllersOverStaves();

}  // namespace document
