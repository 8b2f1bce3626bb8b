/*
 * Checks how the store keeps each voice's port, channel, volume, pan, mute, solo and lock, and how
 * staves and voices refer to the part table. The fixture opens the first score part on row 0 and
 * the second on row 3, so that a change made through one row can be read back through the other.
 * Port and channel together form the pair that voices share, and the context's use counts record
 * the locks held on it. The installed hooks supply the port count and the device numbers.
 */
#include "store/voice_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "score_fixture.h"
#include "store/score_cursor.h"
#include "store/store_hooks.h"

namespace store {
namespace {

using testing::ScoreFixture;

// Devices are numbered ten above their ports, so a test can tell which of the two a call returned:
// port 2 is device 12.
class PortHooks : public NullStoreHooks {
public:
    int ports = 1;
    int ChosenOutputPortCount() override { return ports; }
    int OutputDeviceOfPort(int port) override { return port + 10; }
    int PortOfOutputDevice(int device) override { return device - 10; }
};

// Two score parts of two staves each, every voice reset (no port, no channel), the part table
// with three instruments.
class VoiceTables : public ::testing::Test {
protected:
    void SetUp() override {
        installStoreHooks(&hooks);
        f.build(2, 1, 1, 2);
        ResetAllVoiceChannels(ctx);
        PartTableRef parts = ctx.partTable();
        parts.setCount(3);
        const char* names[] = {"Flute", "Oboe", "Horn"};
        // Program and transposition differ for each entry, so a value read back shows which entry
        // it came from: entry 1 has program 71 and transposition -1.
        for (int i = 0; i < 3; ++i) {
            parts.entry(i).setLongName(names[i]);
            parts.entry(i).setShortName(names[i]);
            parts.entry(i).setProgram(std::uint8_t(70 + i));
            parts.entry(i).setTransposition(std::int8_t(-i));
        }
        select(0, 0);
        select(3, 1);
    }
    // The hooks object dies with the fixture, so the store must let go of its address first.
    void TearDown() override { installStoreHooks(nullptr); }

    void select(int row, int part) {
        ResetRowToScore(ctx, row);
        ASSERT_EQ(SelectScorePart(ctx, row, part), kLevelScorePart);
    }
    VoiceSettingsRef voice(int row, int staff, int v) { return VoiceSettingsOf(ctx, row, staff, v); }
    // The final 1 makes the call take `port` as a port number. With 0, as in
    // OutputDevicesMapToPorts, it takes an output device.
    void put(int row, int staff, int v, int port, int channel) {
        ASSERT_EQ(SetVoicePortChannel(ctx, row, staff, v, port, channel, 1), 1);
    }

    PortHooks hooks;
    ScoreFixture f;
    // Bound through `f`, so it must stay declared after it: members are initialised in order of
    // declaration.
    ScoreContext& ctx = *f.ctx;
};

struct RotationCase {
    const char* name;
    int ports;
    std::vector<std::pair<int, int>> locked;
    std::vector<std::pair<int, int>> answers;  // from a fresh rotation
};

// With one port the channels rise from 0 to 15 without 9, then fall again from 14, so 15 is not
// given twice in a row. With two ports, (0, 15) is followed by (1, 0), and the turn waits for the
// last port.
TEST_F(VoiceTables, ChannelRotationSkipsTheDrumChannelAndLockedPairsAndTurnsAtTheLastPort) {
    const RotationCase cases[] = {
        {"one port",
         1,
         {},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 10}, {0, 11}, {0, 12},
          {0, 13}, {0, 14}, {0, 15}, {0, 14}, {0, 13}}},
        {"two ports", 2, {}, {{0, 14}, {0, 15}, {1, 0}, {1, 1}}},
        {"locked pair", 1, {{0, 1}}, {{0, 0}, {0, 2}, {0, 3}}},
        {"first pair locked", 1, {{0, 0}, {0, 2}}, {{0, 1}, {0, 3}}},
    };
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.ports = c.ports;
        // Clears what the case before left behind. It has to come before the locks are entered.
        ResetChannelTables(ctx);
        // A use count above zero is what makes the rotation pass over a pair; no voice needs to
        // hold it.
        for (auto [port, channel] : c.locked) ctx.channelUseCounts[port][channel] = 1;
        if (c.ports == 2) {  // start just below the top of port 0
            // The first answer is channel 14 itself: the field holds the channel to try next, not
            // the last one given.
            ctx.rotationChannel = 14;
            ctx.rotationDirection = 1;
        }
        for (auto expected : c.answers) {
            int port = -1, channel = -1;
            ASSERT_EQ(NextFreeMidiChannel(ctx, &port, &channel), 1);
            EXPECT_EQ(std::make_pair(port, channel), expected);
        }
    }
}

