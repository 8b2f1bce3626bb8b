// Checks a staff's record stream, or a whole staff block image, before the store takes it in
// from outside (a file, the clipboard, a snapshot). The walks of the store never hang and never
// leave the stream, but only a stream that passes here has records that read as their kinds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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
// whose ranges the record kinds bound (duration code, dots, note count, tremolo, accidental, clef,
// key and time signatures). Other programs' records are taken only with values the score can play
// and draw as they are.
StreamCheck validateRecordValues(std::span<const std::uint8_t> stream);

// validateStaffBlock, then validateRecordValues on the block's stream, in one walk of the
// records: the first fault of the two in that order.
StreamCheck validateStaffBlockAndValues(std::span<const std::uint8_t> block);

}  // namespace store
