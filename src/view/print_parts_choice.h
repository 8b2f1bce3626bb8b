// The print dialog's choice between the current score part and all of them, as a tab the dialogs
// subsystem makes (the view does not depend on it). Without one installed every part prints.
#pragma once

class QWidget;

namespace view {

class PrintPartsChoice {
public:
    static constexpr int kCurrentPart = 0;
    static constexpr int kAllParts = 1;
    virtual ~PrintPartsChoice() = default;
    // A new tab for a score of `scorePartCount` score parts (the dialog takes it over), or null
    // when there is nothing to choose.
    virtual QWidget* MakeTab(int scorePartCount, QWidget* parent) = 0;
    // What the tab shows after OK.
    virtual int Choice(const QWidget* tab) const = 0;
};

PrintPartsChoice* printPartsChoice();
// Installs a choice (not owned; null removes it) and answers the previous one.
PrintPartsChoice* installPrintPartsChoice(PrintPartsChoice* choice);

}  // namespace view
