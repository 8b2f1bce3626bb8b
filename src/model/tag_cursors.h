// The cursors of the 18-byte sign kinds: CTagCursor with the tag given by its caller, and one
// subclass per kind that fixes the tag. They all move the first 18 bytes of their record (the
// header, the box and the word at 16), whatever the record's real length, and re-fit a pasted
// box to the symbol's glyph. CRecordPair holds a start record and its far end as one object.
#pragma once

#include "model/record_cursor.h"

namespace model {

class Painter;

class CTagCursor : public CRecordCursor {
public:
    static constexpr int kSize = 18;

    CTagCursor() = default;
    explicit CTagCursor(store::TagWord tag) : m_tag(tag) {}
    CTagCursor(store::TagWord tag, ScoreModel* model, int row, int offset)
        : CRecordCursor(model, row, offset), m_tag(tag) {}

    store::TagWord GetTag() const override { return m_tag; }
    int GetSize() const override { return kSize; }
    // A plain CRecordCursor (tag 0): a caller-tagged cursor cannot paste through PasteCopied.
    CRecordCursor* CreateNew() const override { return new CRecordCursor(); }
    // Copies 18 bytes, then fits the box to the glyph of the record's tag and value. Answers 18.
    int Paste(CRecordCursor& source, CopiedData copied) override;

    // A new record of the cursor's tag at the page rectangle; byte 16 becomes `value`.
    int Insert(const platform::Rect& scoreRect, int value);
    // FindAt of a page point with the cursor's tag.
    int FindAtPoint(platform::Point scorePoint);

protected:
    // The offset of the first record after the cursor's record whose tag is `tag` and whose
    // link id in `field` equals the cursor's record's (a full record's); the offset is kept.
    int FindLinked(store::TagWord tag, store::LinkField field);

    store::TagWord m_tag = 0;
};

// A CTagCursor subclass with its tag fixed and a CreateNew of its own class.
template <class Self, const char (&Tag)[5]>
class CFixedTagCursor : public CTagCursor {
public:
    CFixedTagCursor() : CTagCursor(store::tagWord(Tag)) {}
    CFixedTagCursor(ScoreModel* model, int row, int offset) : CTagCursor(store::tagWord(Tag), model, row, offset) {}
    CRecordCursor* CreateNew() const override { return new Self(); }
};

namespace tags {
inline constexpr char clef[] = "clef", dyns[] = "dyns", temp[] = "temp", tril[] = "tril", slur[] = "slur",
                      sluCont[] = "slu-", dyna[] = "dyna", dynCont[] = "dyn-", cres[] = "cres", creEnd[] = "cre^",
                      acct[] = "acct", accEnd[] = "acc^", ritt[] = "ritt", ritEnd[] = "rit^", tupl[] = "tupl",
                      pedl[] = "pedl", fing[] = "fing", bowg[] = "bowg", brth[] = "brth";
}  // namespace tags

class CClefCursor : public CFixedTagCursor<CClefCursor, tags::clef> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CDynamicCursor : public CFixedTagCursor<CDynamicCursor, tags::dyns> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CTempoCursor : public CFixedTagCursor<CTempoCursor, tags::temp> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CTrillCursor : public CFixedTagCursor<CTrillCursor, tags::tril> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CSlurContCursor : public CFixedTagCursor<CSlurContCursor, tags::sluCont> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CHairpinContCursor : public CFixedTagCursor<CHairpinContCursor, tags::dynCont> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CCrescendoEndCursor : public CFixedTagCursor<CCrescendoEndCursor, tags::creEnd> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CAccelerandoEndCursor : public CFixedTagCursor<CAccelerandoEndCursor, tags::accEnd> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CRitardandoEndCursor : public CFixedTagCursor<CRitardandoEndCursor, tags::ritEnd> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CPedalMarkCursor : public CFixedTagCursor<CPedalMarkCursor, tags::pedl> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CFingeringCursor : public CFixedTagCursor<CFingeringCursor, tags::fing> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CBowingCursor : public CFixedTagCursor<CBowingCursor, tags::bowg> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

class CBreathMarkCursor : public CFixedTagCursor<CBreathMarkCursor, tags::brth> {
public:
    using CFixedTagCursor::CFixedTagCursor;
};

// The line starts with a '^' end record: the end whose link id (offset 10) is the start's id
// (offset 16), searched forward from the start; -1 when none. The offset is kept.
class CCrescendoCursor : public CFixedTagCursor<CCrescendoCursor, tags::cres> {
public:
    using CFixedTagCursor::CFixedTagCursor;
    int FindEnd() { return FindLinked(store::tagWord("cre^"), store::LinkField::LineEnd); }
};
class CAccelerandoCursor : public CFixedTagCursor<CAccelerandoCursor, tags::acct> {
public:
    using CFixedTagCursor::CFixedTagCursor;
    int FindEnd() { return FindLinked(store::tagWord("acc^"), store::LinkField::LineEnd); }
};
class CRitardandoCursor : public CFixedTagCursor<CRitardandoCursor, tags::ritt> {
public:
    using CFixedTagCursor::CFixedTagCursor;
    int FindEnd() { return FindLinked(store::tagWord("rit^"), store::LinkField::LineEnd); }
};

// The pairs with a far end: the far end with the start's id at 16, searched forward; -1 when it
// is not in this staff. The offset is kept.
class CHairpinCursor : public CFixedTagCursor<CHairpinCursor, tags::dyna> {
public:
    using CFixedTagCursor::CFixedTagCursor;
    int FindContinuation() { return FindLinked(store::tagWord("dyn-"), store::LinkField::FullRecord); }
};
class CSlurCursor : public CFixedTagCursor<CSlurCursor, tags::slur> {
public:
    using CFixedTagCursor::CFixedTagCursor;
    int FindContinuation() { return FindLinked(store::tagWord("slu-"), store::LinkField::FullRecord); }
    // Byte 19 becomes `value` when flag is set, else `value` with bit 7 (playback off). The
    // record, or null.
    std::uint8_t* SetShapeValue(int value, bool flag);
};

class CTupletCursor : public CFixedTagCursor<CTupletCursor, tags::tupl> {
public:
    using CFixedTagCursor::CFixedTagCursor;
    // Bytes 24 and 25 of the "tupl", and 12 and 13 of every "tup~" of its id after it.
    void SetRatio(int shown, int inTimeOf);
};

// A start record and its far end ("tieb"/"tie-", "slur"/"slu-", "dyna"/"dyn-", "tril"/"tri-",
// "rept"/"rep-") handled as one object.
class CRecordPair {
public:
    CRecordPair() = default;
    // Element 0 takes the binding when the record there has the tag; then the far end is sought.
    CRecordPair(ScoreModel* model, int row, int offset, store::TagWord tag);
    virtual ~CRecordPair() = default;

    // 0 without a start record (or a detached one), 2 when the far end was found, else 1.
    int FindContinuation();
    // SetHidden on both; the start's previous state.
    int SetHidden(int mode);

    CRecordCursor m_start;
    CRecordCursor m_end;
};

// Whether drawing shows a record with this flags byte: a hidden one only on screen, and only when
// it is selected or hidden symbols are shown.
bool IsRecordVisible(const Painter& painter, std::uint8_t flags);

}  // namespace model
