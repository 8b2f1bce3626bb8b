// How each kind of event reads itself from and writes itself to a track of a Standard MIDI File,
// and the byte streams they use.
#include <algorithm>
#include <cstdio>

#include "midi/document/mid_doc.h"
#include "midi/midi_log.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/objects/sysex_event.h"
#include "midi/smf/smf_stream.h"

namespace midi {
namespace {

std::string hexByte(int b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", b & 0xFF);
    return text;
}

std::string at(const SmfTrackReader& in, const std::string& what) {
    char text[32];
    std::snprintf(text, sizeof text, "offset 0x%zX, ", in.AbsoluteOffset());
    return text + in.Context() + ": " + what;
}

}  // namespace

// ---- reading state ----

SmfTrackReader::SmfTrackReader(platform::ByteCursor& chunk, SmfReadLog& log) : m_in(chunk), m_log(log) {
    // Takes the rest of the chunk as one span only to learn its address, then moves the cursor
    // back. From here bytes are read through m_pos, and the cursor lags behind until it is synced.
    const std::size_t start = m_in.offset();
    const std::span<const std::uint8_t> rest = m_in.bytes(m_in.remaining());
    m_in.seek(start);
    m_pos = m_synced = rest.data();
    m_end = rest.data() + rest.size();
}

// Moves the cursor by the bytes read since m_synced: with the cursor at 20 and 5 bytes read since,
// it goes to 25. This must come before anything that uses the cursor's offset, remaining count or
// failure report.
void SmfTrackReader::SyncCursor() {
    m_in.seek(m_in.offset() + static_cast<std::size_t>(m_pos - m_synced));
    m_synced = m_pos;
}

void SmfTrackReader::throwNotRead() { throw CMidiObject::CmmioError_NotRead(); }
void SmfTrackReader::throwBadData() { throw CMidiObject::CmmioError_BadData(); }

void SmfTrackReader::failPastMaxTick() {
    SyncCursor();
    m_in.fail("event time past " + std::to_string(kMaxTick) + " ticks");
}

// Handles a data byte found where a status was expected: it belongs to the event already, so it is
// kept as pending and the last channel status is answered. With no status in force there is
// nothing to repeat and the read fails. Reuse after a system event is accepted but counted.
std::uint8_t SmfTrackReader::keepRunningStatus(std::uint8_t dataByte) {
    m_pending = dataByte;
    m_hasPending = true;
    if (m_runningStatus == 0) throw CMidiObject::CmmioError_BadStat();
    if (m_afterSystemEvent) ++m_statusKeptAcrossSystemEvents;
    m_afterSystemEvent = false;
    return m_runningStatus;
}

std::uint32_t SmfTrackReader::readLongVarLen() {
    std::uint32_t value = 0;
    // Seven bits per byte, highest first, while the top bit is set: 0x81 0x48 gives 1 * 128 + 72 =
    // 200. A fourth byte that still has its top bit set fails.
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = nextByte();
        value = value << 7 | (b & 0x7Fu);
        if (!(b & 0x80)) return value;
    }
    SyncCursor();
    m_in.fail("variable-length number longer than 4 bytes");
}

// The length comes from the file, so it is checked against the chunk before anything is taken. The
// span views the chunk's own bytes; a caller that keeps them must copy.
std::span<const std::uint8_t> SmfTrackReader::ReadBytes(std::uint32_t n, const char* what) {
    SyncCursor();
    if (n > m_in.remaining())
        m_in.fail(std::string(what) + " length " + std::to_string(n) + " exceeds the chunk (" +
                  std::to_string(m_in.remaining()) + " bytes left)");
    const std::span<const std::uint8_t> bytes = m_in.bytes(n);
    // The cursor has already moved past the bytes, so both pointers follow it; otherwise the next
    // sync would count them twice.
    m_pos = m_synced = bytes.data() + bytes.size();
    return bytes;
}

