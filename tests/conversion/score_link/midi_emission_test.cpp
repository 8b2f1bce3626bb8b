// Emission of single score objects into a score's linked MIDI: channel set-up, notes with their
// overlaps, legato and ties, and pedal changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/ports/midi_output.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"
#include "store/voice_tables.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

class WordOutput : public midi::MidiOutput {
public:
    void MidiMessage(std::uint32_t word, std::uint32_t) override { sent.push_back(word); }
    std::vector<std::uint32_t> sent;
};

class Emission : public ::testing::Test {
protected:
    void build(int staves) {
        f.build(1, 1, 1, staves);
        store::ResetAllVoiceChannels(*f.ctx);  // as a new score has them: no voice on a channel yet
        ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
        doc = FindLinkedMidiDoc(f.ctx, f.header);
        doc->SetOutput(&out);
    }
    void TearDown() override {
        if (doc) doc->SetOutput(nullptr);
        RemoveAllLinkedMidiDocs();
    }
    // Link events of staff 0 at the ticks; their ids.
    std::vector<std::uint16_t> links(std::initializer_list<int> ticks) {
        std::vector<std::uint16_t> ids;
        for (int tick : ticks) {
            store::ScoreLinkEvent ev;
            ev.tick = tick;
            ids.push_back(InsertScoreLinkEvent(*f.ctx, ev));
            EXPECT_NE(ids.back(), 0);
        }
        return ids;
    }
    midi::CMidiTrack& track() { return *EnsureStaffTrack(*f.ctx, 0, 0); }
    // Notes of the staff's track: "key@on-off" in track order, tied ends marked with '~'.
    std::string notes() {
        std::string s;
        const midi::CEventList& list = track().GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track().GetEventAt(k);
            if (!e->IsNoteOn()) continue;
            const midi::CMidiNote* off = e->GetNoteOffPartner();
            s += (s.empty() ? "" : " ") + std::to_string(e->GetNoteKey()) + (e->IsTied() ? "~" : "") + "@" +
                 std::to_string(e->GetOwnTime()) + "-" + std::to_string(off ? off->GetOwnTime() : -1);
        }
        return s;
    }
    // Pedal changes of voice 0's slot: "tick:value".
    std::string pedals() {
        std::string s;
        const midi::CEventList& list = track().GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track().GetEventAt(k);
            if (!e->IsController(64) || e->GetChannelSlot() != 0) continue;
            s += (s.empty() ? "" : " ") + std::to_string(e->GetOwnTime()) + ":" +
                 std::to_string(static_cast<const midi::CMidiChannelEvent*>(e)->GetData2());
        }
        return s;
    }

    ScoreFixture f;
    midi::CMidDoc* doc = nullptr;
    WordOutput out;
};

TEST_F(Emission, PanBytesAreTheStoredPanMovedUpAndKeptInRange) {
    const std::pair<int, int> cases[] = {{63, 127}, {64, 127}, {-70, 0}, {-64, 0}, {0, 64}, {-1, 63}};
    for (auto [pan, byte] : cases) EXPECT_EQ(PanByteOf(pan), byte) << pan;

    build(1);
    VoiceChannelSettings s;
    s.port = 0;
    s.channel = 3;
    s.program = 40;
    s.pan = 63;
    ASSERT_EQ(PartChannelSetUp(*f.ctx, 0, 0, s, true), 1);
    EXPECT_EQ(track().GetChannelKey(EnsureVoiceChannel(*f.ctx, 0, 0, 0, 0)), 3);
    // Sent at once: the program, the transposition word, the volume and the pan.
    // (The volume is the channel's already.)
    const std::vector<std::uint32_t> expected = {0x28C3u, 0x82000000u | 3u << 12, 0x7F0AB3u};
    EXPECT_EQ(out.sent, expected);
    // The same settings again send nothing new but the transposition.
    out.sent.clear();
    PartChannelSetUp(*f.ctx, 0, 0, s, true);
    EXPECT_EQ(out.sent.size(), 1u);
}

