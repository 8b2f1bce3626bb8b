#include "platform/services.h"

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/strings.h"

namespace platform {
namespace {

// Without a user interface no key is held.
class NoKeyboard final : public KeyboardState {
public:
    bool isDown(ModifierKey) const override { return false; }
};

class SilentBeeper final : public Beeper {
public:
    bool beep(BeepKind) override { return true; }
};

// Without a user interface nobody can answer: the text goes to standard error and the first
// button answers, as a box dismissed with Enter would.
class HeadlessMessageBoxes final : public MessageBoxes {
public:
    int show(const MessageBoxRequest& r) override {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(r.caption), qPrintable(r.text));
        switch (r.buttons) {
            case MessageButtons::Ok:
            case MessageButtons::OkCancel: return kIdOk;
            case MessageButtons::YesNo:
            case MessageButtons::YesNoCancel: return kIdYes;
            case MessageButtons::RetryCancel: return kIdRetry;
            case MessageButtons::AbortRetryIgnore: return kIdAbort;
        }
        return kIdOk;
    }
};

class SystemClock final : public Clock {
public:
    std::uint32_t tickCountMs() const override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    }
    std::int64_t unixTime() const override { return QDateTime::currentSecsSinceEpoch(); }
};

NoKeyboard g_noKeyboard;
SilentBeeper g_silentBeeper;
HeadlessMessageBoxes g_headlessBoxes;
SystemClock g_systemClock;

std::atomic<KeyboardState*> g_keyboard{&g_noKeyboard};
std::atomic<Beeper*> g_beeper{&g_silentBeeper};
std::atomic<MessageBoxes*> g_boxes{&g_headlessBoxes};
std::atomic<Clock*> g_clock{&g_systemClock};

template <class T>
T* swapIn(std::atomic<T*>& slot, T* next, T* fallback) {
    return slot.exchange(next ? next : fallback);
}

}  // namespace

KeyboardState& keyboard() { return *g_keyboard.load(); }
Beeper& beeper() { return *g_beeper.load(); }
MessageBoxes& messageBoxes() { return *g_boxes.load(); }
Clock& clock() { return *g_clock.load(); }

KeyboardState* installKeyboard(KeyboardState* k) { return swapIn<KeyboardState>(g_keyboard, k, &g_noKeyboard); }
Beeper* installBeeper(Beeper* b) { return swapIn<Beeper>(g_beeper, b, &g_silentBeeper); }
MessageBoxes* installMessageBoxes(MessageBoxes* m) { return swapIn<MessageBoxes>(g_boxes, m, &g_headlessBoxes); }
Clock* installClock(Clock* c) { return swapIn<Clock>(g_clock, c, &g_systemClock); }

int MessageBoxText(const QString& text, MessageIcon icon, MessageButtons buttons, std::uint32_t captionId) {
    MessageBoxRequest r;
    r.text = text;
    r.caption = loadQString(captionId);
    r.icon = icon;
    r.buttons = buttons;
    return messageBoxes().show(r);
}

int MessageBoxById(std::uint32_t textId, MessageIcon icon, MessageButtons buttons, std::uint32_t captionId) {
    return MessageBoxText(loadQString(textId), icon, buttons, captionId);
}

}  // namespace platform
