// Type data of the records that frame a staff ("sbeg", "send"), of clefs, key and time
// signatures and bar lines, and of the single-record signs. All are full records: the type data
// starts at byte 16. "Carried" fields are kept, copied and stored unchanged.
#pragma once

#include <cstdint>

#include "platform/fraction.h"
#include "store/record_view.h"

namespace store {

// "sbeg" and "send", 18 bytes: the first and the last record of every stream.
class StaffFrameRec : public RecordView {
public:
    static constexpr int kLength = 18;
    static bool accepts(TagWord t) { return t == tagWord("sbeg") || t == tagWord("send"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)  // the staff's begin or end event in the linked MIDI, 0 none
};
using StaffBeginRec = StaffFrameRec;
using StaffEndRec = StaffFrameRec;

// "stdr", 16 bytes: header only.
class StdrRec : public RecordView {
public:
    static constexpr int kLength = 16;
    static bool accepts(TagWord t) { return t == tagWord("stdr"); }
    using RecordView::RecordView;
};

// "clef", 18 bytes. Codes: 1 treble, 2 bass, 3 mezzo-soprano, 4 alto, 5 tenor, 6 and 7 treble
// with ottava alta and bassa, 8 and 9 bass with ottava alta and bassa, 10 percussion.
class ClefRec : public RecordView {
public:
    static constexpr int kLength = 18;
    static bool accepts(TagWord t) { return t == tagWord("clef"); }
    using RecordView::RecordView;
    QV_FIELD_U8(clefByte, setClefByte, 16)
    int clefCode() const { return clefByte() & 0x7F; }
    // A clef change (drawn smaller, placed and deleted like any symbol) rather than the staff's
    // opening clef.
    bool isClefChange() const { return clefByte() & 0x80; }
    QV_FIELD_U8(carried17, setCarried17, 17)
};

// "kysg", 24 bytes.
class KeySigRec : public RecordView {
public:
    static constexpr int kLength = 24;
    static constexpr std::uint8_t kSharps = 16;  // kind(); every other value draws flats
    static constexpr std::uint8_t kFlats = 1;
    static bool accepts(TagWord t) { return t == tagWord("kysg"); }
    using RecordView::RecordView;
    QV_FIELD_I16(insertX, setInsertX, 16)              // staff-relative x of the insertion, 0 none
    QV_FIELD_U8(previousKind, setPreviousKind, 18)     // derived
    QV_FIELD_U8(naturals, setNaturals, 19)             // derived: cancelled accidentals
    QV_FIELD_U8(kind, setKind, 20)
    QV_FIELD_U8(count, setCount, 21)                   // 0-7 sharps or flats
    QV_FIELD_U8(clefCode, setClefCode, 22)             // derived: the clef in force
    QV_FIELD_U8(unused23, setUnused23, 23)
};

// "tmsg", 20 bytes. Numerator 0 is a symbol: with denominator 4 the common-time symbol, with any
// other the cut-time symbol; both measure one whole.
class TimeSigRec : public RecordView {
public:
    static constexpr int kLength = 20;
    static bool accepts(TagWord t) { return t == tagWord("tmsg"); }
    using RecordView::RecordView;
    QV_FIELD_I16(insertX, setInsertX, 16)
    QV_FIELD_U8(numerator, setNumerator, 18)
    QV_FIELD_U8(denominator, setDenominator, 19)
    bool isSymbol() const { return numerator() == 0; }
    bool isCommonTime() const { return numerator() == 0 && denominator() == 4; }
    // The length of a measure as a fraction of a whole (1/1 for a symbol or a zero denominator).
    platform::Fraction measureLength() const {
        if (numerator() == 0 || denominator() == 0) return {1, 1};
        return {numerator(), denominator()};
    }
};

// "barl", 32 bytes.
class BarLineRec : public RecordView {
public:
    static constexpr int kLength = 32;
    static bool accepts(TagWord t) { return t == tagWord("barl"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)             // the bar line's event in the linked MIDI
    QV_FIELD_I16(x, setX, 18)                       // the same in every staff of the system
    QV_FIELD_I16(measureNumber, setMeasureNumber, 20)  // negative: begins no counted measure
    QV_FIELD_U8(style, setStyle, 22)
    QV_FIELD_U8(carried23, setCarried23, 23)
    // Byte 24: low nibble the ending that begins here, high nibble the one that ends here.
    QV_FIELD_U8(endings, setEndings, 24)
    int endingBegins() const { return endings() & 0x0F; }
    int endingEnds() const { return endings() >> 4; }
    QV_FIELD_U8(endingCount, setEndingCount, 25)    // ending numbers covered (0 and 1 mean one)
    // Written by the MIDI creation for the measure the bar line begins; not kept in ENF files.
    QV_FIELD_U32(measureTicks, setMeasureTicks, 26)
    QV_FIELD_U16(meterWord, setMeterWord, 30)       // numerator << 8 | denominator
};

// The stroke pattern of a bar-line style: bits from bit 2 upward are columns of one thin-line
// width drawn left to right (set: a line, clear: a gap); bit 0 puts repeat dots on the left,
// bit 1 on the right. Unknown styles draw a single thin line (pattern 4).
int BarLineStylePattern(int style);
bool BarLineStartsRepeat(int style);  // dots on the right
bool BarLineEndsRepeat(int style);    // dots on the left

// "dyns", 18 bytes. Codes: 1 crescendo and 2 decrescendo (words), 3 ppp, 4 pp, 5 p, 6 mp, 7 mf,
// 8 f, 9 ff, 10 fff, 11 sforzato, 12 sforzando, 13 pppp, 14 ffff, 15 fp.
class DynamicRec : public RecordView {
public:
    static constexpr int kLength = 18;
    static bool accepts(TagWord t) { return t == tagWord("dyns"); }
    using RecordView::RecordView;
    QV_FIELD_U8(code, setCode, 16)
    QV_FIELD_U8(velocity, setVelocity, 17)
};

// "temp", 22 bytes: a tempo word (1 Lento ... 8 Prestissimo) with its beats per minute.
class TempoWordRec : public RecordView {
public:
    static constexpr int kLength = 22;
    static bool accepts(TagWord t) { return t == tagWord("temp"); }
    using RecordView::RecordView;
    QV_FIELD_U8(code, setCode, 16)
    QV_FIELD_U8(carried17, setCarried17, 17)
    QV_FIELD_U32(beatsPerMinute, setBeatsPerMinute, 18)
};

// "repe", 18 bytes: a navigation mark. Codes: 1 D.C. al Coda, 2 D.S. al Coda, 3 D.C. al Fine,
// 4 D.C. al Segno, 5 Fine, 6 Segno, 7 D.S. al Fine, 8 Coda, 9 To Coda, 10 repeat last measure,
// 11 D.C., 12 D.S.
class RepeatMarkRec : public RecordView {
public:
    static constexpr int kLength = 18;
    static constexpr int kRepeatLastMeasure = 10;
    static bool accepts(TagWord t) { return t == tagWord("repe"); }
    using RecordView::RecordView;
    QV_FIELD_U8(code, setCode, 16)
    QV_FIELD_U8(carried17, setCarried17, 17)
};

// Navigation bits of a "repe" code as playback follows them: Fine 1, Segno 2, Coda 4, al Fine 16,
// al Segno 32, al Coda 64, D.C. 128, D.S. 256, To Coda 512. 0 for code 10 and unknown codes.
int RepeatMarkNavigationBits(int code);

// "text", 20 bytes: the text itself lives in the staff's string area.
class TextRec : public RecordView {
public:
    static constexpr int kLength = 20;
    static bool accepts(TagWord t) { return t == tagWord("text"); }
    using RecordView::RecordView;
    QV_FIELD_I16(textKey, setTextKey, 16)
    // Bit 0: fit top and bottom to the font around the current top; bit 1: keep the bottom and
    // fit the top. The view clears each bit once it has fitted the box.
    QV_FIELD_U16(fitFlags, setFitFlags, 18)
};

// "guch", 72 bytes: a chord symbol. Root and bass are note-name codes (bits 0-5 the letter 1 C
// ... 7 B, 0x40 sharp, 0x80 flat; 0 absent).
class GuitarChordRec : public RecordView {
public:
    static constexpr int kLength = 72;
    static constexpr int kValueSlots = 16;
    static bool accepts(TagWord t) { return t == tagWord("guch"); }
    using RecordView::RecordView;
    QV_FIELD_U8(root, setRoot, 16)
    QV_FIELD_U8(bass, setBass, 17)
    const char* text1() const { return text(18); }  // at most 3 characters
    void setText1(const char* s) const { setText(18, 4, s); }
    std::size_t text1Length() const { return textLength(18, 4); }
    const char* text2() const { return text(22); }  // at most 5
    void setText2(const char* s) const { setText(22, 6, s); }
    std::size_t text2Length() const { return textLength(22, 6); }
    const char* text3() const { return text(28); }  // at most 9
    void setText3(const char* s) const { setText(28, 10, s); }
    std::size_t text3Length() const { return textLength(28, 10); }
    // Byte 38: high nibble the values in use (the diagram's strings), low nibble the diagram's frets.
    QV_FIELD_U8(valueCountByte, setValueCountByte, 38)
    int valueCount() const { return valueCountByte() >> 4; }
    int fretCount() const { return valueCountByte() & 0x0F; }
    QV_FIELD_U8(carried39, setCarried39, 39)
    std::int16_t value(int i) const { return i16(40 + 2 * i); }
    void setValue(int i, std::int16_t v) const { setI16(40 + 2 * i, v); }
};

// "pedl", "fing", "bowg" and "brth", 18 bytes: one code each.
//   pedl: 1 pedal down, 0 pedal up      bowg: 0 down bow, 1 up bow
//   fing: 1-10 the numbers, 11-20 the same in the second glyph set      brth: 0
class SignCodeRec : public RecordView {
public:
    static constexpr int kLength = 18;
    using RecordView::RecordView;
    QV_FIELD_U8(code, setCode, 16)
    QV_FIELD_U8(carried17, setCarried17, 17)
};
class PedalMarkRec : public SignCodeRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("pedl"); }
    using SignCodeRec::SignCodeRec;
};
class FingeringRec : public SignCodeRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("fing"); }
    using SignCodeRec::SignCodeRec;
};
class BowingRec : public SignCodeRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("bowg"); }
    using SignCodeRec::SignCodeRec;
};
class BreathMarkRec : public SignCodeRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("brth"); }
    using SignCodeRec::SignCodeRec;
};

// "temk", 20 bytes: a metronome mark. Bytes 16-17 are also one unit word (the duration code in
// the low byte, 0 standing for 4; the dots in the high byte).
class TempoMarkRec : public RecordView {
public:
    static constexpr int kLength = 20;
    static bool accepts(TagWord t) { return t == tagWord("temk"); }
    using RecordView::RecordView;
    QV_FIELD_U8(beatUnit, setBeatUnit, 16)
    QV_FIELD_U8(beatDots, setBeatDots, 17)        // low nibble
    QV_FIELD_U16(unitWord, setUnitWord, 16)
    QV_FIELD_U16(beatsPerMinute, setBeatsPerMinute, 18)
};

}  // namespace store
