/*
 * Builds the Qt windows of the structure dialogs over presenters that hold the working data and
 * the rules. A user action goes to the presenter first, and the widgets are then filled again from
 * it, so what is shown and enabled follows the presenter's state. The dialogs with a list edit one
 * cell at a time in editor widgets of their own: while a cell is open, OK commits that cell and
 * Cancel drops it, and the dialog itself ends only on a further press. Moving to another system
 * goes through a navigator, whose state also sets the six navigation buttons.
 */
#include "dialogs/structure/structure_dialogs.h"

#include <QCheckBox>
#include <QColorDialog>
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
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <QVBoxLayout>
#include <QScrollBar>

#include "dialogs/structure/staff_list_box.h"
#include "document/score_document.h"
#include "framework/ui/range_field.h"
#include "model/score_model.h"
#include "platform/check_message_box.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace dialogs {
namespace {

constexpr std::uint32_t kAddNewPartText = 24607;  // "Add New Part..."
constexpr std::uint32_t kPendingChangesText = 112;

// Gives -1 for an empty field, for text that is no whole number and for one too large for an int;
// " 12 " gives 12. The callers pass the -1 on, and the presenter then rejects it or clamps it like
// any other number.
int typedNumber(const QLineEdit* e) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    return ok ? v : -1;
}

// The item has no owner until setItem hands it to a table, which deletes it when it is replaced or
// the table goes.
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
    // setChecked does not emit clicked, so the first choice has to be passed to the presenter and
    // the two fields by hand.
    choose(ArrangeSystems::kFixedSpacing);
}

void ArrangeSystemsDialog::choose(int radio) {
    m_presenter.Choose(radio);
    m_spacing->setEnabled(m_presenter.spacingEnabled());
    m_systems->setEnabled(m_presenter.systemsEnabled());
}

void ArrangeSystemsDialog::accept() {
    // Both fields are handed over, the disabled one too, before Validate looks at them. Its answer
    // names the field at fault, which gets the focus while the dialog stays open.
    m_presenter.SetSystemsPerPage(typedNumber(m_systems));
    m_presenter.SetSpacing(typedNumber(m_spacing));
    QString message;
    const int bad = m_presenter.Validate(&message);
    if (bad) {
        platform::MessageBoxText(message, platform::MessageIcon::Warning);
        (bad == ArrangeSystems::kSystemsEdit ? m_systems : m_spacing)->setFocus();
        return;
    }
    // The dialog ends with the presenter's result, the id of the chosen radio button, which the
    // caller compares with kFixedSpacing and kFixedCount. A result of 0 leaves the dialog open.
    if (const int result = m_presenter.Ok(nullptr)) done(result);
}

// --- Stave Templates ---

