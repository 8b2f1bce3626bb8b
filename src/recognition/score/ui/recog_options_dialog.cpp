/*
 * Shows the recognition options as check boxes and lists, either as a dialog of its own or
 * embedded in another one. The constructor builds the controls and load() fills them from the
 * settings blob; controls() gathers them back into one structure. That structure serves both for
 * storing and for deciding which controls are enabled.
 */
#include "recognition/score/ui/recog_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace recognition::score {
namespace {

// An entry's position in the array becomes its list index, which is the value load() and
// controls() exchange, so reordering the texts changes what a stored value means. The length is
// passed because a string_view need not end in a null.
template <std::size_t N>
QComboBox* listOf(const std::array<std::string_view, N>& texts, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const std::string_view t : texts) box->addItem(QString::fromLatin1(t.data(), qsizetype(t.size())));
    return box;
}

}  // namespace

CRecogOptionsDlg::CRecogOptionsDlg(platform::EnfDocumentSettings& blob, QWidget* parent)
    : QDialog(parent), m_blob(blob) {
    setWindowTitle(tr("Recognition Options"));
    auto* layout = new QVBoxLayout(this);

    auto* look = new QGroupBox(tr("Recognize"), this);
    auto* grid = new QGridLayout(look);
    m_text = new QCheckBox(tr("&Text"), look);
    m_lyrics = new QCheckBox(tr("Lyrics Under Last Staff of Systems"), look);
    m_language = listOf(kLanguageChoices, look);
    m_triplets = new QCheckBox(tr("Tri&plets"), look);
    m_implied = new QCheckBox(tr("Implied"), look);
    m_pedals = new QCheckBox(tr("Pedals"), look);
    m_bowings = new QCheckBox(tr("Bowings"), look);
    m_endings = new QCheckBox(tr("&Endings"), look);
    m_hymnal = new QCheckBox(tr("&Hymnal Fonts"), look);
    m_heavyBeams = new QCheckBox(tr("Heavy &beams"), look);
    grid->addWidget(m_text, 0, 0);
    grid->addWidget(m_language, 0, 1);
    grid->addWidget(m_lyrics, 1, 0, 1, 2);
    grid->addWidget(m_triplets, 2, 0);
    grid->addWidget(m_implied, 2, 1);
    grid->addWidget(m_pedals, 3, 0);
    grid->addWidget(m_bowings, 3, 1);
    grid->addWidget(m_endings, 4, 0);
    grid->addWidget(m_hymnal, 4, 1);
    grid->addWidget(m_heavyBeams, 5, 0);
    layout->addWidget(look);

    auto* form = new QFormLayout;
    m_joinOffset = listOf(kJoinOffsetChoices, this);
    m_partLinking = listOf(kPartLinkingChoices, this);
    m_fretboard = listOf(kFretboardChoices, this);
    m_fretboardLabel = new QLabel(tr("Fretboard Strings"), this);
    form->addRow(tr("Join Offset Voices"), m_joinOffset);
    form->addRow(tr("Part Linking"), m_partLinking);
    form->addRow(m_fretboardLabel, m_fretboard);
    layout->addLayout(form);

    auto* buttons = m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Begin Recognition"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_text, &QCheckBox::toggled, this, [this] { updateOptionControls(); });
    connect(m_triplets, &QCheckBox::toggled, this, [this] { updateOptionControls(); });
    // Comes last because it needs the finished controls.
    load();
}

void CRecogOptionsDlg::load() {
    const RecognitionOptionControls c = loadRecognitionOptions(m_blob);
    m_endings->setChecked(c.endings);
    // A stored value beyond the list selects nothing: with 3 entries, 5 gives -1. controls() then
    // reports -1 until the user picks an entry.
    m_joinOffset->setCurrentIndex(c.joinOffsetVoices < m_joinOffset->count() ? c.joinOffsetVoices : -1);
    m_language->setCurrentIndex(c.language < m_language->count() ? c.language : -1);
    m_text->setChecked(c.text);
    m_triplets->setChecked(c.triplets);
    m_hymnal->setChecked(c.hymnalFonts);
    m_pedals->setChecked(c.pedals);
    m_bowings->setChecked(c.bowings);
    m_partLinking->setCurrentIndex(c.partLinking < m_partLinking->count() ? c.partLinking : -1);
    m_implied->setChecked(c.implied);
    m_lyrics->setChecked(c.lyricsUnderLastStaff);
    m_heavyBeams->setChecked(c.heavyBeams);
    m_fretboard->setCurrentIndex(c.fretboard);
    m_fretboard->setVisible(c.fretboardShown);
    m_fretboardLabel->setVisible(c.fretboardShown);
    // The toggled signals fire only for boxes whose state changes, and some fire while the others
    // are still unfilled, so the enabled states are settled here once more.
    updateOptionControls();
}

RecognitionOptionControls CRecogOptionsDlg::controls() const {
    RecognitionOptionControls c;
    c.endings = m_endings->isChecked();
    c.heavyBeams = m_heavyBeams->isChecked();
    c.text = m_text->isChecked();
    c.triplets = m_triplets->isChecked();
    c.hymnalFonts = m_hymnal->isChecked();
    c.pedals = m_pedals->isChecked();
    c.bowings = m_bowings->isChecked();
    c.implied = m_implied->isChecked();
    c.lyricsUnderLastStaff = m_lyrics->isChecked();
    c.joinOffsetVoices = m_joinOffset->currentIndex();
    c.language = m_language->currentIndex();
    c.partLinking = m_partLinking->currentIndex();
    // isHidden() reflects only the explicit setVisible() from load(). isVisible() would also be
    // false while the dialog or its tab is not on screen, and the fretboard would wrongly count as
    // not shown.
    c.fretboardShown = !m_fretboard->isHidden();
    c.fretboard = m_fretboard->currentIndex();
    return c;
}

// Judges from the current state of the controls, not from the blob, so a toggle takes effect
// before it is stored.
void CRecogOptionsDlg::updateOptionControls() {
    const RecognitionOptionEnables e = optionEnables(controls());
    m_implied->setEnabled(e.implied);
    m_lyrics->setEnabled(e.lyricsUnderLastStaff);
    m_language->setEnabled(e.language);
}

// Qt::Widget turns the dialog into a plain child that can sit in a tab. Deleting the button box
// also removes its connections to accept and reject, so the surrounding dialog has to trigger the
// storing.
void CRecogOptionsDlg::setEmbedded() {
    setWindowFlags(Qt::Widget);
    delete m_buttons;
    m_buttons = nullptr;
}

void CRecogOptionsDlg::accept() {
    storeRecognitionOptions(controls(), m_blob);
    QDialog::accept();
}

// Cancel stores the options just as OK does; only the dialog's result differs.
void CRecogOptionsDlg::reject() {
    storeRecognitionOptions(controls(), m_blob);
    QDialog::reject();
}

}  // namespace recognition::score
