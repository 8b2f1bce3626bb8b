// The program's own message box: a message of any number of lines, the standard icon, one to three
// buttons with standard or custom captions and a check box such as "Do not display this dialog box
// in the future". The box stores nothing: callers pass the check state in, get it back, and keep
// the answer in an option bit of ApplicationSettings (ShowHintsWhileOption does both for hints).
//
// The box itself is behind CheckMessageBoxes: the application installs the dialog; the headless
// default answers the default button and reports the check state unchanged.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "platform/services.h"

namespace platform {

// Button sets, style bits 0-3.
inline constexpr int kMbOk = 0;
inline constexpr int kMbOkCancel = 1;
inline constexpr int kMbAbortRetryIgnore = 2;
inline constexpr int kMbYesNoCancel = 3;
inline constexpr int kMbYesNo = 4;
inline constexpr int kMbRetryCancel = 5;
// Icons, style bits 4-7; any other value shows the exclamation icon.
inline constexpr int kMbIconHand = 0x10;
inline constexpr int kMbIconQuestion = 0x20;
inline constexpr int kMbIconExclamation = 0x30;
inline constexpr int kMbIconInformation = 0x40;

inline constexpr std::uint32_t kDoNotDisplayDialogStringId = 30;
inline constexpr std::uint32_t kDoNotDisplayInformationStringId = 124;

struct CheckMessageBoxRequest {
    QString caption;
    QString text;
    QString checkText;
    int style = kMbOk;            // button set | icon
    bool checkShown = true;
    bool checked = true;          // in: the initial state; out: the state when a button ended the box
    bool customCaptions = false;
    std::array<QString, 3> captions;
    int defaultButton = -1;       // 1-3; -1 (or anything else) the first button
    std::uint8_t enabledButtons = 7;  // bit 2 first, bit 1 second, bit 0 third

    int buttonSet() const { return style & 0x0F; }
};

// The value button `index` (0-2) ends the box with, or 0 when the button is not shown or does
// nothing. Unknown button sets behave like kMbOk.
int checkMessageBoxButtonValue(int buttonSet, int index);
// How many buttons the set shows (1-3).
int checkMessageBoxButtonCount(int buttonSet);
// What Escape answers: the second button's value; 0 (the box stays open) for a one-button box.
int checkMessageBoxEscapeValue(int buttonSet);
// The standard caption of button `index` for a set (the string table's OK, Cancel, Yes ...).
QString checkMessageBoxStandardCaption(int buttonSet, int index);

class CheckMessageBoxes {
public:
    virtual ~CheckMessageBoxes() = default;
    // Runs the box modally and answers the button's value (kIdOk, kIdYes ...), -1 when the box
    // cannot run. Writes the final check state into request.checked.
    virtual int run(CheckMessageBoxRequest& request) = 0;
};

CheckMessageBoxes& checkMessageBoxes();
// Installs an implementation (not owned; null restores the default) and answers the previous one.
CheckMessageBoxes* installCheckMessageBoxes(CheckMessageBoxes* boxes);
using ScopedCheckMessageBoxes = ScopedService<CheckMessageBoxes, installCheckMessageBoxes>;

// The entry points. Texts and captions come from the string table by id (a missing id gives an
// empty text). With a check-state pointer the check box starts with its value and the final state
// is written back; without one it starts ticked and the final state is not reported.
int ShowCheckMessageBox(std::uint32_t captionId, std::uint32_t textId, std::uint32_t checkTextId, int style,
                        int* checkState);
int ShowCheckMessageBoxText(std::uint32_t captionId, const QString& text, std::uint32_t checkTextId, int style,
                            int* checkState);
// Custom captions: three buttons (kMbYesNoCancel values) when all three are given, two (kMbYesNo
// values) when the third is null, one (kMbOk) when the second is null.
int ShowCheckMessageBoxCustom(std::uint32_t captionId, std::uint32_t textId, std::uint32_t checkTextId,
                              const QString* first, const QString* second, const QString* third, int* checkState);
// Custom captions by string id (0 = none), the button set derived as above, `styleBits` adding the
// icon, and `defaultButton` (1-3) the button that gets the focus.
int ShowCheckMessageBoxButtons(std::uint32_t captionId, std::uint32_t textId, std::uint32_t checkTextId,
                               std::uint32_t firstId, std::uint32_t secondId, std::uint32_t thirdId, int styleBits,
                               int* checkState, int defaultButton);

// Hints shown while the option bit `option` of ApplicationSettings is set: the text's box with the
// "Do not display this dialog box" check box, whose tick clears the bit.
void ShowHintsWhileOption(std::uint32_t option, std::uint32_t textId);

class CCheckMessageBoxDlg {
public:
    // Two custom buttons and no check box: kIdYes for the first button, kIdNo for the second.
    int AskTwoButtons(std::uint32_t captionId, const QString& text, std::uint32_t firstId, std::uint32_t secondId);
};

}  // namespace platform
