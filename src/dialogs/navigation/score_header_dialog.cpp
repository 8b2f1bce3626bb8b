/*
 * Edits the title, composer and part name of a score, with a font and colour for the first two.
 * The dialog works on its own copy of the request: a chosen font goes into the copy's style bytes
 * at once, the texts and boxes follow on OK, and the caller's request is replaced only then. A
 * style travels as 132 raw bytes, which are turned into a QFont for the font chooser and written
 * back from its answer.
 */
#include "dialogs/navigation/score_header_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "model/text_styles.h"
#include "platform/text_encoding.h"

namespace dialogs {
namespace {

// Screen pixels of a style's character height at 96 dots per inch, as the font dialog shows them.
constexpr double kPointsPerPixel = 72.0 / 96.0;
// storeFont() writes just these two weights, while fontOf() takes anything from 600 up as bold. A
// style of weight 500 therefore comes back from the font dialog as 400 unless bold is chosen.
constexpr int kBoldWeight = 700;
constexpr int kNormalWeight = 400;

// The sign of the height is dropped: both -16 and 16 give 16 * 0.75 = 12 points. A height of zero
// sets no size and leaves QFont its default.
QFont fontOf(const model::TextStyle& s) {
    QFont f(platform::cp1252ToQString(s.faceName()));
    if (s.height() != 0) f.setPointSizeF(std::abs(s.height()) * kPointsPerPixel);
    f.setWeight(s.weight() >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(s.italic());
    f.setUnderline(s.underline());
    f.setStrikeOut(s.strikeOut());
    return f;
}

// The way back from fontOf(), rounded to whole pixels and at least 1, as zero would mean no size.
// For 12 points, 12 / 0.75 + 0.5 is 16.5, cut to 16 and stored as -16. The result is negative
// whatever sign the style had before; in Windows font records a negative height measures the
// characters and not the cell.
void storeFont(model::TextStyle& s, const QFont& f) {
    s.setFaceName(platform::qStringToCp1252(f.family()));
    s.setHeight(-std::max(1, int(f.pointSizeF() / kPointsPerPixel + 0.5)));
    s.setWeight(f.bold() ? kBoldWeight : kNormalWeight);
    s.setItalic(f.italic());
    s.setUnderline(f.underline());
    s.setStrikeOut(f.strikeOut());
}

}  // namespace

// Only the low 24 bits of the colour are kept, here and in chooseColour(), so the top byte of
// colour() is zero.
FontAndColourDialog::FontAndColourDialog(const QFont& font, std::uint32_t colour, QWidget* parent)
    : QDialog(parent), m_colour(colour & 0xFFFFFF) {
    setWindowTitle(tr("Font"));
    m_font = new QFontDialog(font, this);
    // Without its own buttons and with the plain widget flag, the font dialog is laid out as a
    // part of this one, and a single OK and Cancel serve font and colour together.
    m_font->setOption(QFontDialog::NoButtons);
    m_font->setWindowFlags(Qt::Widget);
    auto* colourLabel = new QLabel(tr("&Color:"), this);
    m_colourButton = new QPushButton(this);
    m_colourButton->setFixedWidth(64);
    colourLabel->setBuddy(m_colourButton);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_font, 0, 0, 1, 3);
    layout->addWidget(colourLabel, 1, 0);
    layout->addWidget(m_colourButton, 1, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(buttons, 2, 0, 1, 3);
    connect(m_colourButton, &QPushButton::clicked, this, &FontAndColourDialog::chooseColour);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showColour();
}

// This must be currentFont(): selectedFont() is filled when the font dialog itself is accepted,
// which cannot happen by its buttons as they are switched off.
QFont FontAndColourDialog::chosenFont() const { return m_font->currentFont(); }

void FontAndColourDialog::chooseColour() {
    // The chooser gets a copy that starts at the present colour, so a cancelled choice leaves
    // m_colour alone.
    std::uint32_t c = m_colour;
    if (!framework::valueDialogs().askColour(c)) return;
    m_colour = c & 0xFFFFFF;
    showColour();
}

void FontAndColourDialog::showColour() {
    // Red is in the lowest byte, while the style sheet wants it first: 0xFF8000 has red 0x00,
    // green 0x80 and blue 0xFF, and its name is "#0080ff".
    const QColor c(int(m_colour & 0xFF), int(m_colour >> 8 & 0xFF), int(m_colour >> 16 & 0xFF));
    m_colourButton->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

ScoreHeaderDialog::ScoreHeaderDialog(const framework::ScoreHeaderRequest& request, QWidget* parent)
    : QDialog(parent), m_r(request) {
    setWindowTitle(tr("Score Header"));
    m_showTitle = new QCheckBox(tr("&Title"), this);
    m_showComposer = new QCheckBox(tr("&Composer"), this);
    m_title = new QLineEdit(request.title, this);
    m_composer = new QLineEdit(request.composer, this);
    m_partName = new QLineEdit(request.partName, this);
    // QLineEdit cuts a text that is already longer than the limit, so an overlong text from the
    // request is shortened on opening.
    m_title->setMaxLength(framework::ScoreHeaderRequest::kTitleLength);
    m_composer->setMaxLength(framework::ScoreHeaderRequest::kTitleLength);
    m_partName->setMaxLength(framework::ScoreHeaderRequest::kPartNameLength);
    m_showTitle->setChecked(request.showTitle);
    m_showComposer->setChecked(request.showComposer);
    auto* titleFont = new QPushButton(tr("Set Font..."), this);
    auto* composerFont = new QPushButton(tr("Set Font..."), this);
    auto* partLabel = new QLabel(tr("&Part Name"), this);
    partLabel->setBuddy(m_partName);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_showTitle, 0, 0);
    grid->addWidget(m_title, 0, 1);
    grid->addWidget(titleFont, 0, 2);
    grid->addWidget(m_showComposer, 1, 0);
    grid->addWidget(m_composer, 1, 1);
    grid->addWidget(composerFont, 1, 2);
    grid->addWidget(partLabel, 2, 0);
    grid->addWidget(m_partName, 2, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 3, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The lambdas pass the style inside m_r, so the choice is in the copy before OK; cancelling
    // the header dialog drops it with the copy.
    connect(titleFont, &QPushButton::clicked, this, [this] { chooseFont(m_r.titleStyle); });
    connect(composerFont, &QPushButton::clicked, this, [this] { chooseFont(m_r.composerStyle); });
    for (const auto& field : {std::pair{m_title, m_showTitle}, std::pair{m_composer, m_showComposer}}) {
        QCheckBox* box = field.second;
        // textEdited reports the user's edits and not setText(). The test looks for a length of
        // exactly one, so further typing does not tick a box again that the user has cleared.
        connect(field.first, &QLineEdit::textEdited, box, [box](const QString& text) {
            if (text.size() == 1) box->setChecked(true);
        });
    }
}

void ScoreHeaderDialog::chooseFont(std::array<std::uint8_t, 132>& bytes) {
    // The style starts from the existing bytes, and only its font properties and colour are set
    // before it is copied back. Cancel returns before anything is written.
    model::TextStyle style{std::span<const std::uint8_t, 132>(bytes)};
    FontAndColourDialog dialog(fontOf(style), style.colour(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    storeFont(style, dialog.chosenFont());
    style.setColour(dialog.colour());
    std::memcpy(bytes.data(), style.bytes().data(), bytes.size());
}

// The two styles need no copying here, as chooseFont() has already put them into m_r.
void ScoreHeaderDialog::accept() {
    m_r.title = m_title->text();
    m_r.composer = m_composer->text();
    m_r.partName = m_partName->text();
    m_r.showTitle = m_showTitle->isChecked();
    m_r.showComposer = m_showComposer->isChecked();
    QDialog::accept();
}

bool RunScoreHeaderDialog(framework::ScoreHeaderRequest& request, QWidget* parent) {
    ScoreHeaderDialog dialog(request, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    request = dialog.result();
    return true;
}

}  // namespace dialogs
