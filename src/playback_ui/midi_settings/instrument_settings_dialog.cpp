/*
 * Edits the instrument set, drum set and drum channels of MIDI ports and banks on copies of the
 * port table's rows. EditInstrumentSettings() makes the copies, runs the dialog and writes them
 * back only after OK. The presenter holds the chosen port and bank with the values to show, and
 * showPresenter() brings the widgets in line after either choice changes. The set lists and
 * channel buttons are read back only in accept(), so the values are stored for the port and bank
 * selected at that moment.
 */
#include "playback_ui/midi_settings/instrument_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

#include "framework/file_dialogs.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/custom_names_file.h"
#include "midi/objects/midi_types.h"
#include "playback_ui/midi_settings/custom_names_dialog.h"
#include "playback_ui/midi_settings/port_combo_box.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace playback_ui {
namespace {

constexpr int kFirstDrumSet = 6;
constexpr int kChannels = 16;
constexpr std::uint32_t kCannotSaveText = 24720;
constexpr std::uint32_t kCannotLoadText = 24721;
constexpr std::uint32_t kNameFilesFilter = 24724;
constexpr std::uint32_t kAllFilesFilter = 24725;
constexpr int kHintTracksRebuilt = 14;

}  // namespace

InstrumentSettingsPresenter::InstrumentSettingsPresenter(std::vector<midi::PortSettings> rows, std::vector<int> portItems,
                                                         int port, int bank)
    : m_rows(std::move(rows)), m_portItems(std::move(portItems)), m_port(port), m_bank(bank) {
    // One default row keeps the row lookup in show() valid when the table has no ports.
    if (m_rows.empty()) m_rows.emplace_back();
    const int count = static_cast<int>(m_rows.size());
    // The fallback port is the first listed device that has a row: with two rows and the items 1,
    // 0, a requested port 5 becomes port 1. With no such item it is 0, which exists because of the
    // row added above.
    const auto real = std::find_if(m_portItems.begin(), m_portItems.end(), [count](int d) { return d >= 0 && d < count; });
    m_defaultPort = real == m_portItems.end() ? 0 : *real;
    // "All" is kept only if the list starts with that entry; otherwise its first device is taken.
    // The range check comes after this, since that device may have no row.
    if (m_port == kAll && !m_portItems.empty()) m_port = m_portItems.front() == kAllDevices ? kAll : m_portItems.front();
    if (m_port >= count) m_port = m_defaultPort;
    // With several ports there is no single bank to name, so this choice implies all banks.
    if (allPorts()) m_bank = kAll;
    show();
}

void InstrumentSettingsPresenter::show() {
    const midi::PortSettings& row = m_rows[std::size_t(shownPort())];
    // All banks together are represented by the values of bank 0.
    const int bank = allBanks() ? 0 : m_bank;
    // A bank without an entry of its own leaves the shown values as they were, so they become the
    // starting point for that bank.
    if (bank < static_cast<int>(row.banks.size()) && row.banks[std::size_t(bank)]) {
        const midi::BankSettings& b = *row.banks[std::size_t(bank)];
        setShown(b.instrumentSet, b.drumSet, b.drumChannels);
    }
}

void InstrumentSettingsPresenter::setShown(int instrumentSet, int drumSet, std::uint16_t drumChannels) {
    // A stored set outside its range shows the first set of its kind.
    m_instrumentSet = instrumentSet >= 0 && instrumentSet < kFirstDrumSet ? instrumentSet : 0;
    // The two kinds share one numbering, instruments below 6 and drums from 6 up. An instrument
    // set number such as 3 is therefore out of range here and gives kGeneralMidiDrumSet.
    m_drumSet = drumSet >= kFirstDrumSet && drumSet < midi::kNameSetCount ? drumSet : midi::kGeneralMidiDrumSet;
    m_drumChannels = drumChannels;
}

void InstrumentSettingsPresenter::choosePort(int device) {
    // A device without a row cannot be edited alone and is treated as the choice of all ports.
    m_port = device == kAllDevices || device < 0 || device >= static_cast<int>(m_rows.size()) ? kAll : device;
    // The bank does not carry over to another port; the choice starts again at all banks.
    m_bank = kAll;
    show();
}

void InstrumentSettingsPresenter::setAllBanks(bool all) {
    if (allPorts()) return;
    // Unticking "All" goes to bank 0, not to the bank chosen before it was ticked.
    m_bank = all ? kAll : 0;
    show();
}

void InstrumentSettingsPresenter::stepBank(int delta) {
    if (!bankFieldEnabled()) return;
    // Clamped rather than wrapped: stepping down from bank 0 stays at 0.
    m_bank = std::clamp(m_bank + delta, 0, kMaxBank);
    show();
}

