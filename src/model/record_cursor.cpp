/*
 * Walks the tagged, variable-length records of a row's current staff block and reads, changes,
 * inserts and deletes them. A cursor is either bound to a model, a row and a byte offset, or
 * detached on a record's bytes outside the score; GetData turns both states into a pointer and the
 * accessors build on it. Searches step with Next, where offset -1 stands before the first record.
 * Inserts and deletes work through the row's slot in the store, which must point at the right
 * place before bytes move and is reset afterwards.
 */
#include "model/record_cursor.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "model/cursor_guards.h"
#include "model/score_model.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

bool isFullTag(store::TagWord tag) { return store::recordShape(tag) == store::RecordShape::Full; }

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// turn a box inside out.
std::int16_t clamp16(int v) { return std::int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

// Refused arguments are ignored as a group, leaving the members at their initial values.
CRecordCursor::CRecordCursor(ScoreModel* model, int row, int offset) {
    if (model && row >= 0 && row < store::kRowCount) {
        m_pModel = model;
        m_nRow = row;
        m_nOffset = offset;
    }
}

// m_nFlags is left out on purpose of ownership: the copy shares the detached bytes without
// kOwnsDetached, so they are deleted once, by the cursor that made them. That cursor must keep
// them for as long as the copy reads them.
CRecordCursor::CRecordCursor(const CRecordCursor& other)
    : m_nMarkOffset(other.m_nMarkOffset),
      m_pModel(other.m_pModel),
      m_nRow(other.m_nRow),
      m_nOffset(other.m_nOffset),
      m_pDetached(other.m_pDetached),
      m_detachedSize(other.m_detachedSize) {}

CRecordCursor& CRecordCursor::operator=(const CRecordCursor& other) {
    // Without this test, self-assignment would free the detached bytes and then copy the cleared
    // pointer.
    if (this == &other) return *this;
    DropDetached();
    m_nMarkOffset = other.m_nMarkOffset;
    m_pModel = other.m_pModel;
    m_nRow = other.m_nRow;
    m_nOffset = other.m_nOffset;
    m_pDetached = other.m_pDetached;
    m_detachedSize = other.m_detachedSize;
    return *this;
}

CRecordCursor::~CRecordCursor() { DropDetached(); }

void CRecordCursor::DropDetached() {
    if (m_nFlags & kOwnsDetached) delete[] m_pDetached;
    m_pDetached = nullptr;
    m_detachedSize = 0;
    m_nFlags &= ~kOwnsDetached;
}

// --- the kind's operations ---

int CRecordCursor::Paste(CRecordCursor& source, CopiedData) {
    const int size = GetSize();
    // Both sides must offer GetSize() bytes, or nothing is copied. The answer is the size in
    // either case, so it does not tell whether bytes moved.
    std::uint8_t* to = GetDataSized(size);
    const std::uint8_t* from = source.GetDataSized(size);
    if (to && from && size > 0) std::memmove(to, from, std::size_t(size));
    return size;
}

int CRecordCursor::Copy(std::uint8_t* buffer) {
    const int size = GetSize();
    const std::uint8_t* data = GetDataSized(size);
    if (!data) return 0;
    // A null buffer skips the copy and still gets the size, so a caller can ask first how much
    // space it needs.
    if (buffer && size > 0) std::memcpy(buffer, data, std::size_t(size));
    return size;
}

int CRecordCursor::GetCopySize(CopiedData copied) const {
    return copied.size() >= std::size_t(GetSize()) ? GetSize() : -1;
}

// --- binding ---

int CRecordCursor::Attach(ScoreModel* model, int row, int offset) {
    // GetData prefers detached bytes to the stream, so they have to go before a new binding can be
    // seen.
    DropDetached();
    if (model && row >= 0 && row < store::kRowCount) {
        m_pModel = model;
        m_nRow = row;
        m_nOffset = offset;
    }
    return m_nOffset;
}

bool CRecordCursor::MoveToRow(int newRow, ScorePositionMark* mark) {
    if (newRow == m_nRow || !m_pModel || newRow < 0 || newRow >= store::kRowCount) return false;
    // The mark is given the old row before the position is copied. m_nRow changes after the copy
    // has succeeded, so a refused move leaves the cursor on its row; m_nOffset is carried over as
    // it is.
    if (mark) mark->Record(m_pModel, m_nRow, false);
    if (!m_pModel->CopyCursorPosition(newRow, m_nRow, store::kLevelStaff)) return false;
    m_nRow = newRow;
    return true;
}

bool CRecordCursor::CreateDetached(store::TagWord tag, int size) {
    DropDetached();
    m_pModel = nullptr;
    m_nRow = -1;
    m_nOffset = -1;
    if (size <= 0) return false;
    m_pDetached = new std::uint8_t[std::size_t(size)]();
    // The size and the pointer must be set before InitData, which reaches the bytes through
    // GetDataSized and would otherwise find no room.
    m_detachedSize = size;
    m_nFlags |= kOwnsDetached;
    InitData(tag, size);
    return true;
}

// kOwnsDetached stays clear, so DropDetached forgets the bytes without freeing them. The caller
// keeps ownership and must hold them while this cursor is in use.
void CRecordCursor::SetDetachedBorrowed(const std::uint8_t* record, int size) {
    DropDetached();
    m_pModel = nullptr;
    m_nRow = -1;
    m_nOffset = -1;
    // Borrowed bytes are only read through it: every writer of a pasted record writes its target.
    m_pDetached = const_cast<std::uint8_t*>(record);
    m_detachedSize = record ? size : 0;
}

// --- record data ---

store::ScoreContext* CRecordCursor::GetContext() const {
    if (!m_pModel || m_nRow < 0 || m_nRow >= store::kRowCount) return nullptr;
    return m_pModel->GetContext();
}

store::StaffBlockRef CRecordCursor::GetStaffBlock() const {
    store::ScoreContext* c = GetContext();
    return c ? store::CurrentStaffBlock(*c, m_nRow) : store::StaffBlockRef();
}

// The address is worked out anew on each call from the current block, so a change of block or
// offset needs no update here. The offset of 'send' itself is accepted.
std::uint8_t* CRecordCursor::GetData() const {
    if (m_pDetached) return m_pDetached;
    if (m_nOffset < 0) return nullptr;
    store::StaffBlockRef b = GetStaffBlock();
    // An offset past 'send' names no record of the stream (the free bytes or the string area).
    if (!b || m_nOffset > b.sendOffset()) return nullptr;
    return b.record(m_nOffset);
}

std::uint8_t* CRecordCursor::GetDataSized(int n) const {
    std::uint8_t* p = GetData();
    if (!p) return nullptr;
    // Detached bytes are limited by their own size, stream records by the end of the stream: with
    // 8 bytes left, a request for 12 gets null.
    const int available = m_pDetached ? m_detachedSize : GetStaffBlock().streamEnd() - m_nOffset;
    return available >= n ? p : nullptr;
}

std::uint8_t* CRecordCursor::GetDataIf(store::TagWord tag, int size) const {
    // At least five bytes are required even for a smaller size, because the tag and the length are
    // read before the size is compared.
    std::uint8_t* p = GetDataSized(std::max(size, 5));
    return p && store::loadTag(p) == tag && store::RecordView(p).length() == size ? p : nullptr;
}

bool CRecordCursor::IsRecordType(int typeIndex) const {
    const std::uint8_t* p = GetData();
    // A type index whose tag is 0 matches nothing, not even a record whose bytes are zero.
    const store::TagWord tag = store::typeTag(typeIndex);
    return p && tag != 0 && store::loadTag(p) == tag;
}

bool CRecordCursor::InitData(store::TagWord tag, int size) {
    std::uint8_t* p = GetDataSized(size);
    if (!p || size <= 0) return false;
    // Zeroing comes first, since it would wipe the tag and length. The length is stored in one
    // byte, which is why the insert methods refuse sizes above 255.
    std::memset(p, 0, std::size_t(size));
    store::storeU32(p, tag);
    store::RecordView(p).setLength(std::uint8_t(size));
    return true;
}

bool CRecordCursor::SetRect(const platform::Rect& rect, int dx) {
    std::uint8_t* p = GetDataSized(store::kFullHeaderSize);
    // Records of another shape are left untouched, as the box fields are written for full records
    // alone.
    if (!p || !isFullTag(store::loadTag(p))) return false;
    store::RecordView r(p);
    r.setBox({clamp16(rect.left), clamp16(rect.top), clamp16(rect.right), clamp16(rect.bottom)});
    r.setAnchorDx(clamp16(dx));
    return true;
}

int CRecordCursor::GetRect(platform::Rect& out) const {
    std::uint8_t* p = GetDataSized(store::kFullHeaderSize);
    if (!p || !isFullTag(store::loadTag(p))) return 0;
    store::RecordView r(p);
    const store::ShortRect box = r.box();
    out = {box.left, box.top, box.right, box.bottom};
    return r.anchorDx();
}

bool CRecordCursor::SetRectScore(const platform::Rect& rect, int dx) {
    platform::Rect r = rect;
    RectToBlock(&r);
    return SetRect(r, dx);
}

int CRecordCursor::GetRectScore(platform::Rect& out) const {
    const std::uint8_t* p = GetData();
    if (!p || !isFullTag(store::loadTag(p))) return 0;
    const int dx = GetRect(out);
    RectFromBlock(&out);
    return dx;
}

// With a staff at left 100 and top 200, score point (130, 190) becomes (30, -10). Without a block
// the point comes back unchanged.
platform::Point CRecordCursor::ToBlockPoint(int x, int y) const {
    store::StaffBlockRef b = GetStaffBlock();
    if (!b) return {x, y};
    const store::ShortRect staff = b.rect().get();
    return {x - staff.left, y - staff.top};
}

// The staff height it answers is what the insert methods later use to size a box for an empty
// rectangle.
int CRecordCursor::RectToBlock(platform::Rect* rect) const {
    store::StaffBlockRef b = GetStaffBlock();
    if (!b || !rect) return 0;
    const store::ShortRect staff = b.rect().get();
    rect->offset(-staff.left, -staff.top);
    return staff.height();
}

int CRecordCursor::RectFromBlock(platform::Rect* rect) const {
    store::StaffBlockRef b = GetStaffBlock();
    if (!b || !rect) return 0;
    const store::ShortRect staff = b.rect().get();
    rect->offset(staff.left, staff.top);
    return staff.height();
}

// Answers the state before the change, or -1 without a record. A mode other than 0, 1 or 2 changes
// nothing and so just reads the state.
int CRecordCursor::SetHidden(int mode) {
    std::uint8_t* p = GetData();
    if (!p) return -1;
    store::RecordView r(p);
    const bool was = r.isHidden();
    if (mode == 0) r.setHidden(false);
    else if (mode == 1) r.setHidden(true);
    else if (mode == 2) r.setHidden(!was);
    return was ? 1 : 0;
}

// --- walking and searching ---

int CRecordCursor::Next() {
    store::StaffBlockRef b = m_pDetached ? store::StaffBlockRef() : GetStaffBlock();
    if (!b) return m_nOffset = -1;
    // From -1 the first step lands on offset 0. With records of 20 and 12 bytes and 'send' at 32,
    // the calls answer 0, 20, 32 and then -1, after which another call would start over.
    if (m_nOffset < 0) return m_nOffset = 0;
    const int send = b.sendOffset();
    if (m_nOffset >= send) return m_nOffset = -1;
    const int length = store::RecordView(b.record(m_nOffset)).length();
    if (length == 0) return -1;  // a damaged stream: stay on the byte
    const int next = m_nOffset + length;
    // A length that jumps past 'send' is damage as well; the walk ends there.
    if (next > send) return m_nOffset = -1;
    m_nOffset = next;
    // A zero length before 'send' answers -1 while the cursor stays on that record; at 'send' it
    // is accepted as the normal end.
    if (store::RecordView(b.record(next)).length() == 0 && next < send) return -1;
    return m_nOffset;
}

// Steps before it tests, so the record under the cursor is skipped and repeated calls move from
// match to match. Tag 0 accepts whatever record comes next.
int CRecordCursor::FindNext(store::TagWord tag) {
    for (;;) {
        const int off = Next();
        if (off < 0) return -1;
        if (tag == 0 || store::loadTag(GetStaffBlock().record(off)) == tag) return off;
    }
}

int CRecordCursor::FindNextLinked(store::TagWord tag, store::LinkField field, std::uint16_t id) {
    while (FindNext(tag) >= 0) {
        if (store::linkIdAt(GetData(), field) == id) return m_nOffset;
    }
    return -1;
}

int CRecordCursor::FindAt(int x, int y, store::TagWord tag) { return findInBox(x, y, tag, 0, 0, true); }

int CRecordCursor::FindNear(int x, int y, store::TagWord tag, int dx, int dy) {
    return findInBox(x, y, tag, dx, dy, false);
}

int CRecordCursor::FindNearAt(platform::Point scorePoint, store::TagWord tag, int dx, int dy) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    return FindNear(p.x, p.y, tag, dx, dy);
}