void SmfTrackReader::Note(const std::string& what) { m_log.notes.push_back(at(*this, what)); }
void SmfTrackReader::Damage(const std::string& what) { m_log.damage.push_back(at(*this, what)); }

// ---- writing state ----

bool SmfTrackWriter::WriteDelta(std::int64_t tick) {
    // An event earlier than the last one written gets delta 0. With the last tick at 480, an event
    // at 470 is written at 480, and one at 500 then gets 20.
    const std::int64_t delta = std::max<std::int64_t>(0, tick - m_lastTick);
    if (delta > kMaxDelta) {
        SetError("a gap of " + std::to_string(delta) + " ticks between two events is too long for a MIDI file");
        return false;
    }
    m_out.smfVarLen(static_cast<std::uint32_t>(delta));
    // Adds the delta really written, not the wanted tick, so the sum stays equal to the time a
    // reader will compute.
    m_lastTick += delta;
    return true;
}

void SmfTrackWriter::WriteStatus(std::uint8_t status) {
    // Running status: a repeated channel status is left out. A status from 0xF0 up is written
    // every time and clears the memory, so in 0x90, 0xFF, 0x90 the last one is written in full.
    if (status < 0xF0 && status == m_runningStatus) return;
    m_out.u8(status);
    m_runningStatus = status < 0xF0 ? status : 0;
}

// ---- events ----

bool CMidiEvent::ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) {
    // Refuses before Advance, so a refused status does not move the track's time.
    if (!(status & 0x80)) return false;
    m_status = status;
    m_time = in.Advance(delta);
    return true;
}

// Events without a channel write their status; pseudo-events (no top bit) write nothing.
bool CMidiEvent::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int) const {
    if (!(m_status & 0x80)) return false;
    // The subtraction is done in 64 bits, since a large negative offset could overflow 32.
    if (!out.WriteDelta(std::int64_t{GetOwnTime()} - tickOffset)) return false;
    out.WriteStatus(m_status);
    return true;
}

// The object must already carry its kind in the upper four bits; an event of another kind is
// refused before any data byte is read. Status 0xB3 on a control event is split into slot 3 and
// kind 0xB0, replacing the whole byte the base class stored.
bool CMidiChannelEvent::ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) {
    if ((status & 0xF0) != (m_status & 0xF0) || !CMidiEvent::ReadFromFile(in, status, delta)) return false;
    m_slot = status & 0x0F;
    m_status = status & 0xF0;
    m_data1 = in.ReadChannelDataByte();
    m_data2 = HasTwoDataBytes() ? in.ReadChannelDataByte() : 0;
    return true;
}

bool CMidiChannelEvent::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int) const {
    if (!out.WriteDelta(std::int64_t{GetOwnTime()} - tickOffset)) return false;
    // The channel comes from GetMidiChannel and is joined to the kind only here, as m_status holds
    // no channel.
    out.WriteStatus(static_cast<std::uint8_t>((m_status & 0xF0) | GetMidiChannel()));
    out.WriteDataByte(m_data1);
    if (HasTwoDataBytes()) out.WriteDataByte(m_data2);
    return true;
}

bool CMidiNote::ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) {
    // The mask lets through both 0x8n and 0x9n, so one object can read a note-on or a note-off.
    if ((status & 0xE0) != 0x80 || !CMidiEvent::ReadFromFile(in, status, delta)) return false;
    m_slot = status & 0x0F;
    m_status = status & 0xF0;
    m_data1 = in.ReadChannelDataByte();
    m_data2 = in.ReadChannelDataByte();
    if (m_extra) {  // a file gives none of the extras' fields
        event_extras::release(m_extra);
        m_extra = 0;
    }
    // Matching a note-on with its note-off is not done here; the partner starts out empty.
    m_partner = nullptr;
    // A note-on with velocity 0 counts as a note-off, but its status stays 0x90, so it is written
    // back in the same form and can share the running status.
    m_flags = (m_status == 0x90 && m_data2 > 0) ? kNoteOn : 0;
    return true;
}

