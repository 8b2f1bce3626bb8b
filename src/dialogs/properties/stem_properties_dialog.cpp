/*
 * Edits the playback of the marks on one stem, and which side of it has more beams, in a dialog
 * with a tab for each mark present. The presenter turns the stem's bytes into tabs; the dialog has
 * one set of widgets shared by the tabs, which load() fills from a tab and store() saves back
 * before another is shown. On OK the presenter packs the tabs into bytes again and remembers which
 * kinds go to all. applyToStem can then copy those bytes to further stems, so it has to follow
 * accept().
 */
#include "dialogs/properties/stem_properties_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace dialogs {
namespace {
using P = StemPropertiesPresenter;
// Slider ends for each kind, indexed by Kind from staccato to accents. They are in shown units, so
// for a shifted kind they lie 100 above the stored numbers.
constexpr int kRanges[4][2] = {{25, 90}, {105, 150}, {25, 90}, {110, 200}};
}  // namespace

StemPropertiesPresenter::StemPropertiesPresenter(const StemProperties& stem, platform::EnfDocumentSettings& defaults)
    : m_stem(stem), m_defaults(defaults) {
    const bool present[4] = {(stem.marks & 0xC0) != 0, (stem.marks & 0x30) != 0, (stem.fermata & 0x03) != 0,
                             (stem.marks & 0x0F) != 0};
    for (int k = kStaccato; k <= kAccents; ++k) {
        if (!present[k]) continue;
        const std::uint8_t byte = stem.playback[std::size_t(k)];
        // A stored value outside the slider's range shows at the nearest end.
        const int value = std::clamp(shown(byte, Kind(k)), kRanges[k][0], kRanges[k][1]);
        m_tabs.push_back({Kind(k), value, kRanges[k][0], kRanges[k][1], (byte & kDontUse) != 0});
    }
    const int left = stem.beams >> 4, right = stem.beams & 0x0F;
    // The sides can be swapped only when both have beams and the counts differ. The high four bits
    // are the left count: 0x31 gives the tab with beamSide 0, 0x13 gives it with beamSide 1, and
    // 0x22 or 0x30 gives none.
    if (stem.beams >= 16 && right != 0 && left != right) m_tabs.push_back({kBeam, 0, 0, 10});
    beamSide = left < right ? 1 : 0;
}

void StemPropertiesPresenter::backToDefault(int i) {
    Tab& t = tab(i);
    if (t.kind == kBeam) return;
    const std::uint8_t d = m_defaults.u8(kDefaultsOffset + std::size_t(t.kind));
    t.value = std::clamp(shown(d, t.kind), t.minimum, t.maximum);
    t.dontUse = (d & kDontUse) != 0;
}

void StemPropertiesPresenter::resetDefaults(int i) {
    const Tab& t = tab(i);
    if (t.kind == kBeam) return;
    m_defaults.setU8(kDefaultsOffset + std::size_t(t.kind), kFactoryDefaults[std::size_t(t.kind)]);
}

void StemPropertiesPresenter::accept() {
    // Cleared first so that kinds without a tab, or choices from an earlier accept(), don't count.
    m_applyToAll = {};
    for (const Tab& t : m_tabs) {
        if (t.kind == kBeam) {
            const int left = m_stem.beams >> 4, right = m_stem.beams & 0x0F;
            // The larger count goes to the chosen side: 0x31 with beamSide 1 becomes 0x13.
            const int more = std::max(left, right), fewer = std::min(left, right);
            m_stem.beams = std::uint8_t(beamSide == 0 ? more << 4 | fewer : fewer << 4 | more);
            continue;
        }
        // Seven bits hold at most 127, so a shifted kind is stored less 100: 150 becomes 50. The
        // don't-use flag is added to the number, which is kept for when the flag is taken off.
        const std::uint8_t byte =
            std::uint8_t((t.value - (shiftedKind(t.kind) ? 100 : 0)) & 0x7F) | (t.dontUse ? kDontUse : 0);
        m_stem.playback[std::size_t(t.kind)] = byte;
        if (t.forFutureFiles) m_defaults.setU8(kDefaultsOffset + std::size_t(t.kind), byte);
        m_applyToAll[std::size_t(t.kind)] = t.applyToAll;
    }
}

bool StemPropertiesPresenter::anyApplyToAll() const {
    return std::any_of(m_applyToAll.begin(), m_applyToAll.end(), [](bool b) { return b; });
}

// Copies playback bytes alone, for the kinds marked in the last accept(); the target's marks and
// beams stay.
void StemPropertiesPresenter::applyToStem(StemProperties& stem) const {
    for (std::size_t k = 0; k < 4; ++k)
        if (m_applyToAll[k]) stem.playback[k] = m_stem.playback[k];
}

// --- the dialog ---

namespace {
struct KindTexts {
    const char* tab;
    const char* description;
    const char* dontUse;
    const char* applyToAll;
};
// Indexed by Kind, so the order must follow it. The beam's empty texts are never shown, as load()
// returns before using them.
constexpr KindTexts kTexts[5] = {
    {"Staccato", "Shorten note duration of associated note.", "Do not shorten note duration.",
     "Apply these settings in to all staccatos."},
    {"Tenuto", "Lengthen note duration of associated note.", "Do not lengthen note duration.",
     "Apply these settings in to all tenutos."},
    {"Fermata", "Reduce tempo for the duration of associated associated note.", "Do not reduce tempo.",
     "Apply these settings in to all fermatas."},
    {"Accents", "Increase velocity of associated note.", "Do not increase velocity.",
     "Apply these settings in to all accents."},
    {"Beam", "", "", ""},
};
}  // namespace

