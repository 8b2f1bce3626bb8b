// Symbols stored as several records of one staff, handled as one object.
//
// A line (ottava, pedal, ritenuto, accelerando, crescendo or text-and-dashes line) is a start
// record and, later in the stream, one or more end records ('^'): the start holds the link id
// (bytes 16-17) and the segment count (18-19, the start and all its ends); each end holds its x
// offset from the start's box left (8-9), the link id (10-11) and its index (12-13). A beam or
// tuplet group is a "beam" or "tupl" record after the group's first stem (link id 16-17, stem
// count at byte 18) and a "bea~" or "tup~" after every further stem (link id 8-9, index at 11).
//
// A line object gathers such a set into an array of record cursors, element 0 the start, so that
// editing code can insert, number, move, select, hide, delete, copy and paste the whole symbol.
// Objects live for one operation; they follow the edits they make themselves, not others'.
//
// Copied form of a line (clipboard data and the input of Paste): the start record's bytes, then
// each end record's, whole, in element order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/column_cursor.h"
#include "model/record_cursor.h"
#include "platform/geometry.h"
#include "store/record_types.h"

namespace model {

class CLineObject {
public:
    // Bound to the line whose start (or, when `tag` is an end tag, whose end record of that tag)
    // stands at `offset`; empty when no such record stands there.
    CLineObject(ScoreModel* model, int row, int offset, store::TagWord tag);
    virtual ~CLineObject() = default;
    CLineObject(const CLineObject&) = delete;
    CLineObject& operator=(const CLineObject&) = delete;

    // Numbers the records after the array: a start without link id takes the engine's next line
    // id; the start's count becomes the size and every end gets the link id and its index.
    // Answers the size.
    virtual int Renumber();
    // Finds the end records of element 0's start; the number of elements found (start included),
    // 0 when element 0 names no start record.
    virtual int CollectSegments();
    // Appends the copied form to `buffer` (when given) and answers its length.
    virtual int Copy(std::uint8_t* buffer);
    // Re-creates a copied line at the object's place; the bytes of `buffer` that belong to the
    // line, or 0 when the data is not a sound copy of this kind (nothing is then changed).
    virtual int Paste(std::span<const std::uint8_t> buffer);
    // The length of the copied line at the start of `buffer` (at most its size; 0 when the data
    // is malformed); with an empty buffer the length of element 0's record.
    virtual int GetCopySize(std::span<const std::uint8_t> buffer);

    // Removes every element's record from the staff, the last first, and empties the object;
    // 1 when every removal succeeded.
    int DeleteAll();
    std::uint8_t* GetFirstData();
    std::uint8_t* GetSegmentData(int i);  // 1 <= i < size
    CRecordCursor* GetElements() { return m_elements.empty() ? nullptr : &m_elements[0]; }
    int GetSize() const { return int(m_elements.size()); }
    int GetElementOffset(int i) const;    // -1 out of range
    int GetElementLength(int i);          // 0 out of range
    // The offset of the first full record of `tag` whose box holds the page point, on element 0's
    // staff; -1 for an empty object.
    int HitTest(int x, int y, store::TagWord tag);
    // Deletes the line of `tag` at the page point; 1 when the object is empty afterwards.
    int RemoveAt(int x, int y, store::TagWord tag);
    // Binds element 0 to a start record and collects its ends: the offset, or -1.
    int BindBegin(int offset);
    // Sets or clears the selected bit of every element's record; answers the size.
    int SetSelected(bool on);
    // CRecordCursor::SetHidden on every element; element 0's answer, -1 for an empty object.
    int SetHidden(int mode);
    // The union of the boxes of the selected stems of element 0's staff (block coordinates) and
    // the voice of the first of them (-1 when they differ); how many were found.
    int GetSelectedStemsRect(platform::Rect& rect, int& voice);
    // Orders the x offsets of the end records from left to right, leaving the records in place.
    int SortEndOffsets();

protected:
    // An empty object with `elements` unbound cursors on (model, row), ready for an insertion.
    CLineObject(ScoreModel* model, int row, int elements);

