/*
 * Edits the playback byte of one arpeggio or one trill, with a presenter and a dialog for each.
 * The presenter decodes the byte into a slider position, or into a mode and a value, and OK
 * encodes that state into a byte that the Run function hands to its caller. Both presenters write
 * defaults straight into the program settings they are given, so a reset holds even after Cancel,
 * while the record's byte changes on OK alone. The arpeggio slider is read at OK; the trill's mode
 * and value go to the presenter at each change.
 */
#include "dialogs/properties/arpeggio_trill_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace dialogs {
namespace {
constexpr int kArpeggioStep = 32;
// The slider stops run from 0 up to and including this number, so there are five, and the last one
// stands for 4 * 32 = 128.
constexpr int kArpeggioPositions = 4;
constexpr int kTrillMin = 1, kTrillMax = 32;
// Layout of a trill byte: the low six bits hold the value, 0x40 marks fixed divisions and 0x80
// variable duration. With neither flag the mode is fixed duration, so 132 (0x84) is variable
// duration with value 4.
constexpr std::uint8_t kVariableBit = 0x80, kDivisionsBit = 0x40, kValueMask = 0x3F;

// The variable bit is tested first and wins when both flags are set: 0xC5 reads as variable
// duration with value 5, and encoded() then gives 0x85.
int modeOf(std::uint8_t byte) {
    if (byte & kVariableBit) return TrillPropertiesPresenter::kVariableDuration;
    return byte & kDivisionsBit ? TrillPropertiesPresenter::kFixedDivisions : TrillPropertiesPresenter::kFixedDuration;
}
}  // namespace

// A byte between the stops, such as 50, shows at the middle, and OK then stores 64 in its place.
int ArpeggioPropertiesPresenter::SliderFromValue(int value) {
    switch (value) {
    case 0: return 0;
    case 32: return 1;
    case 96: return 3;
    case 128: return 4;
    default: return 2;
    }
}

// Inverse of SliderFromValue for positions 0 to 4: position 3 gives 96. A position outside 0 to 3
// gives 128, negative ones included.
int ArpeggioPropertiesPresenter::ValueOfPosition(int position) {
    return position >= 0 && position < kArpeggioPositions ? position * kArpeggioStep : kArpeggioPositions * kArpeggioStep;
}

ArpeggioPropertiesPresenter::ArpeggioPropertiesPresenter(std::uint8_t value, platform::EnfDocumentSettings& defaults)
    : position(SliderFromValue(value)), m_defaults(defaults) {}

void ArpeggioPropertiesPresenter::backToDefault() { position = SliderFromValue(m_defaults.u8(kDefaultOffset)); }
void ArpeggioPropertiesPresenter::resetDefaults() { m_defaults.setU8(kDefaultOffset, kFactoryDefault); }

std::uint8_t ArpeggioPropertiesPresenter::accept() {
    const auto value = std::uint8_t(ValueOfPosition(position));
    if (forFutureFiles) m_defaults.setU8(kDefaultOffset, value);
    return value;
}

// The clamp lifts a stored value of 0 to 1 and lowers 33 to 63 to 32, so it fits the slider. Byte
// 0x40 gives fixed divisions with value 1.
TrillPropertiesPresenter::TrillPropertiesPresenter(std::uint8_t byte19, platform::EnfDocumentSettings& defaults)
    : mode(modeOf(byte19)), value(std::clamp(byte19 & kValueMask, kTrillMin, kTrillMax)), m_defaults(defaults) {}

void TrillPropertiesPresenter::backToDefault() {
    const std::uint8_t d = m_defaults.u8(kDefaultOffset);
    value = std::clamp(d & kValueMask, kTrillMin, kTrillMax);
    mode = d < 64 ? kFixedDuration : modeOf(d);
}

void TrillPropertiesPresenter::resetDefaults() { m_defaults.setU8(kDefaultOffset, kFactoryDefault); }

// The largest value, 32, fits in the six value bits, so it can't spill into the flags. Fixed
// divisions with value 5 gives 0x45.
std::uint8_t TrillPropertiesPresenter::encoded() const {
    return std::uint8_t((value & kValueMask) | (mode == kVariableDuration ? kVariableBit : 0) |
                        (mode == kFixedDivisions ? kDivisionsBit : 0));
}

std::uint8_t TrillPropertiesPresenter::accept() {
    if (forFutureFiles) m_defaults.setU8(kDefaultOffset, encoded());
    return encoded();
}

// --- the dialogs ---

