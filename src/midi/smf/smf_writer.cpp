/*
 * Turns a sequence into the bytes of a Standard MIDI File, plain or wrapped as RMID, and saves
 * them. WriteMidiData grows the document to the music's end, puts held channel states into the
 * tracks for a while, splits the sequence into parts (track range plus channel mask) and has
 * TrackWriter write an MTrk for each. TrackWriter follows a cursor that unfolds repeats, so an
 * event may go out several times at different file ticks. Failures travel as SmfWriteError up to
 * WriteMidiFile, which shows them and empties the undo lists after a successful save.
 */
#include "midi/smf/smf_writer.h"

#include <array>
#include <bitset>
#include <memory>
#include <unordered_set>

#include "midi/document/mid_doc.h"
#include "midi/midi_strings.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/edit_list.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_cursor.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_texts.h"
#include "midi/objects/note_event.h"
#include "midi/smf/rmid.h"
#include "midi/smf/smf_stream.h"
#include "platform/byte_cursor.h"
#include "platform/strings.h"
#include "platform/temp_files.h"

namespace midi {
namespace {

// Beyond this a file is refused: repeats that a damaged measure map nests without end must not
// fill the memory.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 29;
// Release velocity of the note-offs that endSounding makes up; notes with their own note-off don't
// use it.
constexpr int kNoteOffVelocity = 120;

// Program, volume and pan held in the channel states go into the tracks at tick 0 for the time of
// the write, as one edit group that is undone again on every path.
class ApplyChannelStatesToTracks {
public:
    // A dry run of visit comes first, so a sequence that needs nothing is not touched. Undo
    // recording is forced on even if the document had it off, because restore takes the inserted
    // events out through the undo list.
    explicit ApplyChannelStatesToTracks(CMidiSequence& sequence) : m_sequence(sequence), m_doc(sequence.GetDocument()) {
        if (!isNeeded()) return;
        m_active = true;
        m_recording = m_doc.IsUndoRecording();
        m_modified = m_doc.IsModified();
        m_doc.SetUndoRecording(true);
        m_lastBefore = m_sequence.GetUndoList().GetLast();
        try {
            MidiEditGroup group;
            visit([](CMidiTrack& track, int slot, int controller, int value) {
                if (controller < 0) track.InsertProgramChange(slot, 0, value);
                else track.InsertControlChange(slot, 0, controller, value);
            });
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the events
            // inserted so far are taken out here.
            restore();
            throw;
        }
    }
    ~ApplyChannelStatesToTracks() { restore(); }
    ApplyChannelStatesToTracks(const ApplyChannelStatesToTracks&) = delete;
    ApplyChannelStatesToTracks& operator=(const ApplyChannelStatesToTracks&) = delete;

private:
    // Runs at most once, as m_active is cleared first. The group is undone only if the undo list
    // has a new last record; otherwise UndoGroup would take back an edit made before the write.
    // The modified flag comes last, to override what the edits and their undo did to it.
    void restore() {
        if (!m_active) return;
        m_active = false;
        SetCurrentMidiDoc(&m_doc);
        if (m_sequence.GetUndoList().GetLast() != m_lastBefore) m_sequence.GetUndoList().UndoGroup(nullptr);
        m_doc.SetUndoRecording(m_recording);
        m_doc.SetModifiedFlag(m_modified);
    }
    // Calls `change` (track, slot, controller or -1 for the program, value) for every held value
    // that differs from what the slot has at tick 0.
    template <class Change>
    void visit(Change change) {
        for (int i = m_sequence.FirstTrackIndex(); i != kNoTrack; i = m_sequence.NextTrackIndex(i)) {
            CMidiTrack& track = *m_sequence.GetTrack(i);
            for (int slot = 0; slot < track.CountDisplayKeys() && slot < kChannelSlots; ++slot) {
                if (track.GetUseCount(slot) - track.GetEditCount(slot) == 0) continue;
                const ChannelStateRecord& state = m_doc.GetChannelState(track.GetChannelKey(slot));
                if ((state.flags & ChannelStateRecord::kProgramHeld) && state.program != ChannelStateRecord::kNoProgram) {
                    ListKey key = kNoKey;
                    // If key stays kNoKey, the held program is inserted even when the returned
                    // number equals it.
                    const int program = track.GetProgramFrom(slot, 0, &key);
                    if (key == kNoKey || program != state.program) change(track, slot, -1, state.program);
                }
                if ((state.flags & ChannelStateRecord::kVolumeHeld) &&
                    track.GetControllerAt(slot, kControllerVolume, 0, nullptr) != state.volume)
                    change(track, slot, kControllerVolume, state.volume);
                if ((state.flags & ChannelStateRecord::kPanHeld) &&
                    track.GetControllerAt(slot, kControllerPan, 0, nullptr) != state.pan)
                    change(track, slot, kControllerPan, state.pan);
            }
        }
    }
    // Runs visit with a callback that changes nothing, so the test and the insertion share the
    // same conditions.
    bool isNeeded() {
        bool needed = false;
        visit([&](CMidiTrack&, int, int, int) { needed = true; });
        return needed;
    }

