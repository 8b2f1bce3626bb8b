// Scriptable stand-ins for the platform services, for tests that drive what users and the
// machine do.
#pragma once

#include <deque>
#include <vector>

#include "platform/services.h"

namespace testing_support {

class FakeKeyboard : public platform::KeyboardState {
public:
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool isDown(platform::ModifierKey key) const override;
};

class RecordingBeeper : public platform::Beeper {
public:
    std::vector<platform::BeepKind> beeps;
    bool succeeds = true;
    bool beep(platform::BeepKind kind) override {
        beeps.push_back(kind);
        return succeeds;
    }
};

// Answers message boxes from a script and records every request. With an empty script it answers
// the first button, as the headless default does.
class ScriptedMessageBoxes : public platform::MessageBoxes {
public:
    std::deque<int> answers;
    std::vector<platform::MessageBoxRequest> shown;
    int show(const platform::MessageBoxRequest& r) override;
};

class ManualClock : public platform::Clock {
public:
    std::uint32_t ticks = 0;
    std::int64_t seconds = 1'700'000'000;
    std::uint32_t tickCountMs() const override { return ticks; }
    std::int64_t unixTime() const override { return seconds; }
};

// Installs all four fakes for one test.
struct FakeServices {
    FakeKeyboard keyboard;
    RecordingBeeper beeper;
    ScriptedMessageBoxes boxes;
    ManualClock clock;
    platform::ScopedKeyboard k{keyboard};
    platform::ScopedBeeper b{beeper};
    platform::ScopedMessageBoxes m{boxes};
    platform::ScopedClock c{clock};
};

}  // namespace testing_support