// The key after the channel's transposition, or -1 when it leaves 0 to 127: key 120 raised by 12
// gives 132, so -1. It is not clamped, which would sound a different note.
int CMidiNote::GetWrittenKey(const CMidDoc& document, int midiChannel) const {
    const int transposition = document.GetChannelState(midiChannel).transposition;
    const int key = m_data1 + transposition;
    return key >= 0 && key <= 127 ? key : -1;
}

bool CMidiNote::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int) const {
    if (IsTied()) return false;
    const int channel = GetMidiChannel();
    return WriteToFile(out, tickOffset, channel, GetWrittenKey(out.GetDocument(), channel));
}

bool CMidiNote::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int channel, int key) const {
    // Tested before the delta is written, so a note that is left out puts no bytes in the track
    // and the next event's delta spans the gap. False here means nothing was written; no error is
    // set.
    if (key < 0) return false;
    if (!out.WriteDelta(std::int64_t{GetOwnTime()} - tickOffset)) return false;
    out.WriteStatus(static_cast<std::uint8_t>((m_status & 0xF0) | channel));
    out.WriteDataByte(key);
    out.WriteDataByte(m_data2);
    return true;
}

bool CMidiSysEx::ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) {
    if (status != 0xF0 || !CMidiEvent::ReadFromFile(in, status, delta)) return false;
    const std::uint32_t length = in.ReadVarLen();
    // ReadBytes rejects a length beyond the chunk before assign has to store anything.
    return m_data.assign(in.ReadBytes(length, "system-exclusive"));
}

bool CMidiSysEx::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int) const {
    // Checked first, because a delta and status already in the stream could not be followed by a
    // valid length.
    if (m_data.length() > SmfTrackWriter::kMaxDelta) {
        out.SetError("a system-exclusive message of " + std::to_string(m_data.length()) + " bytes is too long");
        return false;
    }
    if (!CMidiEvent::WriteToFile(out, tickOffset, 0)) return false;
    out.WriteVarLen(static_cast<std::uint32_t>(m_data.length()));
    out.WriteBytes(m_data.bytes());
    return true;
}

bool CMidiSystemEvent::ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) {
    // Leaves 0xF1, 0xF2, 0xF3, 0xF6 and 0xF8 to 0xFE. 0xFF begins a meta event in a file.
    if (status == 0xF4 || status == 0xF5 || status == 0xF7 || status < 0xF1 || status == 0xFF) return false;
    if (!CMidiEvent::ReadFromFile(in, status, delta)) return false;
    m_byte1 = m_byte2 = 0;
    if (status == 0xF1) {
        // The one data byte holds two fields: 0x35 is kept as 3 and 5, and WriteToFile joins them
        // again.
        const std::uint8_t b = in.ReadDataByte();
        m_byte1 = b >> 4;
        m_byte2 = b & 0x0F;
    } else if (status == 0xF2) {
        m_byte1 = in.ReadDataByte();
        m_byte2 = in.ReadDataByte();
    } else if (status == 0xF3) {
        m_byte1 = in.ReadDataByte();
    }
    return true;
}

bool CMidiSystemEvent::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int) const {
    if (!CMidiEvent::WriteToFile(out, tickOffset, 0)) return false;
    // The masks keep the joined byte below 0x80, as a data byte must be.
    if (m_status == 0xF1) out.WriteDataByte((m_byte1 & 0x07) << 4 | (m_byte2 & 0x0F));
    else if (m_status == 0xF2) {
        out.WriteDataByte(m_byte1);
        out.WriteDataByte(m_byte2);
    } else if (m_status == 0xF3) {
        out.WriteDataByte(m_byte1);
    }
    return true;
}

