// Type data of the spanners that are neither stem attachments nor curves.
//
// Form 1, a start and a far end, both full records with the same link id at byte 16: trills,
// hairpins and repeat spans. Form 2, a full start record (link id at 16, segment count at 18)
// and end records of 8-byte header placed by their x offset from the start's box left (x offset
// at 8, link id at 10, segment index at 12): ottava, pedal, ritenuto, accelerando, crescendo and
// text lines. The segment count counts the start and all its end records.
#pragma once

#include <cstdint>

#include "store/record_view.h"

namespace store {

// "tril" and "tri-", 22 bytes.
class TrillRec : public RecordView {
public:
    static constexpr int kLength = 22;
    static bool accepts(TagWord t) { return t == tagWord("tril") || t == tagWord("tri-"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)
    QV_FIELD_U8(style, setStyle, 18)              // playback takes bits 1-2
    // "tril" only: bits 0-5 a value, 0x40 a fixed number of divisions, 0x80 varying length.
    QV_FIELD_U8(playback, setPlayback, 19)
    QV_FIELD_I16(voice, setVoice, 20)             // 0-3; -1 (or above 3) all voices
};
using TrillContRec = TrillRec;

// "dyna" and "dyn-", 22 bytes: a hairpin.
class HairpinRec : public RecordView {
public:
    static constexpr int kLength = 22;
    static bool accepts(TagWord t) { return t == tagWord("dyna") || t == tagWord("dyn-"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)
    QV_FIELD_U8(direction, setDirection, 18)      // 1 crescendo (opens to the right), else decrescendo
    bool isCrescendo() const { return direction() == 1; }
    QV_FIELD_U8(amount, setAmount, 19)            // playback velocity change
    QV_FIELD_I16(voice, setVoice, 20)             // 0-3, -1 all voices
};
using HairpinContRec = HairpinRec;

// "rept" and "rep-", 20 bytes: a repeat span, stored and copied but neither drawn nor played.
class RepeatSpanRec : public RecordView {
public:
    static constexpr int kLength = 20;
    static bool accepts(TagWord t) { return t == tagWord("rept") || t == tagWord("rep-"); }
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)
    QV_FIELD_U8(value, setValue, 18)
};
using RepeatSpanContRec = RepeatSpanRec;

// The start record of a form-2 line.
class LineStartRec : public RecordView {
public:
    using RecordView::RecordView;
    QV_FIELD_U16(linkId, setLinkId, 16)
    QV_FIELD_U16(segmentCount, setSegmentCount, 18)
};

// An end record of a form-2 line: placed at the start's box left + xOffset.
class LineEndRec : public RecordView {
public:
    using RecordView::RecordView;
    QV_FIELD_U16(xOffset, setXOffset, 8)
    QV_FIELD_U16(linkId, setLinkId, 10)
    QV_FIELD_U16(segmentIndex, setSegmentIndex, 12)  // 1, 2, ... in stream order
};

// "all8", 26 bytes.
class OttavaRec : public LineStartRec {
public:
    static constexpr int kLength = 26;
    static constexpr std::uint16_t kAlta = 4096, kBassa = 8192;
    static bool accepts(TagWord t) { return t == tagWord("all8"); }
    using LineStartRec::LineStartRec;
    QV_FIELD_U16(kind, setKind, 20)
    QV_FIELD_U16(zero22, setZero22, 22)
    QV_FIELD_I16(voiceSelector, setVoiceSelector, 24)  // 0-3 one voice, -1 all
};

// "all^", 20 bytes.
class OttavaEndRec : public LineEndRec {
public:
    static constexpr int kLength = 20;
    static bool accepts(TagWord t) { return t == tagWord("all^"); }
    using LineEndRec::LineEndRec;
    QV_FIELD_U16(kind, setKind, 14)
    QV_FIELD_U16(zero16, setZero16, 16)
    QV_FIELD_I16(voiceSelector, setVoiceSelector, 18)
};

// "pedd", 22 bytes. Style 16: a bracket line notched at each change mark; 32: two verticals and
// a diagonal.
class PedalLineRec : public LineStartRec {
public:
    static constexpr int kLength = 22;
    static bool accepts(TagWord t) { return t == tagWord("pedd"); }
    using LineStartRec::LineStartRec;
    QV_FIELD_U8(style, setStyle, 20)
    QV_FIELD_U8(carried21, setCarried21, 21)
};

// "ped^", 16 bytes: a change mark, or the end of the line when it is the last one.
class PedalLineEndRec : public LineEndRec {
public:
    static constexpr int kLength = 16;
    static bool accepts(TagWord t) { return t == tagWord("ped^"); }
    using LineEndRec::LineEndRec;
    QV_FIELD_U8(style, setStyle, 14)
    QV_FIELD_U8(carried15, setCarried15, 15)
};

// The layout shared by the start records of the ritenuto, accelerando, crescendo and text lines
// (26 bytes): a kind and two values.
class ValueLineStartRec : public LineStartRec {
public:
    static constexpr int kLength = 26;
    using LineStartRec::LineStartRec;
    QV_FIELD_U16(kind, setKind, 20)
    QV_FIELD_I16(startValue, setStartValue, 22)
    QV_FIELD_I16(value24, setValue24, 24)
};

// The layout shared by their end records (20 bytes).
class ValueLineEndRec : public LineEndRec {
public:
    static constexpr int kLength = 20;
    using LineEndRec::LineEndRec;
    QV_FIELD_U16(kind, setKind, 14)
    QV_FIELD_I16(endValue, setEndValue, 16)
    QV_FIELD_I16(value18, setValue18, 18)
};

// "ritt" / "rit^": kind 16 (ritenuto), tempo-change values, word 24 (18 in the end) is -1.
class RitardandoRec : public ValueLineStartRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("ritt"); }
    using ValueLineStartRec::ValueLineStartRec;
};
class RitardandoEndRec : public ValueLineEndRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("rit^"); }
    using ValueLineEndRec::ValueLineEndRec;
};

// "acct" / "acc^": kind 4 accelerando, 8 deceleration; tempo-change values, the last word -1.
class AccelerandoRec : public ValueLineStartRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("acct"); }
    using ValueLineStartRec::ValueLineStartRec;
};
class AccelerandoEndRec : public ValueLineEndRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("acc^"); }
    using ValueLineEndRec::ValueLineEndRec;
};

// "cres" / "cre^": kind 1 crescendo, 2 decrescendo; the values are velocities and the last word
// the voice selector (0-3 one voice, -1 all).
class CrescendoRec : public ValueLineStartRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("cres"); }
    using ValueLineStartRec::ValueLineStartRec;
    std::int16_t voiceSelector() const { return value24(); }
    void setVoiceSelector(std::int16_t v) const { setValue24(v); }
};
class CrescendoEndRec : public ValueLineEndRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("cre^"); }
    using ValueLineEndRec::ValueLineEndRec;
    std::int16_t voiceSelector() const { return value18(); }
    void setVoiceSelector(std::int16_t v) const { setValue18(v); }
};

// "sfzd" / "sfz^": carried, exported to NIFF, never created or drawn.
class TextLineRec : public ValueLineStartRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("sfzd"); }
    using ValueLineStartRec::ValueLineStartRec;
};
class TextLineEndRec : public ValueLineEndRec {
public:
    static bool accepts(TagWord t) { return t == tagWord("sfz^"); }
    using ValueLineEndRec::ValueLineEndRec;
};

}  // namespace store