bool InstrumentSettingsPresenter::isBankText(const QString& text) {
    // Only ASCII digits pass, so a sign, a space or a digit of another script is refused, and so
    // is empty text.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void InstrumentSettingsPresenter::setBankText(const QString& text) {
    if (!bankFieldEnabled() || !isBankText(text)) return;
    // Long digit strings would overflow: anything past the last bank is the last bank.
    bool ok = false;
    // Up to nine digits, at most 999999999, are converted and then limited; longer text is not
    // converted at all.
    const qulonglong value = text.size() > 9 ? qulonglong(kMaxBank) : text.toULongLong(&ok);
    m_bank = int(std::min<qulonglong>(value, qulonglong(kMaxBank)));
    show();
}

void InstrumentSettingsPresenter::storeFor(int port) {
    if (port < 0 || port >= static_cast<int>(m_rows.size())) return;
    midi::PortSettings& row = m_rows[std::size_t(port)];
    const midi::BankSettings value{m_instrumentSet, m_drumSet, m_drumChannels};
    // For all banks only the entries that already exist are overwritten, and none are created. A
    // single bank goes through editBank(), and a null result means nothing is stored.
    if (allBanks()) {
        for (auto& bank : row.banks)
            if (bank) *bank = value;
    } else if (midi::BankSettings* bank = row.editBank(m_bank)) {
        *bank = value;
    }
}

void InstrumentSettingsPresenter::store() {
    if (!allPorts()) {
        storeFor(m_port);
        return;
    }
    // Walks the devices in the list, not the rows, so a row whose device is not offered keeps its
    // settings. The entry for all ports is no device and is skipped.
    for (int device : m_portItems)
        if (device != kAllDevices) storeFor(device);
}

namespace {

std::vector<int> itemsOf(const PortComboBox& list) {
    std::vector<int> items;
    // The item data carries the device number, which need not equal the item's place in the list.
    for (int i = 0; i < list.count(); ++i) items.push_back(list.itemData(i).toInt());
    return items;
}

}  // namespace

