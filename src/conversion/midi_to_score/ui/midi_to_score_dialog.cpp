/*
 * Edits a private copy of an options state through Qt controls. The constructor builds the
 * controls, connects their signals to the state's setters and ends with a first refresh. From then
 * on a user's change goes into the state, and refresh() copies the whole state back to the
 * controls, so the widgets keep no option of their own. The caller's state is overwritten only
 * after OK, once accept() has let the copy settle.
 */
#include "conversion/midi_to_score/ui/midi_to_score_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace conversion::midi_to_score {
namespace {

// A text's position is the grid number kept in the options: picking "1/8 Triplet" stores 5, and a
// stored 5 selects it again. Reordering the texts would change what the stored numbers mean.
const char* const kGridTexts[kGridCount] = {"1/128", "1/1",          "1/2",  "1/4",          "1/8",
                                            "1/8 Triplet", "1/16", "1/16 Triplet", "1/32", "1/32 Triplet"};

QComboBox* gridCombo(QWidget* parent) {
    auto* c = new QComboBox(parent);
    for (const char* t : kGridTexts) c->addItem(QString::fromLatin1(t));
    return c;
}

}  // namespace

MidiToScoreDialog::MidiToScoreDialog(OptionsDialogState state, QWidget* parent) : QDialog(parent), m_state(state) {
    setWindowTitle(tr("MIDI To ENF"));
    auto* layout = new QVBoxLayout(this);

    auto* staves = new QGroupBox(tr("Staves and voices"), this);
    auto* sg = new QGridLayout(staves);
    m_channel = new QCheckBox(tr("By MIDI &Channel"), staves);
    m_smooth = new QCheckBox(tr("Smooth &Voices"), staves);
    m_voices = new QComboBox(staves);
    // Item 0 reads "1", so the index is one below the voice count; the change handler adds the one
    // and refresh() takes it off.
    for (int v = 1; v <= kMaxVoices; ++v) m_voices->addItem(QString::number(v));
    sg->addWidget(m_channel, 0, 0, 1, 2);
    sg->addWidget(m_smooth, 1, 0, 1, 2);
    sg->addWidget(new QLabel(tr("Maximum voices"), staves), 2, 0);
    sg->addWidget(m_voices, 2, 1);
    layout->addWidget(staves);

    auto* grid = new QGroupBox(tr("Quantise"), this);
    auto* gg = new QGridLayout(grid);
    m_none = new QCheckBox(tr("&None"), grid);
    m_noteOnLabel = new QLabel(tr("NoteOn"), grid);
    // Made without text, because its wording depends on the state; refresh() fills it in.
    m_durationLabel = new QLabel(grid);
    m_noteOnGrid = gridCombo(grid);
    m_durationGrid = gridCombo(grid);
    m_noteOffs = new QRadioButton(tr("NoteOn / Note&Off"), grid);
    m_durations = new QRadioButton(tr("NoteOn / Note&Duration"), grid);
    m_shorten = new QRadioButton(tr("S&horten"), grid);
    m_lengthen = new QRadioButton(tr("&Lengthen"), grid);
    m_justify = new QRadioButton(tr("&Justify"), grid);
    // Radio buttons under one parent exclude each other by default. The two button groups keep the
    // choices apart; without them, picking "Shorten" would clear the chosen note-end mode.
    auto* ends = new QButtonGroup(this);
    ends->addButton(m_noteOffs);
    ends->addButton(m_durations);
    auto* lengths = new QButtonGroup(this);
    lengths->addButton(m_shorten);
    lengths->addButton(m_lengthen);
    lengths->addButton(m_justify);
    m_tuplets = new QCheckBox(tr("Interpret &Tuplets"), grid);
    m_divide = new QCheckBox(tr("Divide by &Beats"), grid);
    gg->addWidget(m_none, 0, 0);
    gg->addWidget(m_noteOnLabel, 1, 0);
    gg->addWidget(m_noteOnGrid, 1, 1);
    gg->addWidget(m_durationLabel, 2, 0);
    gg->addWidget(m_durationGrid, 2, 1);
    gg->addWidget(m_noteOffs, 3, 0, 1, 2);
    gg->addWidget(m_durations, 4, 0, 1, 2);
    gg->addWidget(m_shorten, 5, 0);
    gg->addWidget(m_lengthen, 5, 1);
    gg->addWidget(m_justify, 6, 0);
    gg->addWidget(m_tuplets, 7, 0, 1, 2);
    gg->addWidget(m_divide, 8, 0, 1, 2);
    layout->addWidget(grid);

    auto* pages = new QGroupBox(tr("Pages"), this);
    auto* pg = new QGridLayout(pages);
    m_measures = new QComboBox(pages);
    // "Auto" takes index 0, so from there on the index equals the number shown and goes to and
    // from the state unshifted.
    m_measures->addItem(tr("Auto"));
    for (int m = 1; m <= kMaxMeasuresPerSystemChoice; ++m) m_measures->addItem(QString::number(m));
    m_systems = new QComboBox(pages);
    m_systems->addItem(tr("Auto"));
    // The limit is read once, here; refresh() selects from this list but doesn't rebuild it.
    for (int s = 1; s <= m_state.maxSystemsPerPage(); ++s) m_systems->addItem(QString::asprintf("%d", s));
    // A label shows its access letter only with a buddy; without one the "&" is printed.
    auto* measuresLabel = new QLabel(tr("Measures per S&ystem"), pages);
    measuresLabel->setBuddy(m_measures);
    auto* systemsLabel = new QLabel(tr("Systems per &Page"), pages);
    systemsLabel->setBuddy(m_systems);
    pg->addWidget(measuresLabel, 0, 0);
    pg->addWidget(m_measures, 0, 1);
    pg->addWidget(systemsLabel, 1, 0);
    pg->addWidget(m_systems, 1, 1);
    layout->addWidget(pages);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so OK reaches the override below, which finishes the state
    // before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Wraps a state change so that a full refresh follows it, since one option can alter the value
    // or enabling of others. The change is captured by copy because the connection outlives this
    // constructor; the value is a bool or an int, depending on the signal.
    auto then = [this](auto change) {
        return [this, change](auto value) {
            change(value);
            refresh();
        };
    };
    // Connected only after the lists are filled: the first item added to an empty combo box makes
    // it current and emits currentIndexChanged, which would overwrite the state passed in. The
    // tuplets box has no handler, as it only displays.
    connect(m_smooth, &QCheckBox::toggled, this, then([this](bool on) { m_state.setSmoothVoices(on); }));
    connect(m_channel, &QCheckBox::toggled, this, then([this](bool on) { m_state.setByChannel(on); }));
    connect(m_divide, &QCheckBox::toggled, this, then([this](bool on) { m_state.setDivideByBeats(on); }));
    connect(m_none, &QCheckBox::toggled, this, then([this](bool on) { m_state.setNone(on); }));
    connect(m_noteOnGrid, &QComboBox::currentIndexChanged, this, then([this](int i) { m_state.setNoteOnGrid(i); }));
    connect(m_durationGrid, &QComboBox::currentIndexChanged, this, then([this](int i) { m_state.setDurationGrid(i); }));
    connect(m_voices, &QComboBox::currentIndexChanged, this, then([this](int i) { m_state.setMaxVoices(i + 1); }));
    // One handler serves both buttons: choosing the other one switches this one off, which selects
    // Lengths.
    connect(m_noteOffs, &QRadioButton::toggled, this, then([this](bool on) {
        m_state.setEndMode(on ? NoteEndMode::NoteOffs : NoteEndMode::Lengths);
    }));
    // Changing the choice toggles two buttons, the old one off and the new one on; only the one
    // going on may set the state.
    connect(m_shorten, &QRadioButton::toggled, this, then([this](bool on) {
        if (on) m_state.setLengthAdjust(LengthAdjust::Shorten);
    }));
    connect(m_lengthen, &QRadioButton::toggled, this, then([this](bool on) {
        if (on) m_state.setLengthAdjust(LengthAdjust::Lengthen);
    }));
    connect(m_justify, &QRadioButton::toggled, this, then([this](bool on) {
        if (on) m_state.setLengthAdjust(LengthAdjust::Justify);
    }));
    connect(m_measures, &QComboBox::currentIndexChanged, this, then([this](int i) { m_state.setMeasuresPerSystem(i); }));
    connect(m_systems, &QComboBox::currentIndexChanged, this, then([this](int i) { m_state.setSystemsPerPage(i); }));
    refresh();
}

