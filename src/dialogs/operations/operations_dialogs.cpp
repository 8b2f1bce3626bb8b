/*
 * Puts the transpose choices and the error check on screen, both reached through QtOperationsUi,
 * which installs itself as the document layer's user interface. For a transposition,
 * AskTranspose() fills a TransposePages with display measure numbers, the modal sheet moves data
 * between its controls and that object, and OK returns the choice with internal numbers. The error
 * check keeps one modeless window, tied to one document at a time: it runs until a finding, shows
 * it and waits for its button, and closes itself at the end of the score.
 */
#include "dialogs/operations/operations_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/operations/key_preview.h"
#include "dialogs/operations/transpose_pages.h"
#include "document/score_document.h"
#include "framework/shell.h"
#include "model/model_hooks.h"
#include "model/operations/error_check.h"
#include "model/operations/transposer.h"
#include "model/score_model.h"
#include "model/score_scanner.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "store/score_levels.h"

namespace dialogs {
namespace {

constexpr std::uint32_t kTransposeCaption = 24609;
constexpr std::uint32_t kIgnoreText = 24600;
constexpr std::uint32_t kResumeText = 57355;
// The edit-mode bits the Error Check window clears when it becomes active: no tool is left on.
constexpr std::uint32_t kEditModeMask = 0x30BFF8;

// Indexed by clef code minus 1, the same as the combo box rows: code 6 is row 5, "Treble 8va".
const char* const kClefNames[9] = {"Treble", "Bass", "Mezzosoprano", "Alto", "Tenor", "Treble 8va", "Treble 8vb",
                                   "Bass 8va", "Bass 8vb"};

// Has the signature TransposePages::Result() expects; the untyped pointer must be the ScoreModel,
// which is what AskTranspose() passes along with it.
int toInternal(void* model, int display) { return static_cast<model::ScoreModel*>(model)->FromDisplayMeasureNumber(display); }

// Edits a TransposePages through widgets. read() copies the controls into it, load() copies the
// targets and the part choice back, and refresh() derives enabling, key names and preview from it.
// A handler therefore stores its change first and calls refresh() last.
class TransposeDialog : public QDialog {
public:
    TransposeDialog(TransposePages& pages, model::ScoreModel& m) : m_pages(pages) {
        setWindowTitle(platform::loadQString(kTransposeCaption));
        auto* tabs = new QTabWidget(this);
        tabs->addTab(typePage(), tr("Type"));
        tabs->addTab(limitsPage(m), tr("Limits"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        // Reads the controls once more, since several of them, such as the measures and the check
        // boxes for stems and rests, have no handler of their own. A failed check shows its
        // message and leaves the sheet open with the entries intact.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            read();
            QString message;
            if (!m_pages.Validate(&message)) {
                QMessageBox::warning(this, windowTitle(), message);
                return;
            }
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addWidget(buttons);
        // Has to follow both page builders, because it touches controls of the Type page and of
        // the Limits page.
        refresh();
    }

private:
    QWidget* typePage() {
        const model::TransposeOptions& o = m_pages.choice().options;
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        m_modes = new QButtonGroup(page);
        auto* modeRow = new QHBoxLayout;
        const char* modeNames[3] = {"&Clef", "&Key", "Change &Pitch"};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QRadioButton(tr(modeNames[i]));
            m_modes->addButton(b, i);
            modeRow->addWidget(b);
        }
        m_modes->button(o.mode)->setChecked(true);
        // The order matters: read() stores the edits under the mode being left, SetMode() puts
        // that mode's target and part aside and brings in those of the new one, load() shows them,
        // and refresh() enables the matching controls. Calling SetMode() first would file the old
        // mode's entries under the new mode.
        connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
            read();
            m_pages.SetMode(id);
            load();
            refresh();
        });
        form->addRow(modeRow);
        m_key = new QSpinBox;
        m_key->setRange(-7, 7);
        m_key->setValue(m_pages.choice().targetKey);
        m_keyName = new QLabel;
        // Connected after setValue(), which would otherwise run refresh() while the clef box, the
        // preview and the later controls are still null.
        connect(m_key, &QSpinBox::valueChanged, this, [this](int k) {
            m_pages.SetTargetKey(k);
            refresh();
        });
        auto* keyRow = new QHBoxLayout;
        keyRow->addWidget(m_key);
        keyRow->addWidget(m_keyName);
        form->addRow(tr("Key (sharps, flats below 0):"), keyRow);
        m_clef = new QComboBox;
        for (const char* name : kClefNames) m_clef->addItem(tr(name));
        // Codes run from 1 and rows from 0; the clamp keeps a clef outside 1..9 on an existing
        // row.
        m_clef->setCurrentIndex(std::clamp(m_pages.choice().targetClef, 1, 9) - 1);
        form->addRow(tr("Clef:"), m_clef);
        // Adding the first item moves the current index from -1 to 0, so a connection made before
        // the filling would overwrite the stored clef with 1 and call refresh() too early.
        connect(m_clef, &QComboBox::currentIndexChanged, this, [this](int index) {
            m_pages.SetTargetClef(index + 1);
            refresh();
        });
        m_preview = new KeyPreview;
        form->addRow(m_preview);
        m_octaves = new QSpinBox;
        m_octaves->setRange(-2, 2);
        m_octaves->setValue(o.octaves);
        form->addRow(tr("Octaves:"), m_octaves);
        m_moveNotes = new QCheckBox(tr("&Move notes"));
        // The stored direction doubles as this box's state: 0 means the notes are not moved.
        m_moveNotes->setChecked(o.direction != 0);
        auto* dirRow = new QHBoxLayout;
        dirRow->addWidget(m_moveNotes);
        m_directions = new QButtonGroup(page);
        const std::pair<const char*, int> dirs[3] = {{"&Up", 1}, {"&Down", -1}, {"&Closest", 2}};
        for (const auto& [name, id] : dirs) {
            auto* b = new QRadioButton(tr(name));
            m_directions->addButton(b, id);
            dirRow->addWidget(b);
        }
        (m_directions->button(o.direction == 1 || o.direction == -1 ? o.direction : 2))->setChecked(true);
        // Goes through read() because switching the box changes the stored direction, on which
        // refresh() bases the enabling of the direction buttons.
        connect(m_moveNotes, &QCheckBox::toggled, this, [this] {
            read();
            refresh();
        });
        form->addRow(dirRow);
        m_halfSteps = new QSpinBox;
        m_halfSteps->setRange(-12, 12);
        m_halfSteps->setValue(o.halfSteps);
        m_enharmonic = new QCheckBox(tr("&Enharmonically"));
        m_enharmonic->setChecked(o.enharmonically);
        auto* pitchRow = new QHBoxLayout;
        pitchRow->addWidget(m_halfSteps);
        pitchRow->addWidget(m_enharmonic);
        form->addRow(tr("Half steps:"), pitchRow);
        m_adjustStems = new QCheckBox(tr("Adjust &Stems"));
        m_adjustStems->setChecked(o.adjustStems);
        m_moveRests = new QCheckBox(tr("Move &Rests"));
        m_moveRests->setChecked(o.moveRests);
        form->addRow(m_adjustStems);
        form->addRow(m_moveRests);
        m_strategy = new QComboBox;
        m_strategy->addItems({tr("Keep Line-Space"), tr("Link Accidentals to Key")});
        // The row number is the stored strategy value, here and in read(), so reordering the items
        // would change what a saved choice means.
        m_strategy->setCurrentIndex(o.strategy);
        form->addRow(tr("Accidentals:"), m_strategy);
        return page;
    }