    CMidiSequence& m_sequence;
    CMidDoc& m_doc;
    bool m_active = false;
    bool m_recording = false;
    bool m_modified = false;
    // The undo list's last record before the insertions; null is a valid value and is compared
    // like the others.
    CEditRecord* m_lastBefore = nullptr;
};

// Writes one MTrk of tracks first..last limited to the channel groups of the mask (bit 16: the
// events without a channel).
class TrackWriter {
public:
    TrackWriter(CMidiSequence& sequence, platform::ByteWriter& out)
        : m_sequence(sequence), m_doc(sequence.GetDocument()), m_out(out) {}

    // The chunk size is unknown until the events are out, so a zero holds its place and is patched
    // at the end. The sounding keys and the once-only marks start afresh for each MTrk, while
    // m_out runs on through the whole file.
    void WriteTrack(int first, int last, std::uint32_t mask) {
        m_out.text("MTrk");
        const std::size_t sizeAt = m_out.size();
        m_out.u32be(0);
        SmfTrackWriter w(m_out, m_doc);
        m_sounding.reset();
        m_skippedOns.clear();
        m_lastNoteTick = 0;
        m_wroteNote = false;
        m_wroteBeyondStart = false;
        m_uniqueWritten.fill(false);

        // The event lists of the whole range stay locked until the method returns, as the cursor
        // steps through them all the while.
        std::vector<std::unique_ptr<ListLock>> locks;
        for (int i = std::max(first, 0); i <= last; ++i)
            if (const CMidiTrack* t = m_sequence.GetTrack(i)) locks.push_back(std::make_unique<ListLock>(t->GetEvents()));
        CMidiCursor cursor(m_sequence, first, last, mask, 0, 0, kNoTime, 0, 0, true);
        std::int64_t jumps = 0;  // the sum of the cursor's jump offsets so far
        for (;;) {
            if (cursor.GetPendingMarkerTick() != kNoTime) {
                const std::int32_t offset = cursor.GetTimeOffset();
                jumps += offset;
                // A jump that moves time cuts off the sounding notes at the jump's file tick. With
                // a marker tick of 0 and an offset of -1920, jumps becomes -1920 and the notes end
                // at 0 + 1920 = 1920. A marker with offset 0 leaves them sounding.
                if (offset != 0) endSounding(w, std::max<std::int64_t>(0, cursor.GetPendingMarkerTick() - jumps));
                cursor.ClearPendingMarker();
            }
            if (const CMidiEvent* e = cursor.CurrentForward()) {
                // The pass chooses the verse of a lyric.
                const int pass = e->IsMetaType(CMidiMetaEvent::kLyric) ? cursor.PassAt(e->GetOwnTime()) : 1;
                // The file tick is the event's own time minus this offset. With jumps at -1920 and
                // no forward offset, an event at 480 goes out at 2400.
                writeEvent(w, *e, jumps - cursor.ForwardTimeOffset(), pass);
            }
            // Events leave their failure in the writer instead of throwing, so it is looked at
            // after every step. The size test also sits inside the loop, since endless repeats
            // would never reach a test after it.
            if (!w.GetError().empty()) throw SmfWriteError(w.GetError());
            if (m_out.size() > kMaxFileBytes) throw SmfWriteError("the file would be larger than 512 MB");
            if (!cursor.StepForward()) break;
        }
        // Leftover notes end at the last written note's tick. If other events went out later,
        // WriteDelta counts that tick as the last one and the delta is 0.
        endSounding(w, m_lastNoteTick);
        w.WriteDelta(w.GetLastTick());
        w.WriteStatus(0xFF);
        w.WriteDataByte(CMidiMetaEvent::kEndOfTrack);
        w.WriteVarLen(0);
        // The size leaves out its own 4 bytes. With no events the body is 00 FF 2F 00, which gives
        // 4.
        m_out.patchU32be(sizeAt, static_cast<std::uint32_t>(m_out.size() - sizeAt - 4));
    }

private:
    // Common gate for all events: the once-only rule comes first, then notes branch off to
    // writeNote, which does its own range check. The tick is 64-bit because unfolded repeats can
    // add up past the 32 bits that a file tick must fit here.
    void writeEvent(SmfTrackWriter& w, const CMidiEvent& e, std::int64_t tickOffset, int pass) {
        const std::int64_t tick = e.GetOwnTime() - tickOffset;
        if (m_doc.IsScoreLinked() && !allowedOnce(e, tick)) return;
        if (const CMidiNote* note = e.AsNoteEvent()) {
            writeNote(w, *note, tickOffset);
            return;
        }
        if (tick < INT32_MIN || tick > INT32_MAX) throw SmfWriteError("the music is too long for a MIDI file");
        if (e.WriteToFile(w, static_cast<std::int32_t>(tickOffset), pass) && tick > 0) m_wroteBeyondStart = true;
    }