StaveTemplatesDialog::StaveTemplatesDialog(store::StaffSizeTableRef score, QWidget* parent)
    : QDialog(parent), m_presenter(score) {
    setWindowTitle(tr("Stave Templates"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 4, this);
    m_list->setHorizontalHeaderLabels({tr("Stave ID"), tr("Height"), tr("Lines"), tr("LineDistance")});
    // The table's own editing is off, so a value can change only through m_editor and CommitCell,
    // where it is clamped.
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

// Splits each row's text at its tabs, so the fields land in table columns 0 to 3, the same numbers
// that OpenCell expects. setItem deletes the item it replaces, so filling again leaks nothing.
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

// The first OK with a cell open stores the number and fills the list again, so the clamped value
// becomes visible: a typed height of 500 shows as 300. A second OK then copies the table back and
// closes the dialog.
void StaveTemplatesDialog::accept() {
    if (m_presenter.editing()) {
        m_presenter.CommitCell(typedNumber(m_editor));
        m_editor->hide();
        fill();
        return;
    }
    if (m_presenter.Ok()) QDialog::accept();
}

// Esc comes here as well as Cancel. Nothing has been stored for an open cell, so the list still
// shows the right value and needs no new filling.
void StaveTemplatesDialog::reject() {
    if (m_presenter.editing()) {
        m_presenter.CancelCell();
        m_editor->hide();
        return;
    }
    QDialog::reject();
}

// --- Instrument Templates ---

InstrumentTemplatesDialog::InstrumentTemplatesDialog(store::PartTableRef table, model::ScoreModel* score, int initialRow,
                                                     bool addOnOpen, QWidget* parent)
    : QDialog(parent), m_presenter(table, score != nullptr, initialRow), m_navigator(score), m_score(score) {
    setWindowTitle(tr("Instrument Templates"));
    auto* layout = new QVBoxLayout(this);
    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(tr("Instrument names"), this));
    m_programList = new QComboBox(this);
    m_programList->addItems({"GM", "MT32", "RolandGS", "YamahaXG", "Numeric", "Custom"});
    // The stored set is clamped to the six entries of the list. This runs before
    // currentIndexChanged is connected further down, so choosing the entry here does not write it
    // back to the presenter.
    m_programList->setCurrentIndex(std::clamp<int>(m_presenter.table().instrumentNameSet(), 0, 5));
    names->addWidget(m_programList);
    layout->addLayout(names);
    m_list = new QTableWidget(0, 5, this);
    m_list->setHorizontalHeaderLabels({QString(), tr("Name"), tr("Abbr"), tr("Instrument"), tr("Transpose")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    layout->addWidget(m_list);
    m_name = new QLineEdit(this);
    m_value = new QComboBox(this);
    m_name->hide();
    m_value->hide();
    layout->addWidget(m_name);
    layout->addWidget(m_value);
    auto* nav = new QHBoxLayout;
    const QString navTexts[6] = {tr("<< Prev Pa&rt"), tr("<< Prev Pag&e"), tr("<< Prev S&ystem"),
                                 tr("Next &System >>"), tr("Next Pa&ge >>"), tr("Next &Part >>")};
    for (int i = 0; i < 6; ++i) {
        m_nav[i] = new QPushButton(navTexts[i], this);
        nav->addWidget(m_nav[i]);
        // The button's index is cast to NavigatorMove, so the order of the texts has to follow
        // that enum, and refreshButtons lists the enables in the same order. With a cell open,
        // accept only commits it and returns, so the dialog does not close here.
        connect(m_nav[i], &QPushButton::clicked, this, [this, i] {
            if (m_presenter.editing()) accept();  // commits the open cell
            m_navigator.Move(NavigatorMove(i));
            refreshButtons();
        });
    }
    layout->addLayout(nav);
    m_keep = new QCheckBox(tr("Apply these settings in for all future files"), this);
    layout->addWidget(m_keep);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_add = buttons->addButton(tr("&Add"), QDialogButtonBox::ActionRole);
    m_default = buttons->addButton(tr("&Default"), QDialogButtonBox::ActionRole);
    m_reset = buttons->addButton(tr("&Reset Default"), QDialogButtonBox::ActionRole);
    m_settings = buttons->addButton(tr("&Instrument Settings"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &InstrumentTemplatesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &InstrumentTemplatesDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_presenter.Add()) return;
        // The list needs its new row before a cell can be opened in it. Column 1 is the name, so
        // the user can type one at once.
        fill();
        openCell(m_presenter.selectedRow(), 1);
    });
    // The list is filled again after a failure too, once the message has been closed. The handlers
    // below capture this local lambda by value, because it is gone when the constructor returns.
    auto fileAction = [this](bool reset) {
        QString error;
        if (!(reset ? m_presenter.ResetDefault(&error) : m_presenter.Default(&error)))
            platform::MessageBoxText(error, platform::MessageIcon::Error);
        closeEditors();
        fill();
    };
    connect(m_default, &QPushButton::clicked, this, [fileAction] { fileAction(false); });
    connect(m_reset, &QPushButton::clicked, this, [fileAction] { fileAction(true); });
    connect(m_settings, &QPushButton::clicked, this, [this] {
        if (m_score && InstrumentSettingsOpener()) InstrumentSettingsOpener()(*m_score);
        fill();
    });
    connect(m_programList, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_presenter.SetInstrumentNameSet(i);
        fill();
    });
    // One click opens a cell, or just selects the row in the colour column; a double click in that
    // column asks for a colour.
    connect(m_list, &QTableWidget::cellClicked, this, &InstrumentTemplatesDialog::openCell);
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column == 0) chooseColour(row);
    });
    fill();
    // The click waits for the event loop that exec starts, so that the name editor is opened and
    // focused in a running dialog and not inside the constructor. A disabled Add button ignores
    // it.
    if (addOnOpen) QTimer::singleShot(0, m_add, &QPushButton::click);
}

