// CRecordCursor: the handle through which the engine, the views, the tools, the dialogs and the
// clipboard reach one record of a staff's stream without keeping a pointer into a movable block.
//
// A bound cursor names its record by (score model, cursor row 0..3, stream offset) and derives
// the address afresh on every access, so it survives the staff block moving or growing. A
// detached cursor holds a record outside every block instead: its own buffer (CreateDetached) or
// borrowed bytes (copied clipboard data), which it never frees.
//
// A cursor does not follow edits made by others: an insertion or deletion before its offset
// leaves it on whatever record now starts there. Edit through the cursor, then search again.
//
// The virtual operations give each record kind its tag, its size, its factory and its copied
// form; the typed cursors (tag_cursors.h, column_cursor.h, text_cursor.h, ...) override them.
// Copied data is handed over as a span so that no paste reads past the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/geometry.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_header.h"

namespace model {

class ScoreModel;
class ScorePositionMark;

using CopiedData = std::span<const std::uint8_t>;

class CRecordCursor {
public:
    static constexpr std::uint32_t kOwnsDetached = 0x01;

    CRecordCursor() = default;
    // Binds only when the model is not null and the row lies in 0..3.
    CRecordCursor(ScoreModel* model, int row, int offset);
    // Copies binding, offset, scratch offset and the detached pointer, never the ownership of a
    // detached buffer: the copy of an owning cursor borrows it.
    CRecordCursor(const CRecordCursor& other);
    CRecordCursor& operator=(const CRecordCursor& other);
    virtual ~CRecordCursor();

    // --- the kind's operations ---
    // The tag word of the kind; 0 = any kind.
    virtual store::TagWord GetTag() const { return 0; }
    // The fixed byte size that Paste and Copy move; 0 in the base.
    virtual int GetSize() const { return 0; }
    // A new unbound cursor of the same class; the caller deletes it.
    virtual CRecordCursor* CreateNew() const { return new CRecordCursor(); }
    // Copies GetSize bytes of the source's record over this record when both exist; answers the
    // bytes of copied data used (GetSize).
    virtual int Paste(CRecordCursor& source, CopiedData copied);
    // Writes the copied form to `buffer` (null: only measures) and answers its length; 0 without
    // a record.
    virtual int Copy(std::uint8_t* buffer);
    // The length of the copied form at the start of `copied`; -1 when it does not fit.
    virtual int GetCopySize(CopiedData copied) const;

    // --- binding ---
    // Drops a detached record, then binds as the constructor does (an invalid model or row keeps
    // the previous binding). Answers the offset.
    int Attach(ScoreModel* model, int row, int offset);
    // Puts `newRow` on this cursor's staff and moves the cursor to it; false when the row is the
    // same or the staff cannot be selected. With a mark, it first records the cursor's row and
    // its position there (without restoring it when the mark ends).
    bool MoveToRow(int newRow, ScorePositionMark* mark);
    // An owned, zeroed buffer of `size` bytes with the tag and length byte written; unbinds.
    // False (and unbound, no buffer) for size <= 0.
    bool CreateDetached(store::TagWord tag, int size);
    // Points the cursor at `size` borrowed bytes (not freed by the cursor); unbinds.
    void SetDetachedBorrowed(const std::uint8_t* record, int size);

    ScoreModel* GetModel() const { return m_pModel; }
    int GetRow() const { return m_nRow; }
    int GetOffset() const { return m_nOffset; }
    void SetOffset(int offset) { m_nOffset = offset; }
    bool IsDetached() const { return m_pDetached != nullptr; }
    bool IsBound() const { return m_pModel != nullptr && m_nRow >= 0; }

    // --- record data ---
    // The staff block of the row (made current), or a null view.
    store::StaffBlockRef GetStaffBlock() const;
    // The row's context with the model's header made current; null when unbound.
    store::ScoreContext* GetContext() const;
    std::uint8_t* GetData() const;
    // GetData() when at least n bytes from the record belong to it (the detached buffer, or the
    // stream up to its end), else null: a damaged stream or a short buffer is never read past.
    std::uint8_t* GetDataSized(int n) const;
    // GetData() when the record's tag and length byte are the given ones, else null.
    std::uint8_t* GetDataIf(store::TagWord tag, int size) const;
    bool IsRecordType(int typeIndex) const;
    bool InitData(store::TagWord tag, int size);
    // Box (block coordinates) and anchor dx; refused for group and end records.
    bool SetRect(const platform::Rect& rect, int dx);
    // The anchor dx; the box into `out`. 0 and `out` untouched for group and end records.
    int GetRect(platform::Rect& out) const;
    bool SetRectScore(const platform::Rect& rect, int dx);
    int GetRectScore(platform::Rect& out) const;
    platform::Point ToBlockPoint(int x, int y) const;
    // Offset the rectangle by minus / plus the staff rectangle's left and top; answer the staff
    // height, 0 (and no change) without a staff block or rectangle.
    int RectToBlock(platform::Rect* rect) const;
    int RectFromBlock(platform::Rect* rect) const;
    // Mode 0 clears the hidden bit, 1 sets it, 2 toggles it, anything else only reports. The
    // previous state (0 or 1), -1 without a record.
    int SetHidden(int mode);

