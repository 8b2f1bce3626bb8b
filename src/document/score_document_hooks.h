// What the score document calls of subsystems built after it: the reflow of a score from an edited
// working copy and the control points of curves (layout), the New Document dialog (score
// structure dialogs), the linked MIDI document (score to MIDI), the in-place text editor and the
// page-image check (recognition hand-off). The application installs its one implementation at
// start-up; until then, and in tools and tests, the null one answers as a program without the
// subsystems would.
#pragma once

#include <cstdint>

#include <QString>

namespace model {
class ScoreEngine;
class ScoreModel;
struct NewScoreSettings;
struct ReflowScope;
}  // namespace model

namespace document {

class CEMFDoc;

// What the New Document dialog decides beyond the build of the score itself. A score the user
// described in the dialog opens its staves with their signs; the hooks' default score (a scripted
// start-up) keeps bare staves.
struct NewScoreOptions {
    bool openingSigns = false;  // bar lines at both ends of every system, common time, one grand staff
    bool insertClefs = true;    // with the signs, the clefs of the staves' system type
};

class ScoreDocumentHooks {
public:
    virtual ~ScoreDocumentHooks() = default;
    // Rebuilds the score parts, pages and systems of `target`'s (new, empty) current version from
    // the working copy `source` holds. 1, or 0 when the user refused to enlarge a page.
    virtual int ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) = 0;
    // The control points of a curve of a file before 266 (c1 and c2 come holding the ends).
    virtual void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) = 0;
    // The New Document dialog: fills the settings of a new score; false on Cancel.
    virtual bool AskNewScoreSettings(model::NewScoreSettings& settings, NewScoreOptions& options) = 0;
    // The linked MIDI document of a score document: made after a score is read or built, removed
    // with the score, renamed with the document. (Save As writes it through the MIDI format of the
    // file format table.)
    virtual void CreateLinkedMidi(CEMFDoc& doc) = 0;
    virtual void RemoveLinkedMidi(CEMFDoc& doc) = 0;
    virtual void RenameLinkedMidi(CEMFDoc& doc) = 0;
    // The whole-score error check, asked for before a NIFF export for Sibelius: the Error Check
    // window of the operations dialogs (operations_ui.h).
    virtual void StartErrorCheck(CEMFDoc& doc);
    // Stores a text edit still open in the score view.
    virtual void CommitTextEdit(model::ScoreModel& model) = 0;
    // False when a page of the score names an image file that cannot be found.
    virtual bool CheckAllPageImages(CEMFDoc& doc) = 0;
    // Whether the image file of the page that cursor row `row` shows is found.
    virtual bool PageImageFound(CEMFDoc& doc, int row) = 0;
    // Whether the linked MIDI document neither plays nor records.
    virtual bool IsLinkedMidiIdle(CEMFDoc& doc) = 0;
    // Builds the empty score `target` of a new document started from another source (the state
    // flag kSrcMidi, kSrcRecognition, kSrcCopy or kSrcNiff): 1 built, 0 failed or cancelled (the
    // user has been told), -1 when that source cannot make scores here.
    virtual int BuildScoreFromSource(CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) = 0;
    // Recognises chosen page images into the open score `doc` as a new score part: 1 added, 0
    // nothing chosen, failed or cancelled (the user has been told of a failure).
    virtual int RecognizeIntoDocument(CEMFDoc& doc) = 0;
};

// What the program answers whether or not the subsystems are there: layout's reflow and curves,
// and the model's own commit of a text edit. The default score: one part for piano of six
// systems.
int ReflowWithLayout(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope);
void LayoutCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie);
void DefaultNewScoreSettings(model::NewScoreSettings& settings);

// The reflow and the curves are layout's; a new score is a one-part score for piano of six systems;
// no MIDI, no text editor, no images.
class NullScoreDocumentHooks : public ScoreDocumentHooks {
public:
    int ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) override;
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) override;
    bool AskNewScoreSettings(model::NewScoreSettings& settings, NewScoreOptions& options) override;
    // The default score's settings alone.
    bool AskNewScoreSettings(model::NewScoreSettings& settings) {
        NewScoreOptions options;
        return AskNewScoreSettings(settings, options);
    }
    void CreateLinkedMidi(CEMFDoc&) override {}
    void RemoveLinkedMidi(CEMFDoc&) override {}
    void RenameLinkedMidi(CEMFDoc&) override {}
    void CommitTextEdit(model::ScoreModel& model) override;
    bool CheckAllPageImages(CEMFDoc&) override { return true; }
    bool PageImageFound(CEMFDoc&, int) override { return false; }
    bool IsLinkedMidiIdle(CEMFDoc&) override { return true; }
    int BuildScoreFromSource(CEMFDoc&, model::ScoreModel&, std::uint32_t) override { return -1; }
    int RecognizeIntoDocument(CEMFDoc&) override { return 0; }
};

ScoreDocumentHooks& scoreDocumentHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
ScoreDocumentHooks* installScoreDocumentHooks(ScoreDocumentHooks* hooks);

}  // namespace document
