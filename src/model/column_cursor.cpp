/*
 * Walks the tagged record stream of a staff to reach the stems of a column and the notes of a
 * stem, and builds on those walks to measure, shift, hide, select and flip them. A walk keeps an
 * offset and a count taken from the owning record, and ends when the count is used up or a record
 * closes the group, whichever comes first. Methods that visit a whole group walk on a copy of the
 * cursor, restarted with mode 0, so a walk the caller has under way is not disturbed.
 */
#include "model/column_cursor.h"

#include <algorithm>
#include <cstring>

#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "model/view_services.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::tagWord;

using store::streams::isColumnTag;

// The tag of the record at an offset of the cursor's staff, 0 outside the stream.
store::TagWord tagAt(const CRecordCursor& c, int offset) {
    // The 'send' record itself is inside the range, so that walks can recognise the end of the
    // stream by its tag.
    store::StaffBlockRef b = c.GetStaffBlock();
    return b && offset >= 0 && offset <= b.sendOffset() ? store::loadTag(b.record(offset)) : 0;
}

}  // namespace

// --- CColumnCursor ---

CColumnCursor& CColumnCursor::operator=(const CColumnCursor& other) {
    if (this != &other) CopyConstruct(other);
    return *this;
}

void CColumnCursor::CopyConstruct(const CColumnCursor& other) {
    CRecordCursor::operator=(other);
    m_nStemWalkOffset = other.m_nStemWalkOffset;
    m_nStemsLeft = other.m_nStemsLeft;
    m_nStemOffsetWalk = other.m_nStemOffsetWalk;
    m_nStemOffsetsLeft = other.m_nStemOffsetsLeft;
}

// An ordinary column is tried first, then a grace column; null means that the cursor is on
// neither.
std::uint8_t* CColumnCursor::findColumn(const CRecordCursor& c) {
    std::uint8_t* p = c.GetDataIf(tagWord("vrte"), kSize);
    return p ? p : c.GetDataIf(tagWord("grcn"), kSize);
}

std::uint8_t* CColumnCursor::ColumnRecord() const { return findColumn(*this); }

// Record plus text, or -1 when the data is shorter than the 24-byte record or the text length
// comes back negative.
int CColumnCursor::GetCopySize(CopiedData copied) const {
    if (copied.size() < std::size_t(kSize)) return -1;
    const int text = TerminatedLength(copied.subspan(kSize));
    return text < 0 ? -1 : kSize + text;
}

// With a null buffer only the size is returned; a buffer must hold at least that many bytes, as no
// length is checked here.
int CColumnCursor::Copy(std::uint8_t* buffer) {
    const std::uint8_t* r = ColumnRecord();
    if (!r) return 0;
    const std::string text = key().CopiedText();
    if (buffer) {
        std::memcpy(buffer, r, kSize);
        std::memcpy(buffer + kSize, text.data(), text.size());
    }
    return kSize + int(text.size());
}

// The group's length is measured against the 'send' record; a length of 0 or less deletes nothing
// and gives false.
bool CColumnCursor::DeleteColumn() {
    const std::uint8_t* r = ColumnRecord();
    if (IsDetached() || !r) return Remove();
    const int length = store::ColumnLength(r, GetStaffBlock().sendRecord());
    return length > 0 && Delete(length);
}

// Scans forward from the start of the stream, remembering the last "vrte" before the cursor. With
// such columns at 0, 100 and 200, a cursor at 200 goes to 100 and one at 0 stays. Grace columns
// are passed over, and without any "vrte" the offset is unchanged.
int CColumnCursor::MoveToPreviousColumn() {
    if (IsDetached() || m_nOffset < 0) return m_nOffset;
    const int from = m_nOffset;
    int previous = -1, atOrAfter = -1;
    CRecordCursor walk(*this);
    walk.SetOffset(-1);
    for (int off = walk.FindNext(GetTag()); off >= 0; off = walk.FindNext(GetTag())) {
        if (off < from) {
            previous = off;
        } else {
            atOrAfter = off;
            break;
        }
    }
    m_nOffset = previous >= 0 ? previous : atOrAfter >= 0 ? atOrAfter : from;
    return m_nOffset;
}

