/*
 * Runs the drum section editor as widgets around an AutoDrumTrackModel. Signals from the controls
 * call the model, and wherever the sections or their selection may change, sync() then writes the
 * lines, field ranges and button states back with the signals held. The style table has its own
 * filler, fillStyles(), because only a sort changes it. RunAutoDrumTrackDialog() converts the
 * document's sections for the dialog and stores the result only after OK. InstallScoreDrumTracks()
 * registers the same conversion for making MIDI from a score.
 */
#include "playback_ui/midi_settings/auto_drum_track_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "conversion/score_to_midi/drum_track_source.h"
#include "document/score_document.h"

namespace playback_ui {
namespace {

QString fromBytes(const std::string& text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

// The list box's tab stop, in characters.
QString sectionText(const std::string& line) {
    // Only the first tab is replaced, by enough spaces to reach column 12 but at least two. A tab
    // at position 9 becomes 3 spaces; one at 11 would leave 1, so it becomes 2 and the rest starts
    // at column 13.
    QString text = fromBytes(line);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) text.replace(tab, 1, QString(std::max<qsizetype>(12 - tab, 2), QLatin1Char(' ')));
    return text;
}

// The range goes in before the value because a spin box clamps setValue() to its current range.
// Both calls can emit valueChanged, so the caller must hold the box's signals. A hidden field
// keeps its old numbers.
void applyField(QSpinBox* box, const AutoDrumTrackModel::MeasureField& field) {
    box->setEnabled(field.enabled);
    box->setVisible(field.shown);
    if (field.shown) {
        box->setRange(field.minimum, field.maximum);
        box->setValue(field.value);
    }
}

}  // namespace

AutoDrumTrackDialog::AutoDrumTrackDialog(midi::DrumSectionList sections, QWidget* parent)
    : QDialog(parent), m_model(std::move(sections)) {
    setWindowTitle(QStringLiteral("Automatic Drum Track"));

    m_styles = new QTreeWidget(this);
    m_styles->setRootIsDecorated(false);
    m_styles->setColumnCount(AutoDrumTrackModel::kColumns);
    m_styles->setHeaderLabels({QStringLiteral("Drum pattern"), QStringLiteral("Style"), QStringLiteral("Beats"),
                               QStringLiteral("Measures")});
    // One width for each column: the loop runs to kColumns, so a new column needs an entry here
    // too.
    const int widths[] = {130, 100, 50, 58};
    for (int c = 0; c < AutoDrumTrackModel::kColumns; ++c) m_styles->setColumnWidth(c, widths[c]);
    m_styles->header()->setSectionsClickable(true);

    m_from = new QSpinBox(this);
    m_from->setRange(AutoDrumTrackModel::kFirstOffered, AutoDrumTrackModel::kLastOffered);
    // The model also starts at 1, so the two agree before valueChanged is connected.
    m_from->setValue(1);
    m_insert = new QPushButton(QStringLiteral("Insert"), this);
    m_insertSilents = new QPushButton(QStringLiteral("Insert Silents"), this);
    m_list = new QListWidget(this);
    // The measure ranges line up in columns.
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_clear = new QPushButton(QStringLiteral("X"), this);
    m_deleteAll = new QPushButton(QStringLiteral("Delete all"), this);
    m_swapPrev = new QPushButton(QStringLiteral("Swap with prev."), this);
    m_swapNext = new QPushButton(QStringLiteral("Swap with next"), this);
    m_begin = new QSpinBox(this);
    m_end = new QSpinBox(this);
    // Without keyboard tracking a typed number is reported once it is complete. With it, typing 12
    // would first report 1, and setBegin(1) would already have moved the section.
    for (QSpinBox* box : {m_from, m_begin, m_end}) box->setKeyboardTracking(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* insertRow = new QHBoxLayout;
    insertRow->addWidget(new QLabel(QStringLiteral("from measure no."), this));
    insertRow->addWidget(m_from);
    insertRow->addWidget(m_insert);
    insertRow->addWidget(m_insertSilents);
    auto* side = new QGridLayout;
    side->addWidget(m_clear, 0, 0, 1, 2);
    side->addWidget(m_deleteAll, 1, 0, 1, 2);
    side->addWidget(m_swapPrev, 2, 0, 1, 2);
    side->addWidget(m_swapNext, 3, 0, 1, 2);
    side->addWidget(new QLabel(QStringLiteral("Begin:"), this), 4, 0);
    side->addWidget(m_begin, 4, 1);
    side->addWidget(new QLabel(QStringLiteral("End:"), this), 5, 0);
    side->addWidget(m_end, 5, 1);
    side->setRowStretch(6, 1);
    auto* sectionsRow = new QHBoxLayout;
    sectionsRow->addWidget(m_list, 1);
    sectionsRow->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_styles);
    layout->addLayout(insertRow);
    layout->addLayout(sectionsRow);
    layout->addWidget(buttons);

    fillStyles();
    sync();

    // The model takes the table's current row first, since sortStyles() carries the selection over
    // by name. The column number is cast straight to the enum, so the header labels must stay in
    // the order of Column.
    connect(m_styles->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_model.selectStyle(m_styles->indexOfTopLevelItem(m_styles->currentItem()));
        m_model.sortStyles(AutoDrumTrackModel::Column(column));
        fillStyles();
    });
    connect(m_styles, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { m_model.selectStyle(m_styles->indexOfTopLevelItem(item)); });
    connect(m_from, &QSpinBox::valueChanged, this, [this](int v) { m_model.setFromMeasure(v); });
    // Binds a button to a model operation without arguments; sync() follows because these
    // operations can change the lines, the selection and the field ranges.
    auto act = [this](QPushButton* button, void (AutoDrumTrackModel::*op)()) {
        connect(button, &QPushButton::clicked, this, [this, op] {
            (m_model.*op)();
            sync();
        });
    };
    act(m_insert, &AutoDrumTrackModel::insertStyle);
    act(m_insertSilents, &AutoDrumTrackModel::insertSilence);
    act(m_clear, &AutoDrumTrackModel::clearCurrent);
    act(m_deleteAll, &AutoDrumTrackModel::deleteAll);
    act(m_swapPrev, &AutoDrumTrackModel::swapWithPrev);
    act(m_swapNext, &AutoDrumTrackModel::swapWithNext);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        m_model.selectLine(row);
        sync();
    });
    // The model clamps the value and may select another line, so the list and both fields are
    // written back.
    connect(m_begin, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.setBegin(v);
        sync();
    });
    connect(m_end, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.setEnd(v);
        sync();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Rows are added in the model's order, because a row number of the table serves as the index into
// styles(). The signals are held so that clear() does not report a lost current item and reset the
// model's selection before it is restored below.
void AutoDrumTrackDialog::fillStyles() {
    const QSignalBlocker hold(m_styles);
    m_styles->clear();
    for (const AutoDrumTrackModel::StyleRow& row : m_model.styles()) {
        auto* item = new QTreeWidgetItem(m_styles, {fromBytes(row.name), fromBytes(row.genre), QString::number(row.beats),
                                                    QString::number(row.measures)});
        for (int c = 1; c < AutoDrumTrackModel::kColumns; ++c) item->setTextAlignment(c, Qt::AlignCenter);
    }
    if (m_model.selectedStyle() >= 0) m_styles->setCurrentItem(m_styles->topLevelItem(m_model.selectedStyle()));
}

void AutoDrumTrackDialog::sync() {
    {
        // clear() and setCurrentRow() change the current row, which would otherwise call
        // selectLine() and sync() again in the middle of the rebuild.
        const QSignalBlocker hold(m_list);
        m_list->clear();
        for (const std::string& line : m_model.lines()) m_list->addItem(sectionText(line));
        m_list->setCurrentRow(m_model.selectedLine());
    }
    // Selecting another section changes the range and value of both fields. Reported as user
    // input, these changes would reach setBegin() and setEnd() and edit the section just selected.
    const QSignalBlocker holdBegin(m_begin), holdEnd(m_end);
    applyField(m_begin, m_model.begin());
    applyField(m_end, m_model.end());
    m_swapPrev->setEnabled(m_model.canSwapWithPrev());
    m_swapNext->setEnabled(m_model.canSwapWithNext());
}

// Replaces the whole stored list and sets the flag without comparing, so OK without an edit also
// marks the document changed.
void ApplyAutoDrumTrack(document::CEMFDoc& doc, const midi::DrumSectionList& sections) {
    doc.drumSections() = DrumSectionsForDocument(sections);
    doc.setModifiedFlag(true);
}

bool RunAutoDrumTrackDialog(document::CEMFDoc& doc, QWidget* parent) {
    // The dialog edits a converted copy, so Cancel leaves the document untouched.
    AutoDrumTrackDialog dialog(DrumSectionsFromDocument(doc.drumSections()), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    ApplyAutoDrumTrack(doc, dialog.model().sections());
    return true;
}

void InstallScoreDrumTracks() {
    conversion::SetDrumSectionsOfScore([](store::ScoreContext& ctx, midi::DrumSectionList& sections) {
        // With no stored list, or an empty one, the result is false and the caller's list is not
        // written.
        const std::vector<document::enf::DrumSection>* stored = document::GetDrumSectionsOfContext(&ctx);
        if (!stored || stored->empty()) return false;
        sections = DrumSectionsFromDocument(*stored);
        return true;
    });
}

}  // namespace playback_ui