    QWidget* limitsPage(model::ScoreModel& m) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        m_ranges = new QButtonGroup(page);
        auto* rangeRow = new QHBoxLayout;
        const char* names[3] = {"&Entire Score", "&Selected Area", "&Measure"};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QRadioButton(tr(names[i]));
            m_ranges->addButton(b, i);
            rangeRow->addWidget(b);
        }
        m_ranges->button(m_pages.choice().range)->setChecked(true);
        // The TransposePages constructor sets range 1 exactly when there is a selection, so at
        // this point the range also tells whether Selected Area can be offered. Once the user
        // picks another range it no longer does, so the test belongs here and not in refresh().
        m_ranges->button(1)->setEnabled(m_pages.choice().range == 1);
        connect(m_ranges, &QButtonGroup::idClicked, this, [this] {
            read();
            refresh();
        });
        form->addRow(rangeRow);
        m_from = new QSpinBox;
        m_through = new QSpinBox;
        // The limits come before the values because a spin box forces its value into its range.
        // Both boxes stay between the first and the last measure, which leaves a Through below
        // From, such as 5 to 3, for Validate() to refuse.
        for (QSpinBox* s : {m_from, m_through}) s->setRange(m_pages.firstMeasure(), m_pages.lastMeasure());
        m_from->setValue(m_pages.from());
        m_through->setValue(m_pages.through());
        form->addRow(tr("From:"), m_from);
        form->addRow(tr("Through:"), m_through);
        m_part = new QComboBox;
        m_part->addItem(tr("All Parts"));
        // Row 0 is All Parts and row n is staff n, so the row number serves directly as the part
        // choice.
        for (int i = 0; i < m.GetRowStaffCount(store::kEditRow); ++i) m_part->addItem(tr("Staff %1").arg(i + 1));
        form->addRow(tr("Part:"), m_part);
        // Connected once the list is filled: the first item added changes the current index, and
        // read() would then use m_voice before it exists.
        connect(m_part, &QComboBox::currentIndexChanged, this, [this] {
            read();
            refresh();
        });
        m_voice = new QComboBox;
        m_voice->addItems({tr("All Voices"), tr("Voice 1"), tr("Voice 2"), tr("Voice 3"), tr("Voice 4")});
        form->addRow(tr("Voice:"), m_voice);
        return page;
    }

    // The controls into the pages' state.
    void read() {
        // Needs the controls of both pages, so no handler that calls it may fire while the pages
        // are being built.
        document::TransposeChoice& c = m_pages.choice();
        model::TransposeOptions& o = c.options;
        m_pages.SetTargetKey(m_key->value());
        m_pages.SetTargetClef(m_clef->currentIndex() + 1);
        o.octaves = m_octaves->value();
        // With Move notes off, 0 is stored whichever direction button is checked; the button
        // itself keeps its check for when the box is turned on again.
        m_pages.SetDirection(m_moveNotes->isChecked() ? m_directions->checkedId() : 0);
        o.halfSteps = m_halfSteps->value();
        o.enharmonically = m_enharmonic->isChecked();
        o.adjustStems = m_adjustStems->isChecked();
        o.moveRests = m_moveRests->isChecked();
        o.strategy = m_strategy->currentIndex();
        m_pages.SetRange(m_ranges->checkedId());
        m_pages.SetMeasures(m_from->value(), m_through->value());
        m_pages.SetPartChoice(m_part->currentIndex());
        m_pages.SetVoiceChoice(m_voice->currentIndex());
    }
    // The pages' state (after a mode change) into the controls.
    void load() {
        // Keeps the change handlers quiet while the controls are filled, as they write back into
        // the state being loaded. The key name and the preview are not updated here either; the
        // caller runs refresh() afterwards.
        QSignalBlocker a(m_key), b(m_part), c(m_clef);
        m_key->setValue(m_pages.choice().targetKey);
        m_clef->setCurrentIndex(m_pages.choice().targetClef - 1);
        m_part->setCurrentIndex(m_pages.choice().partChoice);
    }
    void refresh() {
        // Works from the pages' state and not from the controls, so a change that has not been
        // stored yet has no effect here.
        const TransposePages::Enables e = m_pages.enables();
        const int key = m_pages.choice().targetKey;
        m_keyName->setText(TransposePages::MajorName(key) + QStringLiteral(" / ") + TransposePages::MinorName(key));
        m_key->setEnabled(m_pages.mode() == model::Transposer::kChangeKey);
        m_keyName->setEnabled(e.keyNames);
        m_preview->setTarget({m_pages.mode(), m_pages.choice().targetClef, key});
        m_clef->setEnabled(m_pages.mode() == model::Transposer::kChangeClef);
        m_octaves->setEnabled(e.octaves);
        m_moveNotes->setEnabled(e.moveNotes);
        for (QAbstractButton* b : m_directions->buttons()) b->setEnabled(e.directions);
        m_halfSteps->setEnabled(e.halfSteps);
        m_enharmonic->setEnabled(e.halfSteps);
        m_from->setEnabled(e.measures);
        m_through->setEnabled(e.measures);
        m_voice->setEnabled(e.voice);
        // A voice can be chosen only for a single part in Pitch mode; elsewhere the box falls back
        // to All Voices. It has no change handler, so this does not call refresh() again.
        if (!e.voice) m_voice->setCurrentIndex(0);
    }

    // Owned by the caller, which must keep it alive longer than the sheet and takes the result
    // from it after exec().
    TransposePages& m_pages;
    QButtonGroup* m_modes = nullptr;
    QSpinBox* m_key = nullptr;
    QLabel* m_keyName = nullptr;
    QComboBox* m_clef = nullptr;
    KeyPreview* m_preview = nullptr;
    QSpinBox* m_octaves = nullptr;
    QCheckBox* m_moveNotes = nullptr;
    QButtonGroup* m_directions = nullptr;
    QSpinBox* m_halfSteps = nullptr;
    QCheckBox* m_enharmonic = nullptr;
    QCheckBox* m_adjustStems = nullptr;
    QCheckBox* m_moveRests = nullptr;
    QComboBox* m_strategy = nullptr;
    QButtonGroup* m_ranges = nullptr;
    QSpinBox* m_from = nullptr;
    QSpinBox* m_through = nullptr;
    QComboBox* m_part = nullptr;
    QComboBox* m_voice = nullptr;
};

}  // namespace

