// A current MIDI document for tests: tracks of played events, follow state, a step keyboard, and a
// record of what was called.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/playback_messages.h"

namespace testing_support {

// Stands in for the current playback document so that tests can script what it answers and read
// back what was called. The public fields are the script: handlers append to the logs or raise
// counters, and queries return whatever the test has set. A test fills in tracks and flags first,
// runs the code under test, then looks at the logs. The step keyboard is a member that just stores
// the messages it is given.
class RecordingStepKeyboard : public framework::StepKeyboard {
public:
    std::vector<framework::KeypadMessage> got;
    void handleKeypadMessage(const framework::KeypadMessage& m) override { got.push_back(m); }
};

class FakePlaybackDocument : public framework::PlaybackDocument {
public:
    std::vector<std::vector<framework::PlayedEvent>> tracks;
    std::vector<int> refills;  // rearm values of OnEventsTaken
    // One log shared by several handlers, so the order of calls between them can be checked too;
    // their arguments are not kept.
    std::vector<std::string> calls;
    bool following = true;
    bool posting = true;
    std::uint32_t last = 0;
    int posted = 0;
    QObject* window = nullptr;
    // Lets a test act from inside OnEventsTaken, for instance to change the tracks while the
    // caller is in the middle of its work. Left empty, it is skipped.
    std::function<void()> duringRefill;
    RecordingStepKeyboard keyboard;
    bool recording = false;
    int rewinds = 0, toggles = 0;

    void OnPlayPosition(std::uintptr_t, std::intptr_t) override { calls.push_back("position"); }
    void OnEventsTaken(int rearm) override {
        // Logged before the hook runs, so the hook already sees this refill.
        refills.push_back(rearm);
        if (duringRefill) duringRefill();
    }
    void OnRecordedInput(std::uintptr_t, std::intptr_t) override { calls.push_back("input"); }
    void OnLibraryPosition(std::uintptr_t, std::intptr_t) override { calls.push_back("library position"); }
    void OnLibraryTempo(std::uintptr_t, std::intptr_t) override { calls.push_back("tempo"); }
    void OnLibraryProgram(std::uintptr_t, std::intptr_t) override { calls.push_back("program"); }
    void OnLibraryVolume(std::uintptr_t, std::intptr_t) override { calls.push_back("volume"); }
    void OnLibraryPan(std::uintptr_t, std::intptr_t) override { calls.push_back("pan"); }
    void OnLibraryChannel(std::uintptr_t, std::intptr_t) override { calls.push_back("channel"); }
    bool isFollowing() const override { return following; }
    QObject* followWindow() const override { return window; }
    bool followPosting() const override { return posting; }
    std::uint32_t lastFollowPosition() const override { return last; }
    void setLastFollowPosition(std::uint32_t p) override { last = p; }
    void OnFollowPosted() override { ++posted; }
    int trackCount() const override { return int(tracks.size()); }
    bool hasTrack(int t) const override { return t >= 0 && t < int(tracks.size()); }
    // An event index outside the track gives nullopt, which marks the end of the track. A bad
    // track number is a different matter: at() throws, also for a negative one, which becomes a
    // huge index. Callers must ask hasTrack first.
    std::optional<framework::PlayedEvent> eventAt(int t, int i) const override {
        const auto& track = tracks.at(std::size_t(t));
        if (i < 0 || i >= int(track.size())) return std::nullopt;
        return track[std::size_t(i)];
    }
    // Staff numbers differ from track numbers here: track 0 belongs to staff 4, track 1 to staff
    // 5.
    int staffOfTrack(int t) const override { return t + 4; }
    // Returned whether or not recording is set; isStepRecording tells the caller if it should be
    // used.
    framework::StepKeyboard* stepKeyboard() const override { return const_cast<RecordingStepKeyboard*>(&keyboard); }
    bool isStepRecording() const override { return recording; }
    void Rewind() override { ++rewinds; }
    void TogglePlay(int) override { ++toggles; }
};

}  // namespace testing_support
