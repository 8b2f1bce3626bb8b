// The rubber band with which views draw, move and resize a rectangle, draw a straight line or a
// freehand stroke: it keeps the rectangle, the last mouse point and the handle being dragged.
#pragma once

#include "platform/geometry.h"

class QPainter;

namespace view {

enum TrackerKind {
    kTrackNone = 0, kTrackMove = 1, kTrackLeft = 2, kTrackRight = 3, kTrackTop = 4, kTrackBottom = 5,
    kTrackTopLeft = 6, kTrackBottomRight = 7, kTrackTopRight = 8, kTrackBottomLeft = 9,
    kTrackLine = 10, kTrackFreehand = 11,
};

class SelectionTracker {
public:
    static constexpr int kHandleReach = 16;  // pixels on either side of an edge that grab it

    void SetRect(const platform::Rect& r);
    const platform::Rect& Rect() const { return m_rect; }
    int Kind() const { return m_kind; }
    int Value() const { return m_value; }

    // The handle under the point; while tracking, the handle being tracked.
    int HitTest(int x, int y) const;
    // Kind 0 starts a new band at the point (its bottom-right corner follows the mouse); lines
    // and strokes start at the point too; kinds 1-9 drag the band as it is.
    int Begin(int x, int y, int kind, int value = 0);
    void Track(int x, int y);
    // Ends tracking; with `normalise` reversed edges are swapped, and an empty band collapses to
    // its top-left point and answers 0.
    int End(bool normalise);

    // The band as a dotted frame over what is painted; only the edges inside `clip` when given.
    void DrawFrame(QPainter& p, const platform::Rect* clip = nullptr) const;

private:
    platform::Rect m_rect{};
    int m_lastX = 0, m_lastY = 0;
    int m_kind = kTrackNone;
    int m_value = 0;
};

}  // namespace view
