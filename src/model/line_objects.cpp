/*
 * Gathers the records of one line, beam or tuplet into a vector of cursors, element 0 the start,
 * and edits them as one symbol. Partners are found by walking the staff's stream after the start
 * for the matching fourth letter ('^' or '~') and the same link id. An insertion puts in the start
 * first, then the end through insertRecord, which corrects the offsets the other elements hold,
 * and lastly renumbers link id, count and indexes. Record bytes are read again through the cursors
 * after an insertion, since it can shift them. Moving a line saves its values, deletes the records
 * and builds them anew, while pasting checks the copied bytes and then goes through the same
 * insertion.
 */
#include "model/line_objects.h"

#include <algorithm>
#include <cstring>

#include "model/score_model.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::loadTag;
using store::TagWord;
using store::tagWord;

// Views over records the code has already checked the kind of. Views carry the const-ness of
// their bytes' owner, so a view of a record read through a const pointer is only read.
template <class View>
View as(const std::uint8_t* p) {
    return View(const_cast<std::uint8_t*>(p));
}
using Rec = store::RecordView;
using LineStart = store::LineStartRec;
using LineEnd = store::LineEndRec;
using PedalStart = store::PedalLineRec;
using PedalEnd = store::PedalLineEndRec;
using ValueStart = store::ValueLineStartRec;
using ValueEnd = store::ValueLineEndRec;
// Beams and tuplets keep their link id and count where both kinds have them.
using GroupStart = store::BeamRec;
using GroupCont = store::BeamContRec;

constexpr TagWord kPedalLine = tagWord("pedd");
constexpr TagWord kPedalEnd = tagWord("ped^");
constexpr TagWord kBeam = tagWord("beam");
constexpr TagWord kTuplet = tagWord("tupl");
constexpr TagWord kStem = tagWord("stem");
constexpr int kPedalLength = PedalStart::kLength;
constexpr int kPedalEndLength = PedalEnd::kLength;
constexpr int kTextLineLength = ValueStart::kLength;
constexpr int kTextLineEndLength = ValueEnd::kLength;
// Shortest records that hold the fields the link walks read.
constexpr int kLineStartFields = 20;  // link id and segment count
constexpr int kLineEndFields = 12;    // x offset and link id
constexpr int kGroupContFields = 10;  // link id
constexpr int kMinLineWidth = 4;  // a line must be wider than this, in dots
constexpr int kNotched = 16;      // pedal style with change marks

// The tag with another fourth letter: "cres" -> "cre^".
constexpr TagWord withFourth(TagWord tag, char fourth) { return (tag & 0x00FFFFFF) | TagWord(std::uint8_t(fourth)) << 24; }

bool isEndTag(TagWord t) { return store::recordShape(t) == store::RecordShape::End; }
// The tags that share the 26-byte start and 20-byte end layout. It guards CTextLine::Insert and is
// also the start test for a pasted copy, so a pedal line's bytes are refused by both.
bool isTextLineTag(TagWord t) {
    return t == tagWord("cres") || t == tagWord("acct") || t == tagWord("ritt") || t == tagWord("sfzd") ||
           t == tagWord("all8");
}

// Swaps edges so that left <= right and top <= bottom; the width checks and unions below rely on
// that order.
platform::Rect normalized(platform::Rect r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

const platform::EnfDocumentSettings& documentSettings() { return platform::programSettings().enfDocument; }

// The records of a copied line, checked against the buffer: a start of `startLength` bytes whose
// tag passes `startOk`, then count - 1 whole end records of `endLength` bytes with the start's tag
// and '^'. The copy's length, or 0 when it is malformed.
template <class StartOk>
int checkedCopyLength(std::span<const std::uint8_t> buffer, StartOk startOk, int startLength, int endLength) {
    // Must come first: the tag, length and count read below all lie inside the start record.
    if (buffer.size() < std::size_t(startLength)) return 0;
    const TagWord tag = loadTag(buffer.data());
    const LineStart start = as<LineStart>(buffer.data());
    if (!startOk(tag) || start.length() != startLength) return 0;
    // A stored count of 0 is taken as 1, a start alone, which keeps count - 1 from going negative
    // below.
    const int count = std::max<int>(start.segmentCount(), 1);
    // A pedal line of three records takes 22 + 2 * 16 = 54 bytes. Bytes after the total are
    // allowed and left to the caller.
    const std::size_t total = std::size_t(startLength) + std::size_t(count - 1) * std::size_t(endLength);
    if (total > buffer.size()) return 0;
    // Tag and length are checked for each end, so that Paste may step through them by a fixed
    // stride.
    for (std::size_t at = std::size_t(startLength); at < total; at += std::size_t(endLength))
        if (loadTag(buffer.data() + at) != withFourth(tag, '^') || as<Rec>(buffer.data() + at).length() != endLength)
            return 0;
    return int(total);
}

}  // namespace

