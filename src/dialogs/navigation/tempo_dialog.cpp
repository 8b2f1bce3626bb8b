/*
 * Edits a tempo, its beat unit and the visibility of its mark, keeping a number box, a slider and
 * a painted preview in step. A change in a control goes to the presenter, which limits or converts
 * it, and showValues() then writes the presenter's state back to the controls. While it does so,
 * m_showing keeps the signals it causes from being taken for input. The caller's request is
 * replaced only after OK.
 */
#include "dialogs/navigation/tempo_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

#include "model/painter.h"
#include "model/tempo_mark_cursor.h"

namespace dialogs {
namespace {

constexpr int kSliderStep = 10;  // the slider counts tens of beats per minute
constexpr model::Colour kTextColour = 0x000000;
constexpr model::Colour kGreyColour = 0x808080;

// The metronome mark drawn from a detached mark record.
class MarkPreview : public QWidget {
public:
    // The presenter is held by reference, so each paint shows its present values without being
    // told them.
    MarkPreview(const TempoPresenter& presenter, QWidget* parent) : QWidget(parent), m_presenter(presenter) {
        setMinimumSize(160, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter qp(this);
        qp.fillRect(rect(), palette().base());
        model::CTempoMarkCursor mark;
        if (!mark.CreateDetached()) return;
        const framework::TempoRequest& r = m_presenter.request();
        // The mark takes its tempo in quarters, so the beats per minute are converted from the
        // chosen unit first.
        mark.SetQuarterTempo(model::QuarterTempoOf(r.bpm, r.unitWord), r.unitWord);
        const QRect area = rect().adjusted(width() / 16, height() / 8, -width() / 16, -height() / 8);
        model::QtPainter painter(qp);
        // A hidden mark is still drawn, but in grey. A visibility of -1 is not zero and so gets
        // the text colour.
        mark.Draw(painter, platform::Rect{area.left(), area.top(), area.right(), area.bottom()},
                  r.visibility != 0 ? kTextColour : kGreyColour, model::BackgroundMode::Transparent);
    }

private:
    const TempoPresenter& m_presenter;
};

}  // namespace

TempoPresenter::TempoPresenter(const framework::TempoRequest& request) : m_r(request) {
    // A unit whose low byte is zero falls back to 4, the quarter.
    if ((m_r.unitWord & 0xFF) == 0) m_r.unitWord = 4;
    // The default must come before the clamp, which would otherwise turn a missing tempo of 0 into
    // 30 and not 120.
    if (m_r.bpm <= 0) m_r.bpm = 120;
    m_r.bpm = std::clamp(m_r.bpm, kMinBpm, kMaxBpm);
}

void TempoPresenter::setBpm(int bpm) { m_r.bpm = std::clamp(bpm, kMinBpm, kMaxBpm); }

void TempoPresenter::setUnit(int unitWord) {
    const int oldDuration = model::BeatUnitDuration(m_r.unitWord);
    const int newDuration = model::BeatUnitDuration(unitWord);
    // At 120 quarters, a half lasting twice as long gives 60. Eighths would give 240, which
    // setBpm() limits to 200, so going back to quarters then shows 100. If either duration is not
    // positive, the number stays and only the unit changes, which also avoids a division by zero.
    if (oldDuration > 0 && newDuration > 0) setBpm(model::MulDivRound(m_r.bpm, oldDuration, newDuration));
    m_r.unitWord = unitWord;
}

void TempoPresenter::setVisible(bool on) {
    // The value -1 is kept whatever is asked; showValues() disables the box for it.
    if (m_r.visibility != -1) m_r.visibility = on ? 1 : 0;
}

int TempoPresenter::unitItem() const {
    // The whole word is compared. For an unknown unit only the shown item falls back; the request
    // keeps its unit until another is chosen.
    const auto* it = std::find(std::begin(kUnits), std::end(kUnits), m_r.unitWord);
    return it == std::end(kUnits) ? 1 : int(it - std::begin(kUnits));
}

TempoDialog::TempoDialog(const framework::TempoRequest& request, QWidget* parent)
    : QDialog(parent), m_presenter(request) {
    setWindowTitle(tr("Tempo"));
    m_bpm = new QSpinBox(this);
    m_bpm->setRange(TempoPresenter::kMinBpm, TempoPresenter::kMaxBpm);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(TempoPresenter::kMinBpm / kSliderStep, TempoPresenter::kMaxBpm / kSliderStep);
    m_unit = new QComboBox(this);
    // The order must match TempoPresenter::kUnits, as the item's index is used to look up the
    // unit.
    for (const char* name : {"eighth", "quarter", "dotted quarter", "half"}) m_unit->addItem(tr(name));
    m_visible = new QCheckBox(tr("&Metronome Mark Visibility"), this);
    m_preview = new MarkPreview(m_presenter, this);
    auto* unitLabel = new QLabel(tr("&Base note"), this);
    unitLabel->setBuddy(m_unit);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Tempo value"), this), 0, 0);
    grid->addWidget(m_bpm, 0, 1);
    grid->addWidget(m_slider, 1, 0, 1, 2);
    grid->addWidget(unitLabel, 2, 0);
    grid->addWidget(m_unit, 2, 1);
    grid->addWidget(m_visible, 3, 0, 1, 2);
    grid->addWidget(m_preview, 0, 2, 4, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_showing) return;
        m_presenter.setBpm(v * kSliderStep);
        showValues();
    });
    connect(m_bpm, &QSpinBox::valueChanged, this, [this](int v) {
        if (m_showing) return;
        m_presenter.setBpm(v);
        showValues();
    });
    // Qt emits activated for the user's choice and not for setCurrentIndex(), so this handler
    // needs no m_showing test.
    connect(m_unit, &QComboBox::activated, this, [this](int item) {
        m_presenter.setUnit(item >= 0 && item < 4 ? TempoPresenter::kUnits[item] : 4);
        showValues();
    });
    connect(m_visible, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing) return;
        m_presenter.setVisible(on);
        showValues();
    });
    showValues();
}

void TempoDialog::showValues() {
    m_showing = true;
    const framework::TempoRequest& r = m_presenter.request();
    m_bpm->setValue(r.bpm);
    // The slider shows the nearest ten: 124 gives 12 and 125 gives 13. Without m_showing, moving
    // it to 12 would send 120 back and overwrite the 124.
    if ((r.bpm + kSliderStep / 2) / kSliderStep != m_slider->value()) m_slider->setValue((r.bpm + kSliderStep / 2) / kSliderStep);
    m_unit->setCurrentIndex(m_presenter.unitItem());
    m_visible->setChecked(r.visibility != 0);
    m_visible->setEnabled(r.visibility != -1);
    m_preview->update();
    m_showing = false;
}

bool RunTempoDialog(framework::TempoRequest& request, QWidget* parent) {
    TempoDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    request = dialog.presenter().request();
    return true;
}

}  // namespace dialogs
