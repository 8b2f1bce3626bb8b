// The byte streams of one MTrk chunk of a Standard MIDI File: the reading state (running tick,
// running status, a data byte held back) over a bounded cursor of the chunk, and the writing state
// (last tick, running status) over the file's output buffer. Events read and write themselves
// through these (CMidiEvent::ReadFromFile / WriteToFile).
//
// Event layout in a track:  <delta: var-len> <status> <data>
//   channel message   8n-En  1 or 2 data bytes (running status: the status may be omitted)
//   system exclusive  F0     <length: var-len> <bytes, F7 included>
//   meta event        FF     <type> <length: var-len> <bytes>
// Running status applies to channel messages only. The format says system-exclusive and meta
// events cancel it, but files from several common sequencers carry on with data bytes after a meta
// event (the reader test's "StatusKeptAcrossMeta" track); the reader, as the widely used readers
// do, continues the last channel status there and notes it. The writer always writes a status
// after them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_cursor.h"

namespace midi {

class CMidDoc;

// What a read found wrong. Damage means something of the file was lost (the user is told);
// notes are oddities that were read as intended (logged only).
struct SmfReadLog {
    std::vector<std::string> damage;
    std::vector<std::string> notes;
};

class SmfTrackReader {
public:
    // Ticks beyond this end a track as damaged: sums of deltas stay far from overflow and measure
    // arithmetic keeps its headroom.
    static constexpr std::int64_t kMaxTick = INT32_MAX / 2;

    // Reads the rest of the chunk; the chunk's cursor is behind what was read after SyncCursor.
    SmfTrackReader(platform::ByteCursor& chunk, SmfReadLog& log);

    // A data byte: the one held back, else the next. Throws CmmioError_NotRead at the chunk's end
    // and CmmioError_BadData for a byte with the top bit set.
    std::uint8_t ReadDataByte() {
        const std::uint8_t b = nextByte();
        if (b & 0x80) throwBadData();
        return b;
    }
    // A data byte of a channel message. A byte with the top bit set is taken as data and clamped
    // to 127: no status byte can stand there, since a delta time must come before it. Some files
    // store velocities above 127 (songwrite--son_chant.mid of the test corpus has 204).
    std::uint8_t ReadChannelDataByte() {
        if (m_hasPending) return ReadDataByte();
        if (m_pos == m_end) throwNotRead();
        const std::uint8_t b = *m_pos++;
        if (!(b & 0x80)) return b;
        ++m_clampedBytes;
        return 127;
    }
    int GetClampedByteCount() const { return m_clampedBytes; }
    // A status byte, or the last channel status when a data byte comes (that byte is held back
    // for the next read), also right after a meta or system-exclusive event. Throws NotRead at
    // the end and BadStat for a data byte before any channel status.
    std::uint8_t ReadStatusByte() {
        if (m_hasPending) throwBadData();
        if (m_pos == m_end) throwNotRead();
        const std::uint8_t b = *m_pos++;
        if (b & 0x80) {
            if (b < 0xF0) m_runningStatus = b;
            m_afterSystemEvent = b >= 0xF0;
            return b;
        }
        return keepRunningStatus(b);
    }
    // Channel messages whose status was carried across a meta or system-exclusive event.
    int GetStatusKeptAcrossSystemEvents() const { return m_statusKeptAcrossSystemEvents; }
    // A variable-length number of at most 4 bytes (FormatError beyond); NotRead at the end.
    std::uint32_t ReadVarLen() {
        if (!m_hasPending && m_pos != m_end && !(*m_pos & 0x80)) return *m_pos++;  // most deltas
        return readLongVarLen();
    }
    // Reads note messages for as long as they come in their common form (a one-byte delta, status
    // 8n or 9n given or running, data bytes below 0x80, within kMaxTick), calling
    // onNote(status, key, velocity, tick) for each; stops before anything else, which the reads
    // above take one at a time. It leaves the state those reads would leave.
    template <class OnNote>
    void ReadNotes(OnNote&& onNote) {
        if (m_hasPending) return;
        const std::uint8_t* p = m_pos;
        const std::uint8_t* const end = m_end;
        std::int64_t tick = m_tick;
        std::uint8_t running = m_runningStatus;
        bool afterSystemEvent = m_afterSystemEvent;
        int kept = 0;
        while (end - p >= 3) {
            const std::uint8_t delta = p[0];
            std::uint8_t status = p[1];
            const std::uint8_t* data = p + 2;
            if (status & 0x80) {
                if ((status & 0xE0) != 0x80 || end - p < 4) break;
            } else {
                status = running;
                data = p + 1;
                if ((status & 0xE0) != 0x80) break;  // also no running status yet
            }
            const std::uint8_t key = data[0];
            const std::uint8_t velocity = data[1];
            if (((delta | key | velocity) & 0x80) || tick + delta > kMaxTick) break;
            if (data == p + 1) {
                kept += afterSystemEvent;
            } else {
                running = status;
            }
            afterSystemEvent = false;
            tick += delta;
            p = data + 2;
            onNote(status, key, velocity, static_cast<std::int32_t>(tick));
        }
        m_pos = p;
        m_tick = tick;
        m_runningStatus = running;
        m_afterSystemEvent = afterSystemEvent;
        m_statusKeptAcrossSystemEvents += kept;
    }
    // n bytes of event data; FormatError when the chunk holds fewer.
    std::span<const std::uint8_t> ReadBytes(std::uint32_t n, const char* what);
    void Skip(std::uint32_t n, const char* what) { ReadBytes(n, what); }

