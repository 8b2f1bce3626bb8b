// The option dialogs of the palette commands that carry a value: the number of measures of a
// multiple-measure rest (1-127), a custom time signature and a custom rhythmic group (1-64 each).
// Values outside the ranges cannot be entered, so no rest of 0 or 200 measures and no
// denominator of 0 reach the insertion.
#pragma once

#include "view/palette_manager.h"

class QWidget;

namespace view {

class QtSymbolOptionDialogs : public SymbolOptionDialogs {
public:
    explicit QtSymbolOptionDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    bool EditMultiMeasureRest(int& count) override;
    bool EditTimeSignature(int& numerator, int& denominator) override;
    bool EditRhythmicGroup(int& divisions, int& value) override;

    static constexpr int kMaxMeasureRest = 127;
    static constexpr int kMaxTimeValue = 64;
    static constexpr int kMaxGroupValue = 64;

private:
    QWidget* m_parent;
};

}  // namespace view
