/*
 * Builds and runs the About box and the credits dialog it opens. Showing the box plays the sound
 * once, pausing the current music if the device does not answer at first, and the destructor
 * resumes what was paused. OK and the auto-close timer both end in accept(), which reads the live
 * keyboard state, while reject() closes without that test. The sound is one shared object, so
 * every box and any replacement put into it use the same pair of functions. Credits pages are
 * loaded scrambled from the string table and turned back for display.
 */
#include "app/about_box.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "app/hyperlink_label.h"
#include "app/program_picture.h"
#include "conversion/midi_link/midi_link_table.h"
#include "midi/ports/wave_player.h"
#include "midi/timer/timer_event.h"
#include "midi/timer/timer_library.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

constexpr std::uint32_t kAboutCaptionId = 46004;
constexpr std::uint32_t kOkId = 24604;
constexpr std::uint32_t kInfoFormatId = 24;
// The credits pages use consecutive ids from here: page 4 is string 244.
constexpr std::uint32_t kFirstCreditsPageId = 240;
constexpr std::uint32_t kDevelopersCaptionId = 246;
constexpr std::uint32_t kMusicCaptionId = 247;
constexpr std::uint32_t kPublisherCaptionId = 248;
constexpr std::uint32_t kVersionId = 249;
constexpr std::uint32_t kMakerId = 250;
constexpr std::uint32_t kWebAddressId = 251;
constexpr int kAutoCloseMs = 15000;
constexpr unsigned kChimeRate = 22050;
constexpr int kIconSize = 32;
constexpr int kTabStopChars = 4;  // the panel's tab stops, about 16 dialog units
constexpr char16_t kFirstPrintable = u'!';
constexpr char16_t kLastPrintable = u'~';

constexpr Qt::KeyboardModifiers kShiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;

// Comparing with the whole mask demands both keys; a plain non-zero test would accept Shift alone.
// Further modifiers do not matter.
bool bothHeld(Qt::KeyboardModifiers m) { return (m & kShiftCtrl) == kShiftCtrl; }

// printf-style formatting of the panel text: %s, %d and %02d in order.
QString formatPanel(const QString& format, const QStringList& texts, const std::vector<long long>& numbers) {
    QString out;
    int t = 0;
    std::size_t n = 0;
    for (int i = 0; i < format.size(); ++i) {
        // A percent sign that ends the text has nothing to select a format, so it is copied as it
        // is.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == u's') {
            // Texts and numbers are used up separately, each in its own order. A placeholder with
            // no value left yields nothing.
            out += t < texts.size() ? texts[t++] : QString();
            ++i;
        } else if (format[i + 1] == u'd') {
            out += n < numbers.size() ? QString::number(numbers[n++]) : QString();
            ++i;
        } else if (format.mid(i + 1, 3) == u"02d") {
            // Pads to two digits, so 7 becomes "07". The skip of three plus the loop's own step
            // passes all four characters of the placeholder.
            out += n < numbers.size() ? QStringLiteral("%1").arg(numbers[n++], 2, 10, QLatin1Char('0')) : QString();
            i += 3;
        } else {
            // For an unknown placeholder only the percent sign is copied here; the next round
            // copies what follows, so "%x" stays "%x".
            out += format[i];
        }
    }
    return out;
}

}  // namespace

QString FormatAboutInfo(const AboutInfo& info) {
    const std::uint32_t s = info.runningSeconds;
    QString format = platform::loadQString(kInfoFormatId);
    format.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The order of the numbers must match the placeholders in the string. A running time of 3725
    // seconds is passed as 1, 2 and 5.
    return formatPanel(format, {info.version, info.buildDate},
                       {info.settingsVersion, info.instanceVersion, s / 3600, s / 60 % 60, s % 60, info.recognitions,
                        info.conversions});
}