// Three voices sit on (0, 3), two in the first part and one in the second, and a fourth sits on
// (0, 4) as the control.
TEST_F(VoiceTables, AChangeReachesEveryVoiceOnThePairInEveryScorePart) {
    put(0, 0, 0, 0, 3);
    put(0, 1, 2, 0, 3);
    put(3, 1, 1, 0, 3);
    put(3, 0, 0, 0, 4);
    ASSERT_EQ(SetVoiceChannelLock(ctx, 3, 1, 1, 1), 1);
    ASSERT_EQ(SetVoiceVolume(ctx, 0, 0, 0, 55), 1);
    EXPECT_EQ(voice(0, 1, 2).volume(), 55);
    EXPECT_EQ(voice(3, 1, 1).volume(), 55);
    EXPECT_EQ(voice(3, 0, 0).volume(), 100) << "another pair";
    EXPECT_EQ(voice(3, 1, 1).channelLock(), 1) << "a lock stays with its voice";
    EXPECT_EQ(voice(0, 0, 0).channelLock(), 0);
    // Three voices use the pair but one is locked, so the count is of locks, not of voices.
    EXPECT_EQ(ctx.channelUseCounts[0][3], 1);

    // A voice that comes onto the pair takes its settings, keeping its own lock.
    ASSERT_EQ(SetVoiceChannelLock(ctx, 0, 0, 3, 1), 1);
    EXPECT_EQ(ctx.channelUseCounts[0][3], 1) << "no pair yet: nothing counted";
    put(0, 0, 3, 0, 3);
    EXPECT_EQ(voice(0, 0, 3).volume(), 55);
    EXPECT_EQ(voice(0, 0, 3).channelLock(), 1);
    EXPECT_EQ(ctx.channelUseCounts[0][3], 2);
    // Moving a locked voice takes its lock along: (0, 3) drops from 2 to 1 and (1, 3) rises to 1.
    put(0, 0, 3, 1, 3);
    EXPECT_EQ(ctx.channelUseCounts[0][3], 1);
    EXPECT_EQ(ctx.channelUseCounts[1][3], 1);
}

TEST_F(VoiceTables, SoloOfAVoiceUnmutesItsPairAndMutingItClearsTheSolo) {
    put(0, 0, 0, 1, 4);
    put(3, 1, 0, 1, 4);
    put(0, 1, 0, 0, 2);
    SetVoiceMute(ctx, 0, 0, 0, 1);
    EXPECT_EQ(voice(3, 1, 0).mute(), 1) << "muting is propagated";
    ASSERT_EQ(SetVoiceSolo(ctx, 3, 1, 0, 1), 1);
    EXPECT_EQ(voice(0, 0, 0).mute(), 0);
    EXPECT_EQ(voice(3, 1, 0).mute(), 0);
    // The solo was set through row 3, yet the voice on row 0 counts as soloed because it has the
    // same pair.
    EXPECT_EQ(IsVoiceSoloed(ctx, 0, 0, 0), 1);
    EXPECT_EQ(IsVoiceSilenced(ctx, 0, 1, 0), 1) << "not on the solo pair";
    SetVoiceMute(ctx, 0, 0, 0, 1);
    // The last argument is what comes back when there is no solo pair; 7 cannot be mistaken for a
    // 0 or 1 answer.
    EXPECT_EQ(IsSoloPair(ctx, 1, 4, 7), 7) << "the solo is gone";
    EXPECT_EQ(SetVoiceSolo(ctx, 0, 1, 3, 1), 0) << "a voice without a pair cannot be soloed";

    // A staff solo mutes every other staff of the score, the staff itself not.
    ASSERT_EQ(SetVoiceSolo(ctx, 0, 1, kAllVoices, 1), 1);
    EXPECT_EQ(voice(0, 1, 2).mute(), 0);
    // This voice and the next one checked never got a pair, so a staff solo mutes by staff and not
    // by pair.
    EXPECT_EQ(voice(0, 0, 3).mute(), 1);
    EXPECT_EQ(voice(3, 0, 1).mute(), 1);
}