void InstrumentTemplatesDialog::fill() {
    const int selected = m_presenter.selectedRow();
    m_list->setRowCount(m_presenter.rowCount());
    for (int r = 0; r < m_presenter.rowCount(); ++r) {
        auto* strip = item(QString(), false);
        const std::uint32_t c = m_presenter.colour(r);
        // The colour keeps red in its lowest byte, then green, then blue: 0xFF8000 is red 0, green
        // 128, blue 255. Table column 0 holds the strip, so the four texts go one column further
        // right.
        strip->setBackground(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
        m_list->setItem(r, 0, strip);
        const auto texts = m_presenter.RowTexts(r);
        for (int col = 0; col < 4; ++col) {
            QTableWidgetItem* it = item(QString::fromLatin1(texts[std::size_t(col)].c_str()), false);
            if (m_presenter.isDrum(r)) it->setForeground(Qt::red);
            m_list->setItem(r, col + 1, it);
        }
    }
    // The selection is the presenter's, so it is put back after the rows have been rebuilt; -1
    // means none.
    if (selected >= 0) m_list->selectRow(selected);
    refreshButtons();
}

void InstrumentTemplatesDialog::refreshButtons() {
    m_add->setEnabled(m_presenter.addEnabled());
    m_settings->setEnabled(m_presenter.instrumentSettingsEnabled());
    const NavigatorEnables e = m_navigator.enables();
    const bool on[6] = {e.prevPart, e.prevPage, e.prevSystem, e.nextSystem, e.nextPage, e.nextPart};
    for (int i = 0; i < 6; ++i) m_nav[i]->setEnabled(on[i]);
}

void InstrumentTemplatesDialog::closeEditors() {
    m_name->hide();
    m_value->hide();
    m_list->setEnabled(true);
}

void InstrumentTemplatesDialog::openCell(int row, int column) {
    // The presenter holds one open cell at a time. The list is disabled while a cell is open, but
    // this method is also called by the Add button's handler, so the check belongs here.
    if (m_presenter.editing()) accept();  // an open cell is committed first
    m_presenter.Select(row);
    // The presenter does not count the colour strip, so its columns are one lower: a click on
    // table column 1 opens its column 0. A click on the strip only selects the row.
    if (column == 0 || !m_presenter.OpenCell(row, column - 1)) {
        refreshButtons();
        return;
    }
    const int c = m_presenter.editColumn();
    if (c == InstrumentTemplates::kNameColumn || c == InstrumentTemplates::kShortColumn) {
        // The limit is set before the text, because the one line edit serves both name columns and
        // may still carry the other column's length.
        m_name->setMaxLength(c == InstrumentTemplates::kNameColumn ? InstrumentTemplates::kLongNameLimit
                                                                   : InstrumentTemplates::kShortNameLimit);
        m_name->setText(m_presenter.editText());
        m_name->show();
        m_name->selectAll();
        m_name->setFocus();
    } else {
        m_value->clear();
        // What is committed later is the index in this list and not its text, so the entries have
        // to stay in the presenter's order. Drum parts offer the drum names instead of the
        // programs.
        if (c == InstrumentTemplates::kProgramColumn) {
            for (const std::string& n : m_presenter.isDrum(row) ? m_presenter.DrumNames() : m_presenter.ProgramNames())
                m_value->addItem(QString::fromLatin1(n.c_str()));
        } else {
            // The values run downwards, so index 0 is the highest transposition, index
            // kMaxTransposition is 0 and the last one is the lowest. CommitIndex gets that index,
            // so turning the loop round would change what is stored.
            for (int t = InstrumentTemplates::kMaxTransposition; t >= -InstrumentTemplates::kMaxTransposition; --t)
                m_value->addItem(QString::number(t));
        }
        m_value->setCurrentIndex(m_presenter.editIndex());
        m_value->show();
        m_value->setFocus();
    }
    // Keeps clicks off the other rows until closeEditors enables the list again; every way out of
    // an open cell has to pass through it, or the list stays dead.
    m_list->setEnabled(false);
    refreshButtons();
}

void InstrumentTemplatesDialog::chooseColour(int row) {
    if (row < 0 || row >= m_presenter.rowCount()) return;
    const std::uint32_t c = m_presenter.colour(row);
    const QColor chosen = QColorDialog::getColor(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)), this);
    // Cancelling the colour dialog returns an invalid colour, and the part keeps the one it had.
    if (!chosen.isValid()) return;
    // Packs the bytes the way fill unpacks them: red 255, green 128, blue 0 becomes 0x0080FF.
    m_presenter.SetColour(row, std::uint32_t(chosen.red()) | std::uint32_t(chosen.green()) << 8 |
                                   std::uint32_t(chosen.blue()) << 16);
    fill();
}

void InstrumentTemplatesDialog::accept() {
    if (m_presenter.editing()) {
        const int c = m_presenter.editColumn();
        // The column decides which editor holds the value: the two name columns use the line edit,
        // the others the index in the combo box. It is read before the commit, while the cell is
        // still open.
        if (c == InstrumentTemplates::kNameColumn || c == InstrumentTemplates::kShortColumn) m_presenter.CommitText(m_name->text());
        else m_presenter.CommitIndex(m_value->currentIndex());
        closeEditors();
        fill();
        return;
    }
    QString error;
    // The tick for future files goes to the presenter along with the OK. If that fails, the
    // message is shown and the dialog stays open with the edits kept.
    if (!m_presenter.Ok(m_keep->isChecked(), &error)) {
        platform::MessageBoxText(error, platform::MessageIcon::Error);
        return;
    }
    QDialog::accept();
}

void InstrumentTemplatesDialog::reject() {
    if (m_presenter.editing()) {
        m_presenter.CancelCell();
        closeEditors();
        refreshButtons();
        return;
    }
    QDialog::reject();
}

// --- System Manager ---

