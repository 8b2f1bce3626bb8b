/*
 * Lets the user set one or two related numbers by slider or typed field and hands them back on OK.
 * The presenter holds a copy of the caller's settings and keeps the range and the order rule as
 * sliders move; after such a change showValues copies its state back to the widgets. Typed numbers
 * are read when OK is pressed, and both are checked before either is stored. Since
 * RunSliderSettingsDialog replaces the caller's settings on OK alone, Cancel also drops a press of
 * Reset Defaults.
 */
#include "dialogs/properties/slider_settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/ui/range_field.h"

namespace dialogs {

// Raising the maximum to at least the minimum comes first, since std::clamp needs a low bound that
// is not above the high one. defaultsReset reports a press during this run, so it starts clear.
SliderSettingsPresenter::SliderSettingsPresenter(const SliderSettings& s) : m_s(s) {
    m_s.rangeMaximum = std::max(m_s.rangeMinimum, m_s.rangeMaximum);
    m_s.first = std::clamp(m_s.first, m_s.rangeMinimum, m_s.rangeMaximum);
    m_s.second = std::clamp(m_s.second, m_s.rangeMinimum, m_s.rangeMaximum);
    m_s.defaultsReset = false;
}

// The moved slider wins and the second gives way. With firstNotAboveSecond, moving the first to 90
// while the second is at 70 takes the second to 90; with secondNotAboveFirst, moving the first
// down to 50 pulls the second to 50.
void SliderSettingsPresenter::moveFirst(int value) {
    m_s.first = std::clamp(value, m_s.rangeMinimum, m_s.rangeMaximum);
    if (m_s.firstNotAboveSecond && m_s.first > m_s.second) m_s.second = m_s.first;
    if (m_s.secondNotAboveFirst && m_s.second > m_s.first) m_s.second = m_s.first;
}

void SliderSettingsPresenter::moveSecond(int value) {
    m_s.second = std::clamp(value, m_s.rangeMinimum, m_s.rangeMaximum);
    if (m_s.firstNotAboveSecond && m_s.first > m_s.second) m_s.first = m_s.second;
    if (m_s.secondNotAboveFirst && m_s.second > m_s.first) m_s.first = m_s.second;
}

void SliderSettingsPresenter::backToDefault() {
    m_s.first = std::clamp(m_s.defaultFirst, m_s.rangeMinimum, m_s.rangeMaximum);
    m_s.second = std::clamp(m_s.defaultSecond, m_s.rangeMinimum, m_s.rangeMaximum);
    if (!m_s.hideNone) m_s.none = m_s.noneDefault;
}

// The shown values stay where they are; the new defaults live in this copy and show up at the next
// Back to default.
void SliderSettingsPresenter::resetDefaults() {
    m_s.defaultFirst = m_s.resetFirst;
    m_s.defaultSecond = m_s.resetSecond;
    m_s.defaultsReset = true;
    if (!m_s.hideNone) m_s.noneDefault = false;
}

SliderSettingsDialog::SliderSettingsDialog(const SliderSettings& settings, QWidget* parent)
    : QDialog(parent), m_presenter(settings) {
    const SliderSettings& s = m_presenter.settings();
    setWindowTitle(s.title);
    auto* grid = new QGridLayout;
    const QString labels[2] = {s.firstLabel, s.secondLabel};
    for (int i = 0; i < 2; ++i) {
        m_labels[i] = new QLabel(labels[i], this);
        m_sliders[i] = new QSlider(Qt::Horizontal, this);
        m_sliders[i]->setRange(s.rangeMinimum, s.rangeMaximum);
        m_sliders[i]->setMinimumWidth(220);
        m_fields[i] = new framework::RangeField(this);
        m_fields[i]->setRange(s.rangeMinimum, s.rangeMaximum);
        m_fields[i]->setMaximumWidth(60);
        grid->addWidget(m_labels[i], 2 * i, 0, 1, 2);
        grid->addWidget(m_sliders[i], 2 * i + 1, 0);
        grid->addWidget(m_fields[i], 2 * i + 1, 1);
    }
    m_none = new QCheckBox(tr("None"), this);
    // The second slider is in row 2 * 1 + 1 = 3, so None sits beside it.
    grid->addWidget(m_none, 3, 2);
    m_applyAll = new QCheckBox(s.applyAllCaption, this);
    m_future = new QCheckBox(tr("Apply these settings in for all future files?"), this);
    m_back = new QPushButton(tr("Back to default"), this);
    m_reset = new QPushButton(tr("Reset Defaults"), this);
    auto* defaultsRow = new QHBoxLayout;
    defaultsRow->addWidget(m_back);
    defaultsRow->addWidget(m_reset);
    defaultsRow->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(m_applyAll);
    column->addWidget(m_future);
    column->addLayout(defaultsRow);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_none->setVisible(!s.hideNone);
    m_sliders[0]->setVisible(!s.hideFirst);
    m_fields[0]->setVisible(!s.hideFirst);
    m_labels[0]->setVisible(!s.hideFirst);
    m_sliders[1]->setVisible(!s.hideSecond);
    m_fields[1]->setVisible(!s.hideSecond);
    m_labels[1]->setVisible(!s.hideSecond);
    m_applyAll->setChecked(s.applyToAll);
    m_future->setChecked(s.forFutureFiles);

    // setValue in showValues sends valueChanged at once. m_showing stops those echoes from running
    // the order rule again as if the user had moved a slider.
    connect(m_sliders[0], &QSlider::valueChanged, this, [this](int v) {
        if (m_showing) return;
        m_presenter.moveFirst(v);
        showValues();
    });
    connect(m_sliders[1], &QSlider::valueChanged, this, [this](int v) {
        if (m_showing) return;
        m_presenter.moveSecond(v);
        showValues();
    });
    connect(m_none, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing) return;
        m_presenter.setNone(on);
        showValues();
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_presenter.backToDefault();
        showValues();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { m_presenter.resetDefaults(); });
    showValues();
}