// Attachments and notes on the way are stepped over; stopping at the next column keeps a walk from
// running into that column's stems.
int CColumnCursor::stemAfter(int from) const {
    CRecordCursor walk(*this);
    walk.SetOffset(from);
    for (int off = walk.Next(); off >= 0; off = walk.Next()) {
        const store::TagWord t = tagAt(walk, off);
        if (t == tagWord("stem")) return off;
        if (isColumnTag(t) || t == tagWord("send")) return -1;
    }
    return -1;
}

std::uint8_t* CColumnCursor::FirstStemRecord() {
    const store::ColumnRec r(ColumnRecord());
    if (!r || IsDetached()) return nullptr;
    // The walk starts at the column record itself, so the first search finds the stem that follows
    // it.
    m_nStemWalkOffset = m_nOffset;
    m_nStemsLeft = r.stemCount();
    return NextStemRecord();
}

std::uint8_t* CColumnCursor::NextStemRecord() {
    if (m_nStemWalkOffset < 0) return FirstStemRecord();
    if (m_nStemsLeft <= 0) return nullptr;
    const int off = stemAfter(m_nStemWalkOffset);
    if (off < 0) {
        // Clearing the count keeps later calls at null until FirstStemRecord restarts the walk,
        // even where the record counts more stems than follow it.
        m_nStemsLeft = 0;
        return nullptr;
    }
    m_nStemWalkOffset = off;
    --m_nStemsLeft;
    return GetStaffBlock().record(off);
}

// Keeps its own offset and count, apart from those of FirstStemRecord and NextStemRecord, so both
// walks can be under way on one cursor. Any mode starts the walk when none has begun.
int CColumnCursor::StemOffset(int mode) {
    if (mode == 0 || m_nStemOffsetWalk < 0) {
        const store::ColumnRec r(ColumnRecord());
        if (!r || IsDetached()) return -1;
        m_nStemOffsetWalk = m_nOffset;
        m_nStemOffsetsLeft = r.stemCount();
    }
    if (m_nStemOffsetsLeft <= 0) return -1;
    const int off = stemAfter(m_nStemOffsetWalk);
    if (off < 0) {
        m_nStemOffsetsLeft = 0;
        return -1;
    }
    m_nStemOffsetWalk = off;
    --m_nStemOffsetsLeft;
    return off;
}

int CColumnCursor::GetColumnRect(platform::Rect& out) {
    CColumnCursor walk(*this);
    store::ShortRect u;
    ResetForUnion(u);
    bool any = false;
    for (int s = walk.StemOffset(0); s >= 0; s = walk.NextStem()) {
        UnionShortRect(u, store::RecordView(GetStaffBlock().record(s)).box());
        any = true;
    }
    if (any) out = ShortRectToRect(u);
    else GetRect(out);
    return 1;
}

int CColumnCursor::SetStemsHidden(int mode) {
    CColumnCursor walk(*this);
    int first = -1;
    bool seen = false;
    for (int s = walk.StemOffset(0); s >= 0; s = walk.NextStem()) {
        const int was = CStemCursor(m_pModel, m_nRow, s).SetHiddenWithNotes(mode);
        // The seen flag, not the value of first, tells the first stem from the later ones, so a
        // state of -1 from it is kept too.
        if (!seen) first = was;
        seen = true;
    }
    return first;
}

void CColumnCursor::SelectStems() {
    CColumnCursor walk(*this);
    for (int s = walk.StemOffset(0); s >= 0; s = walk.NextStem()) {
        store::RecordView(GetStaffBlock().record(s)).setSelected(true);
    }
}

// Only the boxes of the column and its stems change; the note records are left as they are. For a
// detached cursor just its own record is moved.
void CColumnCursor::ShiftX(int dx) {
    std::uint8_t* r = ColumnRecord();
    if (!r) return;
    auto shift = [dx](store::RecordView p) {
        store::ShortRect box = p.box();
        // Edges are stored in 16 bits, so the sums have to fit that range.
        box.left = std::int16_t(box.left + dx);
        box.right = std::int16_t(box.right + dx);
        p.setBox(box);
    };
    shift(store::RecordView(r));
    if (IsDetached()) return;
    CColumnCursor walk(*this);
    for (int s = walk.StemOffset(0); s >= 0; s = walk.NextStem()) shift(store::RecordView(GetStaffBlock().record(s)));
}