InstrumentSettingsDialog::InstrumentSettingsDialog(std::vector<midi::PortSettings> rows, int port, int bank, QWidget* parent)
    : QDialog(parent),
      m_presenter([&] {
          // The presenter is a member and must exist before the constructor's body creates the
          // visible list, yet it needs that list's devices. A temporary list with the same
          // arguments supplies them and is gone when the lambda returns.
          PortComboBox probe(false, true, port < 0 ? kAllDevices : port);
          return InstrumentSettingsPresenter(std::move(rows), itemsOf(probe), port, bank);
      }()) {
    setWindowTitle(tr("INSTRUMENT SETTINGS"));
    // Takes the port from the presenter, which may have replaced the one passed in.
    m_ports = new PortComboBox(false, true, m_presenter.allPorts() ? kAllDevices : m_presenter.port(), this);
    m_ports->setLabelStyle(PortLabel::Name);
    m_ports->Fill();
    m_bankLabel = new QLabel(tr("Bank:"), this);
    m_bankField = new QLineEdit(this);
    m_bankUp = new QToolButton(this);
    m_bankUp->setArrowType(Qt::UpArrow);
    m_bankDown = new QToolButton(this);
    m_bankDown->setArrowType(Qt::DownArrow);
    m_allBanks = new QCheckBox(tr("All"), this);
    m_instruments = new QComboBox(this);
    m_drums = new QComboBox(this);
    // Adding the sets in order makes an instrument item's index its set number and a drum item's
    // index the set number less 6, so set 7 is drum item 1. showPresenter(), loadNames() and
    // accept() rely on this.
    for (int set = 0; set < midi::kNameSetCount; ++set)
        (set < kFirstDrumSet ? m_instruments : m_drums)->addItem(QString::fromStdString(midi::LoadNameSetName(set)));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("MIDI Port:"), this), 0, 0);
    grid->addWidget(m_ports, 0, 1, 1, 4);
    grid->addWidget(m_bankLabel, 1, 0);
    grid->addWidget(m_bankField, 1, 1);
    grid->addWidget(m_bankUp, 1, 2);
    grid->addWidget(m_bankDown, 1, 3);
    grid->addWidget(m_allBanks, 1, 4);
    grid->addWidget(new QLabel(tr("Instrument:"), this), 2, 0);
    grid->addWidget(m_instruments, 2, 1, 1, 4);
    grid->addWidget(new QLabel(tr("Drum Kit:"), this), 3, 0);
    grid->addWidget(m_drums, 3, 1, 1, 4);
    auto* channels = new QGroupBox(tr("Channels: instrument or drums"), this);
    auto* channelGrid = new QGridLayout(channels);
    for (int c = 0; c < kChannels; ++c) {
        // Radio buttons with the same parent exclude each other by default; a group for each
        // channel limits that to its own pair, so the 16 channels can be set independently.
        auto* group = new QButtonGroup(this);
        m_instrumentButtons[std::size_t(c)] = new QRadioButton(channels);
        m_drumButtons[std::size_t(c)] = new QRadioButton(channels);
        group->addButton(m_instrumentButtons[std::size_t(c)]);
        group->addButton(m_drumButtons[std::size_t(c)]);
        // Two blocks of eight channels, three columns each: channel 10 (c = 9) goes to row 1,
        // starting at column 3.
        const int column = c / 8 * 3;
        channelGrid->addWidget(new QLabel(QString::number(c + 1), channels), c % 8, column);
        channelGrid->addWidget(m_instrumentButtons[std::size_t(c)], c % 8, column + 1);
        channelGrid->addWidget(m_drumButtons[std::size_t(c)], c % 8, column + 2);
    }
    grid->addWidget(channels, 4, 0, 1, 5);
    auto* names = new QGroupBox(tr("Custom Instrument Names"), this);
    auto* nameRow = new QHBoxLayout(names);
    auto* save = new QPushButton(tr("&Save"), names);
    auto* load = new QPushButton(tr("&Load"), names);
    auto* edit = new QPushButton(tr("&Edit"), names);
    nameRow->addWidget(save);
    nameRow->addWidget(load);
    nameRow->addWidget(edit);
    grid->addWidget(names, 5, 0, 1, 5);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 6, 0, 1, 5);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &InstrumentSettingsDialog::saveNames);
    connect(load, &QPushButton::clicked, this, &InstrumentSettingsDialog::loadNames);
    connect(edit, &QPushButton::clicked, this, [this] {
        // That dialog commits the names on its own OK, so Cancel in this one does not take them
        // back.
        CustomNamesDialog names(this);
        names.exec();
    });

    connect(m_ports, &QComboBox::currentIndexChanged, this, [this] {
        // currentIndexChanged also fires when showPresenter() selects a device. Without this check
        // the refresh would call choosePort(), which resets the bank to all.
        if (m_showing) return;
        m_presenter.choosePort(m_ports->GetSelectedDevice());
        showPresenter();
    });
    connect(m_allBanks, &QCheckBox::clicked, this, [this](bool checked) {
        m_presenter.setAllBanks(checked);
        showPresenter();
    });
    connect(m_bankUp, &QToolButton::clicked, this, [this] {
        m_presenter.stepBank(1);
        showPresenter();
    });
    connect(m_bankDown, &QToolButton::clicked, this, [this] {
        m_presenter.stepBank(-1);
        showPresenter();
    });
    connect(m_bankField, &QLineEdit::textEdited, this, &InstrumentSettingsDialog::bankEdited);
    // Runs on Return or when the field loses focus. The refresh shows the bank really chosen, so a
    // number past the last bank is replaced by the last one.
    connect(m_bankField, &QLineEdit::editingFinished, this, [this] {
        m_presenter.setBankText(m_bankField->text());
        showPresenter();
    });
    showPresenter();
}

void InstrumentSettingsDialog::bankEdited(const QString& text) {
    if (InstrumentSettingsPresenter::isBankText(text)) {
        m_lastBankText = text;
        return;
    }
    // Not a number: the edit is taken back with an error beep.
    m_bankField->setText(m_lastBankText);
    platform::beeper().beep(platform::BeepKind::Error);
    // Empty text is refused too, so deleting the only digit brings it back; with the text
    // selected, the next digit typed replaces it.
    m_bankField->selectAll();
}

void InstrumentSettingsDialog::showPresenter() {
    m_showing = true;
    const InstrumentSettingsPresenter& p = m_presenter;
    if (!p.allPorts()) m_ports->SelectDevice(p.port());
    else m_ports->SelectDevice(kAllDevices);
    m_allBanks->setEnabled(p.bankChoiceEnabled());
    m_bankLabel->setEnabled(p.bankChoiceEnabled());
    m_allBanks->setChecked(p.allBanks());
    for (QWidget* w : {static_cast<QWidget*>(m_bankField), static_cast<QWidget*>(m_bankUp), static_cast<QWidget*>(m_bankDown)})
        w->setEnabled(p.bankFieldEnabled());
    // Also becomes the text bankEdited() returns to, so a refused edit restores the bank shown
    // here.
    m_lastBankText = p.allBanks() ? QString() : QString::number(p.bank());
    m_bankField->setText(m_lastBankText);
    m_instruments->setCurrentIndex(p.instrumentSet());
    m_drums->setCurrentIndex(p.drumSet() - kFirstDrumSet);
    for (int c = 0; c < kChannels; ++c) {
        // Bit c stands for channel c + 1; the shift binds tighter than the &. A mask of 0x0200
        // puts only channel 10 on drums.
        const bool drums = (p.drumChannels() >> c & 1u) != 0;
        (drums ? m_drumButtons : m_instrumentButtons)[std::size_t(c)]->setChecked(true);
    }
    m_showing = false;
}