namespace {

// Right edges of the list's columns in dialog units (the marker, name, abbreviation, four voices,
// line spacing; the staff spacing runs to the right edge).
constexpr int kColumnStops[] = {12, 66, 91, 137, 183, 229, 275, 292};
constexpr int kListStyle = list_style::kRowColours | list_style::kNoDisabledSelection | list_style::kShortenTexts;
constexpr int kListGap = 6;
constexpr int kMaxAbbreviationChars = 15;
constexpr int kMaxPartNameChars = 127;
constexpr int kBoxColumnWidth = 22;

}  // namespace

SystemManagerDialog::SystemManagerDialog(document::CEMFDoc& doc, bool startInSuper, QWidget* parent)
    : QDialog(parent), m_presenter(doc, startInSuper), m_navigator(doc.scoreModel()) {
    setWindowTitle(tr("System Manager"));
    auto* layout = new QVBoxLayout(this);
    m_list = new SystemStaffListBox(this);
    // Dialog units of this font, widened by half: the captions and numbers need the room.
    const int unit = fontMetrics().averageCharWidth();
    // The caption at index c - 1 belongs to list column c, since column 0 holds only the marker.
    const QString captionTexts[] = {tr("Part Name"), tr("Abbr"), tr("Voice 1"), tr("Voice 2"), tr("Voice 3"),
                                    tr("Voice 4"), tr("Line Spc."), tr("Staff Spc.")};
    std::vector<int> edges;
    // A dialog unit is a quarter of the average character width, and half as much again makes 3/8.
    // With characters 8 pixels wide the stop at 66 lands at 198. Multiplying first keeps the
    // division from dropping more than a fraction of a pixel.
    for (const int stop : kColumnStops) edges.push_back(stop * unit * 3 / 8);
    // A column is at least as wide as its caption; the columns right of it move along.
    for (std::size_t c = 1; c < edges.size(); ++c) {
        // A column 40 wide whose caption takes 50 lacks 50 + 6 - 40 = 16 pixels. Its right edge
        // and all edges after it move by 16, so the widths of the later columns stay the same.
        const int missing = fontMetrics().horizontalAdvance(captionTexts[c - 1]) + kListGap - (edges[c] - edges[c - 1]);
        if (missing > 0)
            for (std::size_t k = c; k < edges.size(); ++k) edges[k] += missing;
    }
    m_list->SetTabStops(edges);
    m_list->SetListStyle(kListStyle);
    m_list->SetGap(kListGap);
    m_list->SetMarkerColumn(0);
    m_list->SetBackground(palette().color(QPalette::Button));
    m_list->setMinimumWidth(edges.back() + 12 * unit);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column captions over the list, at its tab stops.
    auto* captions = new QWidget(this);
    for (int c = 1; c <= 8; ++c) {
        auto* label = new QLabel(captionTexts[c - 1], captions);
        const int left = edges[std::size_t(c - 1)];
        // The last column has no right edge among the stops, so its width is the same 12 units
        // that the list's minimum width allows for, or more if the caption needs it. The labels
        // start at kBoxColumnWidth because the list stands to the right of the visibility boxes.
        const int right = c < int(edges.size()) ? edges[std::size_t(c)]
                                                : left + std::max(12 * unit, fontMetrics().horizontalAdvance(captionTexts[c - 1]) + kListGap);
        label->setGeometry(kBoxColumnWidth + left + kListGap, 0, right - left - kListGap, fontMetrics().height() + 2);
    }
    // The labels are placed by hand and not by a layout, so the widget has no height of its own to
    // offer and would collapse without this.
    captions->setMinimumHeight(fontMetrics().height() + 4);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(tr("Visibility"), this));
    header->addStretch();
    layout->addLayout(header);
    layout->addWidget(captions);
    auto* rows = new QHBoxLayout;
    m_boxColumn = new QWidget(this);
    m_boxColumn->setFixedWidth(kBoxColumnWidth);
    rows->addWidget(m_boxColumn);
    rows->addWidget(m_list, 1);
    layout->addLayout(rows, 1);
    auto* voiceBoxes = new QHBoxLayout;
    voiceBoxes->addWidget(new QLabel(tr("Keep voices:"), this));
    for (int v = 0; v < 4; ++v) {
        m_voiceKept[v] = new QCheckBox(tr("Voice %1").arg(v + 1), this);
        voiceBoxes->addWidget(m_voiceKept[v]);
        // The boxes of this dialog listen to clicked and not to toggled, so the setChecked calls
        // that show the presenter's state do not come back as edits. With no row selected the
        // click changes nothing.
        connect(m_voiceKept[v], &QCheckBox::clicked, this, [this, v](bool on) {
            const int row = m_list->currentRow();
            if (row >= 0) m_presenter.SetVoiceKept(row, v, on);
        });
    }
    voiceBoxes->addStretch();
    layout->addLayout(voiceBoxes);

    // The cell editors, over the list's rows while open.
    m_nameEdit = new QComboBox(m_list->viewport());
    m_nameEdit->setEditable(true);
    m_nameEdit->lineEdit()->setMaxLength(kMaxPartNameChars);
    m_abbreviationEdit = new QLineEdit(m_list->viewport());
    m_abbreviationEdit->setMaxLength(kMaxAbbreviationChars);
    m_spacingEdit = new framework::RangeField(m_list->viewport());
    m_spacingEdit->setRange(SystemManager::kMinSpacing, SystemManager::kMaxSpacing);
    m_voiceEdit = new QComboBox(m_list->viewport());
    for (QWidget* w : {static_cast<QWidget*>(m_nameEdit), static_cast<QWidget*>(m_abbreviationEdit),
                       static_cast<QWidget*>(m_spacingEdit), static_cast<QWidget*>(m_voiceEdit)})
        w->hide();
    // The signal comes from the user's choice and not from setCurrentIndex, so filling the list in
    // openCell does not start this. Entry 0 is "Add New Part..."; any other name waits for the
    // commit.
    connect(m_nameEdit, &QComboBox::activated, this, [this](int index) {
        if (index == 0) addNewPart();
    });

    auto* row = new QHBoxLayout;
    auto* controllingLabel = new QLabel(tr("Controlling &System"), this);
    row->addWidget(controllingLabel);
    m_controlling = new QComboBox(this);
    controllingLabel->setBuddy(m_controlling);
    m_controlling->addItems({tr("Active"), tr("Super")});
    row->addWidget(m_controlling);
    auto* applyToLabel = new QLabel(tr("A&pply To"), this);
    row->addWidget(applyToLabel);
    m_applyTo = new QComboBox(this);
    applyToLabel->setBuddy(m_applyTo);
    for (auto [text, value] : {std::pair{tr("System"), apply_to::kSystem}, {tr("System +"), apply_to::kSystemPlus},
                               {tr("Score \\ Part"), apply_to::kScorePart}, {tr("Super System"), apply_to::kSuperSystem},
                               {tr("All"), apply_to::kAll}})
        m_applyTo->addItem(text, value);
    // Index 4 is "All". The signal is connected later, so the presenter is not called here.
    // Elsewhere the value is taken from the item's data, not from its place in the list.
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
            // Shows the presenter's view of all four aspects again, since the click reached just
            // one of them.
            refreshButtons();
        });
    }
    layout->addLayout(aspects);
    auto* nav = new QHBoxLayout;
    const QString navTexts[6] = {tr("<< Prev Pa&rt"), tr("<< Prev Pag&e"), tr("<< Prev S&ystem"),
                                 tr("Next &System >>"), tr("Next Pa&ge >>"), tr("Next &Part >>")};
    for (int i = 0; i < 6; ++i) {
        m_nav[i] = new QPushButton(navTexts[i], this);
        nav->addWidget(m_nav[i]);
        connect(m_nav[i], &QPushButton::clicked, this, [this, i] { move(NavigatorMove(i)); });
    }
    layout->addLayout(nav);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_apply = buttons->addButton(tr("App&ly"), QDialogButtonBox::ApplyRole);
    m_applyNew = buttons->addButton(tr("Apply to &New"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SystemManagerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SystemManagerDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &SystemManagerDialog::apply);
    connect(m_applyNew, &QPushButton::clicked, this, &SystemManagerDialog::applyToNew);
    connect(m_controlling, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The open cell belongs to the system controlled so far, so it is committed before the
        // presenter switches. The fill afterwards replaces every row.
        commitCell();
        m_presenter.SetControlling(i == 1 ? Controlling::kSuper : Controlling::kActive);
        fill();
    });
    connect(m_applyTo, &QComboBox::currentIndexChanged, this, [this](int) {
        commitCell();
        m_presenter.SetApplyTo(m_applyTo->currentData().toInt());
        fill();
    });
    // The list tells of every scroll, key and selection change: the boxes beside it follow, and an
    // open editor is committed before its row moves away.
    m_list->onScroll = [this](int code, int) {
        if (code == sb::kThumbTrack && m_editor) commitCell();
        placeRowControls();
    };
    // The point arrives in the coordinates of the list's parent and has to be mapped to the
    // viewport, where rows and columns are measured. A click below the last row has no valid index
    // and opens nothing.
    m_list->onLeftClick = [this](QPoint at, Qt::KeyboardModifiers) {
        const QPoint p = m_list->viewport()->mapFrom(m_list->parentWidget(), at);
        const QModelIndex index = m_list->indexAt(p);
        if (index.isValid()) openCell(index.row(), m_list->ColumnAt(p.x()));
    };
    // The signal is already connected, so starting in "Super" runs the handler above and tells the
    // presenter. For "Active" the index is 0 already and no signal comes, which is why fill is
    // called here in any case.
    m_controlling->setCurrentIndex(startInSuper ? 1 : 0);
    fill();
}

