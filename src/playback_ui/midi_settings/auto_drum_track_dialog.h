// The Automatic Drum Track dialog (Options > Automatic Drum Track...): a thin Qt face over
// AutoDrumTrackModel. The entry function edits a score document's sections; OK stores them in the
// document, makes the score's MIDI again (with its new drum track) and marks the document changed.
#pragma once

#include <QDialog>

#include "playback_ui/midi_settings/auto_drum_track_model.h"

class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace document {
class CEMFDoc;
}

namespace playback_ui {

class AutoDrumTrackDialog : public QDialog {
public:
    explicit AutoDrumTrackDialog(midi::DrumSectionList sections, QWidget* parent = nullptr);
    const AutoDrumTrackModel& model() const { return m_model; }

    QTreeWidget* styleTable() const { return m_styles; }
    QSpinBox* fromMeasure() const { return m_from; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* insertSilentsButton() const { return m_insertSilents; }
    QListWidget* sectionList() const { return m_list; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* deleteAllButton() const { return m_deleteAll; }
    QPushButton* swapPrevButton() const { return m_swapPrev; }
    QPushButton* swapNextButton() const { return m_swapNext; }
    QSpinBox* beginMeasure() const { return m_begin; }
    QSpinBox* endMeasure() const { return m_end; }

private:
    void fillStyles();
    // Writes the model's state into the controls, their signals held.
    void sync();

    AutoDrumTrackModel m_model;
    QTreeWidget* m_styles = nullptr;
    QSpinBox* m_from = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_insertSilents = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_swapPrev = nullptr;
    QPushButton* m_swapNext = nullptr;
    QSpinBox* m_begin = nullptr;
    QSpinBox* m_end = nullptr;
};

// Stores edited sections in the document and marks it changed; the command that opened the
// dialog makes the MIDI again.
void ApplyAutoDrumTrack(document::CEMFDoc& doc, const midi::DrumSectionList& sections);
// The command's entry: true when the user chose OK.
bool RunAutoDrumTrackDialog(document::CEMFDoc& doc, QWidget* parent);

// Lets the score-to-MIDI creation find a score's drum sections in its document.
void InstallScoreDrumTracks();

}  // namespace playback_ui
