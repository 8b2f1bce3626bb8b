// A MIDI document for one test, with everything its views, consoles and output are told recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/note_event.h"

namespace midi::testing_midi {

struct ViewHint {
    int hint;
    int track;
    int count;
};

class RecordingListener : public MidiDocListener {
public:
    std::vector<ViewHint> hints;
    std::vector<std::int64_t> consoleValues;
    void OnViewHint(const void*, int hint, const CMidiHint* object) override {
        hints.push_back({hint, object ? object->track : -1, object ? object->count : 0});
    }
    void OnConsoleNotice(int kind, int, std::int64_t value) override {
        consoleValues.push_back(std::int64_t{kind} << 32 | (value & 0xFFFFFFFF));
    }
    int count(int hint) const {
        int n = 0;
        for (const auto& h : hints) n += h.hint == hint;
        return n;
    }
};

class RecordingOutput : public MidiOutput {
public:
    std::vector<std::uint32_t> words;
    void MidiMessage(std::uint32_t word, std::uint32_t) override { words.push_back(word); }
};

// What a score link tells a document, settable by the test.
class FakeScoreLink : public ScoreLinkInfo {
public:
    int mode = 3;
    int strips = 16;
    int GetColorMode() const override { return mode; }
    int GetStripCount() const override { return strips; }
    int StaffVoiceUse(int, int, int& voice) const override {
        voice = 255;
        return 0;
    }
    std::uint32_t GetVoiceColor(int voice) const override { return 0x010101u * static_cast<std::uint32_t>(voice); }
};

class MidiDocTest : public ::testing::Test {
protected:
    MidiDocTest() {
        doc.AddListener(&listener);
        doc.SetOutput(&output);
    }
    ~MidiDocTest() override { doc.RemoveListener(&listener); }

    CMidiSequence& seq() { return doc.GetSequence(); }
    // A track with End of Track at tick 0 and nothing else.
    CMidiTrack& emptyTrack(int number = kNoTrack) {
        const int n = seq().AddTrack(false, number, false, false);
        CMidiTrack* t = seq().GetTrack(n);
        CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*t, false, kNoKey);
        return *t;
    }
    // Note-on at `tick` lasting `length` ticks, inserted as the editor does.
    static ListKey addNote(CMidiTrack& track, std::int32_t tick, std::int32_t length, int key = 60, int slot = 0) {
        CMidiNote note(true);
        note.SetKey(key);
        note.SetChannel(slot);
        note.SetTime(tick);
        return note.InsertWithNoteOff(track, true, false, kOpenKey, length, false, false);
    }
    // One event stored at the end of the list, as a file reader appends them.
    static ListKey append(CMidiTrack& track, const CMidiEvent& event, std::int32_t tick) {
        auto copy = std::unique_ptr<CMidiEvent>(static_cast<CMidiEvent*>(event.CopyToBuffer()));
        copy->SetTime(tick);
        return copy->PutIntoTrackList(track, false, kNoKey);
    }

    CMidDoc doc;
    RecordingListener listener;
    RecordingOutput output;
};

// "0-96 k60" per note (note-on tick, partner tick, key) in list order; with a slot or key, only
// the notes of that slot or key.
std::string dumpNotes(const CMidiTrack& track, int slot = -1, int noteKey = -1);
// Every event: "on60@0 off60@96 b0@100 meta81@0 eot@96 ".
std::string dumpTrack(const CMidiTrack& track);

}  // namespace midi::testing_midi
