// Solo and mute of output channels and the mapping of tracks onto the selected ports.
#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace midi {
namespace {

using testing_midi::MidiDocTest;

class ChannelStates : public MidiDocTest {
protected:
    int mutedOnSelectedPorts() {
        int muted = 0;
        for (int port = 0; port < 8; ++port)
            if (doc.GetOutputMask() & (1u << port))
                for (int c = 0; c < 16; ++c) muted += (doc.GetChannelState(makeChannelKey(port, c)).flags & ChannelStateRecord::kMuted) != 0;
        return muted;
    }
};

TEST_F(ChannelStates, StartAsNothingKnown) {
    const ChannelStateRecord& s = doc.GetChannelState(makeChannelKey(31, 15));
    EXPECT_EQ(s, (ChannelStateRecord{0, 255, 100, 64, 0, 0}));
    EXPECT_EQ(doc.GetSoloKey(), 255);
}

TEST_F(ChannelStates, SoloMutesEveryOtherChannelOfTheSelectedPorts) {
    doc.SetOutputMask(0b101);  // ports 0 and 2
    doc.SoloChannel(makeChannelKey(2, 3));
    EXPECT_EQ(mutedOnSelectedPorts(), 31);
    EXPECT_EQ(doc.GetSoloChannel(), makeChannelKey(2, 3));
    // All Notes Off and the flags for each of the 32 channels.
    ASSERT_EQ(output.words.size(), 64u);
    EXPECT_EQ(output.words[0], 0x00007BB0u);
    EXPECT_EQ(output.words[1], 0x81000000u | 0u << 12 | ChannelStateRecord::kMuted);
    EXPECT_EQ(output.words[2 * 16 + 2 * 3 + 1], 0x81000000u | std::uint32_t(makeChannelKey(2, 3)) << 12);

    // A key on a port that is not selected mutes them all.
    doc.SoloChannel(makeChannelKey(1, 0));
    EXPECT_EQ(mutedOnSelectedPorts(), 32);
    EXPECT_EQ(doc.GetSoloChannel(), kNoChannelKey);

    doc.UnmuteAllChannels();
    EXPECT_EQ(mutedOnSelectedPorts(), 0);
    EXPECT_EQ(doc.GetSoloChannel(), kNoChannelKey);  // 32 unmuted: no single solo
}

TEST_F(ChannelStates, TracksMoveOntoTheFirstSelectedPort) {
    CMidiTrack& track = emptyTrack();
    track.SetChannelKey(0, makeChannelKey(1, 5));
    track.SetChannelKey(1, makeChannelKey(3, 6));
    track.SetChannelKey(2, makeChannelKey(4, 7));
    doc.SetOutputMask(0b11000);  // ports 3 and 4
    doc.RemapTracksToSelectedPorts();
    EXPECT_EQ(track.GetChannelKey(0), makeChannelKey(3, 5));
    EXPECT_EQ(track.GetChannelKey(1), makeChannelKey(3, 6));
    EXPECT_EQ(track.GetChannelKey(2), makeChannelKey(4, 7));
    EXPECT_EQ(track.GetChannelKey(9), makeChannelKey(3, 9));
}

}  // namespace
}  // namespace midi
