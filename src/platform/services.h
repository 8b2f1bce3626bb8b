// What the program asks of the user and of the machine, behind small interfaces so tests can
// script it: keyboard modifier state, the beep, message boxes and the clock.
//
// Each service has a process-wide current implementation. The defaults are headless-safe; the
// application installs the interactive ones at start-up, and tests install fakes with
// ScopedService for the length of one test.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/messages.h"

namespace platform {

enum class ModifierKey { Shift, Control, Alt };

class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool isDown(ModifierKey key) const = 0;
};

enum class BeepKind { Ok, Error, Warning, Question, Information };

class Beeper {
public:
    virtual ~Beeper() = default;
    // True when the beep could be given.
    virtual bool beep(BeepKind kind) = 0;
};

struct MessageBoxRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    int defaultButton = 0;  // index of the default button, 0 = first
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box and answers with the button pressed.
    virtual int show(const MessageBoxRequest& request) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start, wrapping at 2^32 as a tick count does.
    virtual std::uint32_t tickCountMs() const = 0;
    // Seconds since 1970-01-01 UTC.
    virtual std::int64_t unixTime() const = 0;
};

KeyboardState& keyboard();
Beeper& beeper();
MessageBoxes& messageBoxes();
Clock& clock();

// Installs an implementation (not owned; null restores the default) and answers the previous one.
KeyboardState* installKeyboard(KeyboardState* k);
Beeper* installBeeper(Beeper* b);
MessageBoxes* installMessageBoxes(MessageBoxes* m);
Clock* installClock(Clock* c);

// Replaces one service for the lifetime of the guard.
template <class Service, Service* (*Install)(Service*)>
class ScopedService {
public:
    explicit ScopedService(Service& s) : m_previous(Install(&s)) {}
    ~ScopedService() { Install(m_previous); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    Service* m_previous;
};
using ScopedKeyboard = ScopedService<KeyboardState, installKeyboard>;
using ScopedBeeper = ScopedService<Beeper, installBeeper>;
using ScopedMessageBoxes = ScopedService<MessageBoxes, installMessageBoxes>;
using ScopedClock = ScopedService<Clock, installClock>;

// The program's numbered message box: the text of string `textId` under the caption of string
// `captionId` (the application title by default).
int MessageBoxById(std::uint32_t textId, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                   std::uint32_t captionId = kAppTitleStringId);
// The same with a text already formatted by the caller.
int MessageBoxText(const QString& text, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                   std::uint32_t captionId = kAppTitleStringId);

}  // namespace platform
