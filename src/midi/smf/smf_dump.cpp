#include "midi/smf/smf_dump.h"

#include <cstdio>
#include <ostream>
#include <sstream>

#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/objects/sysex_event.h"

namespace midi {
namespace {

std::string printable(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        if (b >= 32 && b < 127 && b != '\\') {
            text += static_cast<char>(b);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            text += escaped;
        }
    }
    return text;
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", b);
        text += hex;
    }
    return text;
}

std::string describeMeta(const CMidiMetaEvent& m) {
    char head[32];
    std::snprintf(head, sizeof head, "meta 0x%02X ", m.GetMetaType());
    const auto data = std::span(m.GetData(), static_cast<std::size_t>(m.GetDataLength()));
    std::string text = head;
    switch (m.GetMetaType()) {
    case CMidiMetaEvent::kEndOfTrack: return text + "end of track";
    case CMidiMetaEvent::kTempo: return text + "tempo " + std::to_string(m.GetTempoValue());
    case CMidiMetaEvent::kTimeSignature:
        if (data.size() == 4)
            return text + "time signature " + std::to_string(data[0]) + "/" + std::to_string(1 << (data[1] & 7)) +
                   " clocks " + std::to_string(data[2]) + " 32nds " + std::to_string(data[3]);
        break;
    case CMidiMetaEvent::kKeySignature:
        if (data.size() == 2)
            return text + "key signature " + std::to_string(static_cast<std::int8_t>(data[0])) +
                   (data[1] ? " minor" : " major");
        break;
    default:
        if (m.IsTextType()) return text + "text \"" + printable(data) + "\"";
        break;
    }
    return text + "[" + hexBytes(data) + "]";
}

}  // namespace

std::string describeEvent(const CMidiEvent& e) {
    char text[96];
    const std::uint8_t status = e.GetStatus();
    if (const CMidiNote* n = e.AsNoteEvent()) {
        std::snprintf(text, sizeof text, "%-8s  ch %2d  key %3d  vel %3d", n->IsNoteOn() ? "note-on" : "note-off",
                      n->GetMidiChannel() + 1, n->GetNoteKey(), n->GetVelocity());
        std::string line = text;
        if (n->IsNoteOn()) {
            if (const CMidiNote* off = n->GetPartner()) line += "  -> " + std::to_string(off->GetOwnTime());
            else line += "  (never ended)";
        }
        return line;
    }
    if (status >= 0xA0 && status < 0xF0) {
        const auto& c = static_cast<const CMidiChannelEvent&>(e);
        static const char* const kNames[] = {"poly-pressure", "control", "program", "pressure", "pitch-bend"};
        if (c.HasTwoDataBytes())
            std::snprintf(text, sizeof text, "%-8s  ch %2d  %3d %3d", kNames[(status >> 4) - 0xA], c.GetMidiChannel() + 1,
                          c.GetData1(), c.GetData2());
        else
            std::snprintf(text, sizeof text, "%-8s  ch %2d  %3d", kNames[(status >> 4) - 0xA], c.GetMidiChannel() + 1,
                          c.GetData1());
        return text;
    }
    if (const CMidiMetaEvent* m = e.AsMetaEvent()) return describeMeta(*m);
    if (status == 0xF0)
        return "sysex [" + hexBytes(std::span(e.GetData(), static_cast<std::size_t>(e.GetDataLength()))) + "]";
    if (status > 0xF0) {
        const auto& s = static_cast<const CMidiSystemEvent&>(e);
        std::snprintf(text, sizeof text, "system 0x%02X %d %d", status, s.GetByte1(), s.GetByte2());
        return text;
    }
    std::snprintf(text, sizeof text, "pseudo-event %d", status);
    return text;
}

std::string dumpSequence(const CMidiSequence& sequence) {
    std::ostringstream out;
    dumpSequence(sequence, out);
    return out.str();
}

void dumpSequence(const CMidiSequence& sequence, std::ostream& out) {
    const CMidDoc& doc = sequence.GetDocument();
    SetCurrentMidiDoc(const_cast<CMidDoc*>(&doc));
    const auto& h = sequence.GetHeader();
    out << "header format " << h.format << ", division " << (static_cast<std::uint16_t>(h.division)) << ", "
        << doc.GetInitialTicksPerWhole() << " ticks per whole note, " << doc.GetInitialTickRate() << " ticks per second"
        << (doc.IsSmpteTiming() ? ", SMPTE " + std::to_string(doc.GetFramesPerSecond()) + " fps" : std::string()) << "\n";
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i)) {
        const CMidiTrack& track = *sequence.GetTrack(i);
        out << "track " << i;
        if (const std::string name = track.GetDisplayName(CMidiTrack::kNameTrackName); !name.empty())
            out << " \"" << printable({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}) << "\"";
        out << " (" << track.CountEvents() << " events)\n";
        const CEventList& list = track.GetEvents();
        ListLock lock(list);
        for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
            const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
            char tick[16];
            std::snprintf(tick, sizeof tick, "%8d  ", e->GetOwnTime());
            out << tick << describeEvent(*e) << '\n';
        }
    }
}

}  // namespace midi