// --- CLineObject ---

CLineObject::CLineObject(ScoreModel* model, int row, int elements) : m_model(model), m_row(row) {
    // The cursors start at offset -1, bound to no record. They exist because the insert methods
    // work through element 0 and give up on an empty array.
    m_elements.resize(std::size_t(elements), CRecordCursor(model, row, -1));
}

// Binds to a start directly, or walks back from an end record to its start. Any mismatch returns
// early and leaves the array empty, which callers see as size 0.
CLineObject::CLineObject(ScoreModel* model, int row, int offset, TagWord tag) : m_model(model), m_row(row) {
    CRecordCursor probe(model, row, offset);
    const std::uint8_t* data = probe.GetData();
    if (!data) return;
    TagWord want = tag;
    int start = offset;
    // Both tests are needed: the caller must have asked for an end tag and that very end must
    // stand at the offset. Otherwise `want` stays the caller's tag and is compared with the record
    // below.
    if (isEndTag(loadTag(data)) && loadTag(data) == tag) {
        // From an end record: its start is the first full record of the family with its link id.
        const std::uint16_t link = as<LineEnd>(data).linkId();
        store::StaffBlockRef b = probe.GetStaffBlock();
        start = -1;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            const TagWord t = loadTag(r);
            // The length test precedes the link id, as a shorter record would be read past its
            // end. Link ids are compared within one tag family, so an equal id on another kind of
            // line does not match.
            if (store::sameTagStem(t, tag) && store::recordShape(t) == store::RecordShape::Full &&
                as<Rec>(r).length() >= kLineStartFields && as<LineStart>(r).linkId() == link) {
                start = off;
                want = t;
                break;
            }
        }
        if (start < 0) return;
    }
    CRecordCursor first(model, row, start);
    const std::uint8_t* s = first.GetData();
    // After a search from an end, `want` holds the start's own tag, so this check passes for the
    // record just found; for a direct bind it rejects a record of another kind.
    if (!s || loadTag(s) != want) return;
    m_elements.push_back(first);
    CollectSegments();
}

// Element 0 can be present yet unbound, as after construction for an insertion, so its binding and
// its bytes are tested as well as its presence.
bool CLineObject::hasStart() { return !m_elements.empty() && !m_elements[0].IsDetached() && m_elements[0].GetData(); }

// `count` includes the start: with 3 the walk stops after two partners. Fewer are gathered when
// the stream ends first, so the answer can be below the stored count. Elements come out in stream
// order, which DeleteAll relies on.
int CLineObject::collect(char fourth, int count) {
    if (!hasStart()) return 0;
    const std::uint8_t* s = m_elements[0].GetData();
    const TagWord tag = loadTag(s);
    if (store::recordShape(tag) != store::RecordShape::Full || as<Rec>(s).length() < kLineStartFields) return 0;
    const TagWord partner = withFourth(tag, fourth);
    const std::uint16_t link = as<LineStart>(s).linkId();
    // The link id lies at bytes 8-9 in a '~' record but at 10-11 in a '^' record, so each kind has
    // its own view and its own minimum length.
    const bool group = fourth == '~';
    const auto linked = [&](const std::uint8_t* r) {
        if (group) return as<Rec>(r).length() >= kGroupContFields && as<GroupCont>(r).linkId() == link;
        return as<Rec>(r).length() >= kLineEndFields && as<LineEnd>(r).linkId() == link;
    };
    store::StaffBlockRef b = m_elements[0].GetStaffBlock();
    // Drops what an earlier collection or binding left, so that collecting twice does not double
    // the elements.
    m_elements.resize(1);
    // A damaged count cannot make the array hold more elements than the stream has records.
    for (int off = store::streams::nextRecord(b, m_elements[0].GetOffset()); off >= 0 && GetSize() < count;
         off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        if (loadTag(r) == partner && linked(r))
            m_elements.emplace_back(m_model, m_row, off);
    }
    return GetSize();
}