// Runs through the whole staff: counted records before the column raise the low limit to their
// right edge, and those after it lower the high limit to their left edge. From (0, 1000), a bar
// line ending at 184 before the column and a clef starting at 300 after it give (184, 300). The
// caller must set the starting range.
int CColumnCursor::GetNeighbourLimits(std::pair<int, int>& range) {
    if (IsDetached() || m_nOffset < 0) return 1;
    static const store::TagWord kCounted[] = {tagWord("vrte"), tagWord("grcn"), tagWord("clef"),
                                              tagWord("kysg"), tagWord("tmsg"), tagWord("barl")};
    static const store::TagWord kOwnGroup[] = {tagWord("not~"), tagWord("tup~"), tagWord("stem"),
                                               tagWord("bea~"), tagWord("beam"), tagWord("tupl"),
                                               tagWord("arpg"), tagWord("tie-"), tagWord("tieb")};
    auto in = [](const auto& set, store::TagWord t) { return std::find(std::begin(set), std::end(set), t) != std::end(set); };
    store::StaffBlockRef b = GetStaffBlock();
    CRecordCursor walk(*this);
    walk.SetOffset(-1);
    bool inOwnGroup = false;
    for (int off = walk.Next(); off >= 0; off = walk.Next()) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (off == m_nOffset) {
            inOwnGroup = true;
            continue;
        }
        if (inOwnGroup) {
            if (in(kOwnGroup, t)) continue;
            inOwnGroup = false;
        }
        if (!in(kCounted, t)) continue;
        const store::ShortRect box = store::RecordView(b.record(off)).box();
        if (off < m_nOffset) {
            range.first = std::max<int>(range.first, box.right);
            continue;
        }
        int left = box.left;
        if (t == tagWord("vrte")) {
            // An arpeggio stands in the column before its first stem and reaches further left.
            CRecordCursor group(walk);
            for (int g = group.Next(); g >= 0; g = group.Next()) {
                const store::TagWord gt = store::loadTag(b.record(g));
                if (gt == tagWord("arpg")) {
                    left = store::RecordView(b.record(g)).box().left;
                    break;
                }
                // With no arpeggio before the first stem, the next column or 'send', the column's
                // own left edge stands.
                if (gt == tagWord("stem") || isColumnTag(gt) || gt == tagWord("send")) break;
            }
        }
        range.second = std::min(range.second, left);
    }
    return 1;
}

int CColumnCursor::SetColumnText(const char* text) { return key().Set(text); }
const char* CColumnCursor::GetColumnText() const { return key().Text(); }
std::uint8_t* CColumnCursor::GetColumnTextEntry() const { return key().Entry(); }
int CColumnCursor::GetColumnTextStyleIndex() const { return key().StyleIndex(true); }
const char* CColumnCursor::GetColumnText(TextChainMark& mark) const { return key().Text(mark); }
int CColumnCursor::GetColumnTextStyleIndex(TextChainMark& mark) const { return key().StyleIndex(true, mark); }
const TextStyle* CColumnCursor::GetColumnTextStyle() const { return key().Style(); }
int CColumnCursor::SetColumnTextStyle(int style) { return key().SetStyle(style); }

std::string GetColumnLyricForMidi(store::ScoreContext* context, int row, int columnOffset) {
    // A null context falls back to the current score's; one without an owner gives an empty
    // string, since the engine is built from the owner.
    if (!context) context = store::CurrentScoreContext(store::GetCurrentScoreHeader());
    if (!context || !context->owner) return {};
    // A stack engine over the context reaches the string area as the document's model does.
    ScoreModel engine(context->owner, context);
    const char* text = CColumnCursor(&engine, row, columnOffset).GetColumnText();
    return text ? recordViewServices().PlainText(text) : std::string();
}

// --- CStemCursor ---

