// Type data of the records that carry the notes of a staff: columns, stems, notes, the beam and
// tuplet groups attached to stems, tie and slur curves, and arpeggios. Offsets are from the first
// byte of the record; "carried" fields are kept, copied and stored unchanged.
#pragma once

#include <cstdint>

#include "platform/fraction.h"
#include "store/record_view.h"

namespace store {

// "vrte" (a chord or rest column) and "grcn" (a grace-note column), 24 bytes. The stems of the
// column follow it; its anchor x is the column's time position.
class ColumnRec : public RecordView {
public:
    static constexpr int kLength = 24;
    static bool accepts(TagWord t) { return t == tagWord("vrte") || t == tagWord("grcn"); }
    using RecordView::RecordView;
    bool isGrace() const { return tag() == tagWord("grcn"); }
    QV_FIELD_U8(stemCountByte, setStemCountByte, 16)  // raised per inserted stem
    int stemCount() const { return stemCountByte() & 0x0F; }
    // Byte 17, during a paste: the column stood before it, or received pasted stems.
    static constexpr std::uint8_t kStoodBeforePaste = 0x02, kReceivedStems = 0x01;
    QV_FIELD_U8(pasteMarks, setPasteMarks, 17)
    QV_FIELD_U32(tick, setTick, 18)                   // MIDI ticks from the start of the measure
    QV_FIELD_I16(textKey, setTextKey, 22)             // lyric syllable in the string area, 0 none
};

enum class StemDirection { None, Up, Down };

// "stem", 36 bytes: a chord when it has notes, a rest when it has none.
class StemRec : public RecordView {
public:
    static constexpr int kLength = 36;
    static bool accepts(TagWord t) { return t == tagWord("stem"); }
    // Bits of the low nibble of stemFlags().
    static constexpr std::uint8_t kHasFlag = 0x01;
    static constexpr std::uint8_t kBeamed = 0x02;  // a "beam" or "bea~" follows the stem
    static constexpr std::uint8_t kDown = 0x04;    // stem left of its heads
    static constexpr std::uint8_t kUp = 0x08;      // stem right of its heads
    using RecordView::RecordView;