// A tempo of 0 would stop time (and divide by zero in every tempo computation): it is passed over,
// so the tempo before it stays. A time signature with numerator 0 or a denominator beyond 2^7 is
// given the values GetTimeSignatureAt would use.
bool CMidiMetaEvent::ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) {
    if (status != 0xFF) return false;
    m_type = in.ReadDataByte();
    const std::uint32_t length = in.ReadVarLen();
    // End of track gets delta 0, so it sits at the time already reached and a gap before it does
    // not lengthen the track. For other types the time moves on even if the event is passed over
    // below, so later events keep their places.
    if (!CMidiEvent::ReadFromFile(in, status, m_type == kEndOfTrack ? 0 : delta)) return false;
    // Taken before any of the refusals below, so the reader already stands at the next event when
    // one of them returns.
    auto bytes = in.ReadBytes(length, "meta event");
    m_tempoPercentage = 0;
    // Zero bytes at the end of a lyric are cut off; one made only of zeros becomes empty.
    if (m_type == kLyric)
        while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
    if (!m_data.assign(bytes)) return false;
    if (m_type == kTempo && length == 3 && GetTempoValue() == 0) {
        in.Note("tempo 0 passed over");
        return false;
    }
    if (m_type == kTimeSignature && length == 4) {
        std::uint8_t* d = m_data.data();
        int numerator = d[0];
        int power = d[1];
        // Changes the two values in place; comparing them with the stored bytes shows whether
        // there is something to log and write back.
        sanitizeMeter(numerator, power);
        if (numerator != d[0] || power != d[1]) {
            in.Note("time signature " + std::to_string(d[0]) + "/2^" + std::to_string(d[1]) + " read as " +
                    std::to_string(numerator) + "/" + std::to_string(1 << power));
            d[0] = static_cast<std::uint8_t>(numerator);
            d[1] = static_cast<std::uint8_t>(power);
        }
    }
    return true;
}

bool CMidiMetaEvent::WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const {
    if (m_type == kEndOfTrack) return false;  // the track writer ends every track itself
    // The type is written as a data byte, which has no room for the top bit.
    if (m_type & 0x80) {
        out.SetError("meta event type " + hexByte(m_type) + " cannot be written");
        return false;
    }
    const bool linked = out.GetDocument().IsScoreLinked();
    if (m_type == kTimeSignature && linked && FindSameKindAtTick(false)) return false;
    std::span<const std::uint8_t> data = m_data.bytes();
    // Declared outside the branch that fills it, because data may still view it when the bytes are
    // written below.
    std::uint8_t tempo[3];
    if (m_type == kLyric) {
        // The pass selects the verse. A verse with no text writes no event, while a lone
        // underscore writes an event of length 0, so the empty test has to come first.
        data = SelectLyricVerse(pass);
        if (data.empty()) return false;
        if (data.size() == 1 && data[0] == '_') data = {};
    } else if (m_type == kTempo && linked && m_data.length() == 3) {
        // With a linked score the resolved tempo replaces the stored one, high byte first: 500000
        // is 0x07A120, written as 07 A1 20.
        const std::int32_t t = GetResolvedTempo();
        tempo[0] = static_cast<std::uint8_t>(t >> 16);
        tempo[1] = static_cast<std::uint8_t>(t >> 8);
        tempo[2] = static_cast<std::uint8_t>(t);
        data = tempo;
    }
    if (data.size() > SmfTrackWriter::kMaxDelta) {
        out.SetError("a meta event of " + std::to_string(data.size()) + " bytes is too long");
        return false;
    }
    // The delta and status go out only after every check above has passed, so a refused event
    // leaves no partial bytes.
    if (!CMidiEvent::WriteToFile(out, tickOffset, pass)) return false;
    out.WriteDataByte(m_type);
    out.WriteVarLen(static_cast<std::uint32_t>(data.size()));
    out.WriteBytes(data);
    return true;
}

}  // namespace midi