ArpeggioPropertiesDialog::ArpeggioPropertiesDialog(ArpeggioPropertiesPresenter& presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter) {
    setWindowTitle(tr("Arpeggio properties"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kArpeggioPositions);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setValue(presenter.position);
    auto* labels = new QHBoxLayout;
    labels->addWidget(new QLabel(tr("Don't play arpeggio"), this));
    labels->addStretch();
    labels->addWidget(new QLabel(tr("Half duration arpeggio"), this));
    labels->addStretch();
    labels->addWidget(new QLabel(tr("Full duration arpeggio"), this));
    m_back = new QPushButton(tr("Back to default"), this);
    m_reset = new QPushButton(tr("Reset Defaults"), this);
    m_toAll = new QCheckBox(tr("Apply these settings to all arpeggios"), this);
    m_future = new QCheckBox(tr("Apply these settings in for all future files?"), this);
    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->addWidget(m_back);
    defaultsRow->addWidget(m_reset);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_slider);
    column->addLayout(labels);
    column->addLayout(defaultsRow);
    column->addWidget(m_toAll);
    column->addWidget(m_future);
    column->addWidget(buttons);
    // QDialog::accept is virtual, so OK runs this class's override, which gathers the widgets
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_presenter.backToDefault();
        m_slider->setValue(m_presenter.position);
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_presenter.resetDefaults(); });
}

void ArpeggioPropertiesDialog::accept() {
    m_presenter.position = m_slider->value();
    m_presenter.toAll = m_toAll->isChecked();
    m_presenter.forFutureFiles = m_future->isChecked();
    m_value = m_presenter.accept();
    QDialog::accept();
}

TrillPropertiesDialog::TrillPropertiesDialog(TrillPropertiesPresenter& presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter) {
    setWindowTitle(tr("Trill Properties"));
    m_modes[0] = new QRadioButton(tr("Fixed duration"), this);
    m_modes[1] = new QRadioButton(tr("Variable duration"), this);
    m_modes[2] = new QRadioButton(tr("Fixed number of divisions"), this);
    m_label = new QLabel(tr("Permutation value"), this);
    m_valueBox = new QLineEdit(this);
    m_valueBox->setReadOnly(true);
    m_valueBox->setMaximumWidth(50);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The range is set before valueChanged is connected. A new QSlider stands at 0, so this moves
    // it to 1, and a connected handler would overwrite the presenter's value with that 1.
    m_slider->setRange(kTrillMin, kTrillMax);
    m_back = new QPushButton(tr("Back to default"), this);
    m_reset = new QPushButton(tr("Reset Defaults"), this);
    m_future = new QCheckBox(tr("Apply these settings in for all future files?"), this);
    m_toAll = new QCheckBox(tr("Apply this settings to all trills"), this);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(m_label);
    valueRow->addWidget(m_valueBox);
    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->addWidget(m_back);
    defaultsRow->addWidget(m_reset);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    for (QRadioButton* b : m_modes) column->addWidget(b);
    column->addLayout(valueRow);
    column->addWidget(m_slider);
    column->addLayout(defaultsRow);
    column->addWidget(m_future);
    column->addWidget(m_toAll);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_presenter.value = v;
        m_valueBox->setText(QString::number(v));
    });
    // The button index is the Mode value. clicked is sent for the user's choice and not for
    // setChecked, so showState can check a button without coming back here.
    for (int m = 0; m < 3; ++m)
        connect(m_modes[m], &QRadioButton::clicked, this, [this, m] {
            m_presenter.mode = m;
            showState();
        });
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_presenter.backToDefault();
        showState();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_presenter.resetDefaults(); });
    showState();
}

void TrillPropertiesDialog::showState() {
    m_modes[std::clamp(m_presenter.mode, 0, 2)]->setChecked(true);
    m_slider->setValue(m_presenter.value);
    // Written directly because the slider sends valueChanged only on a change: for value 1 it
    // already stands there after setRange, and the box would stay empty.
    m_valueBox->setText(QString::number(m_presenter.value));
    for (QWidget* w : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_valueBox), static_cast<QWidget*>(m_label)})
        w->setEnabled(m_presenter.valueEnabled());
}

void TrillPropertiesDialog::accept() {
    m_presenter.toAll = m_toAll->isChecked();
    m_presenter.forFutureFiles = m_future->isChecked();
    m_value = m_presenter.accept();
    QDialog::accept();
}

bool RunArpeggioPropertiesDialog(std::uint8_t& value, bool& toAll, QWidget* parent) {
    ArpeggioPropertiesPresenter presenter(value, platform::programSettings().enfDocument);
    ArpeggioPropertiesDialog dialog(presenter, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.value();
    toAll = presenter.toAll;
    return true;
}

// The presenter is declared before the dialog because the dialog keeps a reference to it. Cancel
// leaves byte19 and toAll as the caller had them.
bool RunTrillPropertiesDialog(std::uint8_t& byte19, bool& toAll, QWidget* parent) {
    TrillPropertiesPresenter presenter(byte19, platform::programSettings().enfDocument);
    TrillPropertiesDialog dialog(presenter, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    byte19 = dialog.value();
    toAll = presenter.toAll;
    return true;
}

}  // namespace dialogs