int CRecordCursor::findInBox(int x, int y, store::TagWord tag, int dx, int dy, bool edgesIncluded) {
    if (m_pDetached) return -1;
    // As FindNext steps first, starting at 0 leaves the record at offset 0 out of the search.
    m_nOffset = 0;
    while (FindNext(tag) >= 0) {
        const store::RecordView p(GetStaffBlock().record(m_nOffset));
        if (!isFullTag(p.tag())) continue;
        const store::ShortRect box = p.box();
        // The margins widen the box on both sides. For a box from 40 to 50 with dx = 2, FindNear
        // accepts x from 38 to 51, while FindAt, with no margin, accepts 40 to 50 with both edges.
        const int left = box.left - dx, top = box.top - dy, right = box.right + dx, bottom = box.bottom + dy;
        const bool inside = edgesIncluded ? left <= x && x <= right && top <= y && y <= bottom
                                          : left <= x && x < right && top <= y && y < bottom;
        if (inside) return m_nOffset;
    }
    return m_nOffset = -1;
}

bool CRecordCursor::RemoveAt(platform::Point scorePoint, store::TagWord tag) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    // A hit leaves the cursor on the record, which is what Remove then deletes; a miss stops
    // before Remove.
    return FindAt(p.x, p.y, tag) >= 0 && Remove();
}

