/*
 * Edits the names of the custom instrument set and the custom drum set in a working copy, which
 * commit() writes to the name tables when the dialog is accepted. The presenter keeps both sets in
 * one array, instruments first, and its tab picks the half that the row calls work on. The dialog
 * mirrors that half in a table: refresh() rewrites the table after a tab change, a clear or a
 * take, and itemChanged carries in-place edits back. While an editor is open, OK and Cancel end
 * the edit and not the dialog.
 */
#include "playback_ui/midi_settings/custom_names_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <utility>

#include "midi/objects/name_sets.h"

namespace playback_ui {
namespace {

constexpr int kNameChars = 63;
constexpr int kFirstDrumSource = 7;
constexpr int kInstrumentSources = 5;
constexpr int kDrumSources = 4;

// The limit counts QString characters, not bytes: a name of 40 two-byte letters takes 80 bytes and
// is still kept whole.
std::string capped(const std::string& name) {
    const QString text = QString::fromStdString(name);
    return text.size() <= kNameChars ? name : text.left(kNameChars).toStdString();
}

// The in-place editor takes at most 63 characters, as the tables do; the dialog watches its keys.
class NameDelegate final : public QStyledItemDelegate {
public:
    // `keys` is the object whose eventFilter() sees the editor's events before the editor does;
    // the delegate only points to it.
    NameDelegate(QObject* keys, QObject* parent) : QStyledItemDelegate(parent), m_keys(keys) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(kNameChars);
        if (editor) editor->installEventFilter(m_keys);
        return editor;
    }

private:
    QObject* m_keys;
};

// Qt reports the main key as Return and the one on the keypad as Enter.
bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

}  // namespace

// Both sets are loaded at once, so switching tabs loses no edits.
CustomNamesPresenter::CustomNamesPresenter() {
    for (int n = 0; n < kNames; ++n) {
        m_names[std::size_t(n)] = midi::GetInstrumentName(n, midi::kCustomInstrumentSet);
        m_names[std::size_t(kNames + n)] = midi::GetDrumName(n, midi::kCustomDrumSet);
    }
}

// Row 5 of the drums is element kNames + 5, which needs kInstruments to be 0 and kDrums 1, the
// layout the constructor and commit() use. The row is not checked here; callers must keep it
// within 0 to kNames - 1.
std::string& CustomNamesPresenter::slot(int row) { return m_names[std::size_t(m_tab * kNames + row)]; }

const std::string& CustomNamesPresenter::name(int row) const {
    // The function returns a reference, so a row out of range needs an empty string that outlives
    // the call.
    static const std::string none;
    return row >= 0 && row < kNames ? m_names[std::size_t(m_tab * kNames + row)] : none;
}

void CustomNamesPresenter::setName(int row, const std::string& name) {
    // Capped here as well as in the editor, so the limit holds for callers that do not go through
    // the editor. A row out of range is ignored.
    if (row >= 0 && row < kNames) slot(row) = capped(name);
}

// Empties the names of the current tab only; the other half of the array stays.
void CustomNamesPresenter::clearAll() {
    for (int n = 0; n < kNames; ++n) slot(n).clear();
}

// Instruments can be taken from sets 0 to 4, drums from sets 7 to 10. The order here is the order
// of the dialog's combo box.
std::vector<int> CustomNamesPresenter::sourceSets() const {
    std::vector<int> sets;
    if (m_tab == kInstruments)
        for (int s = 0; s < kInstrumentSources; ++s) sets.push_back(s);
    else
        for (int s = 0; s < kDrumSources; ++s) sets.push_back(kFirstDrumSource + s);
    return sets;
}

// The argument is a position in sourceSets(), not a set number: on the drums tab, 2 means set 9.
// An empty selection, -1, changes nothing.
void CustomNamesPresenter::takeNamesFrom(int sourceIndex) {
    const std::vector<int> sets = sourceSets();
    if (sourceIndex < 0 || sourceIndex >= static_cast<int>(sets.size())) return;
    const int set = sets[std::size_t(sourceIndex)];
    for (int n = 0; n < kNames; ++n)
        slot(n) = m_tab == kDrums ? midi::GetDrumName(n, set) : midi::GetInstrumentName(n, set);
}

void CustomNamesPresenter::commit() const {
    // Both halves are written, whichever tab is showing.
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
    // The dialog is passed as the key watcher and the table as the owner. The pointer is kept
    // because endEdit() emits the delegate's signals itself.
    m_names = new NameDelegate(this, m_list);
    m_list->setItemDelegateForColumn(1, m_names);
    // Keys arrive at the table but mouse events at its viewport, so eventFilter() has to watch
    // both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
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
    // A click on OK or Cancel leaves the focus in an open editor, so that OK stores its edit and
    // Cancel gives it up, each keeping the dialog open.
    for (QAbstractButton* b : buttons->buttons()) b->setFocusPolicy(Qt::TabFocus);
    // The presenter must change tab before refresh() reads the names and the source sets from it.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        m_presenter.setTab(tab == 1 ? CustomNamesPresenter::kDrums : CustomNamesPresenter::kInstruments);
        refresh();
    });
    connect(m_edit, &QPushButton::clicked, this, [this] { beginEdit(m_list->currentRow()); });
    // The editor's own commits and reverts (a click elsewhere, Escape) end the edit too.
    connect(m_names, &QAbstractItemDelegate::closeEditor, this, [this] { updateButtons(); }, Qt::QueuedConnection);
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
    // refresh() also changes items while filling the table; m_filling keeps those changes from
    // being taken for edits.
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != 1) return;
        m_presenter.setName(item->row(), item->text().toStdString());
    });
    connect(m_list, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
    // Comes last because it uses the table, the combo box and the buttons created above.
    refresh();
}