// The range has 94 characters, so the shift is 47: "A" (65) becomes "p" (112), and "p" wraps round
// to "A" again. Spaces, line breaks and characters beyond ASCII lie outside the range and stay
// unchanged.
QString ScrambleCreditsText(const QString& text) {
    constexpr int span = kLastPrintable - kFirstPrintable + 1;
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= kFirstPrintable && c.unicode() <= kLastPrintable)
            c = QChar(char16_t(kFirstPrintable + (c.unicode() - kFirstPrintable + span / 2) % span));
    return out;
}

// Scrambling can itself produce a backslash, for instance from "-", so backslashes need escaping
// too. The single pass over the input keeps the added ones from being escaped again.
QString EscapeCreditsText(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else out += c;
    }
    return out;
}

// Both functions use the one static player, so stop() silences what play() started. The result is
// a reference, so assigning to it changes the sound for every later caller.
AboutSound& aboutSound() {
    static midi::WavePlayer player;
    static AboutSound sound{[] { return player.play(midi::MakeChime(kChimeRate), kChimeRate); }, [] { player.stop(); }};
    return sound;
}

AboutBox::AboutBox(bool autoClose, QWidget* parent, AboutInfo info) : QDialog(parent), m_info(std::move(info)) {
    setWindowTitle(platform::loadQString(kAboutCaptionId));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    m_icon = new QLabel(this);
    const QIcon programIcon = QApplication::windowIcon();
    m_icon->setPixmap(programIcon.isNull() ? drawProgramPicture(QSize(kIconSize, kIconSize), devicePixelRatioF())
                                           : programIcon.pixmap(kIconSize, kIconSize));
    top->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    // The version is read from the member, because the parameter has already been moved from.
    top->addWidget(new QLabel(platform::loadQString(kVersionId) + m_info.version, this), 0, 1);
    top->addWidget(new QLabel(platform::loadQString(kMakerId), this), 1, 1);
    layout->addLayout(top);
    auto* picture = new QLabel(this);
    picture->setPixmap(drawProgramPicture(QSize(480, 276), devicePixelRatioF()));
    layout->addWidget(picture);
    const QString web = platform::loadQString(kWebAddressId);
    layout->addWidget(new QLabel(web, this), 0, Qt::AlignHCenter);
    // The link and its text stay hidden; the address above is shown as plain text.
    auto* link = new HyperlinkLabel(web, QString(), this);
    link->hide();
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(platform::loadQString(kOkId), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // QDialog::accept is virtual, so the button reaches the override below with its Shift test.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    m_infoPanel = new QPlainTextEdit(this);
    m_infoPanel->setReadOnly(true);
    m_infoPanel->setTabStopDistance(QFontMetrics(m_infoPanel->font()).horizontalAdvance(u'x') * kTabStopChars * 2);
    m_infoPanel->hide();
    layout->addWidget(m_infoPanel);
    // The fixed size constraint keeps the box at its layout's size hint, so it grows and shrinks
    // as the counters panel is shown and hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Without auto-close the timer stays null, which is why its users test the pointer. On
    // time-out accept() runs as for OK, so holding Shift then keeps the box open.
    if (autoClose) {
        m_autoClose = new QTimer(this);
        m_autoClose->setSingleShot(true);
        connect(m_autoClose, &QTimer::timeout, this, &AboutBox::accept);
        m_autoClose->start(kAutoCloseMs);
    }
}

AboutBox::~AboutBox() {
    if (m_pausedPlayback) conversion::ResumeCurrentMidi();
}

// The keys are read from the keyboard service because accept() and showEvent() receive no
// modifiers of their own.
Qt::KeyboardModifiers AboutBox::heldModifiers() const {
    Qt::KeyboardModifiers held;
    if (platform::keyboard().isDown(platform::ModifierKey::Shift)) held |= Qt::ShiftModifier;
    if (platform::keyboard().isDown(platform::ModifierKey::Control)) held |= Qt::ControlModifier;
    return held;
}

void AboutBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can receive several show events. The flag is set before the Shift test, so a silent
    // first showing also counts and no sound follows later.
    if (m_soundStarted) return;
    m_soundStarted = true;
    if (!(heldModifiers() & Qt::ShiftModifier)) startSound();
}

