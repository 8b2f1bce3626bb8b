#include "playback_ui/controls/control_bitmap_cache.h"

#include <QGuiApplication>
#include <QPainter>

namespace playback_ui {

ControlBitmapCache& ControlBitmapCache::instance() {
    static ControlBitmapCache cache;
    return cache;
}

const QPixmap* ControlBitmapCache::GetBitmap(unsigned id, QSize* size) {
    auto it = m_bitmaps.find(id);
    if (it == m_bitmaps.end()) {
        const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
        QImage face = drawControlFace(id, dpr);
        if (face.isNull()) return nullptr;
        QPixmap pixmap = QPixmap::fromImage(face);
        pixmap.setDevicePixelRatio(dpr);
        it = m_bitmaps.emplace(id, std::move(pixmap)).first;
    }
    if (size) *size = it->second.deviceIndependentSize().toSize();
    return &it->second;
}

const QPixmap* ControlBitmapCache::GetMasked(unsigned id, unsigned maskId) {
    const auto key = std::make_pair(id, maskId);
    if (auto it = m_masked.find(key); it != m_masked.end()) return &it->second;
    const QPixmap* picture = GetBitmap(id);
    const QPixmap* mask = GetBitmap(maskId);
    if (!picture) return nullptr;
    if (!mask) return picture;
    QImage out = picture->toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask->toImage().scaled(out.size()).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Where the mask is white the picture is black and the background shows through.
            const int alpha = 255 - qGray(s[x]);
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

void ControlBitmapCache::FreeAll() {
    m_masked.clear();
    m_bitmaps.clear();
    m_cursors.clear();
}

void blitOrStretch(QPainter& p, const QRect& target, const QPixmap& pixmap) {
    if (pixmap.deviceIndependentSize().toSize() == target.size())
        p.drawPixmap(target.topLeft(), pixmap);
    else
        p.drawPixmap(target, pixmap);
}

}  // namespace playback_ui