QCheckBox* SystemManagerDialog::visibilityBox(int row) const {
    return row >= 0 && row < int(m_visibility.size()) ? m_visibility[std::size_t(row)] : nullptr;
}

// Answers null when no cell is open and when the open editor is one of the two combo boxes.
QLineEdit* SystemManagerDialog::textEditor() const {
    if (m_editor == m_abbreviationEdit) return m_abbreviationEdit;
    if (m_editor == m_spacingEdit) return m_spacingEdit;
    return nullptr;
}

void SystemManagerDialog::fill() {
    m_filling = true;
    // Clearing the list loses the selected row and the scroll position, so both are taken first
    // and put back once the rows exist again.
    const int selected = m_list->currentRow();
    const int top = m_list->verticalScrollBar()->value();
    m_list->clear();
    const SystemManagerOptions& o = m_presenter.options();
    std::vector<ColumnStyle>& columns = m_list->columnStyles();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int column = int(c);
        // The marker column is always enabled; the others follow the option of their group: name
        // and abbreviation, the four voices, then line and staff spacing.
        columns[c].enabled = column == 0 || (column <= kAbbreviationColumn && o.namesEditable) ||
                             (column >= kFirstVoiceColumn && column < kLineColumn && o.instrumentsEditable) ||
                             (column >= kLineColumn && o.spacingEditable);
    }
    const QColor text = palette().color(QPalette::WindowText);
    for (int r = 0; r < m_presenter.rowCount(); ++r) {
        m_list->AddRow(QString::fromLatin1(m_presenter.RowText(r).c_str()));
        m_list->SetItemColor(r, m_presenter.rowMarked(r) ? QColor(Qt::red) : text);
        m_list->SetRowEnabled(r, true);
    }
    // Boxes are added when there are more rows than before, and kept when there are fewer. Each
    // handler holds its row number, which stays right because the boxes are never reordered here.
    // Keeping them also lets a box's own click handler call fill without deleting the box that is
    // sending the signal.
    while (int(m_visibility.size()) < m_presenter.rowCount()) {
        auto* box = new QCheckBox(m_boxColumn);
        const int r = int(m_visibility.size());
        connect(box, &QCheckBox::clicked, this, [this, r](bool on) {
            if (m_filling) return;
            commitCell();
            m_presenter.SetStaffShown(r, on);
            fill();
        });
        m_visibility.push_back(box);
    }
    for (int r = 0; r < int(m_visibility.size()); ++r) {
        QCheckBox* box = m_visibility[std::size_t(r)];
        // Boxes left over from a longer list are disabled and unticked here, and placeRowControls
        // hides them.
        box->setEnabled(r < m_presenter.rowCount() && o.visibilityBoxes);
        box->setChecked(r < m_presenter.rowCount() && m_presenter.rowShown(r));
    }
    // A row that no longer exists is not selected again: with row 5 chosen and four rows left,
    // nothing is selected.
    if (selected >= 0 && selected < m_list->count()) m_list->setCurrentRow(selected);
    m_list->verticalScrollBar()->setValue(top);
    m_filling = false;
    // Comes after the rows and the scroll position are back, because the boxes and the open editor
    // are placed by the rows' rectangles.
    placeRowControls();
    refreshButtons();
}