CStemCursor::CStemCursor(ScoreModel* model, int row, int offset) : CRecordCursor(model, row, offset) {
    const std::uint8_t* p = GetData();
    // A cursor without data, a detached one and one already on a stem keep the offset they were
    // given.
    if (!p || IsDetached() || store::loadTag(p) == GetTag()) return;
    int last = -1;
    CRecordCursor walk(*this);
    walk.SetOffset(-1);
    // The scan runs forward and stops at the first stem at or past the offset, which leaves the
    // nearest one before it in last. With stems at 40 and 120, an offset of 160 binds to 120.
    for (int off = walk.FindNext(GetTag()); off >= 0 && off < offset; off = walk.FindNext(GetTag())) last = off;
    m_nOffset = last;
}

// Mode 0 restarts the walk, as does any mode when none has begun; the state is the offset of the
// last note returned and the number still to come.
std::uint8_t* CStemCursor::NoteRecord(int mode) {
    const store::StemRec stem(StemRecord());
    if (!stem || IsDetached()) return nullptr;
    if (mode == 0 || m_nNoteWalkOffset < 0) {
        m_nNoteWalkOffset = m_nOffset;
        m_nNotesLeft = stem.noteCount();
    }
    if (m_nNotesLeft <= 0) return nullptr;
    CRecordCursor walk(*this);
    walk.SetOffset(m_nNoteWalkOffset);
    for (int off = walk.Next(); off >= 0; off = walk.Next()) {
        const store::TagWord t = tagAt(walk, off);
        if (t == tagWord("not~")) {
            m_nNoteWalkOffset = off;
            --m_nNotesLeft;
            return GetStaffBlock().record(off);
        }
        // Records of other kinds, such as attachments, are stepped over; the next stem or column
        // ends this stem's notes even if its count promised more.
        if (t == tagWord("stem") || isColumnTag(t) || t == tagWord("send")) break;
    }
    m_nNotesLeft = 0;
    return nullptr;
}

int CStemCursor::SetHiddenWithNotes(int mode) {
    if (!StemRecord() || IsDetached()) return -1;
    const int was = SetHidden(mode);
    CStemCursor walk(*this);
    for (std::uint8_t* n = walk.NoteRecord(0); n; n = walk.NextNote()) {
        // After each step the copy's walk offset is that of the note just returned, which is what
        // the note's own cursor is bound to.
        CRecordCursor(m_pModel, m_nRow, walk.m_nNoteWalkOffset).SetHidden(mode);
    }
    return was;
}

int CStemCursor::FlipDirection(bool flip29) {
    constexpr std::uint8_t kDirections = store::StemRec::kUp | store::StemRec::kDown;
    constexpr std::uint8_t kHeadSides = store::NoteRec::kHeadLeft | store::NoteRec::kHeadRight;
    const store::StemRec stem(StemRecord());
    // A stem with neither direction bit is refused, because the toggle below would set both of
    // them.
    if (!stem || !GetStaffBlock() || !(stem.stemFlags() & kDirections)) return 0;
    // Toggling both bits turns up into down and down into up, so a second call restores the stem.
    stem.setStemFlags(std::uint8_t(stem.stemFlags() ^ kDirections));
    if (flip29) stem.setByte29(std::uint8_t(stem.byte29() ^ store::StemRec::kFlipped));
    CStemCursor walk(*this);
    for (std::uint8_t* n = walk.NoteRecord(0); n; n = walk.NextNote()) {
        const store::NoteRec note(n);
        // The heads change sides together with the stem, so the two toggles have to stay paired.
        note.setPlacement(std::uint8_t(note.placement() ^ kHeadSides));
    }
    return 1;
}

bool CStemCursor::IsSingleNoteColumn() {
    const store::StemRec stem(StemRecord());
    if (!stem || stem.noteCount() != 1) return false;
    // A single note in a grace column gives false, and so does a stem with no column before it, as
    // tagAt yields 0 for a negative offset.
    return tagAt(*this, FindPrecedingColumn()) == tagWord("vrte");
}

int CStemCursor::FindStemAtPoint(platform::Point scorePoint) {
    // The search works in block coordinates, so the score point is converted first.
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    return FindAt(p.x, p.y, GetTag());
}

int CStemCursor::GetGlissandoDirection() const {
    const store::StemRec stem(StemRecord());
    if (!stem) return 0;
    return stem.glissando() == store::StemRec::kGlissandoStarts ? 1 : stem.glissando() == store::StemRec::kGlissandoEnds ? 2 : 0;
}

}  // namespace model
