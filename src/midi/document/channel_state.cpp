// Solo, mute and the mapping of tracks onto the selected output ports.
#include "midi/document/channel_state.h"

#include "midi/document/mid_doc.h"

namespace midi {
namespace {

// Solo and mute work on the ports selected by the low 8 bits of the output mask.
template <class F>
void forEachSelectedChannel(std::uint32_t outputMask, F&& f) {
    // Port bits from 8 up are ignored: a mask of 0x102 visits port 1 alone, which is keys 16 to
    // 31.
    for (int port = 0; port < 8; ++port) {
        if (!(outputMask & (1u << port))) continue;
        for (int channel = 0; channel < 16; ++channel) f(makeChannelKey(port, channel));
    }
}

// Packs the key into bits 12 to 23 and the flags into the low byte: key 0x15 with flags 0x80 adds
// 0x15080 to the command.
std::uint32_t channelFlagsWord(int key, std::uint8_t flags) {
    return kChannelFlagsCommand | std::uint32_t(key & 0xFFF) << 12 | flags;
}

}  // namespace

// Derives the solo from the mute flags: it exists when exactly one channel of the selected ports
// is unmuted. None or several give kNoChannelKey, and m_soloKey is refreshed either way.
std::uint16_t CMidDoc::GetSoloChannel() {
    int unmuted = 0;
    std::uint16_t found = kNoChannelKey;
    forEachSelectedChannel(m_outputMask, [&](int key) {
        if (!(GetChannelState(key).flags & ChannelStateRecord::kMuted)) {
            ++unmuted;
            found = static_cast<std::uint16_t>(key);
        }
    });
    m_soloKey = unmuted == 1 ? found : kNoChannelKey;
    return m_soloKey;
}

void CMidDoc::SoloChannel(std::uint16_t key) {
    forEachSelectedChannel(m_outputMask, [&](int k) {
        ChannelStateRecord& state = GetChannelState(k);
        if (k == key) state.flags &= static_cast<std::uint8_t>(~ChannelStateRecord::kMuted);
        else state.flags |= ChannelStateRecord::kMuted;
        const auto port = static_cast<std::uint8_t>(portOfKey(k));
        // Ends the notes already sounding before the new flags go out; the soloed channel gets
        // this message too.
        GetOutput().MidiMessage(
            shortMessageWord(static_cast<std::uint8_t>(0xB0 | channelOfKey(k)), kControllerAllNotesOff, 0, port), 0);
        GetOutput().MidiMessage(channelFlagsWord(k, state.flags), 0);
    });
    m_soloKey = key;
}

void CMidDoc::UnmuteAllChannels() {
    forEachSelectedChannel(m_outputMask, [&](int k) {
        ChannelStateRecord& state = GetChannelState(k);
        state.flags &= static_cast<std::uint8_t>(~ChannelStateRecord::kMuted);
        GetOutput().MidiMessage(channelFlagsWord(k, state.flags), 0);
    });
}

void CMidDoc::RemapTrackPorts(CMidiTrack& track, int portByte) {
    // With no port selected, the search for the first set bit below would never end.
    if (m_outputMask == 0) return;
    int portBits = portByte;
    if (portByte == 255) {
        int first = 0;
        while (!(m_outputMask & (1u << first))) ++first;
        // Mask 0b100 gives first = 2 and port bits 0x20, so key 0x03 on an unselected port 0
        // becomes 0x23.
        portBits = first << 4;
    }
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        const std::uint16_t key = track.GetChannelKey(slot);
        const int port = portOfKey(key);
        // The range test comes first because a key can hold a port up to 255, and shifting by 32
        // or more is undefined.
        if (port < kOutputPorts && (m_outputMask & (1u << port))) continue;
        track.SetChannelKey(slot, static_cast<std::uint16_t>((portBits & 0xFF0) | channelOfKey(key)));
    }
}

void CMidDoc::RemapTracksToSelectedPorts() {
    if (m_outputMask == 0) return;
    for (int i = m_sequence.FirstTrackIndex(); i != kNoTrack; i = m_sequence.NextTrackIndex(i))
        RemapTrackPorts(*m_sequence.GetTrack(i), 255);
}

}  // namespace midi
