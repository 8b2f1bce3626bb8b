/*
 * Builds message texts from the string table and sends each message box either to the installed
 * presenter or to a headless answer. showMessageById loads its text and goes through showMessage,
 * which chooses the route anew on every call. The caption is loaded here only on the headless
 * route, because a presenter receives the caption's id.
 */
#include "platform/messages.h"

#include <atomic>
#include <cstdio>

#include "platform/strings.h"

namespace platform {
namespace {

std::atomic<MessagePresenter> g_presenter{nullptr};

}  // namespace

std::string formatMessage(std::uint32_t id, std::string_view a1, std::string_view a2) {
    const std::string t = loadString(id);
    std::string out;
    out.reserve(t.size() + a1.size() + a2.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // A '%' at the end of the text or before another character is copied as it stands: "%1 of
        // %2%" with "3" and "8" gives "3 of 8%".
        if (t[i] == '%' && i + 1 < t.size() && (t[i + 1] == '1' || t[i + 1] == '2')) {
            out += t[i + 1] == '1' ? a1 : a2;
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

int answerHeadless(std::string_view caption, std::string_view text, MessageButtons buttons) {
    std::fprintf(stderr, "[%.*s] %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
    switch (buttons) {
        case MessageButtons::Ok:
        case MessageButtons::OkCancel: return kIdOk;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel: return kIdYes;
        case MessageButtons::RetryCancel: return kIdRetry;
        case MessageButtons::AbortRetryIgnore: return kIdAbort;
    }
    return kIdOk;
}

int showMessage(std::string_view text, MessageIcon icon, MessageButtons buttons, std::uint32_t captionId) {
    // A single load serves both the test and the call, so a presenter removed in between cannot
    // become a null call.
    if (const MessagePresenter presenter = g_presenter.load()) return presenter(text, icon, buttons, captionId);
    return answerHeadless(loadString(captionId), text, buttons);
}

int showMessageById(std::uint32_t textId, MessageIcon icon, MessageButtons buttons, std::uint32_t captionId) {
    return showMessage(loadString(textId), icon, buttons, captionId);
}

void installMessagePresenter(MessagePresenter presenter) { g_presenter = presenter; }

}  // namespace platform
