// What the application shell calls of the other subsystems at start-up, at exit and when it opens
// documents. The defaults do what an installation without that subsystem would (nothing to
// recover, no MIDI documents, no palettes), so the shell runs and is tested on its own.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/app_settings.h"

class QWidget;

namespace framework {
class Document;
}

namespace app {

class SubsystemServices {
public:
    virtual ~SubsystemServices() = default;

    // Score objects: the process-wide table of default text styles.
    virtual void CreateDefaultTextStyles() {}
    virtual void DeleteDefaultTextStyles() {}

    // Score-MIDI conversion: the playback options of new MIDI documents.
    virtual void SetLockToTimeSignature(bool) {}
    virtual void SetGraceNoteTiming(bool) {}
    virtual void SetSwing(bool) {}
    virtual void SetTrillDirection(bool) {}
    virtual void SetMidiDocOption(bool) {}
    // The link table of score documents and their hidden MIDI documents.
    virtual int CountFreeMidiDocs() { return 0; }
    virtual int CountLinkedMidiViews(framework::Document*) { return 0; }
    virtual void RemoveLinkedMidiDoc() {}
    // Makes the score of the document current and closes the frames of its linked MIDI document.
    virtual void CloseLinkedMidiFrames(framework::Document*) {}
    // A score document was opened: its score becomes current and its linked MIDI document takes its
    // path and title.
    virtual void ScoreDocumentOpened(framework::Document*) {}
    // Stops the playback and recording of every MIDI document.
    virtual void StopAllPlayback() {}

    // Playback consoles and settings: instrument names and the default drum keys.
    virtual void LoadInstrumentNames(const QString&) {}
    virtual void InitDefaultDrumKeys(platform::DrumSetSettings&) {}
    // Score structure: the transposition options back to their defaults.
    virtual void ResetTransposeOptions(platform::TransposeSettings&) {}

    // ENF document: the auto-save copy and the undo files of an earlier run.
    virtual bool AutoSaveFileExists() { return false; }
    virtual QString RecoverAutoSave() { return {}; }
    virtual void DeleteAutoSaveFile() {}
    // Answers how many leftover files were removed.
    virtual int PurgeTempFiles() { return 0; }

    // Palettes of the score view (the main frame's View > Palettes commands).
    virtual bool hasPalettes() { return false; }
    virtual void CreatePaletteBars(QWidget* /*mainFrame*/) {}
    virtual void PersistPaletteLayout(int) {}
    virtual void SavePaletteBarLayout(int) {}
    virtual void LoadDefaultPaletteLayout() {}
    virtual void TogglePaletteBar(int) {}
    virtual bool IsPaletteBarVisible(int) { return false; }
    virtual void ShowAllPaletteBars(bool) {}
    virtual void ForgetRecyclePaletteBar() {}
    virtual bool PalettesOpenAtStartup() { return false; }
    virtual void SetPalettesOpenAtStartup(bool) {}
};

}  // namespace app
