/*
 * Turns a font kind or a text style into a drawing font. ScoreFontSelector builds the font first,
 * then swaps it into the painter with alignment, background mode and colour, holding the former
 * values until Restore. Text kinds go from size to tenths of a point to pixels, while music kinds
 * carry an em. Text styles go through page resolution and zoom instead.
 */
#include "model/score_fonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "model/music_font.h"
#include "platform/app_settings.h"
#include "platform/strings.h"
#include "platform/ui/styled_font.h"
#include "platform/text_encoding.h"

namespace model {
namespace {

constexpr std::uint32_t kFirstFaceStringId = 48;
constexpr int kFactors[kScoreFontKinds] = {116, 40, 30, 72, 48, 72, 30, 32};
constexpr int kAlignments[kScoreFontKinds] = {
    text_align::kBaseline | text_align::kLeft, text_align::kTop | text_align::kLeft,
    text_align::kTop | text_align::kCenter,    text_align::kTop | text_align::kCenter,
    text_align::kTop | text_align::kRight,     text_align::kTop | text_align::kCenter,
    text_align::kTop | text_align::kLeft,      text_align::kBaseline | text_align::kLeft};
// The height of a font that asks for none.
constexpr int kDefaultPixelSize = 16;
// The largest text: no taller than the largest coordinate a record holds. A style read from a
// damaged file may ask for any 32-bit height or width.
constexpr long kMaxTextPixels = 32767;

QString musicFontBaseName() { return platform::loadQString(kFirstFaceStringId); }

}  // namespace

int ScoreFontPointSize(int kind, int size) {
    if (kind < 0 || kind >= kScoreFontKinds) return 0;
    return size * 4 * kFactors[kind] / 10;
}

int ScreenDpiY() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 0;
    return dpi > 0 ? dpi : 96;
}

bool IsMusicFontKind(int kind) {
    // A kind counts as music when its face string equals that of kind 0, so the string table
    // decides, not a fixed list.
    return kind >= 0 && kind < kScoreFontKinds && platform::loadQString(kFirstFaceStringId + kind) == musicFontBaseName();
}

QString ScoreFontFace(int kind) {
    if (kind < 0 || kind >= kScoreFontKinds) return {};
    if (IsMusicFontKind(kind)) {
        const QString configured = platform::MusicFontFaceName();
        return configured.isEmpty() ? musicFontBaseName() : configured;
    }
    return platform::loadQString(kFirstFaceStringId + kind);
}

ScoreFontSelector::ScoreFontSelector(Painter& painter, int kind, int size, Colour colour, BackgroundMode mode)
    : m_painter(painter) {
    Select(kind, size, colour, mode);
}

int ScoreFontSelector::Select(int kind, int size, Colour colour, BackgroundMode mode) {
    if (kind < 0 || kind >= kScoreFontKinds) return 0;
    InstallTextFontSubstitutes();
    PainterFont font;
    if (IsMusicFontKind(kind)) {
        // Scaled against kind 0's factor: size 10 gives 40 for kind 0 and 4 x 10 x 72 / 116 = 24
        // for kind 5.
        font.musicEm = size > 0 ? 4 * size * kFactors[kind] / kFactors[kMusicFontKind] : kDefaultPixelSize;
        if (font.musicEm <= 0) font.musicEm = 1;
    } else {
        const int tenths = ScoreFontPointSize(kind, size);
        if (tenths > 0) {
            if (!platform::CreateStyledPointFont(font.text, tenths, ScoreFontFace(kind), nullptr)) return 0;
            // 720 is 72 points per inch times ten, and 360 rounds to nearest: 120 tenths at 96 dpi
            // give 11880 / 720 = 16. This replaces the point size set above.
            font.text.setPixelSize(std::max(1, (tenths * ScreenDpiY() + 360) / 720));
        } else {
            if (!platform::CreateStyledPointFont(font.text, 10, ScoreFontFace(kind), nullptr)) return 0;
            font.text.setPixelSize(kDefaultPixelSize);
        }
    }
    // Comes after the font is built, so a failed Select leaves the earlier selection in place, and
    // before the saves below, so they hold the painter's own state and not this selector's last
    // font.
    Restore();
    m_previousFont = m_painter.selectFont(font);
    m_previousMode = m_painter.setBackgroundMode(mode);
    m_previousAlign = m_painter.setTextAlign(kAlignments[kind]);
    m_previousColour = m_painter.setTextColour(colour);
    m_selected = true;
    return 1;
}

void ScoreFontSelector::UseInstalledFace() {
    if (!m_selected || m_painter.font().isMusic()) return;
    PainterFont font = m_painter.font();
    UseInstalledTextFace(font.text);
    // The returned font is not saved: m_previousFont must keep the one from before Select.
    m_painter.selectFont(font);
}

void ScoreFontSelector::Restore() {
    if (!m_selected) return;
    m_painter.setTextColour(m_previousColour);
    m_painter.setTextAlign(m_previousAlign);
    m_painter.setBackgroundMode(m_previousMode);
    m_painter.selectFont(m_previousFont);
    m_selected = false;
}

// A style's size in pixels at the page's resolution, held to the largest text.
static int pagePixels(std::int32_t size, int pageDpi) {
    // A size of -16 on a 300 dpi page with a 96 dpi screen gives -4800 / 96 = -50.
    return int(std::clamp<std::int64_t>(std::int64_t{size} * pageDpi / ScreenDpiY(), -kMaxTextPixels, kMaxTextPixels));
}

int ScaledTextHeight(const TextStyle& style, int pageDpi, const platform::ZoomRatio* zoom) {
    int height = pagePixels(style.height(), pageDpi);
    if (zoom) height = zoom->Scale(height);
    // A height of 0 would take the cell-height branch of ScaleTextFont; -1 gives one pixel.
    return height == 0 ? -1 : height;
}

QFont ScaleTextFont(const TextStyle& style, int pageDpi, const platform::ZoomRatio* zoom) {
    InstallTextFontSubstitutes();
    QFont font;
    platform::CreateStyledPointFont(font, 100, platform::cp1252ToQString(style.faceName()), nullptr);
    UseInstalledTextFace(font);
    const int height = ScaledTextHeight(style, pageDpi, zoom);
    if (height < 0) {
        // Zoom comes after the clamp in pagePixels and can pass the limit, so it is applied again.
        font.setPixelSize(int(std::min<std::int64_t>(-std::int64_t{height}, kMaxTextPixels)));
    } else {
        // A cell height: the character height is the cell less the internal leading.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        const double cell = fm.ascent() + fm.descent();
        // If the 100-pixel probe has a cell of 115, a height of 46 gives 46 x 100 / 115 = 40
        // pixels.
        font.setPixelSize(int(std::clamp(std::lround(height * 100.0 / (cell > 0 ? cell : 100)), 1L, kMaxTextPixels)));
    }
    if (style.weight() >= 600) font.setBold(true);
    if (style.italic()) font.setItalic(true);
    font.setUnderline(style.underline());
    font.setStrikeOut(style.strikeOut());
    if (style.width() != 0) {
        int width = pagePixels(style.width(), pageDpi);
        if (zoom) width = zoom->Scale(width);
        // Measured once size, weight and slant are set, as they affect the average width. A wanted
        // width of 10 against an average of 8 gives a stretch of 125 per cent.
        const QFontMetricsF fm(font);
        const double average = fm.averageCharWidth();
        if (average > 0 && width > 0) font.setStretch(int(std::clamp(std::lround(100.0 * width / average), 1L, 4000L)));
    }
    return font;
}

}  // namespace model