void SystemManagerDialog::placeRowControls() {
    // A visibility box stands beside each row in view; those of rows out of view are hidden.
    const QRect view = m_list->viewport()->rect();
    for (int r = 0; r < int(m_visibility.size()); ++r) {
        QCheckBox* box = m_visibility[std::size_t(r)];
        const QRect cell = r < m_list->count() ? m_list->visualItemRect(m_list->item(r)) : QRect();
        // Both the top and the bottom of the row have to be in view, so a row cut off at an edge
        // has no box and none sticks out beside the list.
        const bool inView = r < m_presenter.rowCount() && cell.isValid() && view.contains(cell.topLeft()) &&
                            view.contains(cell.bottomLeft());
        if (inView) {
            // The viewport and the box column are not parent and child, so the point is mapped up
            // to the dialog and down again. The box is centred on its row: 14 high in a row of 20,
            // it starts 3 below the row's top.
            const QPoint at = m_boxColumn->mapFrom(this, m_list->viewport()->mapTo(this, cell.topLeft()));
            box->setGeometry(0, at.y() + (cell.height() - box->sizeHint().height()) / 2, kBoxColumnWidth,
                             box->sizeHint().height());
        }
        box->setVisible(inView);
    }
    // The voice-kept boxes show the selected staff's flags, usable for a shown staff under "Active".
    const int row = m_list->currentRow();
    const bool usable = m_presenter.options().voiceBoxes && row >= 0 && m_presenter.rowShown(row);
    for (int v = 0; v < 4; ++v) {
        m_voiceKept[v]->setEnabled(usable);
        m_voiceKept[v]->setChecked(row >= 0 && row < m_presenter.rowCount() && m_presenter.voiceKept(row, v));
    }
    if (m_editor) {
        const QRect cell = m_list->CellRect(m_editRow, m_editColumn);
        // The name editor also covers the abbreviation cell, to give long names room. Every editor
        // reaches 2 pixels above and below its row, so a row 18 high gets an editor 22 high.
        const QRect across = m_editColumn == kNameColumn ? cell.united(m_list->CellRect(m_editRow, kAbbreviationColumn)) : cell;
        m_editor->setGeometry(across.adjusted(0, -2, 0, 2));
    }
}

void SystemManagerDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeRowControls();
}

// The fill in the constructor runs before the layout has its final sizes, so the boxes are placed
// again now that the rows are where they will be seen.
void SystemManagerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    placeRowControls();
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
    // While an editor is open OK commits it; Apply and Apply to New wait for it.
    m_ok->setEnabled(m_editor || m_presenter.okEnabled());
    m_apply->setEnabled(!m_editor && m_presenter.okEnabled());
    const NavigatorEnables e = m_navigator.enables();
    // The order has to match the button texts in the constructor, which is also the order of
    // NavigatorMove.
    const bool on[6] = {e.prevPart, e.prevPage, e.prevSystem, e.nextSystem, e.nextPage, e.nextPart};
    for (int i = 0; i < 6; ++i) m_nav[i]->setEnabled(on[i]);
    m_applyNew->setEnabled(!m_editor && m_presenter.applyToNewEnabled());
}

bool SystemManagerDialog::openCell(int row, int column) {
    // The cell that is open is committed before anything is read, because the commit can change
    // the row texts used below. If its value is refused, that cell stays open and the new one is
    // not opened.
    if (m_editor && !commitCell()) return false;
    const SystemManagerOptions& o = m_presenter.options();
    if (row < 0 || row >= m_presenter.rowCount()) return false;
    // Under "Active" a staff that is not shown cannot be edited.
    if (m_presenter.controlling() == Controlling::kActive && !m_presenter.rowShown(row)) return false;
    const QStringList cells = QString::fromLatin1(m_presenter.RowText(row).c_str()).split('\t');
    const auto cellText = [&](int c) { return c < cells.size() ? cells[c] : QString(); };
    QWidget* editor = nullptr;
    if (column == kNameColumn && o.namesEditable) {
        m_nameEdit->clear();
        m_nameEdit->addItem(platform::loadQString(kAddNewPartText));
        for (const std::string& name : m_presenter.PartNameItems()) m_nameEdit->addItem(QString::fromLatin1(name.c_str()));
        // Filling the box would leave its first entry, "Add New Part...", as the text. No entry is
        // made current, and the cell's own name is put in the field.
        m_nameEdit->setCurrentIndex(-1);
        m_nameEdit->setEditText(cellText(column));
        editor = m_nameEdit;
    } else if (column == kAbbreviationColumn && o.namesEditable) {
        m_abbreviationEdit->setText(cellText(column));
        editor = m_abbreviationEdit;
    } else if (column >= kFirstVoiceColumn && column < kLineColumn && o.instrumentsEditable &&
               m_presenter.voiceHoldsNotes(row, column - kFirstVoiceColumn)) {
        // The columns of the four voices are numbered from kFirstVoiceColumn, so the first one is
        // voice 0. A voice without notes never gets here and has no editor.
        const int voice = column - kFirstVoiceColumn;
        m_voiceEdit->clear();
        for (const std::string& name : m_presenter.VoiceNames(row, voice)) m_voiceEdit->addItem(QString::fromLatin1(name.c_str()));
        m_voiceEdit->setCurrentIndex(m_presenter.voiceProgram(row, voice));
        editor = m_voiceEdit;
    } else if ((column == kLineColumn || column == kStaffColumn) && o.spacingEditable) {
        m_spacingEdit->setText(cellText(column));
        editor = m_spacingEdit;
    }
    if (!editor) return false;
    m_list->setCurrentRow(row);
    // The editor, row and column are set together, before placeRowControls, which uses all three
    // to find the place. Only then is the editor shown, so it does not appear at its previous cell
    // first.
    m_editor = editor;
    m_editRow = row;
    m_editColumn = column;
    placeRowControls();
    editor->show();
    editor->setFocus();
    refreshButtons();
    return true;
}

// Stores nothing; commitCell has done so beforehand, and reject drops the text this way. A null
// m_editor is the sign used throughout the dialog that no cell is open.
void SystemManagerDialog::closeEditor() {
    if (m_editor) m_editor->hide();
    m_editor = nullptr;
    m_editRow = m_editColumn = -1;
}

