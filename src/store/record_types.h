// The 48 record types of a staff's record stream, the tag words that name them, and the
// program-wide link-id counter that ties the parts of a spanner together.
//
// A tag is four characters; it is always compared as one 32-bit word (the characters in stream
// order read little-endian), never character by character. Its fourth character gives the shape
// of the record:
//   '~'  group record ("bea~", "not~", "tup~"): 8-byte header, no box and no anchor
//   '^'  end record ("all^", "ped^", ...): 8-byte header, x offset and link id from byte 8
//   else full record: 16-byte header with the box, type data from byte 16
#pragma once

#include <array>
#include <cstdint>

#include "store/block_layouts.h"

namespace store {

using TagWord = std::uint32_t;

constexpr TagWord tagWord(const char (&tag)[5]) {
    return TagWord(std::uint8_t(tag[0])) | TagWord(std::uint8_t(tag[1])) << 8 |
           TagWord(std::uint8_t(tag[2])) << 16 | TagWord(std::uint8_t(tag[3])) << 24;
}
inline TagWord loadTag(const std::uint8_t* record) { return loadU32(record); }

// Partners of a spanner share their first three tag letters ("cres" and "cre^").
constexpr bool sameTagStem(TagWord a, TagWord b) { return ((a ^ b) & 0x00FFFFFF) == 0; }

enum class RecordShape { Full, Group, End };
constexpr RecordShape recordShape(TagWord tag) {
    switch (tag >> 24) {
        case '~': return RecordShape::Group;
        case '^': return RecordShape::End;
        default: return RecordShape::Full;
    }
}
inline constexpr int kFullHeaderSize = 16;
inline constexpr int kShortHeaderSize = 8;
constexpr int headerSize(TagWord tag) {
    return recordShape(tag) == RecordShape::Full ? kFullHeaderSize : kShortHeaderSize;
}

// Indexes into the RecordTypeTable: the record type used across the system.
enum RecordType : int {
    kTypeArpeggio,         // "arpg"
    kTypeBarLine,          // "barl"
    kTypeBeam,             // "beam"
    kTypeBeamCont,         // "bea~"
    kTypeClef,             // "clef"
    kTypeGraceColumn,      // "grcn"
    kTypeKeySig,           // "kysg"
    kTypeNote,             // "not~"
    kTypeStaffBegin,       // "sbeg"
    kTypeStaffEnd,         // "send"
    kTypeStem,             // "stem"
    kTypeStdr,             // "stdr"
    kTypeTimeSig,          // "tmsg"
    kTypeTuplet,           // "tupl"
    kTypeTupletCont,       // "tup~"
    kTypeColumn,           // "vrte"
    kTypeDynamic,          // "dyns"
    kTypeTempoWord,        // "temp"
    kTypeRepeatMark,       // "repe"
    kTypeTie,              // "tieb"   19..47: the spanner and line kinds
    kTypeTieCont,          // "tie-"
    kTypeTrill,            // "tril"
    kTypeTrillCont,        // "tri-"
    kTypeSlur,             // "slur"
    kTypeSlurCont,         // "slu-"
    kTypeHairpin,          // "dyna"
    kTypeHairpinCont,      // "dyn-"
    kTypeOttava,           // "all8"
    kTypeOttavaEnd,        // "all^"
    kTypeRepeatSpan,       // "rept"
    kTypeRepeatSpanCont,   // "rep-"
    kTypeText,             // "text"
    kTypeGuitarChord,      // "guch"
    kTypePedalMark,        // "pedl"
    kTypePedalLine,        // "pedd"
    kTypePedalLineEnd,     // "ped^"
    kTypeFingering,        // "fing"
    kTypeTempoMark,        // "temk"
    kTypeBowing,           // "bowg"
    kTypeBreathMark,       // "brth"
    kTypeTextLine,         // "sfzd"
    kTypeTextLineEnd,      // "sfz^"
    kTypeRitardando,       // "ritt"
    kTypeRitardandoEnd,    // "rit^"
    kTypeAccelerando,      // "acct"
    kTypeAccelerandoEnd,   // "acc^"
    kTypeCrescendo,        // "cres"
    kTypeCrescendoEnd,     // "cre^"
    kRecordTypeCount       // 48; as a search argument it accepts every kind
};

struct RecordTypeEntry {
    char tag[5];         // four characters and a NUL
    std::uint8_t length; // default (and, for every kind, the only) length
};

// The RecordTypeTable in type order.
inline constexpr std::array<RecordTypeEntry, kRecordTypeCount> RecordTypeTable = {{
    {"arpg", 24}, {"barl", 32}, {"beam", 24}, {"bea~", 12}, {"clef", 18}, {"grcn", 24},
    {"kysg", 24}, {"not~", 18}, {"sbeg", 18}, {"send", 18}, {"stem", 36}, {"stdr", 16},
    {"tmsg", 20}, {"tupl", 30}, {"tup~", 16}, {"vrte", 24}, {"dyns", 18}, {"temp", 22},
    {"repe", 18}, {"tieb", 42}, {"tie-", 42}, {"tril", 22}, {"tri-", 22}, {"slur", 42},
    {"slu-", 42}, {"dyna", 22}, {"dyn-", 22}, {"all8", 26}, {"all^", 20}, {"rept", 20},
    {"rep-", 20}, {"text", 20}, {"guch", 72}, {"pedl", 18}, {"pedd", 22}, {"ped^", 16},
    {"fing", 18}, {"temk", 20}, {"bowg", 18}, {"brth", 18}, {"sfzd", 26}, {"sfz^", 20},
    {"ritt", 26}, {"rit^", 20}, {"acct", 26}, {"acc^", 20}, {"cres", 26}, {"cre^", 20},
}};

constexpr TagWord tagOfType(const RecordTypeEntry& e) {
    return TagWord(std::uint8_t(e.tag[0])) | TagWord(std::uint8_t(e.tag[1])) << 8 |
           TagWord(std::uint8_t(e.tag[2])) << 16 | TagWord(std::uint8_t(e.tag[3])) << 24;
}
TagWord typeTag(int type);    // 0 for a type outside 0..47
int typeLength(int type);     // 0 for a type outside 0..47

namespace detail {
// Every walk step asks for the type of a tag, so the lookup is a perfect hash: the multiplier
// sends the 48 tag words to 48 distinct slots of 128, checked at compile time.
inline constexpr std::uint32_t kTypeHashMultiplier = 0x5023B507;
constexpr int typeHashSlot(TagWord tag) { return int((tag * kTypeHashMultiplier) >> 25); }

struct TypeHash {
    std::int8_t type[128];
    TagWord tag[kRecordTypeCount];
    bool perfect;
};
constexpr TypeHash buildTypeHash() {
    TypeHash h{};
    h.perfect = true;
    for (auto& t : h.type) t = -1;
    for (int i = 0; i < kRecordTypeCount; ++i) {
        h.tag[i] = tagOfType(RecordTypeTable[std::size_t(i)]);
        const int slot = typeHashSlot(h.tag[i]);
        if (h.type[slot] != -1) h.perfect = false;
        h.type[slot] = std::int8_t(i);
    }
    return h;
}
inline constexpr TypeHash kTypeHash = buildTypeHash();
static_assert(kTypeHash.perfect, "record tags collide in the type hash");
}  // namespace detail

// The type of a tag word, or -1 for an unknown tag.
inline int RecordTypeIndexOfTag(TagWord tag) {
    const int type = detail::kTypeHash.type[detail::typeHashSlot(tag)];
    return type >= 0 && detail::kTypeHash.tag[type] == tag ? type : -1;
}
// The type of the record's tag; -1 for an unknown tag and for a null pointer.
inline int RecordTypeIndex(const std::uint8_t* record) {
    return record ? RecordTypeIndexOfTag(loadTag(record)) : -1;
}
// Writes the tag and the default length of `type` into bytes 0 to 4; the rest is left alone.
std::uint8_t* InitRecordTag(std::uint8_t* record, int type);

// LinkIdCounter: 1 at program start; a document that is opened raises it past its own ids.
std::uint16_t LinkIdCounter();
void SetLinkIdCounter(std::uint16_t value);
// Advances the counter and answers the new value: 1 ... 65535, 1, ... never 0.
std::uint16_t NextLinkId();

// The box left of the first full record of the staff whose tag matches `tag` in its first three
// letters and whose word at offset 16 is `linkId`; -1 when there is none.
int FindLinkedBeginX(StaffBlockRef block, TagWord tag, std::uint16_t linkId);

// The anchor x of the record at `offset` in the block's stream: box left + dx for a full
// record; for an end record its start's box left (found by FindLinkedBeginX, -1 when missing)
// plus the end's x offset; -1 for a group record.
int RecordAnchorXInBlock(StaffBlockRef block, int offset);

// Box left + anchor dx of a full record; -1 for a group ('~') or end ('^') record.
int FullRecordAnchorX(const std::uint8_t* record);
// The record's length byte: the step to the next record.
int RecordLength(const std::uint8_t* record);
// The RecordTypeTable entry of 'beam'.
const RecordTypeEntry& BeamTypeEntry();

}  // namespace store