TEST_F(Emission, VoicesWithoutChannelsTakeFreeOnesButNeverTheDrumChannel) {
    build(12);
    for (int staff = 0; staff < 12; ++staff) {
        f.selectStaff(store::kEditRow, 0, 0, 0, staff);
        f.addColumn(store::kEditRow, 600, {TestStem{store::StemRec::kUp, {596, 40, 604, 60}, {132}}});
    }
    ASSERT_EQ(SetUpAllTracks(*f.ctx, 3, true), 1);
    std::vector<int> channels;
    for (int staff = 0; staff < 12; ++staff) {
        midi::CMidiTrack* t = EnsureStaffTrack(*f.ctx, 0, staff);
        ASSERT_NE(t, nullptr);
        channels.push_back(t->GetChannelKey(EnsureVoiceChannel(*f.ctx, 0, staff, 0, 0)) & 0x0F);
    }
    for (int c : channels) EXPECT_NE(c, 9);
    std::vector<int> sorted = channels;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "each voice its own channel";
}

TEST_F(Emission, NotesOfOneKeyEndWhereTheNextOneStarts) {
    build(1);
    const auto ids = links({0, 384});
    NoteEmission a;
    a.key = 60;
    a.duration = 300;
    NoteEmission b = a;
    b.offset = 96;
    b.duration = 288;
    NoteEmission other = a;
    other.key = 64;
    other.offset = 48;
    ASSERT_NE(InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], a), nullptr);
    ASSERT_NE(InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], other), nullptr);
    ASSERT_NE(InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], b), nullptr);
    EXPECT_EQ(notes(), "60@0-96 64@48-348 60@96-384");
}

// A creation leaves out the overlap search where its bounds show nothing to settle: the notes
// come out as the full search makes them, also where notes of one key overlap or come out of order.
TEST_F(Emission, NotesMadeWithOverlapBoundsMatchTheFullSearch) {
    struct Note {
        int key, offset, duration;
        bool tied = false;
    };
    const std::vector<std::vector<Note>> cases = {
        {{60, 0, 96}, {60, 96, 96}, {60, 192, 96}},     // one after another
        {{60, 0, 384}, {60, 96, 96}},                   // inside a longer one
        {{60, 0, 96}, {60, 0, 192}},                    // at the same tick
        {{60, 0, 200}, {60, 96, 96}, {60, 192, 96}},    // starting while one sounds
        {{60, 192, 96}, {60, 0, 288}, {60, 288, 96}},   // an earlier one placed later
        {{61, 0, 96}, {62, 96, 96, true}, {61, 192, 96}},  // a tie taking the key below
    };
    build(1);
    auto run = [&](const std::vector<Note>& list, bool withBounds) {
        doc->GetSequence().Clear();
        const auto ids = links({0, 384});
        std::optional<NoteOverlapBounds> bounds;
        if (withBounds) bounds.emplace();
        for (const Note& n : list) {
            NoteEmission e;
            e.key = n.key;
            e.offset = n.offset;
            e.duration = n.duration;
            e.tiedFromPrevious = n.tied;
            InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], e);
        }
        return notes();
    };
    for (std::size_t c = 0; c < cases.size(); ++c) EXPECT_EQ(run(cases[c], true), run(cases[c], false)) << c;
}

TEST_F(Emission, LegatoReachesPastTheNextBarLineButNotTheOneAfter) {
    build(1);
    const auto ids = links({0, 384, 768});
    struct Case {
        int percent;
        const char* expected;
    };
    const Case cases[] = {{0, "62@300-384"}, {50, "62@300-426"}, {500, "62@300-768"}};
    for (const Case& c : cases) {
        NoteEmission n;
        n.key = 62;
        n.offset = 300;
        n.duration = 84;
        n.legatoPercent = c.percent;
        midi::CMidiNote* on = InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], n);
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(notes(), c.expected) << c.percent;
        on->RemoveFromTrack(&track(), false);
    }
    EXPECT_TRUE(FindScoreLink(*f.ctx, 0, 0, ids[1])->m_legatoByte & CScoreLinkEvent::kLegatoCrossing);
}