    // Without overlapping notes allowed, a note-on of a key already sounding on its channel is left
    // out, and so is its note-off.
    void writeNote(SmfTrackWriter& w, const CMidiNote& note, std::int64_t tickOffset) {
        if (note.IsTied()) return;
        const int channel = note.GetMidiChannel();
        // A negative key means that the note has nothing to write.
        const int key = note.GetWrittenKey(m_doc, channel);
        if (key < 0) return;
        // One bit per channel and key: channel 9, key 36 is bit 9 * 128 + 36 = 1188. endSounding
        // splits it again by division and remainder.
        const std::size_t bit = static_cast<std::size_t>(channel * 128 + key);
        const bool overlaps = m_doc.AllowsOverlappingNotes();
        if (note.IsNoteOn()) {
            if (!overlaps && m_sounding[bit]) {
                m_skippedOns.insert(&note);
                return;
            }
        } else if (!overlaps && (!m_sounding[bit] || m_skippedOns.count(note.GetPartner()))) {
            // A note-off is dropped when its key is already silent, for instance ended by a jump,
            // or when its note-on was left out. If key 60 sounds from 0 to 480 and a second one
            // from 240 to 360, the off at 360 is dropped and the first note lasts until 480.
            return;
        }
        const std::int64_t tick = note.GetOwnTime() - tickOffset;
        if (tick < INT32_MIN || tick > INT32_MAX) throw SmfWriteError("the music is too long for a MIDI file");
        // When nothing was written, the sounding state and the last note tick must stay as they
        // are.
        if (!note.WriteToFile(w, static_cast<std::int32_t>(tickOffset), channel, key)) return;
        m_sounding[bit] = note.IsNoteOn();
        m_lastNoteTick = w.GetLastTick();
        m_wroteNote = true;
        if (tick > 0) m_wroteBeyondStart = true;
    }

