#include "playback_ui/midi_settings/custom_names_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>

#include "midi/objects/name_sets.h"

namespace playback_ui {
namespace {

constexpr int kNameChars = 63;
constexpr int kFirstDrumSource = 7;
constexpr int kInstrumentSources = 5;
constexpr int kDrumSources = 4;

std::string capped(const std::string& name) {
    const QString text = QString::fromStdString(name);
    return text.size() <= kNameChars ? name : text.left(kNameChars).toStdString();
}

// The in-place editor takes at most 63 characters, as the tables do.
class NameDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(kNameChars);
        return editor;
    }
};

}  // namespace

CustomNamesPresenter::CustomNamesPresenter() {
    for (int n = 0; n < kNames; ++n) {
        m_names[std::size_t(n)] = midi::GetInstrumentName(n, midi::kCustomInstrumentSet);
        m_names[std::size_t(kNames + n)] = midi::GetDrumName(n, midi::kCustomDrumSet);
    }
}

std::string& CustomNamesPresenter::slot(int row) { return m_names[std::size_t(m_tab * kNames + row)]; }

const std::string& CustomNamesPresenter::name(int row) const {
    static const std::string none;
    return row >= 0 && row < kNames ? m_names[std::size_t(m_tab * kNames + row)] : none;
}

void CustomNamesPresenter::setName(int row, const std::string& name) {
    if (row >= 0 && row < kNames) slot(row) = capped(name);
}

void CustomNamesPresenter::clearAll() {
    for (int n = 0; n < kNames; ++n) slot(n).clear();
}

std::vector<int> CustomNamesPresenter::sourceSets() const {
    std::vector<int> sets;
    if (m_tab == kInstruments)
        for (int s = 0; s < kInstrumentSources; ++s) sets.push_back(s);
    else
        for (int s = 0; s < kDrumSources; ++s) sets.push_back(kFirstDrumSource + s);
    return sets;
}

void CustomNamesPresenter::takeNamesFrom(int sourceIndex) {
    const std::vector<int> sets = sourceSets();
    if (sourceIndex < 0 || sourceIndex >= static_cast<int>(sets.size())) return;
    const int set = sets[std::size_t(sourceIndex)];
    for (int n = 0; n < kNames; ++n)
        slot(n) = m_tab == kDrums ? midi::GetDrumName(n, set) : midi::GetInstrumentName(n, set);
}

void CustomNamesPresenter::commit() const {
    for (int n = 0; n < kNames; ++n) {
        midi::SetCustomInstrumentName(n, m_names[std::size_t(n)]);
        midi::SetCustomDrumName(n, m_names[std::size_t(kNames + n)]);
    }
}

CustomNamesDialog::CustomNamesDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Custom Instrument Names"));
    m_tabs = new QTabBar(this);
    m_tabs->addTab(tr("Instruments"));
    m_tabs->addTab(tr("Drums"));
    m_list = new QTableWidget(CustomNamesPresenter::kNames, 2, this);
    m_list->setHorizontalHeaderLabels({tr("No"), tr("Name")});
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_list->setItemDelegateForColumn(1, new NameDelegate(m_list));
    m_edit = new QPushButton(tr("&Edit"), this);
    m_clear = new QPushButton(tr("&Clear"), this);
    m_clearAll = new QPushButton(tr("Clear &All"), this);
    m_take = new QPushButton(tr("&Take names from:"), this);
    m_sources = new QComboBox(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_tabs, 0, 0, 1, 4);
    grid->addWidget(m_list, 1, 0, 1, 4);
    grid->addWidget(m_edit, 2, 0);
    grid->addWidget(m_clear, 2, 1);
    grid->addWidget(m_clearAll, 2, 2);
    grid->addWidget(m_take, 3, 0);
    grid->addWidget(m_sources, 3, 1, 1, 3);
    grid->addWidget(buttons, 4, 0, 1, 4);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_presenter.setTab(tab == 1 ? CustomNamesPresenter::kDrums : CustomNamesPresenter::kInstruments);
        refresh();
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (m_list->currentRow() >= 0) m_list->editItem(m_list->item(m_list->currentRow(), 1));
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0) return;
        m_presenter.clear(row);
        refresh();
    });
    connect(m_clearAll, &QPushButton::clicked, this, [this] {
        m_presenter.clearAll();
        refresh();
    });
    connect(m_take, &QPushButton::clicked, this, [this] {
        m_presenter.takeNamesFrom(m_sources->currentIndex());
        refresh();
    });
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 1) return;
        m_presenter.setName(item->row(), item->text().toStdString());
    });
    connect(m_list, &QTableWidget::currentCellChanged, this,
            [this](int row) {
                m_clear->setEnabled(row >= 0);
                m_edit->setEnabled(row >= 0);
            });
    refresh();
}

void CustomNamesDialog::refresh() {
    m_filling = true;
    const int row = m_list->currentRow();
    for (int n = 0; n < CustomNamesPresenter::kNames; ++n) {
        auto* number = new QTableWidgetItem(QString::number(n + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        m_list->setItem(n, 0, number);
        m_list->setItem(n, 1, new QTableWidgetItem(QString::fromStdString(m_presenter.name(n))));
    }
    if (row >= 0) m_list->setCurrentCell(row, 1);
    const int source = std::max(0, m_sources->currentIndex());
    m_sources->clear();
    for (int set : m_presenter.sourceSets()) m_sources->addItem(QString::fromStdString(midi::LoadNameSetName(set)));
    m_sources->setCurrentIndex(std::min(source, m_sources->count() - 1));
    m_clear->setEnabled(m_list->currentRow() >= 0);
    m_edit->setEnabled(m_list->currentRow() >= 0);
    m_filling = false;
}

void CustomNamesDialog::accept() {
    // An edit under way is stored first and the dialog stays open.
    if (m_list->currentIndex().isValid() && m_list->indexWidget(m_list->currentIndex())) {
        m_list->setFocus();  // the editor commits as it loses the focus
        return;
    }
    m_presenter.commit();
    QDialog::accept();
}

}  // namespace playback_ui
