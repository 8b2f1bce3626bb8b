/*
 * Reads, steps and marks a whole-number field. The text stays as typed until read parses it: a
 * strict field keeps a refused text, marked and selected, while a clamping one rewrites it. Typing
 * and setValue both clear the mark.
 */
#include "framework/ui/range_field.h"

#include <QKeyEvent>
#include <algorithm>

#include "platform/services.h"
#include "platform/strings.h"

namespace framework {
namespace {
constexpr std::uint32_t kRefusalStringId = 61714;
}

RangeField::RangeField(QWidget* parent, Mode mode) : QLineEdit(parent), m_mode(mode) {
    connect(this, &QLineEdit::textEdited, this, [this] { setMarked(false); });
}

void RangeField::setRange(int minimum, int maximum) {
    m_min = minimum;
    // A maximum below the minimum is raised to it, since std::clamp needs ordered bounds: (5, 2)
    // becomes 5 to 5.
    m_max = std::max(minimum, maximum);
}

void RangeField::setValue(int value) {
    setText(QString::number(value));
    setMarked(false);
}

QString RangeField::refusalText(int minimum, int maximum) {
    return platform::loadQString(kRefusalStringId).arg(minimum).arg(maximum);
}

bool RangeField::read(int& out) {
    bool number = false;
    // Parsed as 64 bits so that a number beyond int can still be compared: 3000000000 in a
    // clamping field of 1 to 100 gives 100.
    const qlonglong v = text().trimmed().toLongLong(&number);
    if (number && v >= m_min && v <= m_max) {
        out = int(v);
        return true;
    }
    if (m_mode == Mode::Clamp) {
        // A clamping field still refuses nothing: no number keeps the value it had.
        if (number) out = int(std::clamp<qlonglong>(v, m_min, m_max));
        setValue(out);
        return true;
    }
    setMarked(true);
    setFocus();
    selectAll();
    platform::MessageBoxText(refusalText(m_min, m_max), platform::MessageIcon::Warning);
    return false;
}

void RangeField::keyPressEvent(QKeyEvent* e) {
    const int step = e->key() == Qt::Key_Up ? 1 : e->key() == Qt::Key_Down ? -1 : 0;
    if (!step) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    bool number = false;
    const int v = text().trimmed().toInt(&number);
    // Text that is no number steps to the minimum, whichever arrow was pressed.
    setValue(std::clamp(number ? v + step : m_min, m_min, m_max));
}

void RangeField::setMarked(bool on) {
    if (m_marked == on) return;
    m_marked = on;
    setStyleSheet(on ? QStringLiteral("QLineEdit { border: 2px solid #c0392b; }") : QString());
}

}  // namespace framework
