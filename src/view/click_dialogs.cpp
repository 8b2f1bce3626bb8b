/*
 * Supplies the dialogs that click handlers ask for values and the switch that replaces them.
 * Handlers go through clickDialogs(), which follows a pointer that starts at the built-in set and
 * is moved by installClickDialogs(). Values are written back only after OK.
 */
#include "view/click_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/value_dialogs.h"

namespace view {
namespace {

class DefaultClickDialogs : public ClickDialogs {
public:
    // The Tempo dialog with its visibility fixed on.
    bool EditMetronomeMark(int& unitWord, int& bpm) override {
        // The request is a copy, so Cancel leaves the caller's unit and tempo as they were.
        framework::TempoRequest r{unitWord, bpm, -1};
        if (!framework::valueDialogs().askTempo(r)) return false;
        unitWord = r.unitWord;
        bpm = r.bpm;
        return true;
    }
    bool AskEndingRepeats(int& repeats) override { return QtRepeatsDialog::Ask(nullptr, repeats); }
};

DefaultClickDialogs g_default;
ClickDialogs* g_dialogs = &g_default;

}  // namespace

bool QtRepeatsDialog::Ask(QWidget* parent, int& repeats) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Repeats"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("&Select how many repeats for this ending:"), &dialog);
    auto* spin = new QSpinBox(&dialog);
    spin->setObjectName(QStringLiteral("repeats"));
    spin->setRange(kMinRepeats, kMaxRepeats);
    // A value out of range opens at the nearest limit: 0 shows as 1 and 25 as 10.
    spin->setValue(std::clamp(repeats, kMinRepeats, kMaxRepeats));
    label->setBuddy(spin);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(spin);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    repeats = spin->value();
    return true;
}

ClickDialogs& clickDialogs() { return *g_dialogs; }

ClickDialogs* installClickDialogs(ClickDialogs* dialogs) {
    // The built-in set is reported as null, so passing the answer back in later restores exactly
    // what was there before.
    ClickDialogs* previous = g_dialogs == &g_default ? nullptr : g_dialogs;
    g_dialogs = dialogs ? dialogs : &g_default;
    return previous;
}

}  // namespace view
