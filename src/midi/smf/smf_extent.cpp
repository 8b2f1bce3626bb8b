#include "midi/smf/smf_extent.h"

#include <algorithm>
#include <string>

#include "midi/objects/measure_map.h"
#include "midi/objects/midi_sequence.h"
#include "midi/smf/rmid.h"
#include "midi/smf/smf_stream.h"
#include "platform/byte_cursor.h"

namespace midi {
namespace {

constexpr int kDrumChannel = 9;
// The tracks a sequence holds (the reader leaves the ones beyond out).
constexpr int kTracksRead = 127;
// Meta events: time signature (numerator, denominator as a power of two, clocks, 32nds), end of
// track.
constexpr std::uint8_t kTimeSignature = 0x58;
constexpr std::uint8_t kEndOfTrack = 0x2F;

// One MTrk chunk, event by event as SmfTrackReader steps through it, stopping at anything it
// would read another way; false then.
bool scanTrack(platform::ByteCursor& track, int division, SmfExtent& out) {
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.atEnd()) {
        tick += track.smfVarLen();
        if (tick > SmfTrackReader::kMaxTick || track.atEnd()) return false;
        out.endTick = std::max(out.endTick, tick);
        std::uint8_t status = track.peekU8();
        if (status & 0x80) track.u8();
        else if (running) status = running;
        else return false;
        if (status == 0xFF) {
            running = 0;
            const std::uint8_t type = track.u8();
            const auto data = track.bytes(track.smfVarLen());
            if (type == kEndOfTrack) return true;
            if (type == kTimeSignature && data.size() >= 2) {
                // As the measure map takes the meter, damaged values included.
                int numerator = data[0], power = data[1];
                sanitizeMeter(numerator, power);
                out.longestMeterTicks =
                    std::max<std::int64_t>(out.longestMeterTicks, (std::int64_t{numerator} * 4 * division) >> power);
            }
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            track.skip(track.smfVarLen());
        } else if (status < 0xF0) {
            running = status;
            const int kind = status & 0xF0;
            const std::uint8_t first = track.u8();
            const std::uint8_t second = kind == 0xC0 || kind == 0xD0 ? 0 : track.u8();
            if ((first | second) & 0x80) return false;
            if (kind == 0x90 && second > 0 && (status & 0x0F) != kDrumChannel) {
                out.lastNoteTick = std::max(out.lastNoteTick, tick);
                ++out.notes;
            }
        } else {
            return false;  // a system message the format does not let a file hold
        }
    }
    return true;
}

}  // namespace

SmfExtent ScanSmfExtent(std::span<const std::uint8_t> file) {
    SmfExtent out;
    SmfReadLog log;
    const RmidContent content = unwrapRmid(file, log);
    if (!content.isMidi || !log.damage.empty()) return out;
    try {
        platform::ByteCursor in(content.smf, "MIDI file");
        if (in.remaining() < 14 || !in.tagIs("MThd")) return out;
        const std::uint32_t headerSize = in.u32be();
        if (headerSize < 6 || headerSize > in.remaining()) return out;
        platform::ByteCursor header = in.child(headerSize, "MThd");
        const std::uint16_t format = header.u16be();
        header.u16be();
        const std::uint16_t division = header.u16be();
        if (format > 1 || division == 0 || (division & 0x8000)) return out;
        out.division = division;
        out.longestMeterTicks = 4 * std::int64_t{division};
        int tracks = 0;
        while (in.remaining() >= 8 && tracks < kTracksRead) {
            const auto id = in.bytes(4);
            const std::string name(id.begin(), id.end());
            // A second header starts another file, which the reader does not read.
            if (name == "MThd") break;
            const std::uint32_t size = in.u32be();
            if (size > in.remaining()) return out;
            platform::ByteCursor chunk = in.child(size, "MTrk");
            if (name != "MTrk") continue;
            ++tracks;
            if (!scanTrack(chunk, division, out)) return out;
        }
    } catch (const platform::FormatError&) {
        return out;
    }
    out.known = true;
    return out;
}

std::int64_t FewestMeasuresToLastNote(const SmfExtent& extent) {
    const std::int64_t reach = extent.lastNoteTick - 4 * std::int64_t{extent.division};
    if (!extent.known || reach < 0) return 0;
    const std::int64_t longest = std::max<std::int64_t>(extent.longestMeterTicks,
                                                        ShortestMeasureOfMap(extent.endTick, extent.notes));
    return reach / longest + 1;
}

}  // namespace midi
