// Byte layouts of the score blocks and of the tables inside them.
//
// Score-part, page, system and staff blocks cross the clipboard, undo snapshots and files as raw
// bytes, so each is a byte view with one accessor per field at its fixed offset (little-endian,
// handles are the platform's 32-bit block ids). Fields the store only keeps and copies are still
// named, so that every byte has one owner.
#pragma once

#include <cstdint>

#include "platform/memory_blocks.h"
#include "store/byte_fields.h"
#include "store/short_rect.h"

namespace store {

using platform::BlockHandle;

// Twelve signed 16-bit page settings, stored at the score, score-part and page levels.
//   word 0  set at this level (0: the level above is in force)   word 6  page width, dots
//   word 1  the size words are valid                             word 7  page height, dots
//   word 2, 3, 5  page-setup codes, kept for the page setup      word 8  top margin, dots
//   word 4  resolution, dots per inch                            word 9  bottom margin
//                                                                word 10 left margin, 11 right
class PageFormatRef : public ByteView {
public:
    static constexpr int kSize = 24;
    static constexpr int kWords = 12;
    using ByteView::ByteView;
    std::int16_t word(int i) const { return i16(2 * i); }
    void setWord(int i, std::int16_t v) const { setI16(2 * i, v); }
    bool isSet() const { return word(0) != 0; }
    bool hasValidSize() const { return word(1) != 0; }
    std::int16_t resolution() const { return word(4); }
    std::int16_t pageWidth() const { return word(6); }
    std::int16_t pageHeight() const { return word(7); }
    std::int16_t topMargin() const { return word(8); }
    std::int16_t bottomMargin() const { return word(9); }
    std::int16_t leftMargin() const { return word(10); }
    std::int16_t rightMargin() const { return word(11); }
};

// One staff of a StaffLayoutTable (12 bytes).
class StaffLayoutEntryRef : public ByteView {
public:
    static constexpr int kSize = 12;
    using ByteView::ByteView;
    QV_FIELD_U8(staffKind, setStaffKind, 0)          // 0 an ordinary staff
    QV_FIELD_U8(partStaffRef, setPartStaffRef, 1)    // which staff of the score part this is
    QV_FIELD_U8(staffNumber, setStaffNumber, 2)
    QV_FIELD_U8(sizeIndex, setSizeIndex, 3)          // into the StaffSizeTable
    std::uint8_t voicePart(int voice) const { return u8(4 + voice); }  // PartTable index, voice 0..3
    void setVoicePart(int voice, std::uint8_t v) const { setU8(4 + voice, v); }
    QV_FIELD_U16(distance, setDistance, 8)           // dots below this staff to the next one
    QV_FIELD_U16(grouping, setGrouping, 10)          // bar-line group, brace and grand-staff bits
};

// The staves of a score part or of one system, top to bottom (440 bytes).
class StaffLayoutRef : public ByteView {
public:
    static constexpr int kSize = 440;
    static constexpr int kMaxEntries = 36;
    using ByteView::ByteView;
    QV_FIELD_U16(setMark, setSetMark, 0)             // non-zero: the table is in use
    QV_FIELD_U16(leftIndent, setLeftIndent, 2)
    QV_FIELD_U16(rightIndent, setRightIndent, 4)
    QV_FIELD_U16(count, setCount, 6)
    StaffLayoutEntryRef entry(int i) const { return StaffLayoutEntryRef(m_p + 8 + i * StaffLayoutEntryRef::kSize); }
};

// The staff sizes of a score (98 bytes at the start of the ScoreContext): a count and 16 entries
// of {lines, height in dots, line-spacing override in dots or 0}.
class StaffSizeTableRef : public ByteView {
public:
    static constexpr int kSize = 98;
    static constexpr int kMaxEntries = 16;
    using ByteView::ByteView;
    QV_FIELD_I16(count, setCount, 0)
    std::int16_t lines(int i) const { return i16(2 + 6 * i); }
    std::int16_t height(int i) const { return i16(4 + 6 * i); }
    std::int16_t spacing(int i) const { return i16(6 + 6 * i); }
    void setEntry(int i, std::int16_t lines, std::int16_t height, std::int16_t spacing) const {
        setI16(2 + 6 * i, lines);
        setI16(4 + 6 * i, height);
        setI16(6 + 6 * i, spacing);
    }
};

// One instrument part of the PartTable (52 bytes).
class PartEntryRef : public ByteView {
public:
    static constexpr int kSize = 52;
    static constexpr int kLongNameSize = 26;
    static constexpr int kShortNameSize = 12;
    using ByteView::ByteView;
    QV_FIELD_I16(id, setId, 0)
    const char* longName() const { return text(2); }
    void setLongName(const char* s) const { setText(2, kLongNameSize, s); }
    const char* shortName() const { return text(28); }
    void setShortName(const char* s) const { setText(28, kShortNameSize, s); }
    // The name fields themselves, for the file's strings.
    std::uint8_t* longNameField() const { return m_p + 2; }
    std::uint8_t* shortNameField() const { return m_p + 28; }
    QV_FIELD_U8(program, setProgram, 40)
    QV_FIELD_I8(transposition, setTransposition, 42)  // semitones
    // The same two as the 16-bit words the file and the table's edits move whole.
    QV_FIELD_I16(programWord, setProgramWord, 40)
    QV_FIELD_I16(transpositionWord, setTranspositionWord, 42)
    QV_FIELD_U32(colour, setColour, 44)               // red, green, blue bytes and a zero byte
    QV_FIELD_U8(partKey, setPartKey, 48)              // matched against staff kinds
};

// The instrument parts of a score (13,320 bytes at offset 98 of the ScoreContext).
class PartTableRef : public ByteView {
public:
    static constexpr int kSize = 13320;
    static constexpr int kMaxEntries = 256;
    using ByteView::ByteView;
    QV_FIELD_I16(count, setCount, 0)
    QV_FIELD_I16(instrumentNameSet, setInstrumentNameSet, 2)  // the name sets of instruments
    QV_FIELD_I16(drumNameSet, setDrumNameSet, 4)              // and of drum sounds
    PartEntryRef entry(int i) const { return PartEntryRef(m_p + 8 + i * PartEntryRef::kSize); }
};

// Names of one staff of a score part (146 bytes). While partEntry is not -1 the names are those
// of that PartEntry and the own fields are empty.
class StaffNameEntryRef : public ByteView {
public:
    static constexpr int kSize = 146;
    static constexpr int kNameSize = 128;
    static constexpr int kAbbreviationSize = 16;
    using ByteView::ByteView;
    QV_FIELD_I16(partEntry, setPartEntry, 0)
    const char* name() const { return text(2); }
    void setName(const char* s) const { setText(2, kNameSize, s); }
    const char* abbreviation() const { return text(130); }
    void setAbbreviation(const char* s) const { setText(130, kAbbreviationSize, s); }
    std::uint8_t* nameField() const { return m_p + 2; }
    std::uint8_t* abbreviationField() const { return m_p + 130; }
};

// MIDI settings of one voice of one staff (10 bytes).
class VoiceSettingsRef : public ByteView {
public:
    static constexpr int kSize = 10;
    using ByteView::ByteView;
    QV_FIELD_U8(port, setPort, 0)                     // 255 unassigned
    QV_FIELD_U8(channel, setChannel, 1)               // 0..15, 255 unassigned
    QV_FIELD_U8(channelLock, setChannelLock, 2)
    QV_FIELD_U8(usePartInstrument, setUsePartInstrument, 3)
    QV_FIELD_U8(program, setProgram, 4)
    QV_FIELD_U8(mute, setMute, 5)
    QV_FIELD_U8(volume, setVolume, 6)
    QV_FIELD_I8(pan, setPan, 7)
    QV_FIELD_U8(usePartTransposition, setUsePartTransposition, 8)
    QV_FIELD_I8(transposition, setTransposition, 9)
};

// The staff area of a score part (7,136 bytes from its offset 28): its staff layout, the staff
// names and the voice settings. Dialogs edit copies of it, so the voice and name operations take
// it on its own.
class ScorePartStaffAreaRef : public ByteView {
public:
    static constexpr int kSize = 7136;
    static constexpr int kNamesOffset = 440;
    static constexpr int kVoicesOffset = 5696;
    using ByteView::ByteView;
    StaffLayoutRef staffLayout() const { return StaffLayoutRef(m_p); }
    StaffNameEntryRef staffName(int staff) const {
        return StaffNameEntryRef(m_p + kNamesOffset + staff * StaffNameEntryRef::kSize);
    }
    VoiceSettingsRef voiceSettings(int staff, int voice) const {
        return VoiceSettingsRef(m_p + kVoicesOffset + (staff * 4 + voice) * VoiceSettingsRef::kSize);
    }
};

// A score part: its pages, staff layout, staff names and voice settings (7,570 bytes).
class ScorePartBlockRef : public ByteView {
public:
    static constexpr int kSize = 7570;
    static constexpr int kLongNameSize = 128;
    static constexpr int kShortNameSize = 16;
    // Bits of settings(): 0x08 widens the tolerance of SeekToX.
    static constexpr std::uint8_t kWideSeekTolerance = 0x08;
    using ByteView::ByteView;
    QV_FIELD_U8(flags, setFlags, 0)
    QV_FIELD_U8(setting1, setSetting1, 1)
    QV_FIELD_U8(setting2, setSetting2, 2)
    QV_FIELD_U8(settings, setSettings, 3)
    PageFormatRef pageFormat() const { return PageFormatRef(m_p + 4); }
    static constexpr int kStaffAreaOffset = 28;
    ScorePartStaffAreaRef staffArea() const { return ScorePartStaffAreaRef(m_p + kStaffAreaOffset); }
    StaffLayoutRef staffLayout() const { return staffArea().staffLayout(); }
    StaffNameEntryRef staffName(int staff) const { return staffArea().staffName(staff); }
    VoiceSettingsRef voiceSettings(int staff, int voice) const { return staffArea().voiceSettings(staff, voice); }
    QV_FIELD_I16(headerY, setHeaderY, 7164)
    QV_FIELD_U8(headerSwitches, setHeaderSwitches, 7166)
    QV_FIELD_U8(voiceLimit, setVoiceLimit, 7167)       // bits 0-6 stems per column, bit 7 dropped
    const char* longName() const { return text(7168); }
    void setLongName(const char* s) const { setText(7168, kLongNameSize, s); }
    const char* shortName() const { return text(7296); }
    void setShortName(const char* s) const { setText(7296, kShortNameSize, s); }
    std::uint8_t* longNameField() const { return m_p + 7168; }
    std::uint8_t* shortNameField() const { return m_p + 7296; }
    QV_FIELD_I16(pageCount, setPageCount, 7312)
    BlockHandle pageHandle(int i) const { return u32(7314 + 4 * i); }
    void setPageHandle(int i, BlockHandle h) const { setU32(7314 + 4 * i, h); }
    std::uint8_t* pageHandles() const { return m_p + 7314; }
};

// A page: its format, the image it was recognised from and its systems (430 bytes).
class PageBlockRef : public ByteView {
public:
    static constexpr int kSize = 430;
    static constexpr int kImagePathSize = 256;
    using ByteView::ByteView;
    QV_FIELD_U8(flags, setFlags, 0)
    QV_FIELD_U8(kept1, setKept1, 1)
    PageFormatRef pageFormat() const { return PageFormatRef(m_p + 2); }
    const char* imagePath() const { return text(26); }
    void setImagePath(const char* s) const { setText(26, kImagePathSize, s); }
    std::uint8_t* imagePathField() const { return m_p + 26; }
    QV_FIELD_I16(imageIndex, setImageIndex, 282)
    QV_FIELD_I16(systemCount, setSystemCount, 284)
    BlockHandle systemHandle(int i) const { return u32(286 + 4 * i); }
    void setSystemHandle(int i, BlockHandle h) const { setU32(286 + 4 * i, h); }
    std::uint8_t* systemHandles() const { return m_p + 286; }
};

// A system: its own staff layout (in force while its set mark is non-zero), its rectangle on the
// page and its staves (596 bytes).
class SystemBlockRef : public ByteView {
public:
    static constexpr int kSize = 596;
    using ByteView::ByteView;
    QV_FIELD_U8(flags, setFlags, 0)
    QV_FIELD_U8(kept1, setKept1, 1)
    StaffLayoutRef staffLayout() const { return StaffLayoutRef(m_p + 2); }
    ShortRectRef rect() const { return ShortRectRef(m_p + 442); }
    QV_FIELD_I16(staffCount, setStaffCount, 450)
    BlockHandle staffHandle(int i) const { return u32(452 + 4 * i); }
    void setStaffHandle(int i, BlockHandle h) const { setU32(452 + 4 * i, h); }
    std::uint8_t* staffHandles() const { return m_p + 452; }
};

// One entry of a staff block's string area, viewed at its 4-byte header; the area fills the end
// of the block (model/staff_text_store.h), the entry of key k starting k bytes before the end.
// The string lies below the header:
//
//   -length + 4  the characters       0  i16 entry length (string length + 5)
//   -1           the string's zero    2  i16 text-style index
class StaffStringEntryRef : public ByteView {
public:
    static constexpr int kHeaderSize = 4;
    // The header and the zero byte: the length of an entry of an empty string.
    static constexpr int kOverhead = 5;
    using ByteView::ByteView;
    QV_FIELD_I16(length, setLength, 0)
    QV_FIELD_I16(style, setStyle, 2)
    std::uint8_t* chars() const { return m_p - length() + kHeaderSize; }
    // The string's zero byte, just below the header: a well-formed entry has it.
    bool isTerminated() const { return m_p[-1] == 0; }
    void terminate() const { m_p[-1] = 0; }
};

// A staff of one system: a 44-byte header, the record stream from offset 44 ('sbeg' first,
// 'send' last), free bytes, and the string area at the very end of the block.
//
//   0 flags       8 ShortRect in the system    22 stems per voice 0..3   36 free bytes
//   1 kept        16 lyric position (kept)      30 notes from the staff   38 end of stream
//   2 reserved    18 staff number (1024 k)         above, 32 from below   40 'send' offset
//   4/6 indents   20 first staff number         34 allocated size (u16)  42 string-area length
//
// Always: free bytes = allocated size - 44 - end of stream - string-area length.
class StaffBlockRef : public ByteView {
public:
    static constexpr int kHeaderSize = 44;
    static constexpr int kInitialSize = 1024;
    static constexpr int kGrowth = 1024;
    // Offsets and the size word are 16-bit, so a staff block never exceeds this.
    static constexpr int kMaxSize = 32767;
    using ByteView::ByteView;
    QV_FIELD_U8(flags, setFlags, 0)
    QV_FIELD_U8(kept1, setKept1, 1)
    QV_FIELD_I16(reserved2, setReserved2, 2)
    QV_FIELD_I16(leftIndent, setLeftIndent, 4)
    QV_FIELD_I16(rightIndent, setRightIndent, 6)
    ShortRectRef rect() const { return ShortRectRef(m_p + 8); }
    QV_FIELD_I16(lyricPosition, setLyricPosition, 16)
    QV_FIELD_I16(staffNumber, setStaffNumber, 18)
    QV_FIELD_I16(firstStaffNumber, setFirstStaffNumber, 20)
    std::int16_t stemsOfVoice(int voice) const { return i16(22 + 2 * voice); }
    void setStemsOfVoice(int voice, std::int16_t v) const { setI16(22 + 2 * voice, v); }
    QV_FIELD_I16(notesFromAbove, setNotesFromAbove, 30)
    QV_FIELD_I16(notesFromBelow, setNotesFromBelow, 32)
    QV_FIELD_U16(allocatedSize, setAllocatedSize, 34)
    QV_FIELD_I16(freeBytes, setFreeBytes, 36)
    QV_FIELD_I16(streamEnd, setStreamEnd, 38)
    QV_FIELD_I16(sendOffset, setSendOffset, 40)
    QV_FIELD_I16(stringAreaLength, setStringAreaLength, 42)

    // The record at a stream offset (0 = 'sbeg').
    std::uint8_t* records() const { return m_p + kHeaderSize; }
    std::uint8_t* record(int offset) const { return m_p + kHeaderSize + offset; }
    std::uint8_t* sendRecord() const { return record(sendOffset()); }
    // The string area's entry of key k (no check that one starts there).
    StaffStringEntryRef stringEntry(int key) const { return StaffStringEntryRef(m_p + allocatedSize() - key); }
    int staffHeight() const { return rect().get().height(); }
};

// One point of the score's tempo block, which is a run of them (10 bytes each), kept as the
// ENF file stores it.
class TempoPointRef : public ByteView {
public:
    static constexpr int kSize = 10;
    using ByteView::ByteView;
    QV_FIELD_I16(measure, setMeasure, 0)           // as the staff's bar lines number their measures
    QV_FIELD_U32(timeOffset, setTimeOffset, 2)     // inside the measure, in column time units
    QV_FIELD_I16(tempo, setTempo, 6)               // quarter beats per minute
    QV_FIELD_U16(flags, setFlags, 8)               // only the low byte is used
};

}  // namespace store