// The modeless Error Check window: where the finding lies and why; Ignore steps over it, Resume
// (shown once the user left the window to correct the score) checks the same measure again.
class ErrorCheckDialog : public QDialog {
public:
    explicit ErrorCheckDialog(document::CEMFDoc& doc) : QDialog(QApplication::activeWindow()), m_doc(&doc) {
        setWindowTitle(tr("Error Check"));
        // Closing the window also deletes it, so code that runs after close() must not touch its
        // members.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* form = new QFormLayout(this);
        m_scorePart = new QLabel;
        m_staff = new QLabel;
        m_measure = new QLabel;
        m_voices = new QLabel;
        m_message = new QLabel;
        m_message->setWordWrap(true);
        form->addRow(tr("Score Part:"), m_scorePart);
        form->addRow(tr("Part:"), m_staff);
        form->addRow(tr("Measure:"), m_measure);
        form->addRow(tr("Voice:"), m_voices);
        form->addRow(m_message);
        m_next = new QPushButton(platform::loadQString(kResumeText));
        auto* quit = new QPushButton(tr("Quit Check"));
        auto* row = new QHBoxLayout;
        row->addWidget(m_next);
        row->addWidget(quit);
        form->addRow(row);
        connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
        connect(quit, &QPushButton::clicked, this, [this] { OnQuitCheck(); });
    }