int CRecordCursor::FindPrecedingColumn() {
    if (m_pDetached || m_nOffset < 0) return -1;
    m_nMarkOffset = m_nOffset;
    int found = -1;
    // Records give their own length but no way back, so the walk restarts before the first record
    // and remembers the last column tag ahead of the mark. The cursor's offset is restored at the
    // end.
    m_nOffset = -1;
    for (int off = Next(); off >= 0 && off < m_nMarkOffset; off = Next()) {
        const store::TagWord t = store::loadTag(GetStaffBlock().record(off));
        if (store::streams::isColumnTag(t)) found = off;
    }
    m_nOffset = m_nMarkOffset;
    return found;
}

int CRecordCursor::FindStemGroupRecord(store::TagWord tag, bool keepContinuation, bool beginOnly) {
    if (m_pDetached || m_nOffset < 0) return -1;
    m_nMarkOffset = m_nOffset;
    // The continuation tag keeps three letters and has '~' as its fourth: tupl becomes tup~.
    const store::TagWord group = (tag & 0x00FFFFFF) | store::TagWord('~') << 24;
    int found = -1;
    // Looks from the record after the cursor up to the next stem, so a group record belonging to a
    // later stem is not taken.
    for (int off = Next(); off >= 0; off = Next()) {
        const store::TagWord t = store::loadTag(GetStaffBlock().record(off));
        if (t == store::tagWord("stem")) break;
        if (t == tag || t == group) {
            found = off;
            break;
        }
    }
    // A continuation is traced to its beginning by link id, searching from the front of the
    // stream. If the beginning is not in this stream, the continuation's own offset is the answer
    // unless beginOnly asks for -1.
    if (found >= 0 && !keepContinuation && store::loadTag(GetStaffBlock().record(found)) == group) {
        const std::uint16_t id = store::linkIdAt(GetStaffBlock().record(found), store::LinkField::StemGroupCont);
        m_nOffset = 0;
        const int begin = FindNextLinked(tag, store::LinkField::FullRecord, id);
        if (begin >= 0 && begin < found) found = begin;
        else if (begin < 0 && beginOnly) found = -1;
    }
    // The link search above moves the cursor as well, so the saved offset is put back whatever was
    // found.
    m_nOffset = m_nMarkOffset;
    return found;
}

