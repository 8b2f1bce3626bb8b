// A drop-down list of the chosen MIDI devices of one direction (the output ports, or the input
// devices), with "All devices" first when asked for and more than one is chosen. Each item carries
// its device index (255: all devices).
#pragma once

#include <QComboBox>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace playback_ui {

inline constexpr int kAllDevices = 255;

// How a device is labelled: its index in decimal, the letter 'A' + index, or its name.
enum class PortLabel { Number = 0, Letter = 1, Name = 2 };

struct PortListItem {
    QString label;
    int device = 0;
};

// The items of the list: none (keep what is shown) when there are no devices, the mask is empty
// or it chooses none of the counted devices. Only devices 0-7 are counted.
std::optional<std::vector<PortListItem>> PortListItems(std::uint8_t mask, int deviceCount, bool offerAll, PortLabel style,
                                                   const std::function<QString(int)>& nameOf);

class PortComboBox : public QComboBox {
public:
    PortComboBox(bool input, bool offerAll, int selectedDevice, QWidget* parent = nullptr);

    void setLabelStyle(PortLabel style) { m_style = style; }
    // Refills from the chosen devices; false (the list unchanged) when there is nothing to show.
    bool Fill();
    // The device of the current item (kAllDevices for all), or -1 with none.
    int GetSelectedDevice() const;
    bool SelectDevice(int device);

private:
    bool m_input;
    bool m_offerAll;
    int m_selected;
    PortLabel m_style = PortLabel::Letter;
};

}  // namespace playback_ui
