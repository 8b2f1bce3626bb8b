#include "dialogs/structure/structure_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/check_message_box.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace dialogs {
namespace {

int typedNumber(const QLineEdit* e) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : -1;
}

QTableWidgetItem* item(const QString& text, bool editable) {
    auto* it = new QTableWidgetItem(text);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) f |= Qt::ItemIsEditable;
    it->setFlags(f);
    return it;
}

}  // namespace

// --- Arrange Systems ---

ArrangeSystemsDialog::ArrangeSystemsDialog(int systemsPerPage, int spacing, QWidget* parent)
    : QDialog(parent), m_presenter(systemsPerPage, spacing) {
    setWindowTitle(tr("Arrange Systems"));
    auto* grid = new QGridLayout(this);
    m_spacingButton = new QRadioButton(tr("Set fixed spacing between all systems"), this);
    m_countButton = new QRadioButton(tr("Set fixed number of systems per page"), this);
    m_spacing = new QLineEdit(QString::number(spacing), this);
    m_systems = new QLineEdit(QString::number(systemsPerPage), this);
    grid->addWidget(m_spacingButton, 0, 0);
    grid->addWidget(m_spacing, 0, 1);
    grid->addWidget(m_countButton, 1, 0);
    grid->addWidget(m_systems, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &ArrangeSystemsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_spacingButton, &QRadioButton::clicked, this, [this] { choose(ArrangeSystems::kFixedSpacing); });
    connect(m_countButton, &QRadioButton::clicked, this, [this] { choose(ArrangeSystems::kFixedCount); });
    m_spacingButton->setChecked(true);
    choose(ArrangeSystems::kFixedSpacing);
}

void ArrangeSystemsDialog::choose(int radio) {
    m_presenter.Choose(radio);
    m_spacing->setEnabled(m_presenter.spacingEnabled());
    m_systems->setEnabled(m_presenter.systemsEnabled());
}

void ArrangeSystemsDialog::accept() {
    m_presenter.SetSystemsPerPage(typedNumber(m_systems));
    m_presenter.SetSpacing(typedNumber(m_spacing));
    QString message;
    const int bad = m_presenter.Validate(&message);
    if (bad) {
        platform::MessageBoxText(message, platform::MessageIcon::Warning);
        (bad == ArrangeSystems::kSystemsEdit ? m_systems : m_spacing)->setFocus();
        return;
    }
    if (const int result = m_presenter.Ok(nullptr)) done(result);
}

// --- Stave Templates ---

