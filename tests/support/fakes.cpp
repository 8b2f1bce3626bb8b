/*
 * Answers the platform's keyboard and message box calls from values a test has set, so code that
 * asks the user something can run unattended.
 */
#include "support/fakes.h"

namespace testing_support {

bool FakeKeyboard::isDown(platform::ModifierKey key) const {
    switch (key) {
        case platform::ModifierKey::Shift: return shift;
        case platform::ModifierKey::Control: return control;
        case platform::ModifierKey::Alt: return alt;
    }
    return false;
}

int ScriptedMessageBoxes::show(const platform::MessageBoxRequest& r) {
    shown.push_back(r);
    // Answers are used up front to back, one per box; once none are left, the box's buttons
    // decide.
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (r.buttons) {
        case platform::MessageButtons::YesNo:
        case platform::MessageButtons::YesNoCancel: return platform::kIdYes;
        case platform::MessageButtons::RetryCancel: return platform::kIdRetry;
        case platform::MessageButtons::AbortRetryIgnore: return platform::kIdAbort;
        default: return platform::kIdOk;
    }
}

}  // namespace testing_support
