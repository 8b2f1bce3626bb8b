// The Midi Devices dialog: which input devices the program listens to and which output devices it
// plays through. The built-in synthesiser is used alone or not at all, and at least one output is
// always chosen; the inputs may all be left off. The presenter holds the lists; the dialog shows
// them.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "midi/ports/device_masks.h"

class QListWidget;

namespace midi {
class CMidDoc;
}

namespace playback_ui {

struct DeviceItem {
    QString label;
    int device = 0;  // the mask bit
    bool selected = false;
};

class MidiDevicesPresenter {
public:
    // Inputs are devices 0..; outputs the synthesiser (`synthName`, device 0) then devices 1... Only
    // the first 32 of each are offered.
    MidiDevicesPresenter(const midi::MidiDeviceNames& names, std::uint32_t inputMask, std::uint32_t outputMask,
                         const QString& synthName);

    const std::vector<DeviceItem>& inputs() const { return m_inputs; }
    const std::vector<DeviceItem>& outputs() const { return m_outputs; }
    void selectInput(int row, bool on);
    // Selects or clears an output, then keeps the synthesiser alone when it is chosen and chooses
    // it when nothing is.
    void selectOutput(int row, bool on);
    // The whole output selection as a list shows it, then the rule.
    void takeOutputSelection(const std::vector<bool>& selected);
    void enforceOutputRule();

    std::uint32_t inputMask() const { return maskOf(m_inputs); }
    std::uint32_t outputMask() const { return maskOf(m_outputs); }

private:
    static std::uint32_t maskOf(const std::vector<DeviceItem>& items);
    std::vector<DeviceItem> m_inputs;
    std::vector<DeviceItem> m_outputs;
};

class MidiDevicesDialog : public QDialog {
public:
    MidiDevicesDialog(const midi::MidiDeviceNames& names, std::uint32_t inputMask, std::uint32_t outputMask,
                      QWidget* parent = nullptr);
    const MidiDevicesPresenter& presenter() const { return m_presenter; }
    QListWidget* inputList() const { return m_inputList; }
    QListWidget* outputList() const { return m_outputList; }

private:
    void showSelection();
    void outputSelectionChanged();

    MidiDevicesPresenter m_presenter;
    QListWidget* m_inputList = nullptr;
    QListWidget* m_outputList = nullptr;
    bool m_showing = false;
};

// Runs the dialog modally on the masks; on OK the masks take the choice.
bool RunMidiDevicesDialog(std::uint32_t& inputMask, std::uint32_t& outputMask, QWidget* parent);

}  // namespace playback_ui