    // Byte 16. Bit 7: a multi-measure rest of bits 0-6 measures. Else the low nibble is the
    // duration code: 1 double whole, 2 whole, 3 half, 4 quarter ... 9 hundred-twenty-eighth.
    QV_FIELD_U8(durationByte, setDurationByte, 16)
    bool isMultiMeasureRest() const { return durationByte() & 0x80; }
    int multiMeasureCount() const { return durationByte() & 0x7F; }
    int durationCode() const { return durationByte() & 0x0F; }
    QV_FIELD_U8(dotsByte, setDotsByte, 17)
    int dots() const { return dotsByte() & 0x0F; }
    // Byte 18: low nibble the flags above, high nibble the number of notes (0 = rest, at most 8).
    QV_FIELD_U8(stemFlags, setStemFlags, 18)
    int noteCount() const { return stemFlags() >> 4; }
    void setNoteCount(int n) const { setStemFlags(std::uint8_t((stemFlags() & 0x0F) | (n << 4))); }
    bool isRest() const { return noteCount() == 0; }
    bool isBeamed() const { return stemFlags() & kBeamed; }
    bool hasFlag() const { return stemFlags() & kHasFlag; }
    // The two direction bits one by one; direction() lets kDown win when both are set.
    bool isDown() const { return stemFlags() & kDown; }
    bool isUp() const { return stemFlags() & kUp; }
    StemDirection direction() const {
        if (stemFlags() & kDown) return StemDirection::Down;
        if (stemFlags() & kUp) return StemDirection::Up;
        return StemDirection::None;
    }
    // Byte 19: the voice (0-3) in bits 0-1; bits 0-5 pick the colour by voice; bit 6 the voice
    // was set by the user (default voices clear it).
    static constexpr std::uint8_t kVoiceSetByUser = 0x40;
    QV_FIELD_U8(voiceByte, setVoiceByte, 19)
    int voice() const { return voiceByte() & 3; }
    int colourVoice() const { return voiceByte() & 0x3F; }
    // Byte 20: beams from the previous stem in the high nibble, to the next in the low nibble.
    QV_FIELD_U8(beamLevels, setBeamLevels, 20)
    int beamsIn() const { return beamLevels() >> 4; }
    int beamsOut() const { return beamLevels() & 15; }
    int beamCount() const { return (beamLevels() >> 4) > (beamLevels() & 15) ? beamLevels() >> 4 : beamLevels() & 15; }
    // Byte 21: two bits each (0 absent, 2 above, 3 below): staccato 6-7, tenuto 4-5, accent 2-3,
    // soft accent 0-1.
    QV_FIELD_U8(articulations, setArticulations, 21)
    int staccato() const { return articulations() >> 6; }
    int tenuto() const { return (articulations() >> 4) & 3; }
    int accent() const { return (articulations() >> 2) & 3; }
    int softAccent() const { return articulations() & 3; }
    // Bytes 22-24: placement in bits 6-7 (0, 2 above, 3 below), shown accidentals in bits 1-3.
    QV_FIELD_U8(mordent, setMordent, 22)
    QV_FIELD_U8(invertedMordent, setInvertedMordent, 23)
    QV_FIELD_U8(turn, setTurn, 24)
    // Byte 25: fermata in bits 0-1 (0, 2 above, 3 below); bit 7 down bow, bit 6 up bow.
    QV_FIELD_U8(fermataBowing, setFermataBowing, 25)
    int fermata() const { return fermataBowing() & 3; }
    bool downBow() const { return fermataBowing() & 0x80; }
    bool upBow() const { return fermataBowing() & 0x40; }
    QV_FIELD_U8(tremoloByte, setTremoloByte, 26)      // bits 0-2: strokes 1-4
    int tremolo() const { return tremoloByte() & 7; }
    // Byte 27: bit 7 under an arpeggio, bits 0 and 1 the first and the last stem under it.
    QV_FIELD_U8(arpeggioMarks, setArpeggioMarks, 27)
    static constexpr std::uint8_t kUnderArpeggio = 0x80, kFirstUnderArpeggio = 0x01, kLastUnderArpeggio = 0x02;
    bool underArpeggio() const { return arpeggioMarks() & kUnderArpeggio; }
    bool firstUnderArpeggio() const { return arpeggioMarks() & kFirstUnderArpeggio; }
    bool lastUnderArpeggio() const { return arpeggioMarks() & kLastUnderArpeggio; }
    // Byte 28: 0x80 a glissando starts here, 0xC0 it ends here.
    static constexpr std::uint8_t kGlissandoStarts = 0x80, kGlissandoEnds = 0xC0;
    QV_FIELD_U8(glissando, setGlissando, 28)
    bool hasGlissando() const { return glissando() == kGlissandoStarts || glissando() == kGlissandoEnds; }
    QV_FIELD_U8(byte29, setByte29, 29)                // bit 3 toggles with every flip
    // Byte 29 bit 3: the stem points away from its beam group's side (its drawn direction flipped).
    static constexpr std::uint8_t kFlipped = 0x08;
    bool isFlipped() const { return byte29() & kFlipped; }
    QV_FIELD_U8(carried30, setCarried30, 30)
    QV_FIELD_U8(beamCut, setBeamCut, 31)              // low nibble cut on the right, high on the left
    static constexpr std::uint8_t kCutLeft = 0xF0, kCutRight = 0x0F;
    QV_FIELD_U8(staccatoAmount, setStaccatoAmount, 32)
    QV_FIELD_U8(tenutoAmount, setTenutoAmount, 33)
    QV_FIELD_U8(fermataAmount, setFermataAmount, 34)
    QV_FIELD_U8(accentAmount, setAccentAmount, 35)
};

// The stem's duration as a fraction of a whole note. A multi-measure rest lasts its count of
// measures and a whole rest (code 2 without notes) one measure; each dot adds half the value
// before it. Unknown codes last 0.
platform::Fraction StemDuration(StemRec stem, platform::Fraction measureLength);

// "not~", 18 bytes, a group record: one note head of the stem before it. The notes of a stem
// stand in descending effective step and no two share one.
class NoteRec : public RecordView {
public:
    static constexpr int kLength = 18;
    static bool accepts(TagWord t) { return t == tagWord("not~"); }
    // Bits of placement().
    static constexpr std::uint8_t kInStaffBelow = 0x10;  // effective step - 64
    static constexpr std::uint8_t kInStaffAbove = 0x20;  // effective step + 64
    static constexpr std::uint8_t kInOtherStaff = kInStaffBelow | kInStaffAbove;
    static constexpr std::uint8_t kHeadLeft = 0x40;
    static constexpr std::uint8_t kHeadRight = 0x80;
    // Tie bits (byte 11): high nibble a tie starting here, low nibble one ending here.
    static constexpr std::uint8_t kTieStarts = 0x80;
    static constexpr std::uint8_t kTieEnds = 0x08;
    // Accidental codes (byte 12) and the parenthesis bit.
    static constexpr std::uint8_t kNatural = 0x08, kFlat = 0x20, kDoubleFlat = 0x30, kSharp = 0x80,
                                  kDoubleSharp = 0xC0, kParenthesised = 0x04;
    using RecordView::RecordView;
    // Header word 6, which notes leave unused: an import may mark a head there while it works
    // and clears it again.
    QV_FIELD_I16(spareWord, setSpareWord, 6)
    QV_FIELD_U8(carried8, setCarried8, 8)
    // Byte 9: staff step + 128: 128 the bottom line, 132 the middle line, 136 the top line.
    QV_FIELD_U8(step, setStep, 9)
    // Byte 10: the bits above; low nibble the dot placement code.
    QV_FIELD_U8(placement, setPlacement, 10)
    int dotCode() const { return placement() & 0x0F; }
    bool inOtherStaff() const { return placement() & kInOtherStaff; }
    bool inStaffBelow() const { return placement() & kInStaffBelow; }
    bool isHeadRight() const { return placement() & kHeadRight; }
    // The step used to order notes: a head drawn in the staff above counts 64 higher, in the
    // staff below 64 lower.
    int effectiveStep() const {
        if (placement() & kInStaffAbove) return step() + 64;
        if (placement() & kInStaffBelow) return step() - 64;
        return step();
    }
    QV_FIELD_U8(tieBits, setTieBits, 11)
    QV_FIELD_U8(accidental, setAccidental, 12)
    int accidentalCode() const { return accidental() & ~kParenthesised; }
    bool isParenthesised() const { return accidental() & kParenthesised; }
    int sharpsAndFlats() const { return accidental() & 0xF0; }  // the code without natural and parenthesis
    QV_FIELD_U8(workingVelocity, setWorkingVelocity, 13)  // not stored in files
    QV_FIELD_U8(velocity, setVelocity, 14)
    QV_FIELD_U8(toneByte, setToneByte, 15)                // bit 0: sound the note on insertion
    QV_FIELD_I16(accidentalOffset, setAccidentalOffset, 16)  // stem x - accidental box left
};

// "beam", 24 bytes: right after the first stem of a beam group.
class BeamRec : public RecordView {
public:
    static constexpr int kLength = 24;
    static bool accepts(TagWord t) { return t == tagWord("beam"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)
    QV_FIELD_U8(stemCount, setStemCount, 18)
    // Byte 19: low nibble the level code n (n - 1 beams), high nibble the slope (0x10 left end
    // higher, 0x20 right end higher, 0 level).
    QV_FIELD_U8(levelSlope, setLevelSlope, 19)
    static constexpr std::uint8_t kLeftHigher = 0x10, kRightHigher = 0x20;
    int levelCode() const { return levelSlope() & 0x0F; }
    int slope() const { return levelSlope() & 0xF0; }
    bool rightEndHigher() const { return levelSlope() & kRightHigher; }
    QV_FIELD_I16(leftHeight, setLeftHeight, 20)   // outer edge at the box's left; 0 not stored
    QV_FIELD_I16(rightHeight, setRightHeight, 22)
};

// "bea~", 12 bytes, a group record after each further stem of a beam group.
class BeamContRec : public RecordView {
public:
    static constexpr int kLength = 12;
    static bool accepts(TagWord t) { return t == tagWord("bea~"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 8)
    QV_FIELD_U8(stemCount, setStemCount, 10)
    QV_FIELD_U8(stemIndex, setStemIndex, 11)      // 1 for the second stem
};

// "tupl", 30 bytes: after the first stem of a tuplet.
class TupletRec : public RecordView {
public:
    static constexpr int kLength = 30;
    static bool accepts(TagWord t) { return t == tagWord("tupl"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)
    QV_FIELD_U8(stemCount, setStemCount, 18)
    QV_FIELD_U8(slopeByte, setSlopeByte, 19)      // high nibble the slope as a beam's, low nibble kept
    bool rightEndHigher() const { return slopeByte() & BeamRec::kRightHigher; }
    QV_FIELD_I16(leftHeight, setLeftHeight, 20)   // bracket ends; both 0 = not stored
    QV_FIELD_I16(rightHeight, setRightHeight, 22)
    QV_FIELD_U8(shownNumber, setShownNumber, 24)  // 3 of a triplet
    QV_FIELD_U8(inTimeOf, setInTimeOf, 25)        // 2 of a triplet
    QV_FIELD_U8(carried26, setCarried26, 26)
    QV_FIELD_U8(carried27, setCarried27, 27)
    QV_FIELD_U8(carried28, setCarried28, 28)
    // Byte 29: bit 7 bracket below the notes, bits 0-6 the stacking level among nested tuplets.
    QV_FIELD_U8(placement, setPlacement, 29)
    static constexpr std::uint8_t kBelow = 0x80;
    bool isBelow() const { return placement() & kBelow; }
    void setBelow(bool on) const { setPlacement(std::uint8_t(on ? placement() | kBelow : placement() & ~kBelow)); }
    int stackingLevel() const { return placement() & 0x7F; }
    void setStackingLevel(int level) const { setPlacement(std::uint8_t((placement() & kBelow) | (level & 0x7F))); }
};

// "tup~", 16 bytes, a group record after each further stem of a tuplet.
class TupletContRec : public RecordView {
public:
    static constexpr int kLength = 16;
    static bool accepts(TagWord t) { return t == tagWord("tup~"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 8)
    QV_FIELD_U8(stemCount, setStemCount, 10)
    QV_FIELD_U8(stemIndex, setStemIndex, 11)
    QV_FIELD_U8(shownNumber, setShownNumber, 12)
    QV_FIELD_U8(inTimeOf, setInTimeOf, 13)
    QV_FIELD_U8(carried14, setCarried14, 14)
    QV_FIELD_U8(carried15, setCarried15, 15)
};

// "tieb", "tie-", "slur" and "slu-", 42 bytes: a cubic Bezier curve; the box is the bounding box
// of its four points, which are staff-relative like the box.
class CurveRec : public RecordView {
public:
    static constexpr int kLength = 42;
    static constexpr int kPointsEnd = 38;  // a shorter record holds no four points
    static bool accepts(TagWord t) {
        return t == tagWord("tieb") || t == tagWord("tie-") || t == tagWord("slur") || t == tagWord("slu-");
    }
    using RecordView::RecordView;
    bool isSlur() const { return tag() == tagWord("slur") || tag() == tagWord("slu-"); }
    QV_FIELD_U16(linkId, setLinkId, 16)
    // Byte 18. Ties: bit 0 the tie crosses a system break. Slurs: the style value.
    static constexpr std::uint8_t kCrossesSystem = 0x01;
    QV_FIELD_U8(styleByte, setStyleByte, 18)
    bool crossesSystem() const { return styleByte() & kCrossesSystem; }
    // Byte 19. Slurs: playback amount, bit 7 switches it off; ties: carried.
    QV_FIELD_U8(playbackByte, setPlaybackByte, 19)
    QV_FIELD_I16(voice, setVoice, 20)             // -1 when the spanned notes' voices differ
    // Points 0 (start), 1 and 2 (control points), 3 (end).
    std::int16_t pointX(int i) const { return i16(22 + 4 * i); }
    std::int16_t pointY(int i) const { return i16(24 + 4 * i); }
    void setPoint(int i, std::int16_t x, std::int16_t y) const {
        setI16(22 + 4 * i, x);
        setI16(24 + 4 * i, y);
    }
    void setPointX(int i, std::int16_t x) const { setI16(22 + 4 * i, x); }
    void setPointY(int i, std::int16_t y) const { setI16(24 + 4 * i, y); }
    QV_FIELD_I16(carried38, setCarried38, 38)
    QV_FIELD_I16(carried40, setCarried40, 40)
};
using TieRec = CurveRec;
using TieContRec = CurveRec;
using SlurRec = CurveRec;
using SlurContRec = CurveRec;

// "arpg", 24 bytes: stands in a column before its first stem.
class ArpeggioRec : public RecordView {
public:
    static constexpr int kLength = 24;
    static bool accepts(TagWord t) { return t == tagWord("arpg"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)           // pairs the halves of a cross-staff arpeggio
    QV_FIELD_U8(firstStaff, setFirstStaff, 18)
    QV_FIELD_U8(lastStaff, setLastStaff, 19)
    QV_FIELD_U8(direction, setDirection, 20)      // 1 drawn top to bottom, with an arrow end
    bool hasArrow() const { return direction() == 1; }
    // Byte 21: marks of a relayout pass, not meant to last. The system re-pairing sets
    // kJustPaired on a lower half it has just paired, so that walking its staff passes it over.
    static constexpr std::uint8_t kJustPaired = 0x02;
    // Byte 21. In a clipboard copy the high bits say which end of the span the copied staff was.
    static constexpr std::uint8_t kCopiedFirstStaff = 0x40, kCopiedLastStaff = 0x80;
    QV_FIELD_U8(workingMarks, setWorkingMarks, 21)
    QV_FIELD_U8(spread, setSpread, 22)            // 0, 32, 64, 96 or 128
    QV_FIELD_U8(unused23, setUnused23, 23)
    // The spread with the unused byte above it: the property edits read and write both as a word.
    QV_FIELD_U16(spreadWord, setSpreadWord, 22)
};

}  // namespace store