int CLineObject::CollectSegments() {
    if (!hasStart()) return 0;
    return collect('^', std::max<int>(as<LineStart>(m_elements[0].GetData()).segmentCount(), 1));
}

int CLineObject::renumber(bool group) {
    if (!hasStart()) return GetSize();
    const LineStart s(m_elements[0].GetData());
    // Link id 0 means not yet numbered. The counter is therefore moved off 0 before use; a start
    // given 0 would be taken as unnumbered again by the next call. A start that has an id keeps
    // it, which lets MoveTo preserve it.
    if (s.linkId() == 0) {
        if (m_model->m_wNextLineId == 0) m_model->m_wNextLineId = 1;
        s.setLinkId(m_model->m_wNextLineId++);
    }
    const std::uint16_t link = s.linkId();
    // Lines count and index in words; groups in bytes.
    if (group) GroupStart(s.data()).setStemCount(std::uint8_t(GetSize()));
    else s.setSegmentCount(std::uint16_t(GetSize()));
    for (int i = 1; i < GetSize(); ++i) {
        std::uint8_t* r = m_elements[std::size_t(i)].GetData();
        if (!r) continue;
        if (group) {
            GroupCont(r).setLinkId(link);
            GroupCont(r).setStemIndex(std::uint8_t(i));
        } else {
            LineEnd(r).setLinkId(link);
            LineEnd(r).setSegmentIndex(std::uint16_t(i));
        }
    }
    return GetSize();
}

int CLineObject::Renumber() { return renumber(false); }

// With a null buffer it just measures, so a caller can size the buffer and then call again. The
// buffer must hold the whole length, as no bound is checked here.
int CLineObject::Copy(std::uint8_t* buffer) {
    int total = 0;
    int copied = 0;
    for (CRecordCursor& e : m_elements) {
        const std::uint8_t* r = e.GetData();
        if (!r) continue;
        const int length = as<Rec>(r).length();
        if (buffer) std::memcpy(buffer + total, r, std::size_t(length));
        total += length;
        ++copied;
    }
    // The copy's count says how many records it holds, so that its reader takes them all and no
    // more even when an end record of the line was missing.
    const std::uint8_t* start = m_elements.empty() ? nullptr : m_elements[0].GetData();
    // Beams and tuplets are left out because their count is byte 18 alone. Writing the count as a
    // word would also overwrite byte 19, where a tuplet keeps its slope.
    if (buffer && start && as<Rec>(start).length() >= kLineStartFields && !store::sameTagStem(loadTag(buffer), kBeam) &&
        !store::sameTagStem(loadTag(buffer), kTuplet))
        LineStart(buffer).setSegmentCount(std::uint16_t(copied));
    return total;
}

// The base class knows no record layout to rebuild, so it accepts nothing and changes nothing.
int CLineObject::Paste(std::span<const std::uint8_t>) { return 0; }

int CLineObject::GetCopySize(std::span<const std::uint8_t> buffer) {
    if (buffer.empty()) {
        const std::uint8_t* s = m_elements.empty() ? nullptr : m_elements[0].GetData();
        return s ? as<Rec>(s).length() : 0;
    }
    if (buffer.size() < std::size_t(kLineStartFields)) return 0;
    const LineStart start = as<LineStart>(buffer.data());
    const int n = start.segmentCount();
    const std::size_t length = start.length();
    if (length < std::size_t(kLineStartFields) || length > buffer.size()) return 0;
    if (n < 2) return int(length);
    if (length + 5 > buffer.size()) return 0;  // the first end's length byte
    // Takes the first end's length for all ends: a 26-byte start with count 2 and a 20-byte end
    // gives 46. A total beyond the buffer answers 0 rather than a shortened length.
    const std::size_t size = length + std::size_t(n - 1) * as<Rec>(buffer.data() + length).length();
    return size <= buffer.size() ? int(size) : 0;
}

// Works from the back so that taking out a record does not shift the earlier ones still to be
// removed. The array is emptied even when a removal fails, so the answer is the one sign of that
// failure.
int CLineObject::DeleteAll() {
    bool all = true;
    for (int i = GetSize() - 1; i >= 0; --i)
        if (!m_elements[std::size_t(i)].Remove()) all = false;
    m_elements.clear();
    return all ? 1 : 0;
}

