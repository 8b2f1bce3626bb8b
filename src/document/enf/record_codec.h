// Records of a staff's stream as the ENF file holds them: the record header and, per tag, the
// type data field by field in file order.
//
//   header: TAG, U8 length, U8 flags (bit 0, "selected", cleared on writing), BE16 anchor dx,
//           RECT box (full records only: fourth tag letter neither '~' nor '^')
//   files before 285: TAG, U8 length (bits 0-6), U8 anchor dx; no flags
//
// The type data of a tag is a fixed list of fields, each a byte, word or double word of the
// record (or a rectangle, or a counted string), written in the list's order; bytes a list does
// not name are not stored. Tags the format does not know are stored raw, with a warning.
//
// Older files left fields out or held them narrower; the reader fills such fields from the
// symbol defaults of the program or from the other fields of the record (readRecordData).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "document/enf/enf_io.h"
#include "document/enf/symbol_defaults.h"
#include "store/block_layouts.h"
#include "store/record_types.h"

namespace document::enf {

enum class FieldKind : std::uint8_t {
    U8,
    I16,   // BE16 of a signed word
    U16,   // BE16 of an unsigned word (link ids)
    U32,   // BE32
    Rect,  // four signed words
    Str,   // STR(size) of a text field
    ChordValues,  // the guitar chord's (byte 38 >> 4) words from byte 40
};

// What a file older than a field's `since` version holds in its place. The first kinds are
// values the reader fills in (the field is not in the file); the last two are older shapes of a
// field the file does hold.
enum class FieldFill : std::uint8_t {
    Zero,
    MinusOne,               // "no voice" of spanners
    NoteVelocity,           // 85, the velocity of a note entered without one
    DynamicVelocity,        // the symbol defaults' velocity of the dynamic in byte 16
    StemAmount,             // the symbol defaults' amount of the articulation (bytes 32 .. 35)
    Arpeggio,               // the symbol defaults' spread
    TempoWordBpm,           // the symbol defaults' tempo of the word in byte 16
    Trill,                  // the symbol defaults' trill playback
    HairpinStart,           // crescendo or decrescendo by bit 0 of byte 18
    HairpinEnd,
    Slur,                   // the symbol defaults' slur playback
    TextCrescendoStart,     // crescendo or decrescendo by bit 0 of byte 20
    AccelerandoStart,       // ritardando-like (kind 8) or accelerando
    RitardandoStart,
    TextCrescendoEnd,       // by bit 0 of byte 14
    AccelerandoEnd,         // by bit 3 of byte 14
    RitardandoEnd,
    AsByte,                 // held in one byte, widened to the field
    FollowedByByte,         // held as now, followed by one byte the reader drops
};

struct RecordField {
    std::uint8_t offset;
    FieldKind kind;
    const char* name;
    std::uint16_t since = 0;            // the first file version that holds the field as it is now
    FieldFill fill = FieldFill::Zero;   // files before `since`
    std::uint8_t size = 0;              // Str: the field's size
};

struct RecordLayout {
    store::TagWord tag;
    std::uint8_t length;  // the record's length in memory
    std::span<const RecordField> fields;
};

// The layout of a tag, or null for a tag the format stores raw ("sfzd", "sfz^" and unknown ones).
const RecordLayout* findRecordLayout(store::TagWord tag);

// Writes the header and the type data of the record at `record` (`length` bytes as held; the
// caller checked that it is at least the header size). Answers false for a tag the format does
// not know: its bytes went into the file raw.
bool writeRecord(EnfOutput& out, const std::uint8_t* record);

// The largest count encodeFixedRecord answers.
inline constexpr std::size_t kMaxFixedRecordBytes = 16 + 64;
// Writes the file bytes writeRecord would write for a record whose tag has a layout without
// strings or chord values into `out` and answers their count; 0 for any other record (nothing
// written).
std::size_t encodeFixedRecord(std::uint8_t* out, const std::uint8_t* record);

// Reads a record header of a file of `version` into `record` (8 or 16 bytes). Answers the
// header size; `storedLength` receives the length byte as the file holds it.
int readRecordHeader(EnfInput& in, std::uint8_t* record, int version, int& storedLength);

// The length in memory of a record the reader reads for `tag` in a file of `version`: the
// layout's length, or 0 for a tag the format stores raw.
int recordDataLength(store::TagWord tag, int version);

// The two control points of a curve from (x0, y0) to (x3, y3) bulging below or above; c1
// belongs to the first end.
using CurvePointsFn = std::function<void(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie)>;

// What the reader of type data needs besides the file.
struct RecordReadContext {
    int version = 0;
    EnfSymbolDefaults defaults;
    // For the curves of files before 266; empty: the ends serve as control points.
    CurvePointsFn curvePoints;
    // Staff whose voice counters count the stems read (may be null).
    store::StaffBlockRef staff;
    // Largest link id met in the records that count (see readRecordData).
    int largestLinkId = 0;
    // The kind of the record readFixedRecord read last.
    int fixedType = -1;
};

// Reads the type data of the record whose header is at `record` and answers the record's length
// in memory, or 0 for a tag the format does not know (nothing read). The record must have room
// for recordDataLength bytes, zeroed after its header. May change the tag: the pedal changes of
// files before 275 ('ped~' among them) become 'ped^'.
int readRecordData(EnfInput& in, std::uint8_t* record, RecordReadContext& c);

// Reads a whole record of a file of version 285 or later whose tag has a layout without strings
// or chord values and whose stored length is its length now (nearly every record of a score),
// given `room` bytes left for it in the block: its header and type data as readRecordHeader and
// readRecordData read them. Answers the record's length, or 0 with nothing read for a record the
// general path must read.
int readFixedRecord(EnfInput& in, std::uint8_t* record, RecordReadContext& c, int room);

// One line per stored field: "name=value" pairs of the record as the file holds them, for dumps.
std::string describeRecordData(const std::uint8_t* record);

}  // namespace document::enf