void MidiToScoreDialog::refresh() {
    const MidiToScoreOptions& o = m_state.options();
    // Every control with a connected handler has to be in this list. Left out, setting it below
    // would emit its signal, call a setter and enter refresh() again before the remaining controls
    // are up to date.
    const QList<QWidget*> all = {m_smooth, m_channel, m_tuplets, m_divide, m_none, m_noteOnGrid, m_durationGrid,
                                 m_voices, m_noteOffs, m_durations, m_shorten, m_lengthen, m_justify, m_measures,
                                 m_systems};
    // The blockers live until the function returns, so they cover all the setters below.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* w : all) blockers.push_back(std::make_unique<QSignalBlocker>(w));
    m_smooth->setChecked(o.smoothVoices);
    m_channel->setChecked(o.byChannel);
    m_channel->setEnabled(m_state.byChannelEnabled());
    m_tuplets->setChecked(o.tuplets);
    m_tuplets->setEnabled(false);  // it follows the grids
    m_divide->setChecked(o.divideByBeats);
    m_none->setChecked(o.none);
    m_noteOnGrid->setCurrentIndex(o.noteOnGrid);
    m_durationGrid->setCurrentIndex(o.durationGrid);
    m_voices->setCurrentIndex(o.maxVoices - 1);
    // Qt ignores unchecking the checked button of an exclusive group. Going from NoteOffs to
    // Lengths, this call does nothing and the next one, by checking its button, clears this one.
    // Exclusion works with signals blocked too.
    m_noteOffs->setChecked(o.endMode == NoteEndMode::NoteOffs);
    m_durations->setChecked(o.endMode == NoteEndMode::Lengths);
    m_shorten->setChecked(o.lengthAdjust == LengthAdjust::Shorten);
    m_lengthen->setChecked(o.lengthAdjust == LengthAdjust::Lengthen);
    m_justify->setChecked(o.lengthAdjust == LengthAdjust::Justify);
    m_measures->setCurrentIndex(o.measuresPerSystem);
    m_systems->setCurrentIndex(o.systemsPerPage);
    // The casts give the braced list a single element type; mixed pointer types would not compile.
    for (QWidget* w : {static_cast<QWidget*>(m_noteOnGrid), static_cast<QWidget*>(m_durationGrid),
                       static_cast<QWidget*>(m_noteOnLabel), static_cast<QWidget*>(m_durationLabel),
                       static_cast<QWidget*>(m_noteOffs), static_cast<QWidget*>(m_durations)})
        w->setEnabled(m_state.gridsEnabled());
    for (QRadioButton* r : {m_shorten, m_lengthen, m_justify}) r->setEnabled(m_state.lengthChoiceEnabled());
    m_durationLabel->setText(QString::fromStdString(m_state.durationLabel()));
}

void MidiToScoreDialog::accept() {
    // Comes before the base call, which ends exec(), so that state() already holds the final
    // options when the caller reads it.
    m_state.accept();
    QDialog::accept();
}

bool runMidiToScoreDialog(QWidget* parent, OptionsDialogState& state) {
    MidiToScoreDialog dialog(state, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // exec() only hides the dialog, so its state can still be read here; on Cancel the early
    // return leaves the caller's state untouched.
    state = dialog.state();
    return true;
}

}  // namespace conversion::midi_to_score
