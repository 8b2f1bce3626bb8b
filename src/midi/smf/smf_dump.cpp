/*
 * Turns a sequence into readable text, one line per event under a heading for each track. Notes
 * and channel events, the bulk of a dump, are formatted straight into a line buffer by
 * putShortEvent; when it answers null, describeOtherEvent builds a string for the rest.
 * describeEvent makes the same choice for a single event, so its text matches the dump's without
 * the tick.
 */
#include "midi/smf/smf_dump.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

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
        // The backslash is escaped too, so a literal \x41 in the text cannot be mistaken for an
        // escaped byte. Bytes from 127 up are shown singly, so a UTF-8 letter becomes several
        // escapes.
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
        // Exactly fits a space, two digits and the closing zero.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", b);
        text += hex;
    }
    return text;
}

// Known types are spelled out only when their data has the expected length; otherwise the switch
// falls out to the hex listing, so odd data is still shown in full.
std::string describeMeta(const CMidiMetaEvent& m) {
    char head[32];
    std::snprintf(head, sizeof head, "meta 0x%02X ", m.GetMetaType());
    const auto data = std::span(m.GetData(), static_cast<std::size_t>(m.GetDataLength()));
    std::string text = head;
    switch (m.GetMetaType()) {
    case CMidiMetaEvent::kEndOfTrack: return text + "end of track";
    case CMidiMetaEvent::kTempo: return text + "tempo " + std::to_string(m.GetTempoValue());
    case CMidiMetaEvent::kTimeSignature:
        // The denominator is stored as a power of two: 6 and 3 print as 6/8. The mask keeps the
        // shift within 0 to 7.
        if (data.size() == 4)
            return text + "time signature " + std::to_string(data[0]) + "/" + std::to_string(1 << (data[1] & 7)) +
                   " clocks " + std::to_string(data[2]) + " 32nds " + std::to_string(data[3]);
        break;
    case CMidiMetaEvent::kKeySignature:
        // The first byte is signed, with flats negative: 0xFD prints as -3.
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

// Whole numbers as printf's %<width>d and %-<width>s write them, into a line buffer: a dump writes
// millions of lines, and formatting them through printf took several times the file's reading.
char* putRight(char* p, long value, int width) {
    char digits[24];
    int n = 0;
    // Negated as unsigned, because the most negative long has no positive counterpart.
    unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    // Digits come out lowest first and are copied backwards below, so the sign goes in last. The
    // test at the end lets 0 print one digit.
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) digits[n++] = '-';
    for (int i = n; i < width; ++i) *p++ = ' ';
    while (n > 0) *p++ = digits[--n];
    return p;
}

char* putLeft(char* p, std::string_view text, int width) {
    // Text longer than the width is not cut, as with poly-pressure in a column of 8; width 0
    // simply appends.
    p = std::copy(text.begin(), text.end(), p);
    for (int i = static_cast<int>(text.size()); i < width; ++i) *p++ = ' ';
    return p;
}

// Fits the longest note or channel event line with its tick.
constexpr std::size_t kShortLine = 96;

// Writes the text of a note or channel event (no line end) and answers its end, or null for the
// other kinds.
char* putShortEvent(char* p, const CMidiEvent& e) {
    const std::uint8_t status = e.GetStatus();
    if (const CMidiNote* n = e.AsNoteEvent()) {
        p = putLeft(p, n->IsNoteOn() ? "note-on" : "note-off", 8);
        // Channels are numbered from 0 inside and shown from 1.
        p = putRight(putLeft(p, "  ch ", 0), n->GetMidiChannel() + 1, 2);
        p = putRight(putLeft(p, "  key ", 0), n->GetNoteKey(), 3);
        p = putRight(putLeft(p, "  vel ", 0), n->GetVelocity(), 3);
        // A note-on also shows the tick of its note-off, taken from the partner link.
        if (n->IsNoteOn()) {
            if (const CMidiNote* off = n->GetPartner()) p = putRight(putLeft(p, "  -> ", 0), off->GetOwnTime(), 0);
            else p = putLeft(p, "  (never ended)", 0);
        }
        return p;
    }
    // Notes have returned above, so what remains in this range is a channel event and the cast
    // holds. The upper four bits choose the name: 0xB0 gives 0xB - 0xA = 1, control.
    if (status >= 0xA0 && status < 0xF0) {
        const auto& c = static_cast<const CMidiChannelEvent&>(e);
        static const char* const kNames[] = {"poly-pressure", "control", "program", "pressure", "pitch-bend"};
        p = putLeft(p, kNames[(status >> 4) - 0xA], 8);
        p = putRight(putLeft(p, "  ch ", 0), c.GetMidiChannel() + 1, 2);
        p = putRight(putLeft(p, "  ", 0), c.GetData1(), 3);
        if (c.HasTwoDataBytes()) p = putRight(putLeft(p, " ", 0), c.GetData2(), 3);
        return p;
    }
    return nullptr;
}

std::string describeOtherEvent(const CMidiEvent& e) {
    const std::uint8_t status = e.GetStatus();
    // Meta events come first because their status 0xFF would also pass the test for system events
    // below. What reaches the end is a pseudo-event, whose status has no top bit.
    if (const CMidiMetaEvent* m = e.AsMetaEvent()) return describeMeta(*m);
    if (status == 0xF0)
        return "sysex [" + hexBytes(std::span(e.GetData(), static_cast<std::size_t>(e.GetDataLength()))) + "]";
    char text[96];
    if (status > 0xF0) {
        const auto& s = static_cast<const CMidiSystemEvent&>(e);
        std::snprintf(text, sizeof text, "system 0x%02X %d %d", status, s.GetByte1(), s.GetByte2());
        return text;
    }
    std::snprintf(text, sizeof text, "pseudo-event %d", status);
    return text;
}

// Lines gathered in a buffer and written to the stream in large pieces.
class LineBuffer {
public:
    explicit LineBuffer(std::ostream& out) : m_out(out) {}
    // Writes out the last lines, so the buffer must go out of scope before the stream is read or
    // closed.
    ~LineBuffer() { flush(); }
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Room for `bytes` more.
    char* reserve(std::size_t bytes) {
        // Flushing empties the buffer before it is grown, so there is room for the request either
        // way. Both steps make a pointer from an earlier reserve useless, and text written but not
        // committed is lost.
        if (m_size + bytes > m_text.size()) flush();
        if (bytes > m_text.size()) m_text.resize(bytes);
        return m_text.data() + m_size;
    }
    // Takes the end of the text written at the last reserved place; the size follows from it.
    void commit(const char* end) { m_size = static_cast<std::size_t>(end - m_text.data()); }
    void append(std::string_view text) { commit(std::copy(text.begin(), text.end(), reserve(text.size()))); }
    void flush() {
        m_out.write(m_text.data(), static_cast<std::streamsize>(m_size));
        m_size = 0;
    }

private:
    std::ostream& m_out;
    std::vector<char> m_text = std::vector<char>(std::size_t{1} << 16);
    std::size_t m_size = 0;
};

}  // namespace