// True means that no cell is open any more, also when none was open to begin with. False comes
// only from a spacing that cannot be read or for which no size is left; the editor then stays open
// with the typed text, and callers that move on have to stop.
bool SystemManagerDialog::commitCell() {
    if (!m_editor) return true;
    const int row = m_editRow, column = m_editColumn;
    CellResult result = CellResult::kUnchanged;
    if (m_editor == m_nameEdit) {
        // Texts pass to the presenter as Latin-1, one byte for each character, and fill reads them
        // back the same way. Characters outside Latin-1 do not survive this.
        result = m_presenter.CommitPartName(row, m_nameEdit->currentText().toLatin1().toStdString());
    } else if (m_editor == m_abbreviationEdit) {
        result = m_presenter.CommitAbbreviation(row, m_abbreviationEdit->text().toLatin1().toStdString());
    } else if (m_editor == m_voiceEdit) {
        result = m_presenter.CommitVoiceInstrument(row, column - kFirstVoiceColumn, m_voiceEdit->currentIndex());
    } else if (m_editor == m_spacingEdit) {
        int value = 0;
        if (!m_spacingEdit->read(value)) return false;  // said, marked and focused; the cell stays open
        result = column == kLineColumn ? m_presenter.CommitLineSpacing(row, value) : m_presenter.CommitStaffSpacing(row, value);
        if (result == CellResult::kNoSizeLeft) return false;
    }
    (void)result;
    // The editor is closed before the fill, so a commitCell called from the list's scroll handler
    // meanwhile finds nothing open and returns at once, and placeRowControls does not place an
    // editor that is done with.
    closeEditor();
    fill();
    return true;
}

void SystemManagerDialog::addNewPart() {
    const int row = m_editRow;
    if (row < 0) return;
    // The presenter supplies a part table and calls back for the choice. The nested dialog edits
    // that table without a score, starts by adding a part, and has its table and chosen name
    // copied out while it still exists. A false answer, for Cancel or for no choice, leaves the
    // table and the name as they came.
    const CellResult result = m_presenter.AddNewPart(row, [this](model::PartTableBytes& table, std::string& chosen) {
        InstrumentTemplatesDialog templates(table.table(), nullptr, -1, true, this);
        if (templates.exec() != QDialog::Accepted || !templates.presenter().hasChoice()) return false;
        std::memcpy(table.bytes.data(), templates.presenter().table().data(), table.bytes.size());
        chosen = templates.presenter().chosenName();
        return true;
    });
    if (result == CellResult::kStored) {
        // The part name is committed at once.
        closeEditor();
        fill();
    } else {
        // The field still reads "Add New Part...", which would be committed as a name. The row's
        // own name is put back and the cell stays open.
        m_nameEdit->setCurrentIndex(-1);
        m_nameEdit->setEditText(QString::fromLatin1(m_presenter.RowText(row).c_str()).section('\t', kNameColumn, kNameColumn));
    }
}

bool SystemManagerDialog::move(NavigatorMove to) {
    // The order matters: the commit can make the working copy dirty, so the question about pending
    // changes comes after it, and both come before the navigator moves, while the changes still
    // belong to the system shown.
    if (!commitCell()) return false;
    bool dirty = m_presenter.dirty();
    const bool go = ConfirmPendingChanges(dirty, [this] { m_presenter.Apply(false); }, [](bool& dontAsk) {
        int checked = 0;
        const int answer = platform::ShowCheckMessageBoxButtons(platform::kAppTitleStringId, kPendingChangesText,
                                                                platform::kDoNotDisplayDialogStringId, 24634, 24650, 24603,
                                                                0, &checked, 1);
        dontAsk = checked != 0;
        // Yes becomes 0, No becomes 1, and anything else, such as closing the box, becomes 2.
        return answer == platform::kIdYes ? 0 : answer == platform::kIdNo ? 1 : 2;
    });
    if (!go || !m_navigator.Move(to)) return false;
    // The presenter takes up the new position first, so that the fill shows the new system and not
    // the old one. When the navigator cannot move, neither is called and the rows stay.
    m_presenter.OnPositionChanged();
    fill();
    return true;
}

void SystemManagerDialog::apply() {
    if (m_editor) {
        commitCell();
        return;
    }
    // The dialog stays open after applying, so the list is filled again with what the presenter
    // holds now.
    m_presenter.Apply(false);
    fill();
}

void SystemManagerDialog::accept() {
    if (m_editor) {
        commitCell();
        refreshButtons();
        return;
    }
    // The question passed along concerns lost notes, and its answer has the same three values as
    // the one in move. Here it is the presenter that decides whether to ask.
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
        // Ends just as the Apply to New button does, so the caller handles both in one place. With
        // any result but these two the dialog stays open and shows the current rows again.
        case ApplyResult::kNewDocument: done(kApplyToNew); break;
        default: fill(); break;
    }
}

void SystemManagerDialog::reject() {
    if (m_editor) {
        // Drops the typed text without storing it; the fill then brings the buttons back to their
        // state with no cell open.
        closeEditor();
        fill();
        return;
    }
    QDialog::reject();
}

// Applies nothing itself: the caller sees kApplyToNew and takes the working copies from the
// presenter while the dialog object still exists.
void SystemManagerDialog::applyToNew() { done(kApplyToNew); }

}  // namespace dialogs
