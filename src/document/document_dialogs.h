// The dialogs the score window's commands open, behind one interface so that the commands run
// headless in tests with scripted answers. The dialogs themselves live with their subsystems
// (structure dialogs, page setup, MIDI settings, whole-score operations); the user-interface layer
// installs an implementation that opens them. A command whose dialog no installed implementation
// provides shows disabled: there are no stand-in dialogs.
#pragma once

#include <cstdint>
#include <span>

namespace model {
struct NewScoreSettings;
}

namespace document {

class CEMFDoc;

// Command ids of the score window that open a dialog.
namespace dialog_cmd {
inline constexpr int kPageSetup = 32818;
inline constexpr int kInstrumentTemplates = 32816;
inline constexpr int kSystemManager = 32819;
inline constexpr int kInsertPartAbove = 32828;
inline constexpr int kInsertPartBelow = 32829;
inline constexpr int kUnifySignatures = 32853;
inline constexpr int kDrumSet = 32789;
inline constexpr int kArrangeSystems = 63001;
inline constexpr int kAutomaticDrumTrack = 33174;
// Posted after a recognition: the unify question, then the System Report.
inline constexpr int kUnifyAfterRecognition = 61473;
inline constexpr int kSystemReport = 61479;
}  // namespace dialog_cmd

class DocumentDialogs {
public:
    virtual ~DocumentDialogs() = default;
    // Whether this implementation opens the dialog of the command.
    virtual bool provides(int command) const {
        (void)command;
        return false;
    }

    // --- dialogs that change the score themselves, through the document's edit bracket ---
    // Edit > Arrange Systems over the page images; Options > Automatic Drum Track; Page Setup;
    // Edit > Unify Signatures (the dialog and its pass). Each answers true when the score changed.
    virtual bool arrangeSystems(CEMFDoc&) { return false; }
    virtual bool automaticDrumTrack(CEMFDoc&) { return false; }
    virtual bool pageSetup(CEMFDoc&) { return false; }
    virtual bool unifySignatures(CEMFDoc&) { return false; }
    // After a recognition: the unify question and its pass (true when the score changed), then
    // the System Report with where the user goes on from it.
    virtual bool unifyAfterRecognition(CEMFDoc&) { return false; }
    virtual void systemReport(CEMFDoc&) {}

    // --- dialogs whose result the document applies ---
    // The part table (13,320 bytes) edited in place; the staff's part-staff reference is where
    // the dialog opens.
    virtual bool askInstrumentTemplates(CEMFDoc&, std::span<std::uint8_t> partTable, int partStaffRef) {
        (void)partTable;
        (void)partStaffRef;
        return false;
    }
    // The staff-size table (98 bytes) edited in place.
    virtual bool askStaveTemplates(CEMFDoc&, std::span<std::uint8_t> staffSizes) {
        (void)staffSizes;
        return false;
    }
    // The System Manager: 6 when the user asked for a new score from the chosen systems (the
    // implementation has then kept the template and started the new document), anything else
    // when not.
    virtual int runSystemManager(CEMFDoc&) { return 0; }
    // The New Document settings of a part to insert above or below the current one, and whether
    // its staves open with the clefs of its system type and the neighbour part's signatures.
    virtual bool askInsertPart(CEMFDoc&, model::NewScoreSettings&, bool& insertClefs, bool above) {
        (void)insertClefs;
        (void)above;
        return false;
    }
    // The drum set: true on OK, with the program's drum map changed.
    virtual bool askDrumSet() { return false; }
    // Join Voices: the maximum distance of offset voices, the remembered one in; false on Cancel.
    // Without a dialog the remembered distance stands.
    virtual bool askJoinVoicesDistance(int& distance) {
        (void)distance;
        return true;
    }
};

DocumentDialogs& documentDialogs();
// Installs an implementation (not owned; null restores the one that provides nothing) and answers
// the previous one.
DocumentDialogs* installDocumentDialogs(DocumentDialogs* dialogs);

}  // namespace document