void InstrumentSettingsDialog::saveNames() {
    framework::FileDialogRequest r;
    r.defaultExtension = QStringLiteral("CIF");
    r.fileName = QString::fromStdString(midi::CurrentNameFile().filename().string());
    r.folder = QString::fromStdString(midi::CurrentNameFile().parent_path().string());
    r.filters = {platform::loadQString(kNameFilesFilter), platform::loadQString(kAllFilesFilter)};
    const QString path = framework::fileDialogs().saveFile(r);
    // An empty path means the user cancelled, which is neither saved nor reported.
    if (!path.isEmpty() && !midi::SaveCustomNameFile(midi::kCustomInstrumentSet, midi::kCustomDrumSet, path.toStdString()))
        platform::MessageBoxText(platform::formatString(kCannotSaveText, path), platform::MessageIcon::Error);
}

void InstrumentSettingsDialog::loadNames() {
    framework::FileDialogRequest r;
    r.defaultExtension = QStringLiteral("CIF");
    r.folder = QString::fromStdString(midi::CurrentNameFile().parent_path().string());
    r.filters = {platform::loadQString(kNameFilesFilter), platform::loadQString(kAllFilesFilter)};
    const QStringList paths = framework::fileDialogs().openFiles(r);
    if (paths.isEmpty()) return;
    // The dialog may return several files, but only the first is loaded.
    if (!midi::LoadCustomNameFile(paths.front().toStdString()))
        platform::MessageBoxText(platform::formatString(kCannotLoadText, paths.front()), platform::MessageIcon::Error);
    // Both lists show the custom sets, also when the file was refused.
    m_instruments->setCurrentIndex(midi::kCustomInstrumentSet);
    // Only the widgets change here; the presenter receives these sets in accept().
    m_drums->setCurrentIndex(midi::kCustomDrumSet - kFirstDrumSet);
}

void InstrumentSettingsDialog::accept() {
    // A bank typed but not yet left counts.
    if (m_bankField->hasFocus()) m_presenter.setBankText(m_bankField->text());
    std::uint16_t channels = 0;
    for (int c = 0; c < kChannels; ++c)
        if (!m_instrumentButtons[std::size_t(c)]->isChecked()) channels |= std::uint16_t(1u << c);
    // Undoes the offset of the drum list, so item 1 is set 7 again, and store() then writes these
    // values to the rows.
    m_presenter.setShown(m_instruments->currentIndex(), m_drums->currentIndex() + kFirstDrumSet, channels);
    m_presenter.store();
    QDialog::accept();
}

bool EditInstrumentSettings(midi::CMidDoc& doc, int channelKey, int bank, QWidget* parent) {
    midi::PortSettingsTable& table = midi::portSettingsTable();
    std::vector<midi::PortSettings> rows;
    for (int p = 0; p < table.portCount(); ++p) rows.push_back(table.row(p));
    // A negative key means all ports, and the bank passed with it is ignored. Otherwise the port
    // is in the seven bits above the lowest four: key 0x23 gives port 2.
    const int port = channelKey < 0 ? InstrumentSettingsPresenter::kAll : channelKey >> 4 & 0x7F;
    InstrumentSettingsDialog dialog(std::move(rows), port, channelKey < 0 ? InstrumentSettingsPresenter::kAll : bank,
                                    parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const std::vector<midi::PortSettings>& edited = dialog.presenter().rows();
    // Both limits matter: for an empty table the presenter holds one added row that has no
    // counterpart to copy into.
    for (int p = 0; p < static_cast<int>(edited.size()) && p < table.portCount(); ++p)
        table.row(p).copyFrom(edited[std::size_t(p)]);
    // Sent only after the table is updated, so a view that reads it in response finds the new
    // settings.
    doc.NotifyViews(nullptr, midi::kHintInstrumentSettings, nullptr);
    doc.NotifyConsoles(midi::kConsoleTrackStrips, kHintTracksRebuilt, 0);
    return true;
}

}  // namespace playback_ui
