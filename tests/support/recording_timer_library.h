// A timer library that plays nothing and records the MIDI words and notes sent to it, for tests
// of what the program asks the player to send. Header only: it needs the MIDI library, which the
// shared test support does not link.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "midi/timer/timer_library.h"

namespace testing_support {

class RecordingTimerLibrary final : public midi::TimerLibrary {
public:
    struct Note {
        int key, velocity, channel;  // a stopped note is recorded with -key and velocity 0
        bool operator==(const Note&) const = default;
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> messages;  // (word, parameter)
    std::vector<Note> notes;
    std::vector<std::uint32_t> noteMasks;  // the device mask of each entry of `notes`
    std::vector<midi::TimerStart> starts;  // each start of the clock, with the ring it plays

    void startTimer(const midi::TimerStart& start) override { starts.push_back(start); }
    void setTimerData(const midi::TimerStart&) override {}
    void goToTime(std::int32_t) override {}
    void stopTimer() override {}
    void enableSound(std::uint32_t) override {}
    void disableSound() override {}
    void startNote(int key, int velocity, int channelKey, std::uint32_t mask) override {
        notes.push_back({key, velocity, channelKey});
        noteMasks.push_back(mask);
    }
    void stopNote(int key, int channelKey, std::uint32_t mask) override {
        notes.push_back({-key, 0, channelKey});
        noteMasks.push_back(mask);
    }
    void midiMessage(std::uint32_t word, std::uint32_t parameter) override { messages.emplace_back(word, parameter); }
    void rearmPeriod() override {}
    void rearmTaken() override {}
};

}  // namespace testing_support