StemPropertiesDialog::StemPropertiesDialog(StemPropertiesPresenter& presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter) {
    setWindowTitle(tr("Note Properties"));
    m_tabs = new QTabBar(this);
    // A tab's index here equals its index in the presenter's list. currentChanged is connected
    // later, since adding the first tab sends it before the other widgets exist.
    for (const P::Tab& t : presenter.tabs()) m_tabs->addTab(tr(kTexts[t.kind].tab));
    m_description = new QLabel(this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_value = new QLineEdit(this);
    m_value->setReadOnly(true);
    m_value->setMaximumWidth(50);
    m_percent = new QLabel(tr("%"), this);
    m_dontUse = new QCheckBox(this);
    m_applyToAll = new QCheckBox(this);
    m_future = new QCheckBox(tr("Apply these settings in for all future files."), this);
    m_backToDefault = new QPushButton(tr("Back to default"), this);
    m_resetDefaults = new QPushButton(tr("Reset defaults"), this);
    m_leftBeam = new QRadioButton(tr("Left beam"), this);
    m_rightBeam = new QRadioButton(tr("Right beam"), this);

    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(m_slider, 1);
    valueRow->addWidget(m_value);
    valueRow->addWidget(m_percent);
    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->addWidget(m_backToDefault);
    defaultsRow->addWidget(m_resetDefaults);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_tabs);
    column->addWidget(m_description);
    column->addLayout(valueRow);
    column->addWidget(m_leftBeam);
    column->addWidget(m_rightBeam);
    column->addWidget(m_dontUse);
    column->addWidget(m_applyToAll);
    column->addWidget(m_future);
    column->addLayout(defaultsRow);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        // m_shown is still the tab being left, so its edits are saved before load() overwrites the
        // shared widgets.
        store();
        load(i);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { m_value->setText(QString::number(v)); });
    connect(m_dontUse, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_value), static_cast<QWidget*>(m_percent)})
            w->setEnabled(!on);
    });
    connect(m_backToDefault, &QPushButton::clicked, this, [this] {
        // Saves the apply boxes first; load() would otherwise bring back their older state.
        store();
        m_presenter.backToDefault(m_shown);
        load(m_shown);
    });
    connect(m_resetDefaults, &QPushButton::clicked, this, [this] { m_presenter.resetDefaults(m_shown); });
    (presenter.beamSide == 1 ? m_rightBeam : m_leftBeam)->setChecked(true);
    load(presenter.hasTabs() ? 0 : -1);
}

void StemPropertiesDialog::store() {
    if (m_shown < 0) return;
    P::Tab& t = m_presenter.tab(m_shown);
    // On the beam tab the hidden widgets may still hold another tab's values, and the side is read
    // from the radio buttons in accept().
    if (t.kind == P::kBeam) return;
    t.value = m_slider->value();
    t.dontUse = m_dontUse->isChecked();
    t.applyToAll = m_applyToAll->isChecked();
    t.forFutureFiles = m_future->isChecked();
}

void StemPropertiesDialog::load(int index) {
    m_shown = index;
    if (index < 0) return;
    const P::Tab& t = m_presenter.tab(index);
    const bool beam = t.kind == P::kBeam;
    for (QWidget* w : std::initializer_list<QWidget*>{m_slider, m_value, m_percent, m_description, m_dontUse, m_applyToAll,
                                                      m_future, m_backToDefault, m_resetDefaults})
        w->setVisible(!beam);
    m_leftBeam->setVisible(beam);
    m_rightBeam->setVisible(beam);
    if (beam) return;
    m_description->setText(tr(kTexts[t.kind].description));
    m_dontUse->setText(tr(kTexts[t.kind].dontUse));
    m_applyToAll->setText(tr(kTexts[t.kind].applyToAll));
    // The range goes before the value: with an old range of 25 to 90 still set, a value of 120
    // would be cut to 90.
    m_slider->setRange(t.minimum, t.maximum);
    m_slider->setValue(t.value);
    m_value->setText(QString::number(t.value));
    m_dontUse->setChecked(t.dontUse);
    m_applyToAll->setChecked(t.applyToAll);
    m_future->setChecked(t.forFutureFiles);
    for (QWidget* w : {static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_value), static_cast<QWidget*>(m_percent)})
        w->setEnabled(!t.dontUse);
}

void StemPropertiesDialog::accept() {
    store();
    m_presenter.beamSide = m_rightBeam->isChecked() ? 1 : 0;
    m_presenter.accept();
    QDialog::accept();
}

bool RunStemPropertiesDialog(StemPropertiesPresenter& presenter, QWidget* parent) {
    // With no mark to edit and no beam choice, nothing opens and the caller gets the same false as
    // on Cancel.
    if (!presenter.hasTabs()) return false;
    StemPropertiesDialog dialog(presenter, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace dialogs