    // Fills elements 1... with the records after the start whose tag is the start's with
    // `fourth` as its last letter and whose link id is the start's: end records ('^') of a line,
    // group records ('~') of a beam or tuplet.
    int collect(char fourth, int count);
    // Renumber for a line (group false) or a beam or tuplet group.
    int renumber(bool group);
    bool hasStart();
    // Inserts a record at a score rectangle through a fresh cursor on element 0's row, moving
    // the offsets of the elements it pushes down; its offset, or -1.
    int insertRecord(const platform::Rect& rect, store::TagWord tag, int size);
    // After a new start record (element 0): its end at the rectangle's right edge, then Renumber.
    // The end's record, or null with the start removed again.
    std::uint8_t* finishLine(const platform::Rect& rect, store::TagWord endTag, int endSize);
    // Puts a cursor on `offset` into the array before the first element after it.
    void addElement(int offset);
    // The staff rectangle's width, 0 without staff.
    int staffWidth();
    // The copied box of a start record, clamped to the staff and in score coordinates.
    platform::Rect pastedRect(const std::uint8_t* start);

    ScoreModel* m_model = nullptr;
    int m_row = -1;
    std::vector<CRecordCursor> m_elements;
};

// A pedal line: "pedd" (22 bytes, style at byte 20) and its "ped^" records (16 bytes, style at
// byte 14): change marks, then the end.
class CPedalLine : public CLineObject {
public:
    CPedalLine(ScoreModel* model, int row) : CLineObject(model, row, 2) {}
    CPedalLine(ScoreModel* model, int row, int offset) : CLineObject(model, row, offset, store::tagWord("pedd")) {}

    // A new line over the score rectangle (more than 4 dots wide): the start offset, or -1 with
    // nothing inserted.
    int Insert(const platform::Rect& rect, int style);
    // A change mark at the page point on a notched line (style 16): its offset, or -1.
    int InsertPedalChange(int x, int y);
    int RemoveAt(int x, int y) { return CLineObject::RemoveAt(x, y, store::tagWord("pedd")); }
    // The line re-made over the rectangle with its change marks at their offsets: the segment
    // count, or -1.
    int MoveTo(const platform::Rect& rect);
    int Paste(std::span<const std::uint8_t> buffer) override;
};

// A line of 26-byte start and 20-byte end records: "cres", "acct", "ritt", "sfzd".
class CTextLine : public CLineObject {
public:
    CTextLine(ScoreModel* model, int row) : CLineObject(model, row, 2) {}
    CTextLine(store::TagWord tag, ScoreModel* model, int row, int offset) : CLineObject(model, row, offset, tag) {}

    // A new line of `tag` and `kind` over the score rectangle, or without one over the selected
    // stems (their voice then replaces `voice`): the start offset, or -1 with nothing inserted.
    int Insert(store::TagWord tag, int kind, int voice, const platform::Rect* rect);
    // A two-segment line re-made over the rectangle with its values: 2, or -1.
    int MoveTo(store::TagWord tag, const platform::Rect& rect);
    // The start's word 24 and the end's word 18: 1, or 0 when either record is missing.
    int SetVoice(int voice);
    int Paste(std::span<const std::uint8_t> buffer) override;
};

// An ottava line: "all8" and "all^".
class COttavaLine : public CTextLine {
public:
    COttavaLine(ScoreModel* model, int row) : CTextLine(model, row) {}
    COttavaLine(ScoreModel* model, int row, int offset) : CTextLine(store::tagWord("all8"), model, row, offset) {}
};

// A beam ("beam"/"bea~") or tuplet ("tupl"/"tup~") group, found from one of its stems.
class CBeamGroup : public CLineObject {
public:
    CBeamGroup(ScoreModel* model, int row, int offset, store::TagWord tag);

    int Renumber() override;
    int CollectSegments() override;
    int Paste(std::span<const std::uint8_t>) override { return 0; }

    // Whole-group operations of the layout (model/layout/beam_group_ops.cpp).
    // Runs `op` on a stem cursor at the last stem before each element; the last result, -1 for
    // an empty group.
    int ForEachStem(const std::function<int(CStemCursor&)>& op);
    // Flips each element's stem whose box is empty and which has a direction; the number flipped.
    int FlipEmptyStems();
    // Lays out again the column of each element's stem; the number of columns laid out.
    int RelayoutColumns(int mode);
};

}  // namespace model