std::uint8_t* CLineObject::GetFirstData() { return m_elements.empty() ? nullptr : m_elements[0].GetData(); }

std::uint8_t* CLineObject::GetSegmentData(int i) {
    return i >= 1 && i < GetSize() ? m_elements[std::size_t(i)].GetData() : nullptr;
}

int CLineObject::GetElementOffset(int i) const {
    return i >= 0 && i < GetSize() ? m_elements[std::size_t(i)].GetOffset() : -1;
}

int CLineObject::GetElementLength(int i) {
    const std::uint8_t* r = i >= 0 && i < GetSize() ? m_elements[std::size_t(i)].GetData() : nullptr;
    return r ? as<Rec>(r).length() : 0;
}

// The cursor at offset -1 is bound to no record; it serves to turn the page point into block
// coordinates, in which FindAt searches.
int CLineObject::HitTest(int x, int y, TagWord tag) {
    if (m_elements.empty()) return -1;
    CRecordCursor c(m_model, m_row, -1);
    const platform::Point p = c.ToBlockPoint(x, y);
    return c.FindAt(p.x, p.y, tag);
}

// On a hit, element 0 is bound to the line found and collecting replaces the other elements, so
// whatever the object held before is forgotten. On a miss the elements stay and the answer is 0,
// unless the object was empty to begin with.
int CLineObject::RemoveAt(int x, int y, TagWord tag) {
    const int offset = HitTest(x, y, tag);
    if (offset >= 0) {
        m_elements[0].Attach(m_model, m_row, offset);
        if (CollectSegments() > 0) DeleteAll();
    }
    return m_elements.empty() ? 1 : 0;
}

// Element 0 is attached before the outcome is known, so an answer of -1 does not mean that the old
// binding is still there. Offset 0 also answers -1.
int CLineObject::BindBegin(int offset) {
    if (m_elements.empty()) return -1;
    m_elements[0].Attach(m_model, m_row, offset);
    return offset > 0 && CollectSegments() > 0 ? offset : -1;
}

int CLineObject::SetSelected(bool on) {
    for (CRecordCursor& e : m_elements)
        if (std::uint8_t* r = e.GetData()) Rec(r).setSelected(on);
    return GetSize();
}

// Runs through all elements even though the first state alone is answered, so the ends follow the
// start.
int CLineObject::SetHidden(int mode) {
    if (m_elements.empty()) return -1;
    int first = -1;
    for (int i = 0; i < GetSize(); ++i) {
        const int state = m_elements[std::size_t(i)].SetHidden(mode);
        if (i == 0) first = state;
    }
    return first;
}

// Walks the whole stream of the staff. With no selected stem `rect` is left as the caller passed
// it, so the count must be checked before using it.
int CLineObject::GetSelectedStemsRect(platform::Rect& rect, int& voice) {
    int found = 0;
    voice = -1;
    if (m_elements.empty()) return 0;
    store::StaffBlockRef b = CRecordCursor(m_model, m_row, -1).GetStaffBlock();
    for (int off = 0; b && off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        if (loadTag(r) != kStem || !as<Rec>(r).isSelected()) continue;
        const store::StemRec stem = as<store::StemRec>(r);
        const store::ShortRect box = stem.box();
        const platform::Rect stemBox = normalized({box.left, box.top, box.right, box.bottom});
        // Keeps the low six bits: a byte of 0x45 gives voice 5.
        const int v = stem.voiceByte() & 0x3F;
        if (found == 0) {
            rect = stemBox;
            voice = v;
        } else {
            rect = {std::min(rect.left, stemBox.left), std::min(rect.top, stemBox.top),
                    std::max(rect.right, stemBox.right), std::max(rect.bottom, stemBox.bottom)};
            // Once -1, the voice stays -1, because v lies between 0 and 63 and so differs from it
            // for every later stem.
            if (v != voice) voice = -1;
        }
        ++found;
    }
    return found;
}