    // All the note-offs share one tick, so those after the first have delta 0. Going by bit number
    // keeps a channel's keys together, which lets WriteStatus leave out the repeated status.
    void endSounding(SmfTrackWriter& w, std::int64_t tick) {
        for (std::size_t bit = 0; bit < m_sounding.size(); ++bit) {
            if (!m_sounding[bit]) continue;
            w.WriteDelta(tick);
            w.WriteStatus(static_cast<std::uint8_t>(0x80 | bit / 128));
            w.WriteDataByte(static_cast<int>(bit % 128));
            w.WriteDataByte(kNoteOffVelocity);
        }
        m_sounding.reset();
    }

    // In a score-linked document the score writes start metas (sequence number, copyright, name,
    // SMPTE offset) into several tracks: each goes out once per MTrk, before the first note.
    bool allowedOnce(const CMidiEvent& e, std::int64_t tick) {
        // A start meta is refused once a note or anything past tick 0 has been written, even if
        // its own tick is 0.
        if (e.IsTrackStartMeta() && (m_wroteNote || m_wroteBeyondStart || tick > 0)) return false;
        const int unique = e.GetUniqueMetaIndex();
        // Index 0 stands for events that may occur any number of times; the others must stay below
        // the size of m_uniqueWritten.
        if (unique == 0) return true;
        if (m_uniqueWritten[static_cast<std::size_t>(unique)]) return false;
        m_uniqueWritten[static_cast<std::size_t>(unique)] = true;
        return true;
    }

    CMidiSequence& m_sequence;
    CMidDoc& m_doc;
    platform::ByteWriter& m_out;
    std::bitset<16 * 128> m_sounding;
    // Note-ons left out of the current MTrk, known by address; writeNote looks up a note-off's
    // partner here.
    std::unordered_set<const CMidiEvent*> m_skippedOns;
    std::int64_t m_lastNoteTick = 0;
    bool m_wroteNote = false;
    bool m_wroteBeyondStart = false;
    std::array<bool, 6> m_uniqueWritten{};
};

// Channel groups of a format-0 sequence: bit 16 for events without a channel, bit s for slot s.
std::uint32_t usedChannelGroups(const CMidiSequence& sequence) {
    std::uint32_t groups = 0;
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i)) {
        const CEventList& list = sequence.GetTrack(i)->GetEvents();
        ListLock lock(list);
        for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
            // StepEvent moves k on to the next key, so the loop has no step of its own. An
            // end-of-track event is not counted, or it could call for an MTrk by itself. Slots 0
            // and 9 plus an event without a channel give 0x10201.
            const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
            if (!e->IsEndOfTrack()) groups |= 1u << e->GetChannelSlot();
        }
    }
    return groups;
}

int lastTrackIndex(const CMidiSequence& sequence) {
    int last = kNoTrack;
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i)) last = i;
    return last;
}

}  // namespace

