// A MIDI document built in the test, its output recorded word by word, and score hooks that
// count what reaches the score.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/ports/port_settings.h"
#include "playback_ui/console/console_score_hooks.h"

namespace playback_ui::testing_console {

class WordLog : public midi::MidiOutput {
public:
    std::vector<std::uint32_t> words;
    void MidiMessage(std::uint32_t word, std::uint32_t parameter) override {
        words.push_back(word);
        parameters.push_back(parameter);
    }
    std::vector<std::uint32_t> parameters;
    void clear() {
        words.clear();
        parameters.clear();
    }
};

class CountingScoreHooks : public ConsoleScoreHooks {
public:
    std::vector<StripSettings> applied;
    int marked = 0;
    int converted = 0;
    int levels = 0;
    std::vector<int> tempos;
    void ApplyStripSettings(midi::CMidDoc&, const StripSettings& s) override { applied.push_back(s); }
    void MarkScoreModified(midi::CMidDoc&) override { ++marked; }
    void ConvertToScore(midi::CMidDoc&) override { ++converted; }
    void StoreConsoleLevels(midi::CMidDoc&) override { ++levels; }
    void SetScoreTempo(midi::CMidDoc&, int q) override { tempos.push_back(q); }
};

class FakeLink : public midi::ScoreLinkInfo {
public:
    int mode = 3;
    int GetColorMode() const override { return mode; }
    int GetStripCount() const override { return 16; }
    int StaffVoiceUse(int, int, int& voice) const override {
        voice = 255;
        return 0;
    }
    std::uint32_t GetVoiceColor(int) const override { return 0; }
};

// A document whose tracks use the given numbers of channel slots; slot s of track t plays on
// port 0, channel (next free).
inline void addTrackWithSlots(midi::CMidDoc& doc, int slots, int& nextChannel) {
    midi::CMidiSequence& seq = doc.GetSequence();
    const int n = seq.AddTrack(false, midi::kNoTrack, false, false);
    midi::CMidiTrack* t = seq.GetTrack(n);
    midi::CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*t, false, midi::kNoKey);
    for (int s = 0; s < slots; ++s) {
        t->SetChannelKey(s, static_cast<std::uint16_t>(nextChannel++ & 15));
        midi::CMidiNote note(true);
        note.SetKey(60);
        note.SetChannel(s);
        note.SetTime(0);
        note.InsertWithNoteOff(*t, true, false, midi::kOpenKey, 96, false, false);
        t->SetChannelKey(s, static_cast<std::uint16_t>((nextChannel - 1) & 15));
    }
}

// Slot 0 of the track plays a voice of a linked score, as the score's MIDI names it.
inline void playsScoreVoice(midi::CMidiTrack& t, int slot, int partEntry, int voice) {
    t.SetDisplayKey(slot, static_cast<std::uint16_t>(partEntry << 8 | voice));
    t.SetDisplayKeyCount(std::max(t.GetDisplayKeyCount(), slot + 1));
}

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        midi::installPortSettingsTable();
        setConsoleScoreHooks(&hooks);
        doc = std::make_unique<midi::CMidDoc>();
        doc->SetOutput(&out);
        doc->SetUndoRecording(false);
    }
    ~ConsoleTest() override {
        doc.reset();
        setConsoleScoreHooks(nullptr);
        midi::SetPortBanks(nullptr);
    }
    // Tracks with these slot counts (0: a track with no channel in use).
    void buildTracks(std::initializer_list<int> slots) {
        int channel = 0;
        for (int n : slots) addTrackWithSlots(*doc, n, channel);
        doc->SetOutputMask(1);
        out.clear();
    }
    midi::CMidiTrack& track(int n) { return *doc->GetSequence().GetNthTrack(n); }

    WordLog out;
    CountingScoreHooks hooks;
    std::unique_ptr<midi::CMidDoc> doc;
};

}  // namespace playback_ui::testing_console