// A note lengthened for legato and a shorter note of its key after it: the lengthening ends where
// the next note starts instead of sounding again after it. A note that starts inside the written
// note still cuts it around itself, as notes of one key do.
TEST_F(Emission, ALegatoLengtheningEndsAtTheNextNoteOfItsKey) {
    build(1);
    struct Case {
        int offset, duration;
        const char* expected;
    };
    const Case cases[] = {
        {192, 48, "60@0-192 60@192-240"},               // after the written end, inside the lengthening
        {192, 192, "60@0-192 60@192-384"},              // outlasting the lengthening
        {96, 48, "60@0-96 60@96-144 60@144-288"},       // inside the written note
    };
    for (const bool withBounds : {false, true}) {
        for (const Case& c : cases) {
            doc->GetSequence().Clear();
            const auto ids = links({0, 384, 768});
            std::optional<NoteOverlapBounds> bounds;
            if (withBounds) bounds.emplace();
            NoteEmission held;
            held.key = 60;
            held.duration = 192;
            held.legatoPercent = 50;
            NoteEmission next;
            next.key = 60;
            next.offset = c.offset;
            next.duration = c.duration;
            ASSERT_NE(InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], held), nullptr);
            ASSERT_NE(InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], next), nullptr);
            EXPECT_EQ(notes(), c.expected) << c.offset << "+" << c.duration << (withBounds ? " with bounds" : "");
        }
    }
}

TEST_F(Emission, ATieAcrossALostAccidentalKeepsTheSoundingKey) {
    build(1);
    const auto ids = links({0, 384, 768});
    NoteEmission fSharp;
    fSharp.key = 66;
    fSharp.offset = 192;
    fSharp.duration = 192;
    fSharp.startsTie = true;
    NoteEmission f4;  // the next measure lost the sharp
    f4.key = 65;
    f4.duration = 96;
    f4.tiedFromPrevious = true;
    ASSERT_NE(InsertNoteEvent(*f.ctx, 0, 0, ids[0], ids[1], fSharp), nullptr);
    midi::CMidiNote* on = InsertNoteEvent(*f.ctx, 0, 0, ids[1], ids[2], f4);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(notes(), "66@192-384 66~@384-480");
    EXPECT_EQ(on->GetNoteOffPartner()->GetNoteKey(), 66);
    // Notes hang under their measure's link: relative time and the link as parent.
    EXPECT_EQ(on->GetParent(), FindScoreLink(*f.ctx, 0, 0, ids[1]));
    EXPECT_EQ(on->GetTime(), 0);
}

TEST_F(Emission, PedalMarksPressReleaseAndRepedal) {
    build(1);
    f.selectStaff(3, 0, 0, 0, 0);
    auto addRecord = [&](int x, const char (&tag)[5], std::initializer_list<std::pair<int, int>> bytes) {
        const int offset = f.insertAt(3, x, store::RecordTypeIndexOfTag(store::tagWord(tag)));
        std::uint8_t* r = f.staff(3).record(offset);
        for (auto [at, value] : bytes) r[at] = static_cast<std::uint8_t>(value);
        return offset;
    };
    const int down = addRecord(300, "pedl", {{16, 1}});
    const int up = addRecord(400, "pedl", {{16, 0}});
    const int line = addRecord(500, "pedd", {{16, 7}, {17, 0}, {18, 3}});  // link id 7, three notches
    const int notch = addRecord(600, "ped^", {{10, 7}, {11, 0}, {12, 1}});
    const int last = addRecord(700, "ped^", {{10, 7}, {11, 0}, {12, 2}});
    const int lone = addRecord(800, "ped^", {{10, 9}, {11, 0}, {12, 0}});  // no line with its id
    const auto ids = links({0, 384});
    const int entries[4] = {0, 0, 0, 0};
    struct Case {
        int record;
        std::uint16_t link;
        int offset;
        const char* expected;
    };
    const Case cases[] = {
        {down, ids[0], 0, "0:0 0:127"},             // pressed again at once, even at tick 0
        {up, ids[0], 10, "10:0"},
        {line, ids[0], 20, "20:0 20:127"},
        {notch, ids[0], 30, "29:0 30:0 30:127"},   // a notch inside the line re-pedals
        {last, ids[0], 40, "40:0"},                // the last notch ends the line
        {lone, ids[0], 0, "0:0 1:0 1:127"},        // a re-pedal at tick 0 moves on by one tick
        {down, ids[1], 5, "389:0 389:127"},
    };
    for (const Case& c : cases) {
        for (midi::ListKey k = track().GetEvents().GetFirstKey(); k != midi::kNoKey;) {
            midi::CMidiEvent* e = track().GetEventAt(k);
            k = track().GetEvents().GetNext(k);
            if (e->IsController(64)) e->RemoveFromTrack(&track(), false);
        }
        EmitPedal(*f.ctx, 3, 0, 0, c.link, c.record, c.offset, entries);
        EXPECT_EQ(pedals(), c.expected) << c.record;
    }
}

}  // namespace
}  // namespace conversion