// Ends at 120, 40 and 80 become 40, 80 and 120 in element order, so the last record carries the
// largest offset and remains the line's end. Both loops skip the same unreadable records, which
// keeps `next` within the list.
int CLineObject::SortEndOffsets() {
    if (GetSize() < 2) return GetSize();
    std::vector<std::uint16_t> xs;
    for (int i = 1; i < GetSize(); ++i)
        if (const std::uint8_t* r = m_elements[std::size_t(i)].GetData()) xs.push_back(as<LineEnd>(r).xOffset());
    std::sort(xs.begin(), xs.end());
    std::size_t next = 0;
    for (int i = 1; i < GetSize(); ++i)
        if (std::uint8_t* r = m_elements[std::size_t(i)].GetData()) LineEnd(r).setXOffset(xs[next++]);
    return GetSize();
}

// Inserting 16 bytes at 300 moves an element at 300 to 316 and leaves one at 280 alone. Unbound
// elements at -1 are not touched, as the new offset is at least 0. The new record is not added to
// the array; the caller does that.
int CLineObject::insertRecord(const platform::Rect& rect, TagWord tag, int size) {
    CRecordCursor c(m_model, m_row, -1);
    const int offset = c.InsertAt(rect, tag, size);
    if (offset < 0) return -1;
    for (CRecordCursor& e : m_elements)
        if (e.GetOffset() >= offset) e.Attach(m_model, m_row, e.GetOffset() + size);
    return offset;
}

// The search begins after element 0, so the start keeps its place whatever the offset. The array
// must therefore not be empty.
void CLineObject::addElement(int offset) {
    auto at = std::find_if(m_elements.begin() + 1, m_elements.end(),
                           [offset](const CRecordCursor& e) { return e.GetOffset() > offset; });
    m_elements.insert(at, CRecordCursor(m_model, m_row, offset));
}

int CLineObject::staffWidth() {
    store::StaffBlockRef b = CRecordCursor(m_model, m_row, -1).GetStaffBlock();
    return b ? b.rect().get().width() : 0;
}

// Clamping is done in block coordinates, before the conversion to score coordinates. A left edge
// below 0 is cut, not shifted: -10 to 90 becomes 0 to 90. A box from 150 to 700 on a staff 400
// wide then becomes 150 to 550. Element 0 must exist, since it does the conversion.
platform::Rect CLineObject::pastedRect(const std::uint8_t* start) {
    const store::ShortRect box = as<Rec>(start).box();
    platform::Rect r = normalized({box.left, box.top, box.right, box.bottom});
    if (r.left < 0) r.left = 0;
    const int width = staffWidth();
    if (r.right - r.left > width) r.right = r.left + width;
    m_elements[0].RectFromBlock(&r);
    return r;
}

// Expects the array to hold the start alone, because the end is appended and then read back as
// element 1. The end gets a rectangle of no width at the right edge, which places it in the
// stream.
std::uint8_t* CLineObject::finishLine(const platform::Rect& rect, TagWord endTag, int endSize) {
    const int endOffset = insertRecord({rect.right, rect.top, rect.right, rect.bottom}, endTag, endSize);
    if (endOffset < 0) {
        // No line is left half made.
        m_elements[0].Remove();
        return nullptr;
    }
    m_elements.emplace_back(m_model, m_row, endOffset);
    Renumber();
    return m_elements[1].GetData();
}

// --- CPedalLine ---

int CPedalLine::Insert(const platform::Rect& rect, int style) {
    if (m_elements.empty()) return -1;
    const platform::Rect r = normalized(rect);
    if (r.isEmpty() || r.width() <= kMinLineWidth) return -1;
    // Leaves element 0 alone, as finishLine needs; a new object comes with two cursors.
    m_elements.resize(1);
    const int start = m_elements[0].InsertAt(r, kPedalLine, kPedalLength);
    if (start < 0) return -1;
    PedalStart(m_elements[0].GetData()).setStyle(std::uint8_t(style));

    std::uint8_t* e = finishLine(r, kPedalEnd, kPedalEndLength);
    if (!e) return -1;
    PedalEnd(e).setStyle(std::uint8_t(style));
    PedalEnd(e).setXOffset(std::uint16_t(r.width()));
    // Read from the cursor instead of `start`, because inserting the end may have moved the start
    // record.
    return m_elements[0].GetOffset();
}