    // --- walking and searching the cursor's staff ---
    // The next record's offset, or -1 at the end of the stream (offset -1) or on a zero length
    // byte (the offset stays on it, so no loop over Next can stall).
    int Next();
    // Steps as Next and answers the first record reached whose tag is `tag` (0: any).
    int FindNext(store::TagWord tag);
    // FindNext(tag) on to the first record whose link id in `field` is `id`; -1 at the end.
    int FindNextLinked(store::TagWord tag, store::LinkField field, std::uint16_t id);
    // The first full record (not 'sbeg') whose box holds the block point, edges included.
    int FindAt(int x, int y, store::TagWord tag);
    // The first full record whose box, inflated by dx and dy, holds the block point (half-open).
    int FindNear(int x, int y, store::TagWord tag, int dx, int dy);
    // FindNear of a page point.
    int FindNearAt(platform::Point scorePoint, store::TagWord tag, int dx, int dy);
    // FindAt of a page point, and removes the record found.
    bool RemoveAt(platform::Point scorePoint, store::TagWord tag);
    // The last "vrte" or "grcn" before the cursor's record, or -1; the offset is kept.
    int FindPrecedingColumn();
    // From the record after the cursor's up to the next "stem": the first record of `tag` or its
    // group form ('~' as fourth letter). Unless keepContinuation, a group record is traded for
    // its begin record (same id) when one lies before it; with beginOnly, -1 when the staff has
    // no begin record of that id. The offset is kept.
    int FindStemGroupRecord(store::TagWord tag, bool keepContinuation, bool beginOnly);
    // On a "vrte": whether an "arpg" stands between the column record and its first stem; the
    // cursor given is then bound to it (model/layout/arpeggio_placement.cpp).
    bool FindColumnArpeggio(CRecordCursor* arpeggio) const;
    // On a column with a cross-staff arpeggio whose partner is found: the cursor is bound to the
    // partner's column.
    bool FindArpeggioPartnerColumn(CRecordCursor& column) const;

    // --- changing the stream (bound cursors) ---
    // Inserts a zeroed record of `size` bytes at the x of the page rectangle's left edge and
    // boxes it; an empty rectangle becomes a box of half a staff height around its corner with
    // the anchor there. The new offset, or -1.
    int InsertAt(const platform::Rect& scoreRect, store::TagWord tag, int size);
    // The same in front of the cursor's record, opened as record type `typeIndex`.
    int InsertBefore(const platform::Rect& scoreRect, store::TagWord tag, int size, int typeIndex);
    // Removes `size` bytes (-1: the record's length) at the cursor's record.
    bool Delete(int size);
    // Drops a detached record (freeing an owned one), else deletes the record from the stream.
    bool Remove();
    // Pastes one copied record of this cursor's kind into the cursor's staff: inserted at the
    // copied box (moved to this staff), then filled by Paste. The copied bytes used, or -1 when
    // the kinds differ or the data holds no whole copied form. `newOffset` gets the new record's
    // offset (-1 when the insertion failed).
    int PasteCopied(CopiedData copied, int* newOffset);

    // --- the row's record slot for the cursor's staff ---
    void ResetRowRecord();
    int GetRowRecordOffset() const;
    void SetRowRecordOffset(int offset);
    int GetRowColumnOffset() const;

protected:
    void DropDetached();
    // The common end of InsertAt and InsertBefore: the new record at the row's current offset, initialised and
    // boxed (an empty block rectangle grows by a quarter of the staff height h around its corner).
    int FinishInsert(platform::Rect blockRect, int h, store::TagWord tag, int size);
    int findInBox(int x, int y, store::TagWord tag, int dx, int dy, bool edgesIncluded);

    std::int32_t m_nMarkOffset = -1;
    ScoreModel* m_pModel = nullptr;
    std::int32_t m_nRow = -1;
    std::int32_t m_nOffset = -1;
    std::uint8_t* m_pDetached = nullptr;
    std::uint32_t m_nFlags = 0;
    std::int32_t m_detachedSize = 0;  // bytes of the detached buffer
};

// Sets the record's box to `width` by `height` from its left and top; 0 for a null record.
int SetRecordRectSize(std::uint8_t* record, int width, int height);

// Height of the controller band above and below a staff lines area of height h, and the staff
// part of a band of total height H. k (eighths) comes from the view's controller display byte
// and band byte: the velocity step when the display byte's high nibble is 1, the tempo step when
// it is 2, else 0 (no band).
int GetControllerBandHeight(int h, std::uint8_t displayByte, std::uint8_t bandByte);
int GetStaffHeightInBand(int H, std::uint8_t displayByte, std::uint8_t bandByte);

}  // namespace model