// On staff 0 voices 0, 1 and 3 have pairs and voice 2 has none, so a change to all voices stops
// after voice 1, although voice 3 has a pair too.
TEST_F(VoiceTables, AllVoicesMeansTheLeadingRunOfVoicesWithAPair) {
    put(0, 0, 0, 0, 1);
    put(0, 0, 1, 0, 2);
    put(0, 0, 3, 0, 5);
    SetVoicePan(ctx, 0, 0, kAllVoices, 20);
    EXPECT_EQ(voice(0, 0, 1).pan(), 20);
    EXPECT_EQ(voice(0, 0, 2).pan(), 0) << "the run ends at voice 1";
    EXPECT_EQ(voice(0, 0, 3).pan(), 0);
    SetVoicePan(ctx, 0, 1, kAllVoices, -20);
    EXPECT_EQ(voice(0, 1, 3).pan(), -20) << "no run: all four voices";
    EXPECT_EQ(SetVoicePan(ctx, 0, 2, 0, 1), 0) << "staff 2 is beyond the part's two staves";
    // Voices are numbered 0 to 3, so 4 is refused.
    EXPECT_EQ(SetVoicePan(ctx, 0, 0, 4, 1), 0);
}

TEST_F(VoiceTables, StaffNamesComeFromThePartTableUntilTheStaffHasItsOwn) {
    const char* name = nullptr;
    const char* abbreviation = nullptr;
    // Entry 2 of the table is the horn; the staff has no name of its own yet.
    ASSERT_EQ(SetStaffPart(ctx, 0, 1, 2), 1);
    ASSERT_EQ(GetStaffNames(ctx, 0, 1, &name, &abbreviation), 1);
    EXPECT_STREQ(name, "Horn");
    ASSERT_EQ(SetStaffNames(ctx, 0, 1, "Corno in F", nullptr), 1);
    GetStaffNames(ctx, 0, 1, &name, &abbreviation);
    EXPECT_STREQ(name, "Corno in F");
    EXPECT_STREQ(abbreviation, "Horn") << "the missing name keeps the entry's text";
    EXPECT_EQ(SetStaffPart(ctx, 0, 1, 3), 0) << "beyond the table's three entries";
    EXPECT_EQ(GetStaffNames(ctx, 0, 36, &name, &abbreviation), 0);
}

TEST_F(VoiceTables, PartInstrumentAndTranspositionComeFromTheVoicesPartEntry) {
    ScorePartStaffAreaRef area = CurrentScorePartBlock(ctx, 0).staffArea();
    // Voice 2 of staff 1 now follows entry 1, while voice 3 stays on entry 0. The last check of
    // the test relies on that difference.
    area.staffLayout().entry(1).setVoicePart(2, 1);
    VoiceSettingsView view;
    ASSERT_EQ(GetVoiceSettingsView(ctx, 0, 1, 2, view), 1);
    EXPECT_EQ(view.program, 71);
    EXPECT_EQ(view.transposition, -1);
    // An instrument set on the voice overrides the entry's program until the reset brings 71 back.
    SetVoiceInstrument(ctx, 0, 1, 2, 40);
    EXPECT_EQ(VoiceInstrument(area, ctx.partTable(), 1, 2), 40);
    ResetVoiceToPartDefaults(area, 1, 2);
    EXPECT_EQ(VoiceInstrument(area, ctx.partTable(), 1, 2), 71);
    EXPECT_EQ(VoicesShareSettings(ctx, 0, 1, 2, 3), 0) << "programs 71 and 70";
}