// Finds the line under the point, binds the object to it and adds one more end record. After an
// answer of -1 the object may already be bound to the line that was hit.
int CPedalLine::InsertPedalChange(int x, int y) {
    const int start = HitTest(x, y, kPedalLine);
    if (start < 0) return -1;
    m_elements.resize(1);
    m_elements[0].Attach(m_model, m_row, start);
    if (CollectSegments() <= 0 || PedalStart(m_elements[0].GetData()).style() != kNotched) return -1;

    const int offset = insertRecord({x, y, x, y}, kPedalEnd, kPedalEndLength);
    if (offset < 0) return -1;
    // Fetched after the insertion, not before, since the new bytes can shift the start record.
    const PedalStart s = as<PedalStart>(m_elements[0].GetData());
    CRecordCursor mark(m_model, m_row, offset);
    const PedalEnd r(mark.GetData());
    r.setStyle(s.style());
    const platform::Point p = mark.ToBlockPoint(x, y);
    // Both values are in block coordinates: a point at 180 on a line whose box begins at 60 stores
    // 120.
    r.setXOffset(std::uint16_t(p.x - s.box().left));
    addElement(offset);
    // Numbering comes after addElement so that the mark gets its link id and index and the count
    // includes it. Sorting then evens out any difference between the order in the stream and the
    // order from left to right.
    Renumber();
    SortEndOffsets();
    return offset;
}

int CPedalLine::MoveTo(const platform::Rect& rect) {
    if (!hasStart()) return -1;
    // Offsets, style and link id are copied out before DeleteAll, which takes away the records
    // they are read from.
    std::vector<std::uint16_t> xs;
    for (int i = 1; i < GetSize(); ++i)
        if (const std::uint8_t* r = m_elements[std::size_t(i)].GetData()) xs.push_back(as<LineEnd>(r).xOffset());
    const std::uint8_t style = as<PedalStart>(m_elements[0].GetData()).style();
    const std::uint16_t link = as<PedalStart>(m_elements[0].GetData()).linkId();
    DeleteAll();

    m_elements.emplace_back(m_model, m_row, -1);
    const platform::Rect r = normalized(rect);
    if (m_elements[0].InsertAt(r, kPedalLine, kPedalLength) < 0) {
        m_elements.clear();
        return -1;
    }
    const PedalStart s(m_elements[0].GetData());
    s.setStyle(style);
    // Set before Renumber, which then keeps the old id instead of drawing a new one.
    s.setLinkId(link);
    const int middle = (r.top + r.bottom) / 2;
    for (std::uint16_t x : xs) {
        // Offsets are carried over unscaled: with r.left at 500, offsets 40 and 200 put records at
        // 540 and 700.
        const int at = r.left + x;
        const int offset = insertRecord({at, middle, at, middle}, kPedalEnd, kPedalEndLength);
        if (offset < 0) {
            // Takes out the start and the ends made so far, so no partial line remains and the
            // object is empty.
            DeleteAll();
            return -1;
        }
        const PedalEnd e(CRecordCursor(m_model, m_row, offset).GetData());
        e.setStyle(style);
        e.setXOffset(x);
        e.setLinkId(link);
        addElement(offset);
    }
    Renumber();
    SortEndOffsets();
    return GetSize();
}

int CPedalLine::Paste(std::span<const std::uint8_t> buffer) {
    const int length = checkedCopyLength(buffer, [](TagWord t) { return t == kPedalLine; }, kPedalLength,
                                         kPedalEndLength);
    if (length == 0) return 0;
    // An object without elements has no place to paste to; it still answers the length, so the
    // caller can step over the bytes.
    if (m_elements.empty()) return length;
    const std::uint8_t* start = buffer.data();
    const platform::Rect r = pastedRect(start);
    // The record count worked back from the checked length: 54 bytes give 1 + (54 - 22) / 16 = 3,
    // that is a start, one mark and the end.
    const int count = length == kPedalLength ? 1 : 1 + (length - kPedalLength) / kPedalEndLength;
    const bool inserted = Insert(r, as<PedalStart>(start).style()) >= 0;
    // The change marks are the copied end records but the last.
    for (int i = 1; inserted && i + 1 < count; ++i) {
        const std::uint8_t* mark = start + kPedalLength + (i - 1) * kPedalEndLength;
        const int x = as<PedalEnd>(mark).xOffset();
        // The box may have been cut to the staff, so marks beyond its width are dropped: with a
        // width of 100, an offset of 120 is left out. InsertPedalChange looks the line up by
        // point, hence the middle of the box, and adds nothing unless the style is notched.
        if (x <= r.width()) InsertPedalChange(r.left + x, (r.top + r.bottom) / 2);
    }
    return length;
}

