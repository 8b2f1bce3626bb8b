/*
 * Lets the user choose between the whole piece and a range of measures, and whether to loop. The
 * presenter normalises the request once, and the dialog then works on that copy. Typed numbers
 * reach the copy only through readFields, which runs when a mode button is clicked and again on
 * OK. The dialog closes with OK only if both fields can be read, and the caller's request is
 * replaced only then.
 */
#include "playback_ui/midi_settings/play_range_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "framework/ui/range_field.h"

namespace playback_ui {

PlayRangePresenter::PlayRangePresenter(const framework::PlayRangeRequest& request) : m_r(request) {
    // Keeps the bounds in order: first 1 and last 0 become 1 to 1.
    m_r.lastMeasure = std::max(m_r.firstMeasure, m_r.lastMeasure);
    // With measures 1 to 40, a from of 0 opens as 1 to 40 with Play All; a from of 5 opens with
    // Play Range. The incoming playAll is overwritten in both cases.
    if (m_r.from < m_r.firstMeasure) {
        m_r.from = m_r.firstMeasure;
        m_r.to = m_r.lastMeasure;
        m_r.playAll = true;
    } else {
        m_r.playAll = false;
    }
}

PlayRangeDialog::PlayRangeDialog(const framework::PlayRangeRequest& request, QWidget* parent)
    : QDialog(parent), m_presenter(request) {
    setWindowTitle(tr("Set MIDI Play Range"));
    const framework::PlayRangeRequest& r = m_presenter.choice();
    m_range = new QRadioButton(tr("Play &Range"), this);
    m_all = new QRadioButton(tr("Play &All"), this);
    m_from = new framework::RangeField(this);
    m_to = new framework::RangeField(this);
    m_from->setValue(r.from);
    m_to->setValue(r.to);
    m_toFirst = new QPushButton(QStringLiteral("|<"), this);
    m_toLast = new QPushButton(QStringLiteral(">|"), this);
    m_loop = new QCheckBox(tr("&Loop"), this);
    m_loop->setChecked(r.loop);
    (r.playAll ? m_all : m_range)->setChecked(true);

    auto* fromLabel = new QLabel(tr("&From"), this);
    fromLabel->setBuddy(m_from);
    auto* toLabel = new QLabel(tr("&to"), this);
    toLabel->setBuddy(m_to);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_range, 0, 0);
    grid->addWidget(m_all, 1, 0);
    grid->addWidget(fromLabel, 0, 1);
    grid->addWidget(m_from, 0, 2);
    grid->addWidget(m_toFirst, 0, 3);
    grid->addWidget(toLabel, 1, 1);
    grid->addWidget(m_to, 1, 2);
    grid->addWidget(m_toLast, 1, 3);
    grid->addWidget(new QLabel(tr("measure"), this), 1, 4);
    grid->addWidget(m_loop, 2, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 3, 0, 1, 5);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // These two buttons change only the field; the copy follows at the next readFields.
    connect(m_toFirst, &QPushButton::clicked, this, [this] { m_from->setValue(m_presenter.choice().firstMeasure); });
    connect(m_toLast, &QPushButton::clicked, this, [this] { m_to->setValue(m_presenter.choice().lastMeasure); });
    for (QRadioButton* b : {m_range, m_all})
        connect(b, &QRadioButton::clicked, this, [this] {
            // The result is not needed here: if a field is refused the copy stays as it was, and
            // the mode still switches.
            readFields();
            enableRangeControls();
        });
    // Checking a button from code does not emit clicked, so the initial state has to be set here.
    enableRangeControls();
}

void PlayRangeDialog::enableRangeControls() {
    const bool range = m_range->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_from), static_cast<QWidget*>(m_to), static_cast<QWidget*>(m_toFirst),
                       static_cast<QWidget*>(m_toLast)})
        w->setEnabled(range);
}

// Reads from first, because it is the lower bound for to: with measures 1 to 40 and from 10, to is
// given the range 10 to 40. Both numbers are held in locals and stored together, so a refused to
// does not leave a new from beside an old to.
bool PlayRangeDialog::readFields() {
    framework::PlayRangeRequest& r = m_presenter.choice();
    m_from->setRange(r.firstMeasure, r.lastMeasure);
    int from = r.from;
    if (!m_from->read(from)) return false;
    m_to->setRange(from, r.lastMeasure);
    int to = r.to;
    if (!m_to->read(to)) return false;
    r.from = from;
    r.to = to;
    return true;
}

// from and to are returned with Play All as well, so the caller must look at playAll before using
// them.
void PlayRangeDialog::accept() {
    if (!readFields()) return;
    framework::PlayRangeRequest& r = m_presenter.choice();
    r.playAll = m_all->isChecked();
    r.loop = m_loop->isChecked();
    QDialog::accept();
}

bool RunPlayRangeDialog(framework::PlayRangeRequest& request, QWidget* parent) {
    PlayRangeDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    request = dialog.choice();
    return true;
}

}  // namespace playback_ui