    // The tick of an event `delta` after the previous one; FormatError past kMaxTick.
    std::int32_t Advance(std::uint32_t delta) {
        if (m_tick + delta > kMaxTick) failPastMaxTick();
        m_tick += delta;
        return static_cast<std::int32_t>(m_tick);
    }
    std::int32_t GetRunningTick() const { return static_cast<std::int32_t>(m_tick); }
    bool AtEnd() const { return m_pos == m_end && !m_hasPending; }
    std::size_t AbsoluteOffset() const { return m_in.absoluteOffset() + static_cast<std::size_t>(m_pos - m_synced); }
    const std::string& Context() const { return m_in.context(); }
    // Moves the chunk's cursor behind what was read.
    void SyncCursor();

    // Records an oddity at the current offset.
    void Note(const std::string& what);
    void Damage(const std::string& what);

private:
    // The held-back byte, else the next; NotRead at the chunk's end.
    std::uint8_t nextByte() {
        if (m_hasPending) {
            m_hasPending = false;
            return m_pending;
        }
        if (m_pos == m_end) throwNotRead();
        return *m_pos++;
    }
    std::uint8_t keepRunningStatus(std::uint8_t dataByte);
    std::uint32_t readLongVarLen();
    [[noreturn]] static void throwNotRead();
    [[noreturn]] static void throwBadData();
    [[noreturn]] void failPastMaxTick();

    // The chunk is read through raw pointers into the cursor's bytes; the cursor itself is moved
    // only where it reads or reports (event data, errors).
    platform::ByteCursor& m_in;
    SmfReadLog& m_log;
    const std::uint8_t* m_pos = nullptr;
    const std::uint8_t* m_end = nullptr;
    const std::uint8_t* m_synced = nullptr;  // where the cursor stands
    std::int64_t m_tick = 0;
    std::uint8_t m_runningStatus = 0;
    std::uint8_t m_pending = 0;
    bool m_hasPending = false;
    int m_clampedBytes = 0;
    bool m_afterSystemEvent = false;  // the last status read was F0-FF
    int m_statusKeptAcrossSystemEvents = 0;
};

class SmfTrackWriter {
public:
    // A delta time needs more than 4 bytes beyond this.
    static constexpr std::int64_t kMaxDelta = (1 << 28) - 1;

    SmfTrackWriter(platform::ByteWriter& out, const CMidDoc& document) : m_out(out), m_document(document) {}

    // Delta time up to `tick` (an earlier tick counts as the last one). False when the gap needs
    // more than 4 bytes; nothing is written then.
    bool WriteDelta(std::int64_t tick);
    // A channel status is left out when it equals the running status; every other status is
    // written and cancels running status.
    void WriteStatus(std::uint8_t status);
    // Data bytes never carry the top bit.
    void WriteDataByte(int value) { m_out.u8(static_cast<std::uint8_t>(value & 0x7F)); }
    void WriteVarLen(std::uint32_t value) { m_out.smfVarLen(value); }
    void WriteBytes(std::span<const std::uint8_t> bytes) { m_out.bytes(bytes); }

    std::int64_t GetLastTick() const { return m_lastTick; }
    const CMidDoc& GetDocument() const { return m_document; }
    // The first failure of an event write ("a gap of ... ticks"); empty while all went well.
    const std::string& GetError() const { return m_error; }
    void SetError(const std::string& error) {
        if (m_error.empty()) m_error = error;
    }

private:
    platform::ByteWriter& m_out;
    const CMidDoc& m_document;
    std::int64_t m_lastTick = 0;
    std::uint8_t m_runningStatus = 0;
    std::string m_error;
};

}  // namespace midi
