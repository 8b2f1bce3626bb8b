/*
 * Turns a pair of 32-bit device masks into two selectable lists and the final selection back into
 * masks. The presenter owns the state and reapplies the output rule after an output change; the
 * dialog copies what the list widgets show into it, then redraws, because the rule may have
 * altered rows that were not clicked. Row numbers in the widgets are also indexes into the
 * presenter's vectors, so both must keep the same order. The caller's masks are written only after
 * OK.
 */
#include "playback_ui/midi_settings/midi_devices_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <algorithm>

#include "platform/strings.h"

namespace playback_ui {
namespace {

constexpr std::uint32_t kSynthesiserText = 24704;
// One bit per device in a 32-bit mask; shifting by 32 or more would be undefined.
constexpr int kMaxDevices = 32;

}  // namespace

MidiDevicesPresenter::MidiDevicesPresenter(const midi::MidiDeviceNames& names, std::uint32_t inputMask,
                                           std::uint32_t outputMask, const QString& synthName) {
    const int inputs = std::min<int>(static_cast<int>(names.inputs.size()), kMaxDevices);
    for (int d = 0; d < inputs; ++d)
        m_inputs.push_back({QString::fromStdString(names.inputs[static_cast<std::size_t>(d)]), d, (inputMask >> d & 1u) != 0});
    // Added even when there are no other outputs, so m_outputs is never empty and
    // enforceOutputRule can use front().
    m_outputs.push_back({synthName, 0, (outputMask & 1u) != 0});
    // Device 0 is the synthesiser, so at most 31 others fit in the mask.
    const int outputs = std::min<int>(static_cast<int>(names.outputs.size()), kMaxDevices - 1);
    // Names lag devices by one: names.outputs[0] is device 1. An output mask of 0x6 therefore
    // selects the first two names and leaves the synthesiser off.
    for (int d = 1; d <= outputs; ++d)
        m_outputs.push_back({QString::fromStdString(names.outputs[static_cast<std::size_t>(d - 1)]), d, (outputMask >> d & 1u) != 0});
    // The incoming mask may break the rule: 0x5 has the synthesiser beside device 2 and comes out
    // as 0x1.
    enforceOutputRule();
}

void MidiDevicesPresenter::selectInput(int row, bool on) {
    if (row >= 0 && row < static_cast<int>(m_inputs.size())) m_inputs[static_cast<std::size_t>(row)].selected = on;
}

void MidiDevicesPresenter::selectOutput(int row, bool on) {
    if (row >= 0 && row < static_cast<int>(m_outputs.size())) m_outputs[static_cast<std::size_t>(row)].selected = on;
    enforceOutputRule();
}

// Copies every row before applying the rule. Going through selectOutput row by row would fail:
// from the synthesiser alone to off, on, clearing row 0 would select it again, and row 1 would
// then be cleared.
void MidiDevicesPresenter::takeOutputSelection(const std::vector<bool>& selected) {
    for (std::size_t i = 0; i < m_outputs.size() && i < selected.size(); ++i) m_outputs[i].selected = selected[i];
    enforceOutputRule();
}

void MidiDevicesPresenter::enforceOutputRule() {
    const auto chosen = std::count_if(m_outputs.begin(), m_outputs.end(), [](const DeviceItem& i) { return i.selected; });
    if (chosen == 0) {
        m_outputs.front().selected = true;
    } else if (chosen > 1 && m_outputs.front().selected) {
        for (std::size_t i = 1; i < m_outputs.size(); ++i) m_outputs[i].selected = false;
    }
}

// Uses the stored device number, not the row; devices 0 and 2 selected give 0x5.
std::uint32_t MidiDevicesPresenter::maskOf(const std::vector<DeviceItem>& items) {
    std::uint32_t mask = 0;
    for (const DeviceItem& i : items)
        if (i.selected) mask |= 1u << (i.device & 31);
    return mask;
}

MidiDevicesDialog::MidiDevicesDialog(const midi::MidiDeviceNames& names, std::uint32_t inputMask,
                                     std::uint32_t outputMask, QWidget* parent)
    : QDialog(parent), m_presenter(names, inputMask, outputMask, platform::loadQString(kSynthesiserText)) {
    setWindowTitle(tr("Midi devices"));
    m_inputList = new QListWidget(this);
    m_outputList = new QListWidget(this);
    for (QListWidget* list : {m_inputList, m_outputList}) list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const DeviceItem& i : m_presenter.inputs()) m_inputList->addItem(i.label);
    for (const DeviceItem& i : m_presenter.outputs()) m_outputList->addItem(i.label);
    auto* inputLabel = new QLabel(tr("&Input:"), this);
    inputLabel->setBuddy(m_inputList);
    auto* outputLabel = new QLabel(tr("&Output:"), this);
    outputLabel->setBuddy(m_outputList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(inputLabel, 0, 0);
    grid->addWidget(m_inputList, 1, 0);
    grid->addWidget(outputLabel, 0, 1);
    grid->addWidget(m_outputList, 1, 1);
    grid->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Runs before the selection signals are connected, so the initial state is not fed back into
    // the presenter.
    showSelection();
    // The signal does not say which rows changed, so all are copied. Inputs have no rule, hence no
    // redraw.
    connect(m_inputList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_showing) return;
        for (int r = 0; r < m_inputList->count(); ++r) m_presenter.selectInput(r, m_inputList->item(r)->isSelected());
    });
    connect(m_outputList, &QListWidget::itemSelectionChanged, this, &MidiDevicesDialog::outputSelectionChanged);
}

void MidiDevicesDialog::showSelection() {
    // setSelected emits itemSelectionChanged; without this flag the handlers would read a
    // half-updated list back into the presenter.
    m_showing = true;
    for (int r = 0; r < m_inputList->count(); ++r)
        m_inputList->item(r)->setSelected(m_presenter.inputs()[static_cast<std::size_t>(r)].selected);
    for (int r = 0; r < m_outputList->count(); ++r)
        m_outputList->item(r)->setSelected(m_presenter.outputs()[static_cast<std::size_t>(r)].selected);
    m_showing = false;
}

void MidiDevicesDialog::outputSelectionChanged() {
    if (m_showing) return;
    std::vector<bool> shown;
    for (int r = 0; r < m_outputList->count(); ++r) shown.push_back(m_outputList->item(r)->isSelected());
    m_presenter.takeOutputSelection(shown);
    showSelection();
}

bool RunMidiDevicesDialog(std::uint32_t& inputMask, std::uint32_t& outputMask, QWidget* parent) {
    MidiDevicesDialog dialog(midi::midiDeviceSource().names(), inputMask, outputMask, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The masks are rebuilt from the listed items, so bits of unlisted devices are dropped: with
    // two inputs, 0x9 left unchanged returns as 0x1.
    inputMask = dialog.presenter().inputMask();
    outputMask = dialog.presenter().outputMask();
    return true;
}

}  // namespace playback_ui