void SliderSettingsDialog::showValues() {
    m_showing = true;
    const SliderSettings& s = m_presenter.settings();
    m_sliders[0]->setValue(s.first);
    m_sliders[1]->setValue(s.second);
    m_fields[0]->setValue(s.first);
    m_fields[1]->setValue(s.second);
    m_none->setChecked(s.none);
    m_sliders[1]->setEnabled(m_presenter.secondEnabled());
    m_fields[1]->setEnabled(m_presenter.secondEnabled());
    m_showing = false;
}

void SliderSettingsDialog::accept() {
    // Typed numbers are refused outside the range and against the order rule; nothing is stored
    // until both are good.
    SliderSettings& s = m_presenter.settings();
    int first = s.first, second = s.second;
    if (!s.hideFirst && !m_fields[0]->read(first)) return;
    const int saved = s.first;
    // The limits for the second depend on s.first, so the typed first is put there just long
    // enough to compute them: with secondNotAboveFirst, a typed first of 60 lets the second go up
    // to 60. The old value returns at once because the second may still be refused.
    s.first = first;
    m_fields[1]->setRange(m_presenter.secondMinimum(), m_presenter.secondMaximum());
    s.first = saved;
    // A hidden or disabled second is not read and keeps its stored value.
    const bool readSecond = !s.hideSecond && m_presenter.secondEnabled();
    const bool secondGood = !readSecond || m_fields[1]->read(second);
    // Put back before the return, so the narrowed range doesn't outlast this try when the second
    // is refused.
    m_fields[1]->setRange(s.rangeMinimum, s.rangeMaximum);
    if (!secondGood) return;
    s.first = first;
    s.second = second;
    s.applyToAll = m_applyAll->isChecked();
    s.forFutureFiles = m_future->isChecked();
    QDialog::accept();
}

bool RunSliderSettingsDialog(SliderSettings& settings, QWidget* parent) {
    SliderSettingsDialog dialog(settings, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    settings = dialog.result();
    return true;
}

}  // namespace dialogs
