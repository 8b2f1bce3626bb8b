// The Instrument Settings dialog: for each output port and bank, which instrument and drum name
// sets apply and which channels play drums, and the custom instrument name files. It edits a copy
// of the port table; the caller takes the rows back on OK.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "midi/ports/port_settings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace midi {
class CMidDoc;
}

namespace playback_ui {

class PortComboBox;

class InstrumentSettingsPresenter {
public:
    static constexpr int kAll = -1;
    static constexpr int kMaxBank = midi::kMaxBanks - 1;

    // `portItems` are the devices of the port list (kAllDevices for "All devices"); `port` kAll
    // (then the first item) or a port; `bank` kAll or a bank.
    InstrumentSettingsPresenter(std::vector<midi::PortSettings> rows, std::vector<int> portItems, int port, int bank);

    int port() const { return m_port; }
    int bank() const { return m_bank; }
    bool allPorts() const { return m_port == kAll; }
    bool allBanks() const { return m_bank == kAll; }
    // The "All" box and the bank label are off with all ports; the bank field with all banks too.
    bool bankChoiceEnabled() const { return !allPorts(); }
    bool bankFieldEnabled() const { return !allPorts() && !allBanks(); }

    int instrumentSet() const { return m_instrumentSet; }
    int drumSet() const { return m_drumSet; }
    std::uint16_t drumChannels() const { return m_drumChannels; }
    void setShown(int instrumentSet, int drumSet, std::uint16_t drumChannels);

    void choosePort(int device);
    void setAllBanks(bool all);
    void stepBank(int delta);
    // Only digits make a bank number; anything else is refused as it is typed.
    static bool isBankText(const QString& text);
    // The bank of a finished entry, within 0..16383.
    void setBankText(const QString& text);

    // OK: the shown choice into the bank (with all banks, every bank the port has) of the port,
    // or of every port of the list.
    void store();
    const std::vector<midi::PortSettings>& rows() const { return m_rows; }

private:
    void show();
    void storeFor(int port);
    int shownPort() const { return allPorts() ? m_defaultPort : m_port; }

    std::vector<midi::PortSettings> m_rows;
    std::vector<int> m_portItems;
    int m_port = kAll;
    int m_bank = kAll;
    int m_defaultPort = 0;
    int m_instrumentSet = 0;
    int m_drumSet = midi::kGeneralMidiDrumSet;
    std::uint16_t m_drumChannels = 0x200;
};

class InstrumentSettingsDialog : public QDialog {
public:
    // `port` and `bank` as for the presenter; the rows are the in-use rows of the port table.
    InstrumentSettingsDialog(std::vector<midi::PortSettings> rows, int port, int bank, QWidget* parent = nullptr);

    const InstrumentSettingsPresenter& presenter() const { return m_presenter; }
    PortComboBox* portList() const { return m_ports; }
    QCheckBox* allBanksBox() const { return m_allBanks; }
    QLineEdit* bankField() const { return m_bankField; }
    QComboBox* instrumentList() const { return m_instruments; }
    QComboBox* drumList() const { return m_drums; }
    QRadioButton* drumButton(int channel) const { return m_drumButtons[std::size_t(channel)]; }
    void saveNames();
    void loadNames();

    void accept() override;

private:
    void showPresenter();
    void bankEdited(const QString& text);

    InstrumentSettingsPresenter m_presenter;
    PortComboBox* m_ports = nullptr;
    QLabel* m_bankLabel = nullptr;
    QLineEdit* m_bankField = nullptr;
    QToolButton* m_bankUp = nullptr;
    QToolButton* m_bankDown = nullptr;
    QCheckBox* m_allBanks = nullptr;
    QComboBox* m_instruments = nullptr;
    QComboBox* m_drums = nullptr;
    std::array<QRadioButton*, 16> m_instrumentButtons{};
    std::array<QRadioButton*, 16> m_drumButtons{};
    QString m_lastBankText;
    bool m_showing = false;
};

// The MIDI document's command: channel key -1 for all ports and banks, else the key's port and
// the bank selected on that channel. On OK the port table takes the rows and the document's views
// and consoles are told; true after OK.
bool EditInstrumentSettings(midi::CMidDoc& doc, int channelKey, int bank, QWidget* parent);

}  // namespace playback_ui