// --- changing the stream ---

int CRecordCursor::InsertAt(const platform::Rect& scoreRect, store::TagWord tag, int size) {
    store::StaffBlockRef b = m_pDetached ? store::StaffBlockRef() : GetStaffBlock();
    if (!b) return m_nOffset;
    platform::Rect rect = scoreRect;
    const int h = RectToBlock(&rect);
    store::ScoreContext& c = *GetContext();
    // The seek uses the left edge in block coordinates, hence the conversion above, and it must
    // come before room is made because the room opens at the slot's position.
    if (size <= 0 || size > 255 || !store::SeekInsertPosition(c, m_nRow, rect.left) ||
        !store::MakeRoomAtCursor(c, m_nRow, size)) {
        return m_nOffset = -1;
    }
    return FinishInsert(rect, h, tag, size);
}

int CRecordCursor::InsertBefore(const platform::Rect& scoreRect, store::TagWord tag, int size, int typeIndex) {
    store::StaffBlockRef b = m_pDetached ? store::StaffBlockRef() : GetStaffBlock();
    if (!b) return m_nOffset;
    if (m_nOffset < 0) return -1;
    platform::Rect rect = scoreRect;
    const int h = RectToBlock(&rect);
    store::ScoreContext& c = *GetContext();
    // Places the row's slot on this cursor's record first, so the new bytes go in at that offset.
    if (size <= 0 || size > 255 || store::SetRecordOffset(c, m_nRow, m_nOffset) < 0 ||
        !store::InsertRecordAtCursor(c, m_nRow, size, typeIndex)) {
        return m_nOffset = -1;
    }
    return FinishInsert(rect, h, tag, size);
}

