#include "platform/services.h"

#include <QString>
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
        return answerHeadless(r.caption.toStdString(), r.text.toStdString(), r.buttons);
    }
};

class SystemClock final : public Clock {
public:
    std::uint32_t tickCountMs() const override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    }
    std::int64_t unixTime() const override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// The defaults are made on first use, not at start: a tool that links this file for a neighbour's
// sake then keeps none of their code (the message box's uses Qt).
template <class Default>
Default& fallback() {
    static Default d;
    return d;
}

std::atomic<KeyboardState*> g_keyboard{nullptr};
std::atomic<Beeper*> g_beeper{nullptr};
std::atomic<MessageBoxes*> g_boxes{nullptr};
std::atomic<Clock*> g_clock{nullptr};

template <class Default, class T>
T& current(const std::atomic<T*>& slot) {
    T* installed = slot.load();
    return installed ? *installed : fallback<Default>();
}

// The plain messages of the engines (messages.h) reach an installed service through this.
int presentThroughBoxes(std::string_view text, MessageIcon icon, MessageButtons buttons, std::uint32_t captionId) {
    return MessageBoxText(QString::fromUtf8(text.data(), qsizetype(text.size())), icon, buttons, captionId);
}

template <class Default, class T>
T* swapIn(std::atomic<T*>& slot, T* next) {
    T* previous = slot.exchange(next);
    return previous ? previous : &fallback<Default>();
}

}  // namespace

KeyboardState& keyboard() { return current<NoKeyboard>(g_keyboard); }
Beeper& beeper() { return current<SilentBeeper>(g_beeper); }
MessageBoxes& messageBoxes() { return current<HeadlessMessageBoxes>(g_boxes); }
Clock& clock() { return current<SystemClock>(g_clock); }

KeyboardState* installKeyboard(KeyboardState* k) { return swapIn<NoKeyboard>(g_keyboard, k); }
Beeper* installBeeper(Beeper* b) { return swapIn<SilentBeeper>(g_beeper, b); }
MessageBoxes* installMessageBoxes(MessageBoxes* m) {
    installMessagePresenter(m ? presentThroughBoxes : nullptr);
    return swapIn<HeadlessMessageBoxes>(g_boxes, m);
}
Clock* installClock(Clock* c) { return swapIn<SystemClock>(g_clock, c); }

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