std::vector<std::uint8_t> WriteMidiData(CMidiSequence& sequence, int type) {
    // The range test relies on the file types being consecutive numbers from kSmfFormat0 to
    // kRmidFormat1.
    if (type < kSmfFormat0 || type > kRmidFormat1) throw SmfWriteError("unknown MIDI file type");
    CMidDoc& doc = sequence.GetDocument();
    SetCurrentMidiDoc(&doc);
    // The cursor follows the measure map, which must reach every event.
    doc.GrowLengthTo(sequence.GetEndTime());
    // Must stand before the channel groups and events are counted, so that the inserted events are
    // included. It lives until the return, after the bytes are complete.
    ApplyChannelStatesToTracks held(sequence);

    const bool format1 = type == kSmfFormat1 || type == kRmidFormat1;
    const int last = lastTrackIndex(sequence);
    // Each MTrk: first track, last track, channel groups.
    struct Part {
        int first;
        int last;
        std::uint32_t mask;
    };
    std::vector<Part> parts;
    if (last != kNoTrack) {
        if (!format1) {
            // Format 0 puts all tracks into a single MTrk; the cursor merges their events.
            parts.push_back({0, last, CMidiCursor::kAllSlots});
        } else if (sequence.GetHeader().format != 0) {
            for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i))
                parts.push_back({i, i, CMidiCursor::kAllSlots});
        } else {
            // A sequence from a format-0 file: the events without a channel, then one MTrk per
            // channel slot in use.
            const std::uint32_t groups = usedChannelGroups(sequence);
            // The events without a channel come first, so tempo and time signatures land in the
            // first MTrk, where format 1 expects them.
            if (groups & CMidiCursor::kEventsWithoutChannel) parts.push_back({0, last, CMidiCursor::kEventsWithoutChannel});
            for (int slot = 0; slot < kChannelSlots; ++slot)
                if (groups & (1u << slot)) parts.push_back({0, last, 1u << slot});
        }
    }
    // The header stores the track count in 16 bits.
    if (parts.size() > 0xFFFF) throw SmfWriteError("too many tracks for a MIDI file");

    platform::ByteWriter out;
    std::size_t events = 0;
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i))
        events += static_cast<std::size_t>(sequence.GetTrack(i)->CountEvents());
    // Only an estimate to avoid regrowth: 2 parts and 1000 events reserve 64 + 16 + 4000 = 4080
    // bytes. Unfolded repeats may need more.
    out.reserve(std::min(kMaxFileBytes, 64 + 8 * parts.size() + 4 * events));  // notes take 3 or 4 bytes
    out.text("MThd");
    out.u32be(6);
    out.u16be(format1 ? 1 : 0);
    out.u16be(static_cast<std::uint16_t>(format1 ? parts.size() : 1));
    out.u16be(static_cast<std::uint16_t>(sequence.GetHeader().division));
    TrackWriter tracks(sequence, out);
    for (const Part& p : parts) tracks.WriteTrack(p.first, p.last, p.mask);
    // The header has promised one track for format 0, so an MTrk must follow even without any
    // parts. Format 1 declares 0 tracks then and writes none.
    if (!format1 && parts.empty()) tracks.WriteTrack(0, -1, CMidiCursor::kAllSlots);  // an empty track

    if (type == kRmidFormat0 || type == kRmidFormat1) return wrapRmid(out.data());
    return out.take();
}

int SavedFileType(const CMidiSequence& sequence) {
    const CMidiSequenceHeader& header = sequence.GetHeader();
    // Any format other than 0 is saved as format 1, and a file that came in RIFF form keeps it.
    if (header.format == 0) return header.riff ? kRmidFormat0 : kSmfFormat0;
    return header.riff ? kRmidFormat1 : kSmfFormat1;
}

// Returns 1 when saved, or 0 after telling the user why not. The bytes are built in memory before
// the file is opened, so music that can't be written never gets as far as the disk.
int WriteMidiFile(CMidiSequence& sequence, const std::filesystem::path& path, int type) {
    const QString name = QString::fromStdString(path.string());
    auto fail = [&](const std::string& why) {
        ShowFileError(platform::formatString(kMidiFileNotSaved, name, QString::fromStdString(why)));
        return 0;
    };
    std::vector<std::uint8_t> bytes;
    try {
        bytes = WriteMidiData(sequence, type);
    } catch (const SmfWriteError& e) {
        return fail(e.what());
    } catch (const std::bad_alloc&) {
        return fail("not enough memory");
    }
    platform::AtomicFile file(path);
    if (!file.open()) {
        ShowFileError(formatPercentS(platform::loadQString(kUnableToOpenFile), name) + "\n" +
                      QString::fromStdString(file.error()));
        return 0;
    }
    if (!file.write(bytes) || !file.commit()) return fail(file.error());
    // Reached only after the commit, so a failed save leaves the edits undoable.
    sequence.GetUndoList().DeleteAllEdits();
    sequence.GetRedoList().DeleteAllEdits();
    return 1;
}

}  // namespace midi