    bool bound(document::CEMFDoc& doc) const { return m_doc == &doc; }
    void bind(document::CEMFDoc& doc) {
        m_doc = &doc;
        // Back to Resume, so that the next click checks the new document without first skipping a
        // finding that belonged to the former one.
        setFinding(false);
    }

    // True when the end of the score was reached (the window is then gone).
    bool RunCheck() {
        // alive() comes first because m_doc may point to a closed document. Without a document or
        // a model the check ends as if the score were done.
        model::ScoreModel* m = alive() ? m_doc->scoreModel() : nullptr;
        if (!m) return finish();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        model::ErrorFinding f;
        const bool end = model::ErrorCheck(*m).RunCheck(&f);
        // Restored before finish(), whose message box would otherwise appear under the wait
        // cursor.
        QApplication::restoreOverrideCursor();
        if (end) return finish();
        m_scorePart->setText(QString::number(f.scorePart));
        m_staff->setText(QString::number(f.staff));
        // A measure number of 0 or less leaves the field blank.
        m_measure->setText(f.measure > 0 ? QString::number(f.measure) : QString());
        m_voices->setText(QString::fromStdString(f.voices));
        m_message->setText(platform::loadQString(f.messageId));
        setFinding(true);
        m_doc->updateAllViews(nullptr, 0, nullptr);
        m_doc->updateAllViews(nullptr, document::kHintShowMarkedPosition, nullptr);
        return false;
    }

protected:
    void changeEvent(QEvent* e) override {
        QDialog::changeEvent(e);
        // Other state changes pass through here as well; only gaining or losing activation matters
        // to the check.
        if (e->type() != QEvent::ActivationChange) return;
        if (isActiveWindow()) activated();
        else deactivated();
    }

private:
    // The user left the window to correct the score: the finding is checked again, not skipped.
    void deactivated() {
        // Turns Ignore into Resume: with the state at 0, OnNext() runs the check without
        // SkipFinding(), so a corrected spot is examined again. Without a finding on show there is
        // nothing to change.
        if (m_state == 1) setFinding(false);
    }
    // Back in the window: it works on the active score document, and no editing tool stays on, so
    // that a click in the score inserts nothing on its way back here.
    void activated() {
        // The cast gives null when the active document is of another type, and the window then
        // stays with the one it has. Binding only to a different document keeps the present one's
        // state.
        auto* active = dynamic_cast<document::CEMFDoc*>(framework::shell().activeDocument());
        if (active && active->scoreModel() && active != m_doc) bind(*active);
        m_next->setEnabled(alive() && m_doc->scoreModel());
        model::modelHooks().SetEditModeBits(kEditModeMask, 0);
    }
    bool alive() const {
        // Looks for the pointer among the open documents without following it, since the user can
        // close the document while this modeless window stays open.
        const auto& docs = document::CEMFDoc::allDocuments();
        return m_doc && std::find(docs.begin(), docs.end(), m_doc) != docs.end();
    }
    void setFinding(bool shown) {
        m_state = shown ? 1 : 0;
        m_next->setText(platform::loadQString(shown ? kIgnoreText : kResumeText));
    }
    void OnNext() {
        if (!alive()) return;
        // Skips only a finding still on show. A click on Ignore skips and goes on; after a visit
        // to the score the state is 0 and the same click only checks again.
        if (m_state == 1) model::ErrorCheck(*m_doc->scoreModel()).SkipFinding();
        RunCheck();
    }
    void OnQuitCheck() {
        document::ResetAllErrorChecks();
        close();
    }
    bool finish() {
        document::ResetAllErrorChecks();
        // Only free functions follow, and RunCheck() reports true so that its callers leave the
        // window alone after this.
        close();
        platform::MessageBoxById(model::kErrorCheckFinishedText, platform::MessageIcon::Information);
        return true;
    }

