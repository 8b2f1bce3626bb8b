/*
 * Builds message box requests from string ids or ready text and hands them to the installed box
 * implementation, which answers with a button value. One table maps a button set to values and
 * captions, and the query functions read it too, so a dialog and the headless default agree on
 * what each button means. The ShowCheckMessageBox variants fill a request and pass through runBox,
 * which carries the check state in and out; the two-button question has no check box and calls the
 * implementation directly.
 */
#include "platform/check_message_box.h"

#include <atomic>

#include "platform/app_settings.h"
#include "platform/messages.h"
#include "platform/strings.h"

namespace platform {
namespace {

constexpr std::uint32_t kOkId = 24604, kCancelId = 24603, kAbortId = 24598, kRetryId = 24599,
                        kIgnoreId = 24600, kYesId = 24601, kNoId = 24602;

// The two arrays run in parallel by button position; a zero value means the set has no button
// there.
struct ButtonSet {
    int values[3];
    std::uint32_t captions[3];
};

const ButtonSet& buttonSet(int set) {
    // Indexed directly by the style's low bits, so the rows must stay in the order of kMbOk (0) to
    // kMbRetryCancel (5).
    static const ButtonSet kSets[] = {
        {{kIdOk, 0, 0}, {kOkId, 0, 0}},
        {{kIdOk, kIdCancel, 0}, {kOkId, kCancelId, 0}},
        {{kIdAbort, kIdRetry, kIdIgnore}, {kAbortId, kRetryId, kIgnoreId}},
        {{kIdYes, kIdNo, kIdCancel}, {kYesId, kNoId, kCancelId}},
        {{kIdYes, kIdNo, 0}, {kYesId, kNoId, 0}},
        {{kIdRetry, kIdCancel, 0}, {kRetryId, kCancelId, 0}},
    };
    return set >= 0 && set <= kMbRetryCancel ? kSets[set] : kSets[kMbOk];
}

// Answers the default button, as a box dismissed with Enter would.
class HeadlessCheckMessageBoxes final : public CheckMessageBoxes {
public:
    int run(CheckMessageBoxRequest& r) override {
        const int set = r.buttonSet();
        int index = 0;
        // A default button the set lacks falls back to the first: 3 with kMbYesNo finds value 0
        // and answers kIdYes, while 3 with kMbYesNoCancel answers kIdCancel.
        if ((r.defaultButton == 2 || r.defaultButton == 3) && checkMessageBoxButtonValue(set, r.defaultButton - 1))
            index = r.defaultButton - 1;
        return checkMessageBoxButtonValue(set, index);
    }
};

HeadlessCheckMessageBoxes g_headless;
std::atomic<CheckMessageBoxes*> g_boxes{&g_headless};

// An answer of -1 means the box could not run, so the caller's check state is left as it was;
// otherwise it comes back as 0 or 1.
int runBox(CheckMessageBoxRequest& r, int* checkState) {
    r.checked = checkState ? *checkState != 0 : true;
    int answer = checkMessageBoxes().run(r);
    if (checkState && answer != -1) *checkState = r.checked ? 1 : 0;
    return answer;
}

CheckMessageBoxRequest request(std::uint32_t captionId, const QString& text, std::uint32_t checkTextId, int style) {
    CheckMessageBoxRequest r;
    r.caption = loadQString(captionId);
    r.text = text;
    r.checkText = loadQString(checkTextId);
    r.style = style;
    return r;
}

// A third button without a second is ignored and gives the one-button set.
int customSet(bool second, bool third) { return !second ? kMbOk : third ? kMbYesNoCancel : kMbYesNo; }

}  // namespace

int checkMessageBoxButtonValue(int set, int index) {
    if (index < 0 || index > 2) return 0;
    return buttonSet(set).values[index];
}

// Works because the table fills buttons from the left without gaps.
int checkMessageBoxButtonCount(int set) {
    const ButtonSet& b = buttonSet(set);
    return b.values[2] ? 3 : b.values[1] ? 2 : 1;
}

// In a three-button set this is the middle button, so kMbYesNoCancel gives kIdNo.
int checkMessageBoxEscapeValue(int set) { return buttonSet(set).values[1]; }

QString checkMessageBoxStandardCaption(int set, int index) {
    if (index < 0 || index > 2) return {};
    std::uint32_t id = buttonSet(set).captions[index];
    return id ? loadQString(id) : QString();
}

CheckMessageBoxes& checkMessageBoxes() { return *g_boxes.load(); }

// Null is replaced by the headless box, so the pointer that checkMessageBoxes() dereferences is
// never null. The swap is one atomic step, and the first install gets the headless box back, which
// can be passed in again to restore it.
CheckMessageBoxes* installCheckMessageBoxes(CheckMessageBoxes* boxes) {
    return g_boxes.exchange(boxes ? boxes : &g_headless);
}

int ShowCheckMessageBox(std::uint32_t captionId, std::uint32_t textId, std::uint32_t checkTextId, int style,
                        int* checkState) {
    return ShowCheckMessageBoxText(captionId, loadQString(textId), checkTextId, style, checkState);
}

void ShowHintsWhileOption(std::uint32_t option, std::uint32_t textId) {
    ApplicationSettings& app = programSettings().application;
    if (!app.option(option)) return;
    // Starting at 0 shows the check box unticked, and a box that cannot run leaves it 0, so the
    // hint stays enabled.
    int dontShow = 0;
    ShowCheckMessageBox(kAppTitleStringId, textId, kDoNotDisplayDialogStringId, kMbOk | kMbIconInformation, &dontShow);
    if (dontShow) app.setOption(option, false);
}

int ShowCheckMessageBoxText(std::uint32_t captionId, const QString& text, std::uint32_t checkTextId, int style,
                            int* checkState) {
    CheckMessageBoxRequest r = request(captionId, text, checkTextId, style);
    return runBox(r, checkState);
}

int ShowCheckMessageBoxCustom(std::uint32_t captionId, std::uint32_t textId, std::uint32_t checkTextId,
                              const QString* first, const QString* second, const QString* third, int* checkState) {
    CheckMessageBoxRequest r =
        request(captionId, loadQString(textId), checkTextId, customSet(second != nullptr, third != nullptr));
    r.customCaptions = true;
    if (first) r.captions[0] = *first;
    if (second) r.captions[1] = *second;
    if (third) r.captions[2] = *third;
    return runBox(r, checkState);
}

int ShowCheckMessageBoxButtons(std::uint32_t captionId, std::uint32_t textId, std::uint32_t checkTextId,
                               std::uint32_t firstId, std::uint32_t secondId, std::uint32_t thirdId, int styleBits,
                               int* checkState, int defaultButton) {
    // The set follows from which ids are nonzero, so the low four bits of styleBits are masked
    // off; mixing them in could select another set, as kMbYesNo (4) | 1 would become
    // kMbRetryCancel (5).
    CheckMessageBoxRequest r = request(captionId, loadQString(textId), checkTextId,
                                       customSet(secondId != 0, thirdId != 0) | (styleBits & ~0x0F));
    r.customCaptions = true;
    r.captions = {loadQString(firstId), loadQString(secondId), loadQString(thirdId)};
    r.defaultButton = defaultButton;
    return runBox(r, checkState);
}

// Using kMbYesNo fixes the answers to kIdYes and kIdNo whatever the captions say. With no check
// state to return, runBox is not needed, and an answer of -1 reaches the caller unchanged.
int CCheckMessageBoxDlg::AskTwoButtons(std::uint32_t captionId, const QString& text, std::uint32_t firstId,
                                       std::uint32_t secondId) {
    CheckMessageBoxRequest r = request(captionId, text, 0, kMbYesNo);
    r.checkShown = false;
    r.customCaptions = true;
    r.captions = {loadQString(firstId), loadQString(secondId), QString()};
    return checkMessageBoxes().run(r);
}

}  // namespace platform
