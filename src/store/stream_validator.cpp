/*
 * Checks record streams, and the staff blocks that hold them, before other code walks them by
 * their length bytes. A block's header sizes are checked first, because they bound the stream that
 * is then walked from 'sbeg' to 'send'. The walk comes in two forms chosen at compile time: one
 * looks at framing and lengths alone, the other also at field values and at ties whose records are
 * absent. A framing fault is answered at once, while a value fault is held back until the walk
 * reaches a proper 'send'. A separate pass checks values alone and relies on framing that is
 * already sound.
 */
#include "store/stream_validator.h"

#include <cstdio>

#include "store/block_layouts.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/sign_records.h"

namespace store {
namespace {

// A damaged tag can hold any bytes, so those outside printable ASCII are shown as '?' and the
// message stays readable.
std::string tagText(const std::uint8_t* r) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = char(r[i]);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// The offset goes into the result as a number and into the text in hexadecimal: 32 reads "offset
// 0x20: ".
StreamCheck fail(StreamError e, int offset, const std::string& what) {
    char where[32];
    std::snprintf(where, sizeof where, "offset 0x%X: ", unsigned(offset));
    return {e, offset, where + what};
}

std::string quoted(const std::uint8_t* r) { return std::string(1, '\'') + tagText(r) + '\''; }

// The first value of the record at r that lies outside what its kind holds; empty when none.
std::string valueFault(const std::uint8_t* record) {
    // The record views are built on a mutable pointer; this function only reads through them.
    auto* r = const_cast<std::uint8_t*>(record);
    const TagWord tag = loadTag(r);
    auto fault = [&](const char* field, int value, const char* range) {
        return quoted(r) + " has " + field + " " + std::to_string(value) + " (allowed: " + range + ")";
    };
    if (tag == tagWord("stem")) {
        const StemRec stem(r);
        // A multi-measure rest is told apart first because it is judged by its measure count, and
        // the duration range below is not applied to it.
        if (stem.isMultiMeasureRest()) {
            if (stem.multiMeasureCount() == 0) return fault("a multi-measure rest of", 0, "1 to 127 measures");
            if (stem.noteCount() != 0)
                return fault("a multi-measure rest with notes:", stem.noteCount(), "a rest holds none");
        } else if (stem.durationCode() < 1 || stem.durationCode() > 9) {
            return fault("duration code", stem.durationCode(), "1 to 9");
        }
        // Playback sounds no more than four dots; more would last other than the page shows.
        if (stem.dots() > 4) return fault("dots", stem.dots(), "at most 4");
        if (stem.noteCount() > 8) return fault("note count", stem.noteCount(), "at most 8");
        if (stem.tremolo() > 4) return fault("tremolo strokes", stem.tremolo(), "at most 4");
    } else if (tag == tagWord("not~")) {
        const NoteRec note(r);
        const int code = note.accidentalCode();
        // The codes are a set and not a range: 32 and 48 pass, 40 between them does not.
        if (code != 0 && code != NoteRec::kNatural && code != NoteRec::kFlat && code != NoteRec::kDoubleFlat &&
            code != NoteRec::kSharp && code != NoteRec::kDoubleSharp)
            return fault("accidental code", code, "one of 0, 8, 32, 48, 128, 192");
        if (note.velocity() > kMaxVelocity) return fault("velocity", note.velocity(), "at most 127");
        // Comparing with the whole mask faults a note only when all of its bits are set; one
        // direction alone passes.
        if ((note.placement() & NoteRec::kInOtherStaff) == NoteRec::kInOtherStaff)
            return fault("placement", note.placement(), "in the staff above or the staff below, not both");
    } else if (tag == tagWord("dyns")) {
        const DynamicRec dynamic(r);
        if (dynamic.code() > kMaxDynamicCode) return fault("dynamic code", dynamic.code(), "0 to 15");
        if (dynamic.velocity() > kMaxVelocity) return fault("velocity", dynamic.velocity(), "at most 127");
    } else if (tag == tagWord("clef")) {
        const int code = ClefRec(r).clefCode();
        if (code < 1 || code > 10) return fault("clef code", code, "1 to 10");
    } else if (tag == tagWord("kysg")) {
        const KeySigRec key(r);
        if (key.count() > 7) return fault("accidental count", key.count(), "at most 7");
        if (key.naturals() > 7) return fault("natural count", key.naturals(), "at most 7");
    } else if (tag == tagWord("tmsg")) {
        // Numerator 0 is the common or cut time symbol; any other needs a denominator.
        const TimeSigRec time(r);
        if (time.numerator() != 0 && time.denominator() == 0)
            return fault("denominator", 0, "1 or more under a numerator");
    }
    // The empty text means that no fault was found, and callers test for just that; kinds without
    // a branch above end here too.
    return {};
}

// A note at `offset` whose tie bits `owed` name a tie no record after it draws.
StreamCheck tieFault(int offset, int owed) {
    // When a note owes both a starting and an ending tie, the message names the starting one.
    const bool starts = owed & NoteRec::kTieStarts;
    return fail(StreamError::ValueOutOfRange, offset,
                std::string("'not~' has the tie bits of a tie ") + (starts ? "starting" : "ending") + " here, but no '" +
                    (starts ? "tieb" : "tie-") + "' follows it");
}

}  // namespace

// The walk of validateRecordStream; with kValues it also notes the first value fault of the
// records it passes and gives it when the stream holds no other fault.
template <bool kValues>
static StreamCheck checkStream(std::span<const std::uint8_t> stream) {
    // It tests true while no value fault is noted; the checks below assign it only in that state,
    // so the first fault is the one kept.
    StreamCheck valueCheck;
    TieRecordsOwed ties;
    int tiedNote = 0;  // the note whose ties are owed
    const int size = int(stream.size());
    const std::uint8_t* base = stream.data();
    const TagWord sbeg = tagWord("sbeg"), send = tagWord("send");
    // The size is tested first, so the tag and the length byte are read only when they exist.
    if (size < 18 || loadTag(base) != sbeg || base[4] != 18)
        return fail(StreamError::MissingBegin, 0, "the stream does not begin with an 18-byte 'sbeg'");
    for (int off = 0;;) {
        // Four bytes of tag and one of length must be left before either is read.
        if (size - off < 5) return fail(StreamError::MissingEnd, off, "the stream ends without 'send'");
        const std::uint8_t* r = base + off;
        const TagWord tag = loadTag(r);
        const int length = r[4];
        // Only a failure names the record.
        auto name = [r] { return std::string(1, '\'') + tagText(r) + '\''; };
        // This also stops a length of 0, which would leave the walk standing on the same record
        // for ever.
        if (length < headerSize(tag))
            return fail(StreamError::RecordTooShort, off,
                        name() + " is " + std::to_string(length) + " bytes long, below its header of " +
                            std::to_string(headerSize(tag)));
        // With 20 bytes left, a record of 20 passes and one of 21 fails, so the offset can reach
        // the end of the stream but never pass it.
        if (length > size - off)
            return fail(StreamError::RecordPastEnd, off,
                        name() + " is " + std::to_string(length) + " bytes long, " +
                            std::to_string(size - off) + " are left");
        const int type = RecordTypeIndexOfTag(tag);
        // A record of an unknown kind has no length to compare with, so it is stepped over by the
        // length it states.
        if (type >= 0 && length != RecordTypeTable[std::size_t(type)].length)
            return fail(StreamError::WrongLength, off,
                        name() + " is " + std::to_string(length) + " bytes long, its kind takes " +
                            std::to_string(typeLength(type)));
        if constexpr (kValues) {
            // The kinds valueFault bounds; the others are passed without a call.
            constexpr std::uint64_t kBounded = std::uint64_t{1} << kTypeStem | std::uint64_t{1} << kTypeNote |
                                               std::uint64_t{1} << kTypeDynamic | std::uint64_t{1} << kTypeClef |
                                               std::uint64_t{1} << kTypeKeySig | std::uint64_t{1} << kTypeTimeSig;
            // The type is tested for being negative before it is used as a shift count, and once a
            // fault is noted the costlier call is skipped.
            if (valueCheck && type >= 0 && (kBounded >> type & 1))
                if (std::string what = valueFault(r); !what.empty()) valueCheck = fail(StreamError::ValueOutOfRange, off, what);
            // A tie that the bits promise and no record draws would join or cut the notes in playback.
            const int owed = ties.owed();
            // pass() stands first in the condition so that the ties are followed through every
            // record, even after a fault is noted. The debt was read before the call, so the
            // message tells what was open when this record arrived.
            if (!ties.pass(r, type) && valueCheck) valueCheck = tieFault(tiedNote, owed);
            // Set only after the tie test, so a fault names the earlier note: if the note at 80
            // arrives while the one at 60 still owes a tie, the fault is placed at 60.
            if (type == kTypeNote) tiedNote = off;
        }
        if (tag == send) {
            // 'send' has to be the last record and to fill the stream exactly; bytes after it are
            // a fault even if they would form records.
            if (off + length != size)
                return fail(StreamError::MisplacedFrame, off, "'send' stands before the end of the stream");
            // Reached only with sound framing, so a value fault noted on the way never hides a
            // structural one.
            return valueCheck;
        }
        if (tag == sbeg && off != 0) return fail(StreamError::MisplacedFrame, off, "a second 'sbeg'");
        off += length;
        if (off == size) return fail(StreamError::MissingEnd, off, "the stream ends without 'send'");
    }
}

// Without values the tie and range checks are left out of the instantiation, and the result tells
// of framing only.
StreamCheck validateRecordStream(std::span<const std::uint8_t> stream) { return checkStream<false>(stream); }

// A stream of sound records passes the walk only if no record is shorter than its header.
static_assert([] {
    for (const RecordTypeEntry& e : RecordTypeTable)
        if (e.length < headerSize(tagOfType(e))) return false;
    return true;
}());

// Faults in the header are given at their field's offset in the block, while those from the walk
// count from the start of the stream, kHeader bytes further on.
template <bool kValues>
static StreamCheck checkStaffBlock(std::span<const std::uint8_t> block, const StreamProof* proof = nullptr) {
    const int size = int(block.size());
    constexpr int kHeader = StaffBlockRef::kHeaderSize;
    // The least a block can hold is its header, an 18-byte 'sbeg', an 18-byte 'send' and 4 bytes
    // of strings. This comes before the header fields are read.
    if (size < kHeader + 36 + 4) return fail(StreamError::BlockTooSmall, 0, "the block is " + std::to_string(size) + " bytes");
    StaffBlockRef b(const_cast<std::uint8_t*>(block.data()));
    const int allocated = b.allocatedSize();
    const int end = b.streamEnd();
    const int sendOffset = b.sendOffset();
    const int strings = b.stringAreaLength();
    // The image may be longer than the allocated size, but not shorter; all later bounds are taken
    // from the allocated size.
    if (allocated > size || allocated > StaffBlockRef::kMaxSize || allocated < kHeader + 36 + 4)
        return fail(StreamError::BadAllocatedSize, 34,
                    "allocated size " + std::to_string(allocated) + " in an image of " + std::to_string(size));
    // The smallest stream has 'send' at 18 and ends at 36.
    if (sendOffset < 18 || end != sendOffset + 18 || end > allocated - kHeader)
        return fail(StreamError::BadStreamEnd, 38,
                    "end of stream " + std::to_string(end) + " with 'send' at " + std::to_string(sendOffset));
    if (strings < 4 || strings > allocated - kHeader - end)
        return fail(StreamError::BadStringArea, 42, "string area of " + std::to_string(strings) + " bytes");
    // Stream, strings and free bytes must fill the block behind its header: with 100 bytes there,
    // a stream of 36 and strings of 4 leave exactly 60 free.
    if (b.freeBytes() != allocated - kHeader - end - strings)
        return fail(StreamError::BadFreeBytes, 36,
                    std::to_string(b.freeBytes()) + " free bytes, the sizes leave " +
                        std::to_string(allocated - kHeader - end - strings));
    // A proof spares only the walk; the header has been checked in full by now.
    if (proof && proof->vouchesFor(end)) return {};
    // The end was held within the allocated size, and that within the image, so the subspan stays
    // inside the block.
    return checkStream<kValues>(block.subspan(kHeader, std::size_t(end)));
}

StreamCheck validateStaffBlock(std::span<const std::uint8_t> block) { return checkStaffBlock<false>(block); }

StreamCheck validateStaffBlockAndValues(std::span<const std::uint8_t> block) { return checkStaffBlock<true>(block); }

// Where the proof vouches for the stream's length, the values go unchecked along with the framing.
StreamCheck validateStaffBlockAndValues(std::span<const std::uint8_t> block, const StreamProof& proof) {
    return checkStaffBlock<true>(block, &proof);
}

StreamCheck validateRecordValues(std::span<const std::uint8_t> stream) {
    const std::uint8_t* base = stream.data();
    TieRecordsOwed ties;
    int tiedNote = 0;
    // Requires a stream whose framing has been checked: tags and lengths are read without a bounds
    // test, and a length of 0 would never end the loop.
    for (int off = 0; off < int(stream.size()); off += base[off + 4]) {
        if (std::string what = valueFault(base + off); !what.empty())
            return fail(StreamError::ValueOutOfRange, off, what);
        const int type = RecordTypeIndexOfTag(loadTag(base + off));
        const int owed = ties.owed();
        // Here the first fault met ends the pass, whether it is a value or a tie; within one
        // record the value is looked at first.
        if (!ties.pass(base + off, type)) return tieFault(tiedNote, owed);
        if (type == kTypeNote) tiedNote = off;
    }
    return {};
}

}  // namespace store