// --- CTextLine ---

int CTextLine::Insert(TagWord tag, int kind, int voice, const platform::Rect* rect) {
    if (m_elements.empty() || !isTextLineTag(tag)) return -1;
    platform::Rect r;
    if (rect) {
        r = *rect;
    } else {
        // Overwrites the `voice` argument with that of the selected stems, or -1 when they differ.
        if (GetSelectedStemsRect(r, voice) == 0) return -1;
        // RectFromBlock converts the rectangle in place, and a quarter of the number it answers
        // widens each side: 40 adds 10 left and right.
        const int quarter = m_elements[0].RectFromBlock(&r) / 4;
        r.left -= quarter;
        r.right += quarter;
    }
    r = normalized(r);
    if (r.isEmpty() || r.width() <= kMinLineWidth) return -1;

    const platform::EnfDocumentSettings& settings = documentSettings();
    m_elements.resize(1);
    if (m_elements[0].InsertAt(r, tag, kTextLineLength) < 0) return -1;
    // The octave line shares the value lines' layout: its kind at 20, its voice in the last word.
    const ValueStart s(m_elements[0].GetData());
    s.setKind(std::uint16_t(kind));
    // Word 24 stays -1 except for "cres" and "all8", which store the voice there. The end's word
    // 18 follows the same rule below.
    s.setValue24(-1);
    if (tag == tagWord("cres")) {
        s.setStartValue(settings.u8(kind == 1 ? 53 : 56));
        s.setValue24(std::int16_t(voice));
    } else if (tag == tagWord("acct")) {
        s.setStartValue(settings.i16(kind == 8 ? 94 : 90));
    } else if (tag == tagWord("ritt")) {
        s.setStartValue(settings.i16(100));
    } else if (tag == tagWord("all8")) {
        s.setValue24(std::int16_t(voice));
    }

    // The start's fields are complete by now, and `s` is not used again, since inserting the end
    // can shift the record under it.
    std::uint8_t* endBytes = finishLine(r, withFourth(tag, '^'), kTextLineEndLength);
    if (!endBytes) return -1;
    const ValueEnd e(endBytes);
    e.setXOffset(std::uint16_t(r.width()));
    e.setKind(std::uint16_t(kind));
    e.setValue18(-1);
    if (tag == tagWord("cres")) {
        e.setEndValue(settings.u8(kind == 1 ? 54 : 55));
        e.setValue18(std::int16_t(voice));
    } else if (tag == tagWord("acct")) {
        e.setEndValue(settings.i16((kind & 0x08) ? 96 : 92));
    } else if (tag == tagWord("ritt")) {
        e.setEndValue(settings.i16(102));
    } else if (tag == tagWord("all8")) {
        e.setValue18(std::int16_t(voice));
    }
    return m_elements[0].GetOffset();
}

int CTextLine::MoveTo(TagWord tag, const platform::Rect& rect) {
    // A line that is not exactly a readable start and one end is left untouched, and its size is
    // answered.
    if (GetSize() != 2 || !hasStart() || !m_elements[1].GetData()) return GetSize();
    const ValueStart oldStart = as<ValueStart>(m_elements[0].GetData());
    const std::uint16_t kind = oldStart.kind(), link = oldStart.linkId();
    const std::int16_t startValue = oldStart.startValue(), word24 = oldStart.value24();
    const ValueEnd oldEnd = as<ValueEnd>(m_elements[1].GetData());
    const std::int16_t endValue = oldEnd.endValue();
    const std::uint16_t endKind = oldEnd.kind();
    DeleteAll();

    const platform::Rect r = normalized(rect);
    m_elements.emplace_back(m_model, m_row, -1);
    if (m_elements[0].InsertAt(r, tag, kTextLineLength) < 0) {
        m_elements.clear();
        return -1;
    }
    const ValueStart s(m_elements[0].GetData());
    s.setKind(kind);
    s.setLinkId(link);
    s.setValue24(word24);
    s.setStartValue(startValue);

    // Does not go through finishLine, so that a failure here can empty the object with DeleteAll
    // as well as remove the start.
    const int endOffset = insertRecord({r.right, r.top, r.right, r.bottom}, withFourth(tag, '^'), kTextLineEndLength);
    if (endOffset < 0) {
        DeleteAll();
        return -1;
    }
    m_elements.emplace_back(m_model, m_row, endOffset);
    const ValueEnd e(m_elements[1].GetData());
    e.setLinkId(link);
    e.setEndValue(endValue);
    // The end's offset is the new width, not the old value, so the end follows the right edge when
    // the line is stretched.
    e.setXOffset(std::uint16_t(r.width()));
    // Taken from the start's word 24, so both records agree after a move even if they differed
    // before.
    e.setValue18(word24);
    e.setKind(endKind);
    Renumber();
    return 2;
}

