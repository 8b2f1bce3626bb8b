/*
 * Fills a combo box with the devices switched on in the input or output mask. PortListItems works
 * out the entries from a mask, a device count and a naming function; Fill supplies these from the
 * current device tables. Each entry carries its device number as item data, so selection goes by
 * device and not by row, and survives a refill that moves the rows.
 */
#include "playback_ui/midi_settings/port_combo_box.h"

#include <QSignalBlocker>
#include <algorithm>

#include "midi/ports/device_masks.h"
#include "midi/ports/port_settings.h"
#include "platform/strings.h"

namespace playback_ui {
namespace {

constexpr std::uint32_t kAllDevicesText = 24658;
constexpr int kCountedDevices = 8;  // the chosen masks keep their low byte only

}  // namespace

// Mask 0x05 with four devices gives devices 0 and 2, preceded by the all-devices entry if offered.
// Bits at or above the device count are ignored, and no device left gives nullopt, not an empty
// list.
std::optional<std::vector<PortListItem>> PortListItems(std::uint8_t mask, int deviceCount, bool offerAll, PortLabel style,
                                                   const std::function<QString(int)>& nameOf) {
    const int counted = std::min(deviceCount, kCountedDevices);
    std::vector<int> chosen;
    for (int d = 0; d < counted; ++d)
        if (mask >> d & 1u) chosen.push_back(d);
    if (chosen.empty()) return std::nullopt;
    std::vector<PortListItem> items;
    // With a single device the extra entry would offer the same choice twice.
    if (offerAll && chosen.size() > 1) items.push_back({platform::loadQString(kAllDevicesText), kAllDevices});
    for (int d : chosen) {
        QString label;
        switch (style) {
            case PortLabel::Number: label = QString::number(d); break;
            case PortLabel::Letter: label = QString(QChar(u'A' + d)); break;
            case PortLabel::Name: label = nameOf ? nameOf(d) : QString(); break;
        }
        items.push_back({label, d});
    }
    return items;
}

PortComboBox::PortComboBox(bool input, bool offerAll, int selectedDevice, QWidget* parent)
    : QComboBox(parent), m_input(input), m_offerAll(offerAll), m_selected(selectedDevice) {
    Fill();
}

bool PortComboBox::Fill() {
    std::optional<std::vector<PortListItem>> items;
    if (m_input) {
        const std::vector<std::string> names = midi::midiDeviceSource().names().inputs;
        items = PortListItems(midi::MidiInputDeviceMask(), static_cast<int>(names.size()), m_offerAll, m_style,
                              [&](int d) { return QString::fromStdString(names[static_cast<std::size_t>(d)]); });
    } else {
        const midi::PortSettingsTable& table = midi::portSettingsTable();
        items = PortListItems(midi::MidiOutputPortMask(), table.portCount(), m_offerAll, m_style,
                              [&](int d) { return QString::fromStdString(table.row(d).name); });
    }
    // Returns before clear(), so the old entries stay when no device is chosen.
    if (!items) return false;
    // Must be read before clear() loses it; the first fill uses the constructor's device instead.
    const int keep = count() > 0 ? GetSelectedDevice() : m_selected;
    // Keeps the clearing, refilling and reselecting below from being reported as changes of
    // selection.
    const QSignalBlocker block(this);
    setUpdatesEnabled(false);
    clear();
    for (const PortListItem& i : *items) addItem(i.label, i.device);
    setUpdatesEnabled(true);
    if (!SelectDevice(keep)) setCurrentIndex(0);
    return true;
}

int PortComboBox::GetSelectedDevice() const { return currentIndex() < 0 ? -1 : currentData().toInt(); }

bool PortComboBox::SelectDevice(int device) {
    const int i = findData(device);
    if (i < 0) return false;
    setCurrentIndex(i);
    m_selected = device;
    return true;
}

}  // namespace playback_ui
