// The dialogs a click handler asks: the Tempo dialog of a metronome mark and the Repeats dialog
// of an ending. Without an installed set they are the program's own (the Tempo dialog through the
// value dialogs, which answer Cancel until the user interface installs them).
#pragma once

class QWidget;

namespace view {

class ClickDialogs {
public:
    virtual ~ClickDialogs() = default;
    // The beat-unit word and beats per minute of a metronome mark, changed in place; false for
    // Cancel.
    virtual bool EditMetronomeMark(int& unitWord, int& bpm) = 0;
    // How many repeats an ending covers (1-10), changed in place; false for Cancel.
    virtual bool AskEndingRepeats(int& repeats) = 0;
};

// The Repeats dialog: "Select how many repeats for this ending:" with a spin box of 1-10.
class QtRepeatsDialog {
public:
    static constexpr int kMinRepeats = 1, kMaxRepeats = 10;
    static bool Ask(QWidget* parent, int& repeats);
};

ClickDialogs& clickDialogs();
// Installs a set (not owned; null restores the default) and answers the previous one.
ClickDialogs* installClickDialogs(ClickDialogs* dialogs);

}  // namespace view