// Writes to both records or to neither, so start and end cannot be left with different voices by a
// missing record.
int CTextLine::SetVoice(int voice) {
    std::uint8_t* s = GetFirstData();
    std::uint8_t* e = GetSegmentData(1);
    if (!s || !e) return 0;
    ValueStart(s).setValue24(std::int16_t(voice));
    ValueEnd(e).setValue18(std::int16_t(voice));
    return 1;
}

int CTextLine::Paste(std::span<const std::uint8_t> buffer) {
    const int length = checkedCopyLength(buffer, isTextLineTag, kTextLineLength, kTextLineEndLength);
    if (length == 0) return 0;
    if (m_elements.empty()) return length;
    const std::uint8_t* start = buffer.data();
    const platform::Rect r = pastedRect(start);
    const ValueStart copied = as<ValueStart>(start);
    // The copy supplies the tag, kind, word 24 and box; start and end values come from the
    // document settings inside Insert. The signed cast maps a stored kind of 0xFFFF to -1, which
    // Insert stores as 0xFFFF again. The length is answered whether or not Insert succeeds.
    Insert(loadTag(start), std::int16_t(copied.kind()), copied.value24(), &r);
    return length;
}

// --- CBeamGroup ---

CBeamGroup::CBeamGroup(ScoreModel* model, int row, int offset, TagWord tag) : CLineObject(model, row, 0) {
    // The object starts with no elements and stays empty on each early return: wrong tag, no stem
    // at the offset, no group record on the stem, or no start with its link id.
    if (tag != kBeam && tag != kTuplet) return;
    CRecordCursor probe(model, row, offset);
    const std::uint8_t* data = probe.GetData();
    if (!data || loadTag(data) != kStem) return;
    store::StaffBlockRef b = probe.GetStaffBlock();
    // The group record among the stem's attachments, before the next stem or column.
    int found = -1;
    for (int off = store::streams::nextRecord(b, offset); off >= 0; off = store::streams::nextRecord(b, off)) {
        const TagWord t = loadTag(b.record(off));
        if (t == tag || t == withFourth(tag, '~')) {
            found = off;
            break;
        }
        // Attachments belong to the stem before them, so going past the next stem or column would
        // pick up a group of another stem.
        if (t == kStem || store::streams::isColumnTag(t) || t == tagWord("not~")) break;
    }
    if (found < 0) return;
    int start = found;
    // The group's first stem carries the start itself, a later one a '~' record. In the latter
    // case the start is searched from the head of the stream by link id, since it stands earlier.
    if (loadTag(b.record(found)) != tag) {
        const std::uint16_t link = as<GroupCont>(b.record(found)).linkId();
        start = -1;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            if (loadTag(r) == tag && as<GroupStart>(r).linkId() == link) {
                start = off;
                break;
            }
        }
        if (start < 0) return;
    }
    if (as<GroupStart>(b.record(start)).stemCount() == 0) return;
    m_elements.emplace_back(model, row, start);
    // Called from this constructor, it runs this class's CollectSegments, which looks for '~'
    // records, not the line version.
    CollectSegments();
}

// Needed because the base version reads a two-byte count and looks for '^' ends; a group has a
// one-byte count and '~' records. A count of 0 is taken as 1.
int CBeamGroup::CollectSegments() {
    if (!hasStart()) return 0;
    const TagWord tag = loadTag(m_elements[0].GetData());
    if (tag != kBeam && tag != kTuplet) return 0;
    return collect('~', std::max<int>(as<GroupStart>(m_elements[0].GetData()).stemCount(), 1));
}

int CBeamGroup::Renumber() { return renumber(true); }

}  // namespace model