TEST_F(VoiceTables, AssigningChannelsKeepsLockedAndDrumVoicesAndSkipsVoicesWithoutStems) {
    put(0, 0, 0, 0, 9);   // drums, unlocked
    put(0, 0, 1, 0, 0);   // locked on (0, 0)
    SetVoiceChannelLock(ctx, 0, 0, 1, 1);
    put(0, 1, 0, 0, 7);   // stems, unlocked: gets a new pair
    put(0, 1, 3, 0, 6);   // no stems: loses its pair
    f.selectStaff(1, 0, 0, 0, 0);
    f.staff(1).setStemsOfVoice(0, 3);
    f.staff(1).setStemsOfVoice(1, 2);
    f.staff(1).setStemsOfVoice(2, 1);  // voice 2 of staff 0: used, no pair yet
    f.selectStaff(1, 0, 0, 0, 1);
    f.staff(1).setStemsOfVoice(0, 5);
    // Taken before the assignment, which uses this row for its own walk. The checks through row 3
    // below also need it back on the second part.
    const CursorPosition before = [&] {
        CursorPosition p;
        GetCursorPosition(ctx, kWalkRow, p);
        return p;
    }();

    ASSERT_EQ(AssignMidiChannels(ctx), 1);
    EXPECT_EQ(voice(0, 0, 0).channel(), 9);
    EXPECT_EQ(voice(0, 0, 1).channel(), 0);
    // The rotation skips the locked (0, 0).
    EXPECT_EQ((std::pair<int, int>(voice(0, 0, 2).port(), voice(0, 0, 2).channel())), (std::pair<int, int>(0, 1)));
    // Staff 0 is served before staff 1, so voice 2 there takes (0, 1) and this voice gets (0, 2)
    // in place of its old channel 7.
    EXPECT_EQ((std::pair<int, int>(voice(0, 1, 0).port(), voice(0, 1, 0).channel())), (std::pair<int, int>(0, 2)));
    EXPECT_EQ(voice(0, 1, 3).port(), kUnassigned);
    EXPECT_EQ(voice(3, 0, 0).port(), kUnassigned) << "the second part has no stems";
    CursorPosition after;
    GetCursorPosition(ctx, kWalkRow, after);
    EXPECT_EQ(after.scorePartIndex, before.scorePartIndex) << "row 3 is put back";
}

// The count must fall with the reset, or the rotation would go on skipping a pair that no voice
// holds.
TEST_F(VoiceTables, ResettingVoicesReleasesTheirLocks) {
    put(0, 0, 0, 2, 5);
    SetVoiceChannelLock(ctx, 0, 0, 0, 1);
    EXPECT_EQ(ctx.channelUseCounts[2][5], 1);
    ResetScorePartVoices(ctx, 0);
    EXPECT_EQ(ctx.channelUseCounts[2][5], 0);
    EXPECT_EQ(voice(0, 0, 0).port(), kUnassigned);
}

// References are reduced modulo the three entries: 7 becomes 1, 5 becomes 2 and 200 becomes 2. A
// reference of -1 stays as it is.
TEST_F(VoiceTables, PartReferencesBeyondANewPartTableWrapAround) {
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, 0);
    part.staffName(0).setPartEntry(7);
    part.staffName(1).setPartEntry(-1);
    part.staffLayout().entry(0).setVoicePart(3, 5);
    f.selectStaff(1, 0, 0, 0, 0);
    DeselectStaff(ctx, 1);
    // A system has a staff layout of its own beside the score part's, and its references must be
    // wrapped as well.
    StaffLayoutRef own = CurrentSystemBlock(ctx, 1).staffLayout();
    own.entry(4).setVoicePart(0, 200);
    ASSERT_EQ(ClampPartReferences(ctx), 1);
    EXPECT_EQ(part.staffName(0).partEntry(), 1);
    EXPECT_EQ(part.staffName(1).partEntry(), -1);
    EXPECT_EQ(part.staffLayout().entry(0).voicePart(3), 2);
    EXPECT_EQ(own.entry(4).voicePart(0), 2);
}

TEST_F(VoiceTables, OutputDevicesMapToPorts) {
    hooks.ports = 3;
    ASSERT_EQ(SetVoicePortChannel(ctx, 0, 0, 0, 12, 5, 0), 1);
    EXPECT_EQ(voice(0, 0, 0).port(), 2);
    int device = 0, channel = 0;
    // Reading goes the other way: the stored port 2 comes back as device 12.
    ASSERT_EQ(GetVoicePortChannel(ctx, 0, 0, kAllVoices, &device, &channel), 1);
    EXPECT_EQ(device, 12);
    EXPECT_EQ(channel, 5);
    // Without a context, and for port 32, the call answers 80.
    EXPECT_EQ(GetPortValue(nullptr, 0), 80);
    EXPECT_EQ(GetPortValue(&ctx, 32), 80);
}

}  // namespace
}  // namespace store