std::string describeEvent(const CMidiEvent& e) {
    char text[kShortLine];
    // The text has no closing zero, so its length comes from the two pointers.
    if (const char* end = putShortEvent(text, e)) return std::string(text, static_cast<std::size_t>(end - text));
    return describeOtherEvent(e);
}

std::string dumpSequence(const CMidiSequence& sequence) {
    std::ostringstream out;
    dumpSequence(sequence, out);
    return out.str();
}

void dumpSequence(const CMidiSequence& sequence, std::ostream& out) {
    dumpSequenceHeader(sequence, out);
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i)) dumpTrack(sequence, i, out);
}

void dumpSequenceHeader(const CMidiSequence& sequence, std::ostream& out) {
    const CMidDoc& doc = sequence.GetDocument();
    const auto& h = sequence.GetHeader();
    // The division is printed as the unsigned 16-bit word of the file. SMPTE timing at 25 frames
    // and 40 ticks is 0xE728 and shows as 59176, not as a negative number.
    out << "header format " << h.format << ", division " << (static_cast<std::uint16_t>(h.division)) << ", "
        << doc.GetInitialTicksPerWhole() << " ticks per whole note, " << doc.GetInitialTickRate() << " ticks per second"
        << (doc.IsSmpteTiming() ? ", SMPTE " + std::to_string(doc.GetFramesPerSecond()) + " fps" : std::string()) << "\n";
}

void dumpTrack(const CMidiSequence& sequence, int index, std::ostream& out) {
    // Makes this sequence's document the current one before the track and its events are asked for
    // anything. It stays current after the return.
    SetCurrentMidiDoc(const_cast<CMidDoc*>(&sequence.GetDocument()));
    const CMidiTrack& track = *sequence.GetTrack(index);
    out << "track " << index;
    if (const std::string name = track.GetDisplayName(CMidiTrack::kNameTrackName); !name.empty())
        out << " \"" << printable({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}) << "\"";
    out << " (" << track.CountEvents() << " events)\n";
    LineBuffer lines(out);
    const CEventList& list = track.GetEvents();
    // Held until the walk over the list is done.
    ListLock lock(list);
    for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
        // StepEvent also moves k to the next key, which is why the loop has no step of its own.
        const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
        // The extra 24 hold the tick, the two spaces after it and the line end.
        char* p = lines.reserve(kShortLine + 24);
        p = putLeft(putRight(p, e->GetOwnTime(), 8), "  ", 0);
        if (char* end = putShortEvent(p, *e)) {
            *end++ = '\n';
            lines.commit(end);
        } else {
            // The tick must be committed before append, which reserves again and would otherwise
            // write over it.
            lines.commit(p);
            lines.append(describeOtherEvent(*e));
            lines.append("\n");
        }
    }
}

}  // namespace midi