    // Not owned and possibly stale; call alive() before following it.
    document::CEMFDoc* m_doc;
    // 1 while a finding is shown and Ignore is offered, 0 when the button reads Resume.
    int m_state = 0;
    QLabel* m_scorePart;
    QLabel* m_staff;
    QLabel* m_measure;
    QLabel* m_voices;
    QLabel* m_message;
    QPushButton* m_next;
};

namespace {
// Becomes null by itself when the window is deleted on closing, so StartErrorCheck() can tell
// whether one exists.
QPointer<ErrorCheckDialog> g_errorCheck;
}

// Keeps the interface that was installed before, and the destructor puts it back; nested instances
// must therefore be destroyed in reverse order.
QtOperationsUi::QtOperationsUi() : m_previous(document::installOperationsUi(this)) {}
QtOperationsUi::~QtOperationsUi() {
    if (g_errorCheck) g_errorCheck->close();
    document::installOperationsUi(m_previous);
}

bool QtOperationsUi::AskTranspose(document::CEMFDoc& doc, document::TransposeChoice& choice) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return false;
    model::SystemPosition position;
    position.Init(m, store::kEditRow);
    // At least 1, so the sheet has a valid measure range even if the position reports no measure.
    const int last = std::max(1, position.LastMeasureOfPart(m->GetRowPartIndex(store::kEditRow)));
    int firstSelected = 0, lastSelected = 0;
    const bool selection = document::FindSelectedMeasures(*m, firstSelected, lastSelected);
    TransposePages pages(choice, m->ToDisplayMeasureNumber(1), m->ToDisplayMeasureNumber(last),
                         selection ? m->ToDisplayMeasureNumber(firstSelected) : 0,
                         selection ? m->ToDisplayMeasureNumber(lastSelected) : 0, selection);
    // Declared after pages, so it is destroyed first and its reference stays valid.
    TransposeDialog dialog(pages, *m);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's choice is written on OK alone, with the measures turned from display into
    // internal numbers.
    choice = pages.Result(&toInternal, m);
    return true;
}

void QtOperationsUi::StartErrorCheck(document::CEMFDoc& doc) {
    if (g_errorCheck) {
        // A second start on the same document keeps the finding on show; another document takes
        // the window over. Neither runs the check here: that waits for the button.
        if (!g_errorCheck->bound(doc)) g_errorCheck->bind(doc);
        g_errorCheck->raise();
        g_errorCheck->activateWindow();
        return;
    }
    g_errorCheck = new ErrorCheckDialog(doc);
    // The check runs before the window is shown, so a score without findings brings up the closing
    // message only.
    if (!g_errorCheck->RunCheck()) g_errorCheck->show();
}

}  // namespace dialogs