int CRecordCursor::FinishInsert(platform::Rect rect, int h, store::TagWord tag, int size) {
    // Read before ResetRowRecord, which sets the slot's offset to 0.
    const int offset = store::CurrentStaffSlot(*GetContext(), m_nRow)->current;
    ResetRowRecord();
    SetRowRecordOffset(offset);
    m_nOffset = offset;
    // Needs m_nOffset to be set, and must precede SetRect: that checks the tag, and zeroing
    // afterwards would erase the box.
    InitData(tag, size);
    int dx = 0;
    if (rect.isEmpty()) {
        // An empty rectangle grows by a quarter of the staff height on all sides: at height 40,
        // the point (50, 20) becomes 40, 10, 60, 30, with an anchor distance of 10.
        dx = h / 4;
        rect = {rect.left - dx, rect.top - dx, rect.right + dx, rect.bottom + dx};
    }
    SetRect(rect, dx);
    return m_nOffset;
}

bool CRecordCursor::Delete(int size) {
    if (m_pDetached) return false;
    const store::RecordView p(GetData());
    if (!p) return false;
    // Size -1 stands for the record's own length; a larger size given by the caller takes
    // following bytes too.
    if (size == -1) size = p.length();
    if (size <= 0) return false;
    store::ScoreContext& c = *GetContext();
    if (store::SetRecordOffset(c, m_nRow, m_nOffset) < 0 || !store::RemoveAtCursor(c, m_nRow, size)) {
        ResetRowRecord();
        return false;
    }
    // After a successful removal the old offset names other bytes, so the cursor goes back to -1.
    // When the removal fails it keeps its offset.
    m_nOffset = -1;
    ResetRowRecord();
    return true;
}

bool CRecordCursor::Remove() {
    if (m_pDetached) {
        DropDetached();
        return true;
    }
    return Delete(-1);
}

