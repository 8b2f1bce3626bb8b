/*
 * Draws control pictures on first request and keeps them, together with their masked and stretched
 * variants, in maps owned by a single instance. GetMasked builds on GetBitmap, and blitOrStretch
 * uses GetStretched where a plain copy gives the same pixels. The pointers handed out point into
 * the maps, whose nodes stay put when others are added, so they hold until FreeAll.
 */
#include "playback_ui/controls/control_bitmap_cache.h"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace playback_ui {

ControlBitmapCache& ControlBitmapCache::instance() {
    static ControlBitmapCache cache;
    return cache;
}

const QPixmap* ControlBitmapCache::GetBitmap(unsigned id, QSize* size) {
    auto it = m_bitmaps.find(id);
    if (it == m_bitmaps.end()) {
        // Without an application object there is no screen ratio to ask for, so 1 is used.
        const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
        QImage face = drawControlFace(id, dpr);
        if (face.isNull()) return nullptr;
        QPixmap pixmap = QPixmap::fromImage(face);
        pixmap.setDevicePixelRatio(dpr);
        it = m_bitmaps.emplace(id, std::move(pixmap)).first;
    }
    // The logical size: a 28 by 22 picture drawn at ratio 2 has 56 by 44 pixels but still reports
    // 28 by 22.
    if (size) *size = it->second.deviceIndependentSize().toSize();
    return &it->second;
}

const QPixmap* ControlBitmapCache::GetMasked(unsigned id, unsigned maskId) {
    const auto key = std::make_pair(id, maskId);
    if (auto it = m_masked.find(key); it != m_masked.end()) return &it->second;
    const QPixmap* picture = GetBitmap(id);
    const QPixmap* mask = GetBitmap(maskId);
    if (!picture) return nullptr;
    // Without a mask the uncut picture is returned and nothing is stored under the pair.
    if (!mask) return picture;
    // Plain ARGB, not premultiplied, lets the loop set the alpha without rescaling the colours;
    // the premultiplied form is made once at the end.
    QImage out = picture->toImage().convertToFormat(QImage::Format_ARGB32);
    // The mask is brought to the picture's pixel size because the loop reads both at the same x
    // and y.
    const QImage m = mask->toImage().scaled(out.size()).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Where the mask is white the picture is black and the background shows through.
            const int alpha = 255 - qGray(s[x]);
            // Black in the mask gives alpha 255, white gives 0, and a smoothed edge pixel of grey
            // 64 gives 191.
            o[x] = qRgba(qRed(o[x]), qGreen(o[x]), qBlue(o[x]), alpha);
        }
    }
    QPixmap composed = QPixmap::fromImage(out.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    composed.setDevicePixelRatio(picture->devicePixelRatio());
    return &m_masked.emplace(key, std::move(composed)).first->second;
}

const QCursor* ControlBitmapCache::GetCursor(unsigned id) {
    if (auto it = m_cursors.find(id); it != m_cursors.end()) return &it->second;
    if (id != kCursorComboField) return nullptr;
    return &m_cursors.emplace(id, QCursor(Qt::PointingHandCursor)).first->second;
}

const QPixmap* ControlBitmapCache::GetStretched(const QPixmap& pixmap, QSize size) {
    // A pixmap's cacheKey changes when its contents do, so altered pixels never meet an old
    // stretched copy.
    const auto key = std::make_tuple(pixmap.cacheKey(), size.width(), size.height());
    if (auto it = m_stretched.find(key); it != m_stretched.end()) return &it->second;
    QImage stretched(size, QImage::Format_ARGB32_Premultiplied);
    stretched.fill(Qt::transparent);
    {
        QPainter p(&stretched);
        p.drawPixmap(QRect(QPoint(0, 0), size), pixmap);
    }
    return &m_stretched.emplace(key, QPixmap::fromImage(std::move(stretched))).first->second;
}

// Every pointer obtained earlier from this cache is invalid after this call.
void ControlBitmapCache::FreeAll() {
    m_stretched.clear();
    m_masked.clear();
    m_bitmaps.clear();
    m_cursors.clear();
}

void blitOrStretch(QPainter& p, const QRect& target, const QPixmap& pixmap) {
    if (pixmap.deviceIndependentSize().toSize() == target.size()) {
        p.drawPixmap(target.topLeft(), pixmap);
        return;
    }
    // Stretched over transparency and then laid over whole pixels, a picture blends into the same
    // pixels as when it is stretched in place: the stretch picks its source pixels relative to the
    // target's corner. Other transforms, ratios, opacities and modes stretch in place.
    const QTransform& device = p.deviceTransform();
    // The stretched copy has one pixel per logical unit, so it can stand in only when the painter
    // neither scales nor rotates and its offset falls on whole pixels.
    const bool plain = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
                       device.dy() == std::round(device.dy()) && pixmap.devicePixelRatio() == 1 &&
                       p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
                       !p.testRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap* stretched = plain ? ControlBitmapCache::instance().GetStretched(pixmap, target.size()) : nullptr;
    if (stretched)
        p.drawPixmap(target.topLeft(), *stretched);
    else
        p.drawPixmap(target, pixmap);
}

}  // namespace playback_ui