// indexWidget() also returns an open in-place editor, which is how the dialog tells that an edit
// is under way. Only the current row is looked at, so an edit must be ended before the current
// cell moves.
QWidget* CustomNamesDialog::editor() const {
    const int row = m_list->currentRow();
    return row < 0 ? nullptr : m_list->indexWidget(m_list->model()->index(row, 1));
}

void CustomNamesDialog::beginEdit(int row) {
    if (row < 0 || row >= CustomNamesPresenter::kNames) return;
    // Stores an edit in another row while editor() can still find it; without one this does
    // nothing.
    endEdit(true);
    m_list->setCurrentCell(row, 1);
    m_list->editItem(m_list->item(row, 1));
    if (QWidget* e = editor()) {
        // With the whole name selected, typing replaces it.
        if (auto* line = qobject_cast<QLineEdit*>(e)) line->selectAll();
        e->setFocus();
    }
    updateButtons();
}

void CustomNamesDialog::endEdit(bool store) {
    QWidget* e = editor();
    if (!e) return;
    // Committing must come before closing, which removes the editor. The view writes the text into
    // the item, and itemChanged passes it on to the presenter.
    if (store) Q_EMIT m_names->commitData(e);
    Q_EMIT m_names->closeEditor(e, QAbstractItemDelegate::NoHint);
    m_list->setFocus();
    updateButtons();
}

// Clearing, taking names and switching tabs end in refresh(), which replaces the table's items, so
// these controls are off while an editor is open. OK and Cancel stay usable because they are what
// ends the edit.
void CustomNamesDialog::updateButtons() {
    const bool editing = editor() != nullptr;
    const bool row = m_list->currentRow() >= 0;
    m_edit->setEnabled(row && !editing);
    m_clear->setEnabled(row && !editing);
    for (QWidget* w : {static_cast<QWidget*>(m_clearAll), static_cast<QWidget*>(m_tabs), static_cast<QWidget*>(m_take),
                       static_cast<QWidget*>(m_sources)})
        w->setEnabled(!editing);
}

bool CustomNamesDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_list && isEnter(key) && !editor()) {
            // Enter on the list edits the chosen name; it does not close the dialog.
            beginEdit(m_list->currentRow());
            return true;
        }
        if (watched == editor() && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // The arrows carry the edit to the row above or below; at either end it stays.
            const int row = m_list->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1);
            // beginEdit() stores the text of the row being left before it moves on.
            if (row >= 0 && row < CustomNamesPresenter::kNames) beginEdit(row);
            return true;
        }
    }
    if (watched == m_list->viewport()) {
        // A click on a row while editing stores the edit (the editor loses the focus) and edits
        // that row.
        if (event->type() == QEvent::MouseButtonPress) m_editOnRelease = editor() != nullptr;
        // By the time of the release the editor has closed, so the press has noted that there was
        // one. The exchange clears the note, so one press serves one release. A click below the
        // last row has no valid index and starts no new edit.
        if (event->type() == QEvent::MouseButtonRelease && std::exchange(m_editOnRelease, false)) {
            const QModelIndex at = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (at.isValid()) beginEdit(at.row());
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Replaces all items of the table, so item pointers taken earlier are no longer valid. The current
// row is kept across the rebuild.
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
    // The source is kept by position. Going from the fifth instrument source, index 4, to the four
    // drum sources gives 3, the last one; on the first call the index is -1 and becomes 0.
    const int source = std::max(0, m_sources->currentIndex());
    m_sources->clear();
    for (int set : m_presenter.sourceSets()) m_sources->addItem(QString::fromStdString(midi::LoadNameSetName(set)));
    m_sources->setCurrentIndex(std::min(source, m_sources->count() - 1));
    m_filling = false;
    updateButtons();
}

void CustomNamesDialog::accept() {
    // An edit under way is stored and the dialog stays open.
    if (editor()) {
        endEdit(true);
        return;
    }
    // The name tables are written before the dialog closes; reject() has no such step, so Cancel
    // leaves them as they were.
    m_presenter.commit();
    QDialog::accept();
}

// QDialog also calls this for Escape and for closing the window, so during an edit those too give
// up only the edit.
void CustomNamesDialog::reject() {
    // An edit under way is given up and the dialog stays open.
    if (editor()) {
        endEdit(false);
        return;
    }
    QDialog::reject();
}

}  // namespace playback_ui
