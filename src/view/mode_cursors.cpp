/*
 * Turns a cursor id into a QCursor. ModeCursorFor gives the ids of the fixed modes stock or
 * hand-drawn shapes and splits other ids, through decode, into a palette command and its marks,
 * which paletteCursor paints from the music font. FontCursorLibrary asks the same decode whether
 * an id can be drawn, and InstallPaletteCursors hands that library to the palette state only when
 * the font is loaded.
 */
#include "view/mode_cursors.h"

#include <QPainter>
#include <QPixmap>
#include <map>

#include "model/music_font.h"
#include "view/palette_faces.h"

namespace view {
namespace {

constexpr int kCursorSize = 32;
constexpr double kStaffHeightPx = 24;  // one staff height in the cursor image

struct DecodedCursor {
    int command = 0;
    int variant = 0;  // 0 plain, 256 Change, 512 Delete by Group
    bool stemDown = false;
    int beam = 0;  // 768, 832, 896
};

// Undoes the sum command + variant + stem + beam + letter by trying offsets until the rest is a
// palette command that may carry them; the first fit wins, plain ids being tried first. So 19732 =
// 16404 + 512 + 2048 + 768 reads as command 16404, Delete by Group, stem down, beam 768, unless an
// earlier combination fits. On false `out` is untouched.
bool decode(int id, DecodedCursor& out) {
    for (int variant : {0, 256, 512})
        for (int down : {0, 2048})
            for (int beam : {0, 768, 832, 896})
                for (int letter : {0, 26}) {
                    const int c = id - variant - down - beam - letter;
                    if (!IsPaletteCommand(c)) continue;
                    if (down && !(c >= 16402 && c <= 16408)) continue;
                    if (beam && !(c >= 16404 && c <= 16408)) continue;
                    if (letter && !(c >= kRehearsal1 && c <= kRehearsal10)) continue;
                    // A letter id lies 26 above the matching number id: kRehearsal1 + 26 + 2
                    // leaves c = kRehearsal1 + 2 and becomes kRehearsalA + 2.
                    out = {letter ? c - kRehearsal1 + kRehearsalA : c, variant, down != 0, beam};
                    return true;
                }
    return false;
}

QCursor paletteCursor(const DecodedCursor& d) {
    const model::MusicFont& font = model::ConfiguredMusicFont();
    QPixmap pixmap(kCursorSize, kCursorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath face = PaletteFacePath(d.command, font);
    const QRectF bounds = face.boundingRect();
    // At most 24 pixels per path unit, less when the larger side would pass 28 pixels: a face 2
    // units high gets 28 / 2 = 14, one of 0.5 units stays at 24. The 1e-6 prevents a division by
    // zero for an empty face.
    const double scale = std::min(kStaffHeightPx, (kCursorSize - 4) / std::max({bounds.width(), bounds.height(), 1e-6}));
    const QPointF hot = PaletteFaceHotSpot(d.command, font);
    // The hot spot sits in the middle, so symbols reaching up (note stems) and down both fit.
    const QPointF centre(kCursorSize / 2.0, kCursorSize / 2.0);
    p.save();
    // Points pass through these in reverse: hot spot to the origin, scale and flip there, then out
    // to the centre, so a flipped note keeps its hot spot in place.
    p.translate(centre);
    p.scale(scale, d.stemDown ? -scale : scale);
    p.translate(-hot);
    // A white halo keeps the cursor visible over the black of the score.
    p.setPen(QPen(Qt::white, 2.5 / scale));
    p.drawPath(face);
    p.fillPath(face, Qt::black);
    p.restore();
    if (d.beam) {
        const int x = d.beam == 768 ? 24 : d.beam == 832 ? 20 : 16;
        p.fillRect(QRect(x, 2, 12, 3), Qt::black);
    }
    if (d.variant == 256) {
        p.setPen(QPen(Qt::darkBlue, 2));
        // Qt counts arc angles in sixteenths of a degree; 280 degrees starting at 30 leave a gap
        // of 80 at the right, a small C.
        p.drawArc(QRect(1, 1, 9, 9), 30 * 16, 280 * 16);
    } else if (d.variant == 512) {
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(1, 1, 9, 9);
        p.drawLine(9, 1, 1, 9);
    }
    p.end();
    return QCursor(pixmap, int(centre.x()), int(centre.y()));
}

QCursor drawnCursor(int id) {
    QPixmap pixmap(kCursorSize, kCursorSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (id == kCursorZoom) {
        for (const QPen& pen : {QPen(Qt::white, 5), QPen(Qt::black, 2)}) {
            p.setPen(pen);
            p.drawEllipse(QRect(3, 3, 16, 16));
            p.drawLine(17, 17, 28, 28);
        }
        return QCursor(pixmap, 11, 11);
    }
    // Delete Any: a cross with its centre as hot spot.
    for (const QPen& pen : {QPen(Qt::white, 5), QPen(Qt::red, 2.5)}) {
        p.setPen(pen);
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
    }
    return QCursor(pixmap, 16, 16);
}

}  // namespace

bool FontCursorLibrary::HasCursor(int id) {
    DecodedCursor d;
    return model::ConfiguredMusicFont().isLoaded() && decode(id, d);
}

bool InstallPaletteCursors(PaletteManager& manager) {
    // Static, because the manager is handed its address, which must outlast this call.
    static FontCursorLibrary library;
    if (!model::ConfiguredMusicFont().isLoaded()) {
        manager.SetCursorLibrary(nullptr);
        return false;
    }
    manager.SetCursorLibrary(&library);
    return true;
}

QCursor ModeCursorFor(int id) {
    static std::map<int, QCursor> cache;
    if (auto it = cache.find(id); it != cache.end()) return it->second;
    QCursor cursor;
    DecodedCursor d;
    switch (id) {
    case kCursorArrow: cursor = QCursor(Qt::ArrowCursor); break;
    case kCursorHand: cursor = QCursor(Qt::OpenHandCursor); break;
    case kCursorHandGrab: cursor = QCursor(Qt::ClosedHandCursor); break;
    case kCursorSelect: cursor = QCursor(Qt::CrossCursor); break;
    case kCursorPaste: cursor = QCursor(Qt::DragCopyCursor); break;
    case kCursorEditShape: cursor = QCursor(Qt::PointingHandCursor); break;
    case kCursorShowHidden: cursor = QCursor(Qt::WhatsThisCursor); break;
    case kCursorChord: cursor = paletteCursor({kCluster, 0, false, 0}); break;
    case kCursorZoom: case kCursorDeleteAny: cursor = drawnCursor(id); break;
    default:
        cursor = model::ConfiguredMusicFont().isLoaded() && decode(id, d) ? paletteCursor(d) : QCursor(Qt::ArrowCursor);
        break;
    }
    cache[id] = cursor;
    return cursor;
}

}  // namespace view