int CRecordCursor::PasteCopied(CopiedData copied, int* newOffset) {
    if (newOffset) *newOffset = -1;
    const int size = GetSize();
    if (copied.size() < std::size_t(store::kFullHeaderSize) || GetCopySize(copied) < std::max(size, 0)) return -1;
    std::unique_ptr<CRecordCursor> temp(CreateNew());
    temp->SetDetachedBorrowed(copied.data(), int(copied.size()));
    const store::TagWord tag = store::loadTag(copied.data());
    // The copied tag must match both a fresh cursor of this kind and this cursor, so a record of
    // another kind is turned away before the stream changes.
    if (tag != temp->GetTag() || tag != GetTag()) return -1;
    platform::Rect box;
    temp->GetRect(box);
    // The copied box is relative to a staff. It is shifted here by the target staff and InsertAt
    // shifts it back, so the record keeps its place relative to the staff.
    RectFromBlock(&box);
    const int offset = InsertAt(box, tag, size);
    if (newOffset) *newOffset = offset;
    // Leaves Paste without a target in the stream after a failed insert. Callers learn of the
    // failure from newOffset.
    if (offset < 0) m_nOffset = -1;
    return Paste(*temp, copied);
}

// --- the row's slot ---

void CRecordCursor::ResetRowRecord() {
    store::ScoreContext* c = GetContext();
    store::StaffRecordSlot* slot = c ? store::CurrentStaffSlot(*c, m_nRow) : nullptr;
    if (!slot) return;
    *slot = store::StaffRecordSlot{0, 0, 0, 0, 0, 0, store::CurrentStaffBlock(*c, m_nRow).records()};
}

int CRecordCursor::GetRowRecordOffset() const {
    store::ScoreContext* c = GetContext();
    store::StaffRecordSlot* slot = c ? store::CurrentStaffSlot(*c, m_nRow) : nullptr;
    return slot ? slot->current : -1;
}

void CRecordCursor::SetRowRecordOffset(int offset) {
    store::ScoreContext* c = GetContext();
    store::StaffRecordSlot* slot = c ? store::CurrentStaffSlot(*c, m_nRow) : nullptr;
    if (!slot) return;
    // The offset and the pointer describe the same record and have to change together.
    slot->current = std::int16_t(offset);
    slot->record = store::CurrentStaffBlock(*c, m_nRow).record(offset);
}

int CRecordCursor::GetRowColumnOffset() const {
    store::ScoreContext* c = GetContext();
    store::StaffRecordSlot* slot = c ? store::CurrentStaffSlot(*c, m_nRow) : nullptr;
    return slot ? slot->column : 0;
}

// --- free functions ---

int SetRecordRectSize(std::uint8_t* record, int width, int height) {
    if (!record) return 0;
    store::RecordView r(record);
    // The left and top edges stay where they are; the far edges are limited to the 16-bit range.
    store::ShortRect box = r.box();
    box.right = clamp16(box.left + width);
    box.bottom = clamp16(box.top + height);
    r.setBox(box);
    return 1;
}

namespace {
// The settings offer steps 0..6; a larger stored step would squeeze the staff to nothing.
constexpr int kMaxBandSteps = 6;

// The high half of displayByte picks which half of bandByte holds the step: with bandByte 0x53,
// displayByte 0x10 gives 3 and 0x20 gives 5. Other values mean no band.
int bandEighths(std::uint8_t displayByte, std::uint8_t bandByte) {
    switch (displayByte >> 4) {
        case 0x1: return std::min(bandByte & 0x0F, kMaxBandSteps);
        case 0x2: return std::min(bandByte >> 4, kMaxBandSteps);
        default: return 0;
    }
}
}  // namespace

int GetControllerBandHeight(int h, std::uint8_t displayByte, std::uint8_t bandByte) {
    // Adding 4 before dividing by 8 rounds to the nearest: h = 40 with step 3 gives 124 / 8 = 15.
    return (h * bandEighths(displayByte, bandByte) + 4) / 8;
}

int GetStaffHeightInBand(int H, std::uint8_t displayByte, std::uint8_t bandByte) {
    // Solves for the staff height when H holds the staff plus twice the band height. With step 3,
    // H = 70 gives 280 / 7 = 40, matching 40 + 15 + 15; with no band it gives H.
    return 4 * H / (bandEighths(displayByte, bandByte) + 4);
}

}  // namespace model
