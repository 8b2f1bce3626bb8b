// Stand-ins for the application object's surroundings: the start-up windows, the main window, the
// other subsystems, and a document class for the templates.
#pragma once

#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_window.h"
#include "app/score_app.h"
#include "app/subsystem_services.h"
#include "document/formats/standard_formats.h"
#include "framework/doc_template.h"
#include "framework/document.h"
#include "midi/ui/midi_document.h"
#include "midi/ui/midi_view.h"
#include "platform/check_message_box.h"
#include "support/fakes.h"

namespace app_testing {

class FakeFrame : public app::FrameWindow {
public:
    std::vector<std::string>* log = nullptr;
    framework::DocumentView* view = nullptr;
    int broughtToFront = 0;
    QObject* windowObject() override { return nullptr; }
    framework::DocumentView* activeView() const override { return view; }
    QObject* controlBar(int) const override { return nullptr; }
    void switchBarContext(int, bool) override {}
    void setDocType(unsigned) override {}
    void setStatusText(int, const QString&) override {}
    void showWindow() override {
        if (log) log->push_back("show");
    }
    void bringToFront() override { ++broughtToFront; }
    void recentFilesChanged() override {}
    void closeWindow() override {}
    bool translateAccelerator(QKeyEvent*) override { return false; }
    bool sendKeyToActiveView(QKeyEvent*) override { return false; }
};

class FakeStartupUi : public app::StartupUi {
public:
    std::vector<std::string> log;
    FakeFrame frame;
    FakeStartupUi() { frame.log = &log; }
    void showSplash() override { log.push_back("splash"); }
    void closeSplash() override { log.push_back("close splash"); }
    app::FrameWindow* createMainFrame() override {
        log.push_back("frame");
        return &frame;
    }
    void showAboutBox(int mode) override { log.push_back("about " + std::to_string(mode)); }
};

class FakeSubsystems : public app::SubsystemServices {
public:
    int freeMidiDocs = 0;
    bool autoSaveExists = false;
    QString recovered;
    int purged = 0;
    int autoSaveDeleted = 0;
    int drumKeysInitialised = 0;
    int transposeReset = 0;
    int playbackStopped = 0;
    int textStylesDeleted = 0;
    int CountFreeMidiDocs() override { return freeMidiDocs; }
    bool AutoSaveFileExists() override { return autoSaveExists; }
    QString RecoverAutoSave() override { return recovered; }
    void DeleteAutoSaveFile() override { ++autoSaveDeleted; }
    int PurgeTempFiles() override { return purged; }
    void InitDefaultDrumKeys(platform::DrumSetSettings&) override { ++drumKeysInitialised; }
    void ResetTransposeOptions(platform::TransposeSettings&) override { ++transposeReset; }
    void StopAllPlayback() override { ++playbackStopped; }
    void DeleteDefaultTextStyles() override { ++textStylesDeleted; }
};

// A document that reads any path and records what it was opened with.
class PathDocument : public framework::Document {
public:
    static inline QStringList opened;
    static inline int destroyed = 0;
    ~PathDocument() override { ++destroyed; }
    bool onOpenDocument(const QString& path) override {
        opened << path;
        return true;
    }
};

class ScriptedCheckBoxes : public platform::CheckMessageBoxes {
public:
    std::vector<platform::CheckMessageBoxRequest> seen;
    int answer = platform::kIdOk;
    bool tick = false;
    int run(platform::CheckMessageBoxRequest& r) override {
        seen.push_back(r);
        r.checked = tick;
        return answer;
    }
};

// An application object with every surrounding stood in for, for a test fixture to derive from.
struct AppHarness {
    testing_support::FakeServices services;
    ScriptedCheckBoxes checkBoxes;
    platform::ScopedCheckMessageBoxes scopedCheckBoxes{checkBoxes};
    FakeSubsystems subsystems;
    FakeStartupUi ui;
    const document::FileFormats formats = document::formats::standardFormats();
    app::ScoreApp app{subsystems, ui, formats};
};

// A corpus MIDI file opened through the application, with the program's MIDI document, view and
// frame in its template; null when the corpus is missing or the file does not open.
inline framework::Document* openCorpusMidiFile(app::ScoreApp& app) {
    const std::filesystem::path file = std::filesystem::path(QV_SHARED_DIR) / "midi-corpus" / "openttd--busy_schedule.mid";
    if (!std::filesystem::exists(file)) return nullptr;
    framework::DocTemplate* midiFiles = app.GetDocTemplate(framework::kMidiKind);
    midiFiles->setFactories([] { return std::make_unique<midi::MidiDocument>(); },
                            [](framework::Document& doc) {
                                auto* view = new midi::MidiView(static_cast<midi::MidiDocument&>(doc));
                                if (!framework::makeViewFrame(doc, view)) delete view;
                                return true;
                            });
    return app.OpenDocumentFile(QString::fromStdString(file.string()));
}

// Closes the MIDI files and takes the program's factories out of the template again.
inline void closeMidiFiles(app::ScoreApp& app) {
    framework::DocTemplate* midiFiles = app.GetDocTemplate(framework::kMidiKind);
    midiFiles->closeAllDocuments();
    midiFiles->setFactories({}, {});
}

}  // namespace app_testing
