/*
 * Asks for the one or two whole numbers behind a palette command in a modal dialog built on the
 * spot. The three overrides differ only in caption, labels, upper limits and layout. They pass
 * pointers to the caller's variables to one shared routine, which shows the numbers in spin boxes
 * and writes them back. The result is true only after OK; on Cancel the caller's numbers stay as
 * they were.
 */
#include "view/symbol_option_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace view {
namespace {

// One spin box. The variable behind value is read to fill the box and written after OK, so it must
// outlive the dialog.
struct Field {
    const char* label;
    int* value;
    int maximum;
};

// One modal dialog of spin boxes; OK writes the values back.
bool runDialog(QWidget* parent, const char* caption, std::initializer_list<Field> fields, bool sideBySide) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("symbolOptions"));
    dialog.setWindowTitle(QString::fromUtf8(caption));
    auto* outer = new QVBoxLayout(&dialog);
    std::vector<QSpinBox*> spins;
    auto makeSpin = [&](const Field& f) {
        auto* spin = new QSpinBox(&dialog);
        spin->setRange(1, f.maximum);
        // A number outside the range shows as the nearest limit: 0 opens as 1, and OK then stores
        // that 1.
        spin->setValue(std::clamp(*f.value, 1, f.maximum));
        spins.push_back(spin);
        return spin;
    };
    if (sideBySide) {
        // Divisions : Value
        auto* row = new QHBoxLayout;
        bool first = true;
        for (const Field& f : fields) {
            if (!first) row->addWidget(new QLabel(QStringLiteral(":"), &dialog));
            auto* column = new QVBoxLayout;
            auto* label = new QLabel(QString::fromUtf8(f.label), &dialog);
            QSpinBox* spin = makeSpin(f);
            // The buddy gives the & shortcut in the label its target; QFormLayout does this by
            // itself in the other branch.
            label->setBuddy(spin);
            column->addWidget(label);
            column->addWidget(spin);
            row->addLayout(column);
            first = false;
        }
        outer->addLayout(row);
    } else {
        auto* form = new QFormLayout;
        for (const Field& f : fields) form->addRow(QString::fromUtf8(f.label), makeSpin(f));
        outer->addLayout(form);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    outer->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Both branches filled spins in field order, so counting along it pairs the boxes with their
    // fields again.
    std::size_t i = 0;
    for (const Field& f : fields) *f.value = spins[i++]->value();
    return true;
}

}  // namespace

bool QtSymbolOptionDialogs::EditMultiMeasureRest(int& count) {
    return runDialog(m_parent, "Multiple-measure Rest", {{"Measure &Count:", &count, kMaxMeasureRest}}, false);
}

bool QtSymbolOptionDialogs::EditTimeSignature(int& numerator, int& denominator) {
    return runDialog(m_parent, "Time Signature",
                     {{"&Numerator:", &numerator, kMaxTimeValue}, {"&Denominator:", &denominator, kMaxTimeValue}}, false);
}

bool QtSymbolOptionDialogs::EditRhythmicGroup(int& divisions, int& value) {
    return runDialog(m_parent, "Rhythmic Groups",
                     {{"&Divisions", &divisions, kMaxGroupValue}, {"&Value", &value, kMaxGroupValue}}, true);
}

}  // namespace view
