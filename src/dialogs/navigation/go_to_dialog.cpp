/*
 * Asks for a page or measure to go to, and separately for the number at which measure numbering
 * begins. The Go To presenter holds a working copy of the request: the widgets are filled from it,
 * and the typed number goes back into it when the kind is switched or OK is pressed. The kind
 * serves as index into the request's minimum, maximum and value arrays, so page and measure each
 * keep their own number while the user switches between them. Both Run functions write to the
 * caller's variable only after OK.
 */
#include "dialogs/navigation/go_to_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/shell.h"
#include "framework/ui/range_field.h"

namespace dialogs {
namespace {
// The two kinds are indices into the per-kind arrays of GoToRequest, so they have to stay below
// its kKinds.
constexpr int kPageKind = 1;
constexpr int kMeasureKind = 2;
constexpr int kStartingMeasureLimit = 10000;
// Set by a click in the status bar: 0x200 the page pane, 0x300 the position pane.
constexpr std::uint32_t kPaneFieldBits = 0x300;
constexpr std::uint32_t kPositionPaneField = 0x300;
}  // namespace

// The static is shared by all presenters and lasts until the program ends; it is not saved here.
int& GoToPresenter::keptKind() {
    static int kind = kPageKind;
    return kind;
}

GoToPresenter::GoToPresenter(const framework::GoToRequest& request) : m_r(request) {
    for (int k = 0; k < framework::GoToRequest::kKinds; ++k) {
        // The maximum is raised to the minimum first, because std::clamp is undefined when its
        // lower bound exceeds its upper one. A range of 5 to 0 becomes 5 to 5, and the value
        // becomes 5.
        m_r.maximum[k] = std::max(m_r.minimum[k], m_r.maximum[k]);
        m_r.value[k] = std::clamp(m_r.value[k], m_r.minimum[k], m_r.maximum[k]);
    }
    // The score-part kind is never offered.
    m_r.kind = keptKind() == kMeasureKind ? kMeasureKind : kPageKind;
    // A click in a pane overrides the kept kind. The mask leaves 0x100, 0x200 or 0x300, and of
    // these 0x300 alone picks the measure.
    if (const std::uint32_t field = framework::AppStateFlags() & kPaneFieldBits) {
        m_r.kind = field == kPositionPaneField ? kMeasureKind : kPageKind;
        // The bits are used up here, even if the dialog is cancelled later, so the next opening
        // without a click goes by the kept kind again.
        framework::AppStateFlags() &= ~kPaneFieldBits;
    }
    // The option starts switched off whatever the request carried; accept() sets it from the box.
    m_r.openInNewView = false;
}

void GoToPresenter::store(int typed) { m_r.value[m_r.kind] = std::clamp(typed, m_r.minimum[m_r.kind], m_r.maximum[m_r.kind]); }

void GoToPresenter::switchKind(int kind, int typed) {
    // The number is stored before the kind changes, or a number typed for the page would land in
    // the measure's slot.
    store(typed);
    // Another kind is ignored, though the typed number has been stored by then.
    if (kind == kPageKind || kind == kMeasureKind) m_r.kind = kind;
}

const framework::GoToRequest& GoToPresenter::accept(int typed, bool openInNewView) {
    store(typed);
    // The box alone is not enough: the request must also allow a new view.
    m_r.openInNewView = openInNewView && m_r.newViewAllowed;
    keptKind() = m_r.kind;
    return m_r;
}

QString GoToPresenter::rangeText() const {
    return QStringLiteral("%1 ... %2").arg(m_r.minimum[m_r.kind]).arg(m_r.maximum[m_r.kind]);
}

GoToDialog::GoToDialog(const framework::GoToRequest& request, QWidget* parent)
    : QDialog(parent), m_presenter(request), m_result(request) {
    setWindowTitle(tr("Go To ..."));
    auto* location = new QGroupBox(tr("Location"), this);
    m_page = new QRadioButton(tr("&Page"), location);
    m_measure = new QRadioButton(tr("&Measure"), location);
    m_number = new framework::RangeField(location, framework::RangeField::Mode::Clamp);
    m_range = new QLabel(location);
    m_numberLabel = new QLabel(tr("&number:"), location);
    m_numberLabel->setBuddy(m_number);
    m_grid = new QGridLayout(location);
    m_grid->addWidget(m_page, 0, 0);
    // Columns 1 to 3 stay empty for now; showKind() fills them on the row of the selected kind.
    m_grid->addWidget(m_measure, 1, 0);
    m_newView = new QCheckBox(tr("Open &target in new view"), this);
    m_newView->setEnabled(request.newViewAllowed);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(location);
    column->addWidget(m_newView);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (m_presenter.kind() == kMeasureKind ? m_measure : m_page)->setChecked(true);
    for (const auto& choice : {std::pair{m_page, kPageKind}, std::pair{m_measure, kMeasureKind}}) {
        const auto kind = choice.second;
        // Qt emits clicked for the user's clicks and not for setChecked(). typed() runs before
        // switchKind() changes the kind, so it still reads the number of the old one.
        connect(choice.first, &QRadioButton::clicked, this, [this, kind] {
            m_presenter.switchKind(kind, typed());
            showKind();
        });
    }
    showKind();
}

// Starts from the stored value of the current kind, so that value stands if the read leaves v
// untouched.
int GoToDialog::typed() {
    int v = m_presenter.request().value[m_presenter.kind()];
    m_number->read(v);
    return v;
}

void GoToDialog::showKind() {
    const framework::GoToRequest& r = m_presenter.request();
    // The number, its label and its range stand on the row of the kind they belong to.
    const int row = r.kind == kMeasureKind ? 1 : 0;
    // removeWidget() takes the three out of their old cells without hiding or deleting them, so
    // they can be placed again on the other row.
    for (QWidget* w : {static_cast<QWidget*>(m_numberLabel), static_cast<QWidget*>(m_number), static_cast<QWidget*>(m_range)})
        m_grid->removeWidget(w);
    m_grid->addWidget(m_numberLabel, row, 1);
    m_grid->addWidget(m_number, row, 2);
    m_grid->addWidget(m_range, row, 3);
    m_number->setRange(r.minimum[r.kind], r.maximum[r.kind]);
    m_number->setValue(r.value[r.kind]);
    m_range->setText(m_presenter.rangeText());
}

void GoToDialog::accept() {
    // Cancel does not come through here, so the kept kind and m_result then stay as they were.
    m_result = m_presenter.accept(typed(), m_newView->isChecked());
    QDialog::accept();
}

bool RunGoToDialog(framework::GoToRequest& request, QWidget* parent) {
    GoToDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    request = dialog.result();
    return true;
}

namespace {

// Asks for one number and keeps it in m_number, which starts as the caller's number.
class StartingMeasureDialog : public QDialog {
public:
    StartingMeasureDialog(int number, QWidget* parent) : QDialog(parent) {
        setWindowTitle(tr("Starting Measure"));
        m_field = new framework::RangeField(this);
        m_field->setRange(-kStartingMeasureLimit, kStartingMeasureLimit);
        m_field->setValue(number);
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QLabel(tr("Begin measure numbering with number:"), this));
        column->addWidget(m_field);
        column->addWidget(new QLabel(tr("Valid numbers are -10 000 to 10 000.\nValue 1 is default."), this));
        column->addWidget(new QLabel(tr("NOTE:\nA single long score can be recognized into multiple .enf files. This "
                                        "option allow each one to start with its correct measure number."),
                                     this));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        column->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        m_number = number;
    }
    void accept() override {
        // The dialog closes with OK only if the field's read succeeds; otherwise it stays open for
        // another try.
        if (m_field->read(m_number)) QDialog::accept();
    }
    int number() const { return m_number; }

private:
    framework::RangeField* m_field = nullptr;
    int m_number = 1;
};

}  // namespace

bool RunStartingMeasureDialog(int& number, QWidget* parent) {
    StartingMeasureDialog dialog(number, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    number = dialog.number();
    return true;
}

}  // namespace dialogs