StaveTemplatesDialog::StaveTemplatesDialog(store::StaffSizeTableRef score, QWidget* parent)
    : QDialog(parent), m_presenter(score) {
    setWindowTitle(tr("Stave Templates"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 4, this);
    m_list->setHorizontalHeaderLabels({tr("Stave ID"), tr("Height"), tr("Lines"), tr("LineDistance")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_list);
    m_editor = new QLineEdit(this);
    m_editor->hide();
    layout->addWidget(m_editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_add = buttons->addButton(tr("&Add"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &StaveTemplatesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StaveTemplatesDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_presenter.Add();
        fill();
    });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &StaveTemplatesDialog::openCell);
    fill();
}

void StaveTemplatesDialog::fill() {
    m_list->setRowCount(m_presenter.rowCount());
    for (int r = 0; r < m_presenter.rowCount(); ++r) {
        const QStringList cells = QString::fromStdString(m_presenter.RowText(r)).split('\t');
        for (int c = 0; c < cells.size() && c < 4; ++c) m_list->setItem(r, c, item(cells[c], false));
    }
    m_add->setEnabled(m_presenter.addEnabled());
}

void StaveTemplatesDialog::openCell(int row, int column) {
    if (!m_presenter.OpenCell(row, column)) return;
    m_editor->setText(m_list->item(row, column) ? m_list->item(row, column)->text() : QString());
    m_editor->show();
    m_editor->setFocus();
}

void StaveTemplatesDialog::accept() {
    if (m_presenter.editing()) {
        m_presenter.CommitCell(typedNumber(m_editor));
        m_editor->hide();
        fill();
        return;
    }
    if (m_presenter.Ok()) QDialog::accept();
}

void StaveTemplatesDialog::reject() {
    if (m_presenter.editing()) {
        m_presenter.CancelCell();
        m_editor->hide();
        return;
    }
    QDialog::reject();
}

// --- System Manager ---

SystemManagerDialog::SystemManagerDialog(document::CEMFDoc& doc, bool startInSuper, QWidget* parent)
    : QDialog(parent), m_presenter(doc, startInSuper) {
    setWindowTitle(tr("System Manager"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 9, this);
    m_list->setHorizontalHeaderLabels({tr("Visibility"), tr("Part Name"), tr("Abbr"), tr("Voice 1"), tr("Voice 2"),
                                       tr("Voice 3"), tr("Voice 4"), tr("Line Spc."), tr("Staff Spc.")});
    m_list->verticalHeader()->hide();
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Controlling &System"), this));
    m_controlling = new QComboBox(this);
    m_controlling->addItems({tr("Active"), tr("Super")});
    row->addWidget(m_controlling);
    row->addWidget(new QLabel(tr("A&pply To"), this));
    m_applyTo = new QComboBox(this);
    for (auto [text, value] : {std::pair{tr("System"), apply_to::kSystem}, {tr("System +"), apply_to::kSystemPlus},
                               {tr("Score \\ Part"), apply_to::kScorePart}, {tr("Super System"), apply_to::kSuperSystem},
                               {tr("All"), apply_to::kAll}})
        m_applyTo->addItem(text, value);
    m_applyTo->setCurrentIndex(4);
    row->addWidget(m_applyTo);
    layout->addLayout(row);
    auto* aspects = new QHBoxLayout;
    const QString names[4] = {tr("Visibility"), tr("Part names"), tr("Voices"), tr("Spacing")};
    for (int i = 0; i < 4; ++i) {
        m_aspects[i] = new QCheckBox(names[i], this);
        aspects->addWidget(m_aspects[i]);
        connect(m_aspects[i], &QCheckBox::clicked, this, [this, i](bool on) {
            switch (i) {
                case 0: m_presenter.SetVisibilityAspect(on); break;
                case 1: m_presenter.SetNamesAspect(on); break;
                case 2: m_presenter.SetVoicesAspect(on); break;
                default: m_presenter.SetSpacingAspect(on); break;
            }
            refreshButtons();
        });
    }
    layout->addLayout(aspects);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_apply = buttons->addButton(tr("App&ly"), QDialogButtonBox::ApplyRole);
    m_applyNew = buttons->addButton(tr("Apply to &New"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SystemManagerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &SystemManagerDialog::apply);
    connect(m_applyNew, &QPushButton::clicked, this, &SystemManagerDialog::applyToNew);
    connect(m_controlling, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_presenter.SetControlling(i == 1 ? Controlling::kSuper : Controlling::kActive);
        fill();
    });
    connect(m_applyTo, &QComboBox::currentIndexChanged, this, [this](int) {
        m_presenter.SetApplyTo(m_applyTo->currentData().toInt());
        fill();
    });
    connect(m_list, &QTableWidget::cellChanged, this, &SystemManagerDialog::cellEdited);
    m_controlling->setCurrentIndex(startInSuper ? 1 : 0);
    fill();
}

void SystemManagerDialog::fill() {
    m_filling = true;
    const SystemManagerOptions& o = m_presenter.options();
    m_list->setRowCount(m_presenter.rowCount());
    for (int r = 0; r < m_presenter.rowCount(); ++r) {
        auto* box = item(QString(), false);
        box->setFlags(o.visibilityBoxes ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable);
        box->setCheckState(m_presenter.rowShown(r) ? Qt::Checked : Qt::Unchecked);
        m_list->setItem(r, 0, box);
        const QStringList cells = QString::fromLatin1(m_presenter.RowText(r).c_str()).split('\t');
        for (int c = 1; c < cells.size() && c < 9; ++c) {
            const bool editable = (c <= 2 && o.namesEditable) || (c >= 7 && o.spacingEditable);
            QTableWidgetItem* it = item(cells[c], editable);
            if (m_presenter.rowMarked(r)) it->setForeground(Qt::red);
            m_list->setItem(r, c, it);
        }
    }
    m_filling = false;
    refreshButtons();
}

void SystemManagerDialog::refreshButtons() {
    const SystemManagerOptions& o = m_presenter.options();
    const bool enabled[4] = {o.visibilityAspect, o.namesAspect, o.voicesAspect, o.spacingAspect};
    const SystemManagerAspects& a = m_presenter.aspects();
    const bool ticked[4] = {a.visibility, a.names, a.voices, a.spacing};
    for (int i = 0; i < 4; ++i) {
        m_aspects[i]->setEnabled(enabled[i]);
        m_aspects[i]->setChecked(ticked[i]);
    }
    m_ok->setEnabled(m_presenter.okEnabled());
    m_apply->setEnabled(m_presenter.okEnabled());
    m_applyNew->setEnabled(m_presenter.applyToNewEnabled());
}

void SystemManagerDialog::cellEdited(int row, int column) {
    if (m_filling) return;
    QTableWidgetItem* it = m_list->item(row, column);
    if (!it) return;
    const std::string text = it->text().toLatin1().toStdString();
    bool number = false;
    const int value = it->text().trimmed().toInt(&number);
    CellResult result = CellResult::kNotEditable;
    switch (column) {
        case 0:
            m_presenter.SetStaffShown(row, it->checkState() == Qt::Checked);
            break;
        case 1: result = m_presenter.CommitPartName(row, text); break;
        case 2: result = m_presenter.CommitAbbreviation(row, text); break;
        case 7: result = m_presenter.CommitLineSpacing(row, number ? value : -1); break;
        case 8: result = m_presenter.CommitStaffSpacing(row, number ? value : -1); break;
        default: break;
    }
    if (result == CellResult::kOutOfRange)
        platform::MessageBoxText(platform::formatString(61714, QString::number(SystemManager::kMinSpacing),
                                                        QString::number(SystemManager::kMaxSpacing)),
                                 platform::MessageIcon::Warning);
    fill();
}

void SystemManagerDialog::apply() {
    m_presenter.Apply(false);
    fill();
}

void SystemManagerDialog::accept() {
    const ApplyResult r = m_presenter.Apply(true, [](bool& dontAsk) {
        int checked = 0;
        const int answer = platform::ShowCheckMessageBoxButtons(platform::kAppTitleStringId, SystemManager::kLossOfNotesText,
                                                                platform::kDoNotDisplayDialogStringId, 24608, 24604, 24603,
                                                                0, &checked, 1);
        dontAsk = checked != 0;
        return answer == platform::kIdYes ? 0 : answer == platform::kIdNo ? 1 : 2;
    });
    switch (r) {
        case ApplyResult::kApplied: QDialog::accept(); break;
        case ApplyResult::kNewDocument: done(kApplyToNew); break;
        default: fill(); break;
    }
}

void SystemManagerDialog::applyToNew() { done(kApplyToNew); }

}  // namespace dialogs
