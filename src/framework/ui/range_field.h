// A whole-number field with a range. Typed text is only read on demand (OK, a radio switch): a
// strict field refuses a value outside its range or a text that is no number, says so with the
// range, marks itself and takes the focus, and the caller keeps the old value; a clamping field
// takes the nearest value in range instead. Up and Down step within the range.
#pragma once

#include <QLineEdit>

namespace framework {

class RangeField : public QLineEdit {
public:
    enum class Mode { Strict, Clamp };
    explicit RangeField(QWidget* parent = nullptr, Mode mode = Mode::Strict);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    void setValue(int value);
    // True with the value read into `out`; false (strict only) after telling the user.
    bool read(int& out);
    bool isMarked() const { return m_marked; }

    // The text of the refusal, "Please enter an integer between MIN and MAX."
    static QString refusalText(int minimum, int maximum);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setMarked(bool on);

    Mode m_mode;
    int m_min = 0;
    int m_max = 0;
    bool m_marked = false;
};

}  // namespace framework
