// The program's numbered messages without Qt: texts in UTF-8 from the string table, shown through
// the message box service when the program has installed one (services.h), else written to
// standard error and answered with the first button, as a headless run answers. Engines that tools
// link (the store, ENF, MIDI files) report here, so a tool loads no Qt for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class MessageIcon { None, Error, Warning, Question, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// Answers carry the values the program has always used for them.
enum MessageAnswer : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
};

inline constexpr std::uint32_t kAppTitleStringId = 57344;

// The text of string `id` with %1 and %2 replaced by the arguments in one pass (an argument holding
// "%2" stays as it is).
std::string formatMessage(std::uint32_t id, std::string_view a1, std::string_view a2 = {});

// The message box of `text` under the caption of string `captionId`; answers the button pressed.
int showMessage(std::string_view text, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                std::uint32_t captionId = kAppTitleStringId);
int showMessageById(std::uint32_t textId, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                    std::uint32_t captionId = kAppTitleStringId);

// What a run without a user interface does with a message box: the text on standard error, the
// first button's answer.
int answerHeadless(std::string_view caption, std::string_view text, MessageButtons buttons);

// Where showMessage sends its boxes; null restores the headless answer. The message box service
// installs its own while one is installed.
using MessagePresenter = int (*)(std::string_view text, MessageIcon icon, MessageButtons buttons,
                                 std::uint32_t captionId);
void installMessagePresenter(MessagePresenter presenter);

}  // namespace platform