void AboutBox::startSound() {
    const AboutSound& sound = aboutSound();
    if (!sound.play || sound.play()) return;
    // The device is busy, perhaps with the synthesiser: pause the music and silence it, then try
    // once more. Playback resumes when the box closes.
    if (conversion::PauseCurrentMidi()) m_pausedPlayback = true;
    // The command goes into the top byte of the message, and is widened to unsigned 32 bits before
    // the shift.
    midi::timerLibrary().midiMessage(std::uint32_t{midi::timer_command::kOutputMask} << 24, 0);
    // The second result is ignored: if the device still refuses, the box simply stays silent.
    sound.play();
}

bool AboutBox::autoCloseRunning() const { return m_autoClose && m_autoClose->isActive(); }

// isHidden() tells whether the panel itself was hidden; isVisible() would also be false while the
// whole box is not on screen.
bool AboutBox::infoShown() const { return !m_infoPanel->isHidden(); }

void AboutBox::toggleInfoPanel() {
    if (infoShown()) {
        m_infoPanel->hide();
        return;
    }
    m_infoPanel->setPlainText(FormatAboutInfo(m_info));
    m_infoPanel->show();
}

void AboutBox::accept() {
    // The timer stops even when Shift keeps the box open, so after one OK it no longer closes by
    // itself.
    if (m_autoClose) m_autoClose->stop();
    if (heldModifiers() & Qt::ShiftModifier) {
        if (aboutSound().play) aboutSound().play();
        return;
    }
    if (aboutSound().stop) aboutSound().stop();
    QDialog::accept();
}

void AboutBox::reject() {
    if (m_autoClose) m_autoClose->stop();
    if (aboutSound().stop) aboutSound().stop();
    QDialog::reject();
}

void AboutBox::mouseDoubleClickEvent(QMouseEvent* e) {
    // This test comes first, so a double-click on the icon with both keys held toggles the panel
    // and does not open the credits.
    if (bothHeld(e->modifiers())) {
        QApplication::beep();
        toggleInfoPanel();
        return;
    }
    // The icon is a direct child of the box, so its geometry and the event position share the same
    // coordinates.
    if (m_icon->geometry().contains(e->position().toPoint())) showCredits();
}

void AboutBox::showCredits() {
    CreditsDialog credits(this);
    credits.exec();
}

CreditsDialog::CreditsDialog(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    QPalette p = m_text->palette();
    p.setColor(QPalette::Base, Qt::white);
    m_text->setPalette(p);
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(this);
    m_next = buttons->addButton(tr("Next"), QDialogButtonBox::AcceptRole);
    m_next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CreditsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    showPage(0);
}

QString CreditsDialog::pageText() const { return m_text->toPlainText(); }

// Pages 0 and 1 carry the publisher caption, 2 and 3 the developers caption, and 4 the music
// caption. Pages only move forward, so the button text never has to change back from OK.
void CreditsDialog::showPage(int page) {
    m_page = page;
    setWindowTitle(platform::loadQString(page >= 4   ? kMusicCaptionId
                                         : page >= 2 ? kDevelopersCaptionId
                                                     : kPublisherCaptionId));
    if (page == kPages - 1) m_next->setText(platform::loadQString(kOkId));
    m_text->setPlainText(UnscrambleCreditsText(platform::loadQString(kFirstCreditsPageId + std::uint32_t(page))));
}

void CreditsDialog::accept() {
    if (m_page + 1 >= kPages) {
        QDialog::accept();
        return;
    }
    showPage(m_page + 1);
}

void CreditsDialog::mouseDoubleClickEvent(QMouseEvent* e) {
    if (!(e->modifiers() & Qt::ShiftModifier)) return;
    // Scrambling must come before escaping, or the letters and backslashes of the escape sequences
    // would be scrambled as well.
    const QString prepared = EscapeCreditsText(ScrambleCreditsText(m_text->toPlainText()));
    m_text->setPlainText(prepared);
    m_text->selectAll();
    QGuiApplication::clipboard()->setText(prepared);
}

}  // namespace app
