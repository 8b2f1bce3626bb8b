// The columns of a console strip row and the headers above them. Each column is as wide as its
// control needs and as the text of its header, and the port and instrument columns as wide as the
// longest port and instrument name, so no text of a row or of the headers is cut or overlaps its
// neighbour; the columns right of a widened one move along.
#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "playback_ui/console/console_strip.h"

namespace playback_ui {

struct StripHeader {
    QString text;
    int firstKind = 0;  // the header stands over the columns firstKind..lastKind
    int lastKind = 0;
    Qt::Alignment align = Qt::AlignHCenter;
};

class StripColumns {
public:
    // `portNames` and `instrumentNames`: the longest decides the width of their column.
    StripColumns(const QFontMetrics& fm, const QStringList& portNames, const QStringList& instrumentNames);

    // x from the row's left edge and width, in pixels.
    int x(int kind) const { return m_x[static_cast<std::size_t>(kind)]; }
    int width(int kind) const { return m_width[static_cast<std::size_t>(kind)]; }
    // The control of a fixed size (value label, toggles) is centred in its column.
    int controlWidth(int kind) const;
    // From the row's left edge to the right of the last column.
    int rowWidth() const { return x(kStripKinds - 1) + width(kStripKinds - 1); }

    const std::vector<StripHeader>& headers() const { return m_headers; }
    // The header's place, in the row's coordinates, on the line `top` with the given height.
    QRect headerRect(const StripHeader& h, int top, int height) const;

    // Pixels a combo box adds to its text field (the unroll button and the text's insets).
    static int comboChrome(int comboHeight);

private:
    std::array<int, kStripKinds> m_x{};
    std::array<int, kStripKinds> m_width{};
    std::vector<StripHeader> m_headers;
};

// The port names the strips offer and every instrument and drum kit name of the fixed name sets.
QStringList StripPortNames();
QStringList StripInstrumentNames();

}  // namespace playback_ui
