// Checks a staff's record stream, or a whole staff block image, before the store takes it in
// from outside (a file, the clipboard, a snapshot). The walks of the store never hang and never
// leave the stream, but only a stream that passes here has records that read as their kinds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "store/column_records.h"
#include "store/record_types.h"
#include "store/sign_records.h"

namespace store {

enum class StreamError {
    None,
    BlockTooSmall,       // shorter than a header and an empty stream
    BadAllocatedSize,    // size word above the image, above 32,767 or below the stream
    BadStreamEnd,        // end of stream is not the 'send' offset + 18
    BadStringArea,       // string area shorter than 4 bytes or overlapping the stream
    BadFreeBytes,        // free bytes disagree with the other size words
    MissingBegin,        // the stream does not start with an 18-byte 'sbeg'
    RecordTooShort,      // a length below the record's header size (0 among them)
    RecordPastEnd,       // a record reaches past the 'send' record
    WrongLength,         // a known kind whose length differs from its table length
    MisplacedFrame,      // 'sbeg' or 'send' inside the stream
    MissingEnd,          // the records do not end in an 18-byte 'send'
    ValueOutOfRange,     // a field holds a value its record kind does not have
};

struct StreamCheck {
    StreamError error = StreamError::None;
    int offset = 0;         // stream offset of the record at fault (block offset for header faults)
    std::string message;    // "offset 0x24: 'stem' is 12 bytes long, its kind takes 36"
    explicit operator bool() const { return error == StreamError::None; }
};

// A record stream from 'sbeg' through 'send': records follow each other without gaps, each at
// least its header size long and of its table length when its kind is known (unknown tags are
// carried), 'sbeg' only first and 'send' only last.
StreamCheck validateRecordStream(std::span<const std::uint8_t> stream);

// A whole staff block image: header size words consistent with each other and with the image,
// then its stream as above.
StreamCheck validateStaffBlock(std::span<const std::uint8_t> block);

// The values of a stream that passed validateRecordStream, for streams from files: the fields
// whose ranges the record kinds bound (duration code, dots, note count, tremolo, accidental,
// velocities, the staff a head stands in, dynamics, clef, key and time signatures), and each tie a
// note's tie bits name standing after it. Other programs' records are taken only with values the
// score can play and draw as they are.
StreamCheck validateRecordValues(std::span<const std::uint8_t> stream);

// The highest MIDI velocity: a note or dynamic above it cannot sound as written.
inline constexpr int kMaxVelocity = 127;
// The dynamic codes 0 to 15 (pppp to ffff, the accents and the hairpin words).
inline constexpr int kMaxDynamicCode = 15;

// Whether the fields validateRecordValues bounds hold values in range in the record at `r`, whose
// tag is of kind `type` (kinds without bounded fields always do).
inline bool recordValuesInRange(const std::uint8_t* record, int type) {
    auto* r = const_cast<std::uint8_t*>(record);
    switch (type) {
        case kTypeStem: {
            const StemRec stem(r);
            // A multi-measure rest is a rest: it holds no notes.
            const bool duration = stem.isMultiMeasureRest() ? stem.multiMeasureCount() != 0 && stem.noteCount() == 0
                                                            : stem.durationCode() >= 1 && stem.durationCode() <= 9;
            return duration && stem.dots() <= 4 && stem.noteCount() <= 8 && stem.tremolo() <= 4;
        }
        case kTypeNote: {
            const NoteRec note(r);
            const int code = note.accidentalCode();
            return (code == 0 || code == NoteRec::kNatural || code == NoteRec::kFlat || code == NoteRec::kDoubleFlat ||
                    code == NoteRec::kSharp || code == NoteRec::kDoubleSharp) &&
                   note.velocity() <= kMaxVelocity && (note.placement() & NoteRec::kInOtherStaff) != NoteRec::kInOtherStaff;
        }
        case kTypeDynamic: return DynamicRec(r).code() <= kMaxDynamicCode && DynamicRec(r).velocity() <= kMaxVelocity;
        case kTypeClef: {
            const int code = ClefRec(r).clefCode();
            return code >= 1 && code <= 10;
        }
        case kTypeKeySig: return KeySigRec(r).count() <= 7 && KeySigRec(r).naturals() <= 7;
        case kTypeTimeSig: return TimeSigRec(r).numerator() == 0 || TimeSigRec(r).denominator() != 0;
        default: return true;
    }
}

// What a reader that lays a stream down record by record, knowing each record's kind, can tell of
// it on the way: when it vouches for the stream, the stream passes the record walk of
// validateStaffBlockAndValues, and that walk is left out. It vouches only for records of known
// kinds in their table lengths, 'sbeg' first and 'send' last, values in range; for any other
// stream the walk runs and names the fault.
// The ties a note's tie bits name, which must follow it before the record that ends its group.
class TieRecordsOwed {
public:
    // The record at `r`, of kind `type`, comes next: false when it ends a note's group while a
    // tie its bits name has not come.
    bool pass(const std::uint8_t* r, int type) {
        if (type == kTypeTie) m_owed &= ~NoteRec::kTieStarts;
        else if (type == kTypeTieCont) m_owed &= ~NoteRec::kTieEnds;
        else if (endsGroup(type) && m_owed) return false;
        if (type == kTypeNote) m_owed = NoteRec(const_cast<std::uint8_t*>(r)).tieBits() & (NoteRec::kTieStarts | NoteRec::kTieEnds);
        return true;
    }
    // The tie bits still waiting for their record.
    int owed() const { return m_owed; }

private:
    static constexpr bool endsGroup(int type) {
        return type == kTypeNote || type == kTypeStem || type == kTypeColumn || type == kTypeGraceColumn ||
               type == kTypeBarLine || type == kTypeStaffEnd;
    }
    int m_owed = 0;
};

class StreamProof {
public:
    // The record at `r` comes next in the stream; its tag is of kind `type`. Inline in readers'
    // loops: its tests are few and mostly without branches.
    [[gnu::always_inline]] void add(const std::uint8_t* r, int type) {
        const int length = r[4];
        const int before = m_length;
        const bool ended = m_ended;
        bool sound = (length == kLengths[std::size_t(type)]) & !ended & ((type == kTypeStaffBegin) == (before == 0));
        if (kBounded >> type & 1) sound &= recordValuesInRange(r, type);
        sound &= m_ties.pass(r, type);
        m_ended = type == kTypeStaffEnd;
        m_sound &= sound;
        m_length = before + length;
    }
    // A record was laid down without add: the stream is walked.
    void giveUp() { m_sound = false; }
    void restart() { *this = {}; }
    // The stream of `streamEnd` bytes holds exactly the sound records added.
    bool vouchesFor(int streamEnd) const { return m_sound && m_ended && m_length == streamEnd; }

private:
    static constexpr std::uint64_t kBounded = std::uint64_t{1} << kTypeStem | std::uint64_t{1} << kTypeNote |
                                              std::uint64_t{1} << kTypeDynamic | std::uint64_t{1} << kTypeClef |
                                              std::uint64_t{1} << kTypeKeySig | std::uint64_t{1} << kTypeTimeSig;
    static constexpr auto kLengths = [] {
        std::array<std::uint8_t, kRecordTypeCount> lengths{};
        for (std::size_t i = 0; i < lengths.size(); ++i) lengths[i] = RecordTypeTable[i].length;
        return lengths;
    }();
    int m_length = 0;
    bool m_sound = true;
    bool m_ended = false;
    TieRecordsOwed m_ties;
};

// validateStaffBlock, then validateRecordValues on the block's stream, in one walk of the
// records: the first fault of the two in that order. The walk is left out for a stream `proof`
// vouches for (the block's header words are still checked).
StreamCheck validateStaffBlockAndValues(std::span<const std::uint8_t> block);
StreamCheck validateStaffBlockAndValues(std::span<const std::uint8_t> block, const StreamProof& proof);

}  // namespace store
