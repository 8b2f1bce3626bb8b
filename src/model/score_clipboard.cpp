// Paste of copied records into staves. The records are not copied in raw: columns, stems and
// notes are rebuilt through note entry, ties and lines through their insertions, so that the
// target staff's links, counts and layout stay its own.
#include "model/score_clipboard.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "model/column_cursor.h"
#include "model/layout/entry_points.h"
#include "model/line_objects.h"
#include "model/operations/staff_accidentals.h"
#include "model/record_cursor.h"
#include "model/score_clipboard_styles.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "model/tag_cursors.h"
#include "model/tempo_mark_cursor.h"
#include "model/text_cursor.h"
#include "platform/app_settings.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/cross_staff_counts.h"
#include "store/midi_sync.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/selection_edits.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace model {
namespace {

using store::TagWord;
using store::tagWord;
using Bytes = std::vector<std::uint8_t>;

// Set by run() on the columns already in the staff. enterStem() reads it to tell a column that
// must keep its own fields from one the paste created, which takes the copied column's.
constexpr std::uint8_t kStoodBeforePaste = store::ColumnRec::kStoodBeforePaste;
// Set by enterStem() on each column that took a pasted stem, old or new. finishColumns() lays out
// only these and then clears the marks, so they carry meaning only while a paste is running.
constexpr std::uint8_t kReceivedStems = store::ColumnRec::kReceivedStems;
constexpr std::uint8_t kPastedStemBit = store::RecordView::kSelected;  // the pasted stems are told by it
constexpr int kLyricStyle = 1;

// Each literal is read as raw tag bytes, so it must spell out the tag's four characters, with
// fillers such as the ~ in "not~".
bool isOneOf(TagWord t, std::initializer_list<const char*> tags) {
    for (const char* s : tags)
        if (t == store::loadTag(reinterpret_cast<const std::uint8_t*>(s))) return true;
    return false;
}

// Copies and the parsed form are read-only bytes; the views read them in place.
template <class View>
View as(const std::uint8_t* p) {
    return View(const_cast<std::uint8_t*>(p));
}

// The link id and the style byte of a trill, slur, tie or hairpin record, its start or its end.
std::uint16_t spanLinkId(const std::uint8_t* p) {
    // Whatever is neither a curve nor a trill is read as a hairpin, so callers must pass only span
    // records. pasteLine() compares the tag before it asks for the id.
    const TagWord t = store::loadTag(p);
    if (store::CurveRec::accepts(t)) return as<store::CurveRec>(p).linkId();
    if (store::TrillRec::accepts(t)) return as<store::TrillRec>(p).linkId();
    return as<store::HairpinRec>(p).linkId();
}
int spanStyleByte(const std::uint8_t* p) {
    const TagWord t = store::loadTag(p);
    if (store::CurveRec::accepts(t)) return as<store::CurveRec>(p).styleByte();
    if (store::TrillRec::accepts(t)) return as<store::TrillRec>(p).style();
    return as<store::HairpinRec>(p).direction();
}

// The length of the copy form at p (the parser has checked it).
int copyFormLength(const std::uint8_t* p) {
    // run() advances by this length, so the bytes trailing a record must be counted or the next
    // tag would be read from the middle of a string. A lyric "la" behind a "vrte" record adds 3
    // bytes with its terminator; the same string in a "text" record adds 5, because two more bytes
    // stand before it. A line start with 3 segments adds the lengths of the 2 records that follow.
    const TagWord tag = store::loadTag(p);
    int n = as<store::RecordView>(p).length();
    if (tag == tagWord("vrte")) return n + int(std::strlen(reinterpret_cast<const char*>(p + n))) + 1;
    if (tag == tagWord("text")) return n + 2 + int(std::strlen(reinterpret_cast<const char*>(p + n + 2))) + 1;
    if (isOneOf(tag, {"all8", "pedd", "sfzd", "ritt", "acct", "cres"})) {
        const int segments = as<store::LineStartRec>(p).segmentCount();
        for (int s = 1; s < segments; ++s) n += as<store::RecordView>(p + n).length();
    }
    return n;
}

// Pastes one staff's copied records into the staff selected in the edit row. run() walks the copy
// in order, and what earlier records left in the members (column, stem, last note, open ties and
// lines) decides where the next one goes, so the walk depends on the copy's order. A stem is made
// only at its first accepted note, or at once if it has none. Offsets kept across insertions have
// to be shifted, and finishColumns() does the layout once all records are in.
class RecordsPaste {
public:
    // The target staff must already be selected in the edit row: its rectangle and its place among
    // the staves are read here, once, and used for the whole paste.
    RecordsPaste(ScoreModel& model, store::ScoreContext& ctx, const ValidatedClipboard& form, const StaffRecordsItem& item,
                 int x, const PasteRequest& request, std::map<std::uint16_t, std::uint16_t>& arpeggioIds)
        : m_model(model), m_ctx(ctx), m_form(form), m_item(item), m_request(request), m_arpeggioIds(arpeggioIds) {
        m_staff = store::CurrentStaffRect(ctx, store::kEditRow).get();
        m_height = std::max(1, m_staff.height());
        m_dx = x - m_staff.left;
        // Only heights are scaled. A copy from a staff 80 high pasted into one 60 high gets 0.75,
        // while horizontal distances stay as copied and are just shifted by m_dx.
        m_ratio = item.sourceHeight == m_height ? 1.0 : double(m_height) / item.sourceHeight;
        const int staff = store::CurrentStaffIndex(ctx, store::kEditRow);
        m_firstStaff = staff == 0;
        m_lastStaff = staff == store::StaffCount(ctx, store::kEditRow) - 1;
    }

    bool run();
    bool wholeRest() const { return m_wholeRest; }

private:
    // Looked up on each call, so it follows the staff selected in the edit row at that moment; the
    // same holds for slot().
    store::StaffBlockRef block() { return store::CurrentStaffBlock(m_ctx, store::kEditRow); }
    store::StaffRecordSlot& slot() { return *store::CurrentStaffSlot(m_ctx, store::kEditRow); }
    // Moves the copy onto the staff (and to its height).
    void place(std::uint8_t* r);
    bool beyondEnd(const std::uint8_t* r, bool& overhangs) const;
    // Takes the copy's bytes [from, to] into the new record, keeping `keep` bytes of its own.
    void takeFields(int offset, const std::uint8_t* copy, int to, std::initializer_list<int> keep);
    // Note entry for the current stem with or without a note at the point; false when refused.
    bool enterStem(platform::Point p, bool withNote);
    void afterInsert(int at, int sendBefore);
    void pasteTie(const std::uint8_t* end);
    void attachTuplet();
    void placeArpeggio(int column);
    void renumberTuplets();
    void pasteLine(const std::uint8_t* cont);
    void pasteSymbol(const std::uint8_t* r, int length);
    void finishColumns();
    int clefAtFirstPastedStem();

    ScoreModel& m_model;
    store::ScoreContext& m_ctx;
    const ValidatedClipboard& m_form;
    const StaffRecordsItem& m_item;
    const PasteRequest& m_request;
    store::ShortRect m_staff;
    int m_height = 1;
    int m_dx = 0;
    double m_ratio = 1.0;
    bool m_firstStaff = false, m_lastStaff = false;
    bool m_wholeRest = false;
    bool m_pasted = false;

    Bytes m_column;            // the pasted column that the next stems belong to
    Bytes m_stem;              // the current pasted stem
    bool m_skipGroup = false;  // the current stem (or record) is not pasted: skip its group
    int m_newStem = -1;        // the stem made for m_stem, -1 before its first note
    // Offset of the note entered last for the current stem, -1 when there is none. Note fields and
    // both ends of ties are applied to it, so insertions in front of it must move it.
    int m_lastNote = -1;
    // Kept with each tie start, so that a tie whose two ends land in the same column can be
    // refused.
    int m_lastColumn = -1;
    // The start of a tie whose end has not been read yet. note and column are offsets in the
    // target staff, which afterInsert() shifts; copy is the start record, already moved to its new
    // place.
    struct TieBegin {
        int note;
        int column;
        Bytes copy;
    };
    std::map<std::uint16_t, TieBegin> m_ties;
    // Starts of trills, slurs and hairpins by their copied link id. Nothing is inserted for a
    // start alone, so a line whose end is missing or lies past the staff leaves no trace.
    std::map<std::uint16_t, Bytes> m_lineBegins;
    // Copied arpeggio id -> pasted one, shared by the staves of one paste so that the halves of
    // a cross-staff arpeggio find each other again.
    std::map<std::uint16_t, std::uint16_t>& m_arpeggioIds;
    Bytes m_arpeggio;       // the current pasted column's arpeggio
    Bytes m_pendingTuplet;  // the current stem's tuplet record, attached once the stem is made
    std::map<std::uint16_t, std::uint16_t> m_tupletIds;  // copied tuplet id -> pasted one
};

// Rewrites the working copy in coordinates relative to the target staff. Records of another shape
// than Full are left as they are. With a ratio of 0.75 a y of 30 becomes 22.5, then 23 after the
// added half and the cut to an integer.
void RecordsPaste::place(std::uint8_t* r) {
    const TagWord tag = store::loadTag(r);
    if (store::recordShape(tag) != store::RecordShape::Full) return;
    // A form from a much smaller staff can scale a y past the record's 16 bits: it stops at their end.
    auto scaleY = [&](std::int16_t y) {
        return m_ratio != 1.0 ? std::int16_t(std::clamp(y * m_ratio + 0.5, -32768.0, 32767.0)) : y;
    };
    const store::RecordView rec(r);
    store::ShortRect box = rec.box();
    box.left = std::int16_t(box.left + m_dx);
    box.right = std::int16_t(box.right + m_dx);
    box.top = scaleY(box.top);
    box.bottom = scaleY(box.bottom);
    rec.setBox(box);
    // Curves hold four points of their own besides the box; without this step the box would move
    // and the curve would stay behind.
    if (isOneOf(tag, {"tieb", "tie-", "slur", "slu-"})) {
        const store::CurveRec curve(r);
        for (int i = 0; i < 4; ++i) curve.setPoint(i, std::int16_t(curve.pointX(i) + m_dx), scaleY(curve.pointY(i)));
    }
}

// True when the record is to be left out. It expects place() to have run, since the box is
// compared with the target staff's width. In a staff 500 wide, a box starting at 500 is out for
// any tag; one from 480 to 520 is out for a note but stays for the tags listed below.
bool RecordsPaste::beyondEnd(const std::uint8_t* r, bool& overhangs) const {
    overhangs = false;
    if (store::recordShape(store::loadTag(r)) != store::RecordShape::Full) return false;
    const int width = m_staff.width();
    const store::ShortRect box = as<store::RecordView>(r).box();
    if (box.left >= width) return true;
    if (box.right > width) {
        // Lines may run past the end; a tuplet's bracket is laid out again over the stems pasted.
        overhangs = isOneOf(store::loadTag(r), {"tril", "tri-", "dyna", "dyn-", "all8", "text", "pedd", "sfzd", "ritt",
                                                "acct", "cres", "tupl"});
        return !overhangs;
    }
    return false;
}

void RecordsPaste::takeFields(int offset, const std::uint8_t* copy, int to, std::initializer_list<int> keep) {
    // Only into a record of the copy's own kind: an entry that answered with another record (a
    // multi-measure rest leaves the slot elsewhere) must not have its bytes overwritten.
    if (offset <= 0 || offset >= block().sendOffset()) return;
    // Bytes 0 to `to` come from the copy, except those in `keep`, which get back what the
    // insertion wrote. For a note, called with 17 and {11}, bytes 0 to 10 and 12 to 17 are
    // replaced. The copied box comes along, so the copy must have gone through place() first.
    std::uint8_t* r = block().record(offset);
    const store::RecordView rec(r);
    if (rec.tag() != store::loadTag(copy) || rec.length() > 64) return;
    std::uint8_t own[64];
    const std::uint8_t length = rec.length();
    std::memcpy(own, r, std::size_t(std::min<int>(length, 64)));
    std::memcpy(r, copy, std::size_t(std::min<int>(to + 1, length)));
    // The copy's length came over with the other bytes. The record's real one is put back because
    // every walk through the block steps by it.
    rec.setLength(length);
    rec.setSelected(false);
    for (int k : keep)
        if (k < length) r[k] = own[k];
}

// The growth of the block since sendBefore is added to the offsets at or behind the insertion. If
// 28 bytes went in at 400, a tie note at 520 moves to 548 and one at 380 stays. m_lastNote is not
// handled here: placeArpeggio() and attachTuplet() shift it themselves, and enterStem() sets it
// anew.
void RecordsPaste::afterInsert(int at, int sendBefore) {
    const int delta = block().sendOffset() - sendBefore;
    if (delta == 0) return;
    for (auto& [link, tie] : m_ties) {
        if (tie.note >= at) tie.note += delta;
        if (tie.column >= at) tie.column += delta;
    }
    if (m_newStem >= at && m_newStem != slot().stem) m_newStem += delta;
}

bool RecordsPaste::enterStem(platform::Point p, bool withNote) {
    const store::StemRec s(m_stem.data());
    const int before = block().sendOffset();
    const bool grace = !m_column.empty() && store::loadTag(m_column.data()) == tagWord("grcn");
    // The lower half of this byte holds the stem's flags. The upper half is the note count, which
    // the entry has to build up for itself.
    const int flags = s.stemFlags() & 0x0F;
    const int column = grace ? store::InsertGraceNote(m_ctx, p, s.durationByte(), s.dotsByte(), flags, withNote ? 1 : 0,
                                                      s.beamLevels())
                             : store::InsertNoteAtPoint(m_ctx, p, s.durationByte(), s.dotsByte(), flags, withNote ? 1 : 0,
                                                        s.beamLevels(), -1, (flags & store::StemRec::kBeamed) ? 1 : 0);
    // A refusal leaves m_newStem at -1, so the stem's next copied note tries the entry again.
    if (column < 0) return false;
    afterInsert(column, before);
    m_pasted = true;
    m_lastColumn = column;
    m_newStem = slot().stem;
    m_lastNote = withNote ? slot().note : -1;
    store::ColumnRec c(block().record(column));
    const store::ShortRect pastedBox = m_column.empty() ? s.box() : store::RecordView(m_column.data()).box();
    // An older column keeps its fields and its box only grows: 100 to 120 joined with a pasted 112
    // to 130 gives 100 to 130.
    if (c.pasteMarks() & kStoodBeforePaste) {
        store::ShortRect box = c.box();
        box.left = std::min(box.left, pastedBox.left);
        box.right = std::max(box.right, pastedBox.right);
        c.setBox(box);
    } else if (!m_column.empty()) {
        takeFields(column, m_column.data(), 23, {16, 17, 18, 19, 20, 21, 22, 23});
        // The column's lyric, once (its later stems find it there), in the lyrics style.
        const char* lyric = reinterpret_cast<const char*>(m_column.data() + store::RecordView(m_column.data()).length());
        CColumnCursor cursor(&m_model, store::kEditRow, column);
        if (PasteLyricsOption() && *lyric && !cursor.GetColumnText() && cursor.SetColumnText(lyric))
            cursor.SetColumnTextStyle(kLyricStyle);
    }
    c = store::ColumnRec(block().record(column));
    c.setPasteMarks(std::uint8_t(c.pasteMarks() | kReceivedStems));
    // The stem takes the pasted stem's fields and then its voice.
    if (m_newStem <= 0 || store::RecordTypeIndex(block().record(m_newStem)) != store::kTypeStem) {
        m_newStem = -1;
        m_lastNote = -1;
        return true;
    }
    store::StemRec ns(block().record(m_newStem));
    // Saved before the copied fields arrive, since the copy counts all its notes while the new
    // stem has only those entered so far. With 0x10 here and 0x3A in the copy, the byte ends as
    // 0x1A; the remaining notes are added one by one in run().
    const std::uint8_t noteCount = ns.stemFlags() & 0xF0;
    takeFields(m_newStem, s.data(), 35, {19, 20});
    ns = store::StemRec(block().record(m_newStem));
    // Has to come after takeFields(), which clears the selected bit. clefAtFirstPastedStem() looks
    // for this bit later.
    ns.setFlags(std::uint8_t(ns.flags() | kPastedStemBit));  // the re-spelling treats the pasted stems
    ns.setStemFlags(std::uint8_t(noteCount | (s.stemFlags() & 0x0F)));
    store::ChangeRecordVoice(block(), ns.data(), s.voiceByte());
    const int duration = s.durationByte();
    if ((duration & 0x0F) == 1 || (duration & 0x80)) m_wholeRest = true;
    // Both were read before there was a stem to attach them to. Each is emptied when used, so the
    // arpeggio goes to the first stem entered from its column and is not repeated for the others.
    if (!m_arpeggio.empty()) placeArpeggio(m_lastColumn);
    if (!m_pendingTuplet.empty()) attachTuplet();
    return true;
}

// Before the column's first stem, with a fresh id (the same for both halves of a cross-staff one);
// the system's arpeggios are paired again once every staff is pasted.
void RecordsPaste::placeArpeggio(int column) {
    // Taken out of the member at once, so that every return below also drops it and a later stem
    // of the same column does not try again.
    const Bytes a = std::exchange(m_arpeggio, {});
    int first = column;
    while (first >= 0 && first < block().sendOffset() && store::RecordTypeIndex(block().record(first)) != store::kTypeStem) {
        if (store::RecordTypeIndex(block().record(first)) == store::kTypeArpeggio) return;  // the column has one
        first = store::streams::nextRecord(block(), first);
    }
    if (first < 0 || first >= block().sendOffset()) return;
    const store::ShortRect box = as<store::ArpeggioRec>(a.data()).box();
    const platform::Rect page{m_staff.left + box.left, m_staff.top + box.top, m_staff.left + box.right, m_staff.top + box.bottom};
    const int before = block().sendOffset();
    CRecordCursor at(&m_model, store::kEditRow, first);
    const int length = as<store::ArpeggioRec>(a.data()).length();
    const int inserted = at.InsertBefore(page, store::loadTag(a.data()), length, store::kTypeArpeggio);
    if (inserted < 0) return;
    afterInsert(inserted, before);
    // afterInsert() leaves m_lastNote alone, and the note stands behind the arpeggio just put
    // before the stem.
    if (m_lastNote >= inserted) m_lastNote += block().sendOffset() - before;
    takeFields(inserted, a.data(), length - 1, {});
    const store::ArpeggioRec r(block().record(inserted));
    const std::uint16_t copied = r.linkId();
    // The first staff to paste this copied id draws a new one, and a later staff finds it in the
    // shared map. If copied id 7 gets 41 on the upper staff, the half on the lower staff gets 41
    // too.
    const auto [it, fresh] = m_arpeggioIds.try_emplace(copied, 0);
    if (fresh) it->second = store::NextLinkId();
    r.setLinkId(it->second);
    // The copy says which half of a cross-staff arpeggio this staff held: it spans the same
    // neighbour here, so that the columns' relayout keeps it until the pairing.
    const int staff = store::CurrentStaffIndex(m_ctx, store::kEditRow);
    // Read before the working marks are masked below, which strips their top two bits.
    const bool wasFirst = r.workingMarks() & store::ArpeggioRec::kCopiedFirstStaff;
    const bool wasLast = r.workingMarks() & store::ArpeggioRec::kCopiedLastStaff;
    r.setLastStaff(std::uint8_t(staff));
    r.setFirstStaff(std::uint8_t(staff));
    // On staff 2, a copy marked only as the first half spans staves 2 to 3, and one marked only as
    // the last half spans 1 to 2. With both marks, with neither, or without a neighbour on that
    // side, it stays within its own staff.
    if (wasFirst && !wasLast && !m_lastStaff) r.setLastStaff(std::uint8_t(staff + 1));
    if (wasLast && !wasFirst && staff > 0) r.setFirstStaff(std::uint8_t(staff - 1));
    r.setWorkingMarks(std::uint8_t(r.workingMarks() & 0x3F));
    m_pasted = true;
}

// Needs a stem already made in m_newStem. The tuplet's first record draws a new id and files it
// under the copied one; the continuations look it up there, so they join the pasted tuplet and not
// the one they were copied from.
void RecordsPaste::attachTuplet() {
    const Bytes t = std::exchange(m_pendingTuplet, {});
    const int type = store::RecordTypeIndexOfTag(store::loadTag(t.data()));
    const bool first = type == store::kTypeTuplet;
    const std::uint16_t copied = first ? as<store::TupletRec>(t.data()).linkId() : as<store::TupletContRec>(t.data()).linkId();
    if (first) m_tupletIds[copied] = store::NextLinkId();
    const auto it = m_tupletIds.find(copied);
    if (it == m_tupletIds.end()) return;  // its first stem was not pasted
    const int before = block().sendOffset();
    const int at = store::InsertStemAttachment(m_ctx, store::kEditRow, m_newStem, type, it->second, 0, 0, 0);
    if (at < 0) return;
    afterInsert(at, before);
    if (m_lastNote >= at) m_lastNote += block().sendOffset() - before;
    // The bytes kept, 16 and 17 in the first record and 8 and 9 in a continuation, stay as the
    // insertion wrote them; the others come from the copy.
    if (first) takeFields(at, t.data(), int(t.size()) - 1, {16, 17});
    else takeFields(at, t.data(), int(t.size()) - 1, {8, 9});
    m_pasted = true;
}

// A tuplet of which only some stems were pasted counts those.
void RecordsPaste::renumberTuplets() {
    // Gathers the records carrying each new id in block order and writes their number into all of
    // them. If a tuplet of 3 lost its last stem past the staff's end, both remaining records get a
    // count of 2 and the continuation gets index 1.
    for (const auto& [copied, id] : m_tupletIds) {
        std::vector<int> records;
        for (int off = 0; off < block().sendOffset(); off += store::RecordView(block().record(off)).length()) {
            const int type = store::RecordTypeIndex(block().record(off));
            if ((type == store::kTypeTuplet || type == store::kTypeTupletCont) &&
                store::StemAttachmentId(block(), off, type) == id)
                records.push_back(off);
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::uint8_t* r = block().record(records[i]);
            if (store::RecordTypeIndex(r) == store::kTypeTuplet) {
                store::TupletRec(r).setStemCount(std::uint8_t(records.size()));
            } else {
                const store::TupletContRec cont(r);
                cont.setStemCount(std::uint8_t(records.size()));
                cont.setStemIndex(std::uint8_t(i));
            }
        }
    }
}

void RecordsPaste::pasteTie(const std::uint8_t* end) {
    const std::uint16_t link = as<store::TieContRec>(end).linkId();
    const auto it = m_ties.find(link);
    if (it == m_ties.end() || m_lastNote < 0 || it->second.column == m_lastColumn) return;  // begin not copied
    // Copied out before the erase, which would leave a reference into the map dangling.
    const TieBegin begin = it->second;
    m_ties.erase(it);
    const int endNote = m_lastNote;
    // The offsets were noted earlier, so both are checked to still point at notes before anything
    // is inserted.
    auto isNote = [&](int off) {
        return off > 0 && off < block().sendOffset() && store::RecordTypeIndex(block().record(off)) == store::kTypeNote;
    };
    if (!isNote(begin.note) || !isNote(endNote)) return;
    int before = block().sendOffset();
    // Two insertions in a row, each moving what lies behind it. With the notes at 200 and 400, a
    // start record that adds 42 bytes puts the end note at 442, and that is where the second
    // record goes. The offsets of the start record and the first note are then corrected only if
    // the second insertion fell at or before them.
    const int b = InsertTieRecordAt(&m_ctx, begin.note, 16);
    if (b < 0) return;
    const int shiftedEnd = endNote > begin.note ? endNote + (block().sendOffset() - before) : endNote;
    before = block().sendOffset();
    const int e = InsertTieRecordAt(&m_ctx, shiftedEnd, 0);
    if (e < 0) return;
    const int tieBegin = b < e ? b : b + (block().sendOffset() - before);
    const int beginNote = begin.note < e ? begin.note : begin.note + (block().sendOffset() - before);
    // A new link id: never 0 and never one the target staff already uses.
    const std::uint16_t id = store::NextLinkId();
    takeFields(tieBegin, begin.copy.data(), 41, {16, 17});
    takeFields(e, end, 41, {16, 17});
    store::TieRec(block().record(tieBegin)).setLinkId(id);
    store::TieContRec(block().record(e)).setLinkId(id);
    // The tie bits of the two notes.
    const store::NoteRec en(block().record(shiftedEnd));
    const store::NoteRec bn(block().record(beginNote));
    // The bits are added to those present: a note in the middle of a chain of ties ends one and
    // starts the next, and must keep both.
    if (en.type() == store::kTypeNote) en.setTieBits(std::uint8_t(en.tieBits() | store::NoteRec::kTieEnds));
    if (bn.type() == store::kTypeNote) bn.setTieBits(std::uint8_t(bn.tieBits() | store::NoteRec::kTieStarts));
    m_pasted = true;
}

// Runs when a line's end is read. The stored start and this end give one box around both, from
// which a new pair is inserted; without a stored start nothing happens. Both boxes are already
// relative to the target staff.
void RecordsPaste::pasteLine(const std::uint8_t* cont) {
    const TagWord tag = store::loadTag(cont);
    const std::uint16_t link = spanLinkId(cont);
    const auto it = m_lineBegins.find(link);
    if (it == m_lineBegins.end()) return;
    const Bytes begin = it->second;
    m_lineBegins.erase(it);
    store::ShortRect a = as<store::RecordView>(begin.data()).box(), b = as<store::RecordView>(cont).box();
    store::ShortRect r{std::int16_t(std::min(a.left, b.left)), std::int16_t(std::min(a.top, b.top)),
                       std::int16_t(std::max(a.right, b.right)), std::int16_t(std::max(a.bottom, b.bottom))};
    // The line is cut to the staff. A start box from 40 to 60 and an end box from 180 to 220 in a
    // staff 200 wide give 40 to 200; if nothing is left after the cut, the line is dropped.
    r.left = std::int16_t(std::max<int>(r.left, 0));
    r.right = std::int16_t(std::min<int>(r.right, m_staff.width()));
    if (r.right <= r.left) return;
    const store::ShortRect page{std::int16_t(r.left + m_staff.left), std::int16_t(r.top + m_staff.top),
                                std::int16_t(r.right + m_staff.left), std::int16_t(r.bottom + m_staff.top)};
    const int type = store::RecordTypeIndexOfTag(store::loadTag(begin.data()));
    const int before = block().sendOffset();
    const int offset = store::InsertLineSymbol(m_ctx, page, type, spanStyleByte(begin.data()), false, false, false);
    if (offset < 0) return;
    afterInsert(offset, before);
    // Both records take the pasted fields; the pair keeps its new link id.
    const bool curve = tag == tagWord("slu-");
    // A slur's fields reach further than a trill's or hairpin's because its curve points must be
    // taken over as well.
    const int last = curve ? 41 : 21;
    takeFields(offset, begin.data(), last, {16, 17});
    // The insertion returns only the start record, so its partner is searched for behind it by tag
    // and link id. This works because takeFields() left the start's new id in place.
    for (int off = offset + store::RecordView(block().record(offset)).length(); off < block().sendOffset();
         off += store::RecordView(block().record(off)).length()) {
        std::uint8_t* rec = block().record(off);
        if (store::loadTag(rec) == tag && spanLinkId(rec) == spanLinkId(block().record(offset))) {
            takeFields(off, cont, last, {16, 17});
            break;
        }
    }
    m_pasted = true;
}

// Clefs, dynamics and "temp" records are inserted by code at a point and then take the copied
// fields at the bottom. The other kinds go through their own cursor or line class, which does the
// whole paste, and return before that.
void RecordsPaste::pasteSymbol(const std::uint8_t* r, int length) {
    const TagWord tag = store::loadTag(r);
    const auto rec = as<store::RecordView>(r);
    const store::ShortRect box = rec.box();
    // The insertions take a page position: horizontally the record's anchor, vertically the middle
    // of its box.
    const platform::Point at{m_staff.left + box.left + rec.anchorDx(), m_staff.top + (box.top + box.bottom) / 2};
    const int before = block().sendOffset();
    int offset = -1;
    int last = 17;
    if (tag == tagWord("clef")) {
        const auto clef = as<store::ClefRec>(r);
        if (!clef.isClefChange()) return;  // only clef changes: the staff keeps its own opening clef
        offset = store::InsertClef(m_ctx, at, clef.clefCode());
    } else if (tag == tagWord("dyns")) {
        offset = store::InsertDynamic(m_ctx, at, as<store::DynamicRec>(r).code());
    } else if (tag == tagWord("temp")) {
        offset = store::InsertTempo(m_ctx, at, as<store::TempoWordRec>(r).code());
        last = 21;
    } else {
        std::unique_ptr<CRecordCursor> cursor;
        // A second copy, because the style number is rewritten in it while r must stay as the
        // caller passed it.
        Bytes copy(r, r + length);
        if (tag == tagWord("text")) {
            // The style found in the copied text is replaced by the one it maps to in this score.
            // PasteStaffRecordsForm() reads the clipboard's styles before the first staff is
            // pasted.
            const int style = MappedClipboardStyle(CTextCursor::CopiedStyle(copy.data()));
            CTextCursor::SetCopiedStyle(copy.data(), std::uint16_t(style));
            cursor = std::make_unique<CTextCursor>(&m_model, store::kEditRow, 0);
        } else if (tag == tagWord("guch")) {
            cursor = std::make_unique<CGuitarChordCursor>(&m_model, store::kEditRow, 0);
        } else if (tag == tagWord("pedl")) {
            cursor = std::make_unique<CPedalMarkCursor>(&m_model, store::kEditRow, 0);
        } else if (tag == tagWord("fing")) {
            cursor = std::make_unique<CFingeringCursor>(&m_model, store::kEditRow, 0);
        } else if (tag == tagWord("bowg")) {
            cursor = std::make_unique<CBowingCursor>(&m_model, store::kEditRow, 0);
        } else if (tag == tagWord("brth")) {
            cursor = std::make_unique<CBreathMarkCursor>(&m_model, store::kEditRow, 0);
        } else if (tag == tagWord("temk")) {
            cursor = std::make_unique<CTempoMarkCursor>(&m_model, store::kEditRow, 0);
        } else if (isOneOf(tag, {"all8", "sfzd", "ritt", "acct", "cres"})) {
            CTextLine line(&m_model, store::kEditRow);
            if (line.Paste(copy) > 0) m_pasted = true;
            return;
        } else if (tag == tagWord("pedd")) {
            CPedalLine line(&m_model, store::kEditRow);
            if (line.Paste(copy) > 0) m_pasted = true;
            return;
        }
        if (cursor && cursor->PasteCopied(copy, &offset) >= 0 && offset >= 0) m_pasted = true;
        return;
    }
    if (offset < 0) return;
    afterInsert(offset, before);
    takeFields(offset, r, last, {});
    m_pasted = true;
}

// The clef in force at the first pasted stem; 0 without one.
int RecordsPaste::clefAtFirstPastedStem() {
    // The walk keeps the last clef passed and stops at the first stem with the pasted bit, so it
    // must run before finishColumns() clears the selection. If there is no such stem, the result
    // is the last clef in the staff.
    int clef = 0;
    for (int off = 0; off >= 0 && off < block().sendOffset(); off = store::streams::nextRecord(block(), off)) {
        const store::RecordView r(block().record(off));
        const int type = r.type();
        if (type == store::kTypeClef) clef = store::ClefRec(r.data()).clefCode();
        else if (type == store::kTypeStem && (r.flags() & kPastedStemBit)) return clef;
    }
    return clef;
}

// The order matters: the re-spelling needs the pasted stems still selected, the columns are
// collected after it so that their offsets are current, and the selection is cleared last.
void RecordsPaste::finishColumns() {
    // Notes copied under a clef of another family keep their pitch, not their staff position.
    if (ClefFamiliesDiffer(m_item.sourceClef, clefAtFirstPastedStem()))
        StaffAccidentals(&m_model, m_item.sourceClef, m_item.sourceKey).Update(1, 1, 1, 0);
    std::vector<int> columns;
    for (int off = 0; off < block().sendOffset(); off += store::RecordView(block().record(off)).length()) {
        const store::ColumnRec r(block().record(off));
        const int type = r.type();
        if (type != store::kTypeColumn && type != store::kTypeGraceColumn) continue;
        if (r.pasteMarks() & kReceivedStems) columns.push_back(off);
        // Cleared on all columns, also those that received nothing, so that no mark is left in the
        // score.
        r.setPasteMarks(0);
    }
    // Laid out from the last, so that a column growing moves none still to come.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) m_model.RelayoutNoteColumn(*it, 1, store::kEditRow, 0);
    if (!m_tupletIds.empty()) {
        renumberTuplets();
        m_model.RelayoutTupletBrackets(store::kEditRow);
    }
    store::SetStaffRecordsSelected(block(), false);
}

// Returns whether anything was inserted. Each copied record is moved to its place, dropped if it
// falls past the staff's end, and then handled by type.
bool RecordsPaste::run() {
    // Pasted stems are told by their selected bit; none stands selected before.
    store::SetStaffRecordsSelected(block(), false);
    // Columns that stood before the paste are told from new ones by a mark.
    for (int off = 0; off < block().sendOffset(); off += store::RecordView(block().record(off)).length()) {
        const store::ColumnRec r(block().record(off));
        const int type = r.type();
        if (type == store::kTypeColumn || type == store::kTypeGraceColumn) r.setPasteMarks(kStoodBeforePaste);
    }
    const std::span<const std::uint8_t> bytes = m_form.bytes();
    const std::uint8_t* p = bytes.data() + m_item.recordsOffset;
    const std::uint8_t* end = p + m_item.recordsLength;
    bool skipFollowers = false;
    while (p < end) {
        const int length = copyFormLength(p);
        // A working copy: place() shifts it while the clipboard form stays unchanged and can be
        // pasted again.
        Bytes copy(p, p + length);
        p += length;
        std::uint8_t* r = copy.data();
        const TagWord tag = store::loadTag(r);
        const int type = store::RecordTypeIndexOfTag(tag);
        const bool follower = isOneOf(tag, {"bea~", "not~", "tup~", "all^", "ped^", "cre^"});
        // Records that continue a dropped one go with it. The flag holds through the whole run of
        // followers and ends at the first record of another kind.
        if (follower && skipFollowers) continue;
        skipFollowers = false;
        place(r);
        bool overhangs = false;
        if (beyondEnd(r, overhangs)) {
            skipFollowers = true;
            // A "beam" record is not a follower and would end the skipping above, so the rest of
            // the stem's group is held back by this flag until the next stem.
            if (type == store::kTypeStem) m_skipGroup = true;
            continue;
        }
        switch (type) {
            case store::kTypeColumn:
            case store::kTypeGraceColumn:
                m_column = copy;
                // An arpeggio that no stem of the previous column took must not move on to this
                // one.
                m_arpeggio.clear();
                break;
            case store::kTypeArpeggio:
                if (!m_column.empty()) m_arpeggio = copy;
                break;
            case store::kTypeStem: {
                m_stem = copy;
                m_pendingTuplet.clear();
                m_newStem = -1;
                m_lastNote = -1;
                const store::StemRec stem(r);
                const int voice = stem.voice();
                // One bit per voice: a filter of 5 lets voices 0 and 2 through and skips voice 1
                // along with its notes, beams, tuplets and ties.
                m_skipGroup = !(m_request.voiceFilter & (1 << voice));
                // No note will follow to trigger the entry, so it is done here, at the middle of
                // the stem's box. A stem with notes waits for its first accepted one, whose
                // position the entry needs; if all its notes are refused, no stem is made.
                if (!m_skipGroup && stem.noteCount() == 0) {
                    const store::ShortRect box = stem.box();
                    enterStem({m_staff.left + box.left + stem.anchorDx(), m_staff.top + ((box.top + box.bottom + 1) >> 1)},
                              false);
                }
                break;
            }
            case store::kTypeNote: {
                if (m_skipGroup || m_stem.empty()) break;
                const store::NoteRec note(r);
                if ((m_firstStaff && (note.placement() & store::NoteRec::kInStaffAbove)) ||
                    (m_lastStaff && (note.placement() & store::NoteRec::kInStaffBelow)))
                    break;  // cross-staff
                store::ShortRect sb = store::StemRec(m_stem.data()).box();
                // A stem not yet laid out has no box of its own: its column's stands in.
                if (!m_column.empty()) {
                    const store::ShortRect cb = store::ColumnRec(m_column.data()).box();
                    // With a column from 200 to 240 and a stem box of 0 to 0 there is no overlap,
                    // so the column's box is used and the note goes in at x 220.
                    if (sb.right <= cb.left || sb.left >= cb.right) sb = cb;
                }
                // Step 128 is the staff's bottom edge and each step an eighth of its height. In a
                // staff 80 high, step 132 lies 40 above the bottom, in the middle. Using the
                // target's height keeps the note on its step whatever the source's size.
                const platform::Point at{m_staff.left + ((sb.left + sb.right + 1) >> 1),
                                         m_staff.bottom - ((m_height * (int(note.step()) - 128)) >> 3)};
                if (m_newStem < 0) {
                    if (!enterStem(at, true)) break;
                } else {
                    const int before = block().sendOffset();
                    const int column = store::AddNoteToStemAtPoint(m_ctx, at, 0);
                    if (column < 0) break;
                    afterInsert(slot().note, before);
                    m_lastNote = slot().note;
                }
                takeFields(m_lastNote, r, 17, {11});
                break;
            }
            case store::kTypeBeam:
            case store::kTypeBeamCont:
                if (m_skipGroup || m_newStem < 0) break;
                // The beam the entry made for the new stem takes the pasted values.
                for (int off = m_newStem + store::RecordView(block().record(m_newStem)).length(); off < block().sendOffset();) {
                    std::uint8_t* b = block().record(off);
                    if (store::loadTag(b) == tag) {
                        if (type == store::kTypeBeam) takeFields(off, r, 23, {16, 17, 18});
                        else takeFields(off, r, 11, {8, 9, 10, 11});
                        break;
                    }
                    if (!isOneOf(store::loadTag(b), {"not~", "beam", "bea~"})) break;
                    off += store::RecordView(b).length();
                }
                break;
            case store::kTypeTuplet:
            case store::kTypeTupletCont:
                if (m_skipGroup || m_stem.empty()) break;
                m_pendingTuplet = copy;
                // The tuplet record may come before or after the stem's first note. If the stem
                // does not exist yet, enterStem() attaches it.
                if (m_newStem >= 0) attachTuplet();
                break;
            case store::kTypeTie:
                // Only noted here: the tie is inserted when its end arrives in pasteTie().
                if (!m_skipGroup && m_lastNote >= 0) m_ties[store::TieRec(r).linkId()] = {m_lastNote, m_lastColumn, copy};
                break;
            case store::kTypeTieCont:
                if (!m_skipGroup) pasteTie(r);
                break;
            case store::kTypeTrill:
            case store::kTypeSlur:
            case store::kTypeHairpin:
                m_lineBegins[spanLinkId(r)] = copy;
                break;
            case store::kTypeTrillCont:
            case store::kTypeSlurCont:
            case store::kTypeHairpinCont:
                pasteLine(r);
                break;
            default:
                if (!m_request.symbols) break;
                if (isOneOf(tag, {"clef", "dyns", "temp", "text", "guch", "pedl", "fing", "temk", "bowg", "brth", "all8",
                                  "pedd", "sfzd", "ritt", "acct", "cres"}))
                    pasteSymbol(copy.data(), length);
                break;
        }
    }
    finishColumns();
    return m_pasted;
}

}  // namespace

bool PasteLyricsOption() {
    // Lyrics are pasted when bit 0x08 of this settings byte is set: 0x0A turns it on, 0x07 does
    // not.
    constexpr int kOptionByte = 38;
    constexpr std::uint8_t kPasteLyrics = 0x08;
    return (platform::programSettings().enfDocument.u8(kOptionByte) & kPasteLyrics) != 0;
}

PasteOutcome PasteStaffRecordsForm(ScoreModel& model, const ValidatedClipboard& form, const PasteRequest& request) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || form.firstKind() != ClipboardItemKind::StaffRecords) return {PasteStatus::NoTarget, false, 0};
    platform::Point at{};
    // The target is the given point, else the start of the selection, else the left edge of the
    // staff at the edit cursor. In the first two cases the staff under the point must be
    // selectable.
    if (request.point) {
        at = *request.point;
        if (!SelectStaffAtPoint(*ctx, at)) return {PasteStatus::NoTarget, false, 0};
    } else if (store::FindSelectionStart(*ctx, at) == 1) {
        if (!SelectStaffAtPoint(*ctx, at)) return {PasteStatus::NoTarget, false, 0};
    } else {
        if (store::CursorLevel(*ctx, store::kEditRow) < store::kLevelStaff && !store::DescendToFirstStaff(*ctx, store::kEditRow))
            return {PasteStatus::NoTarget, false, 0};
        at.x = store::CurrentStaffRect(*ctx, store::kEditRow).get().left;
    }
    if (store::CursorLevel(*ctx, store::kEditRow) != store::kLevelStaff) return {PasteStatus::NoTarget, false, 0};
    ReadClipboardStyles(&model, form);

    const int first = store::CurrentStaffIndex(*ctx, store::kEditRow);
    const int staves = store::StaffCount(*ctx, store::kEditRow);
    const auto& items = form.staffRecordItems();
    if (request.mode == PasteRequest::Mode::Replace) {
        int rest = 0;
        // Makes room as wide as the copied records on as many staves as were copied. The first
        // staff is selected again afterwards, because the paste counts on from it.
        store::ClearRangeInStaves(*ctx, int(items.size()), at.x, form.recordsWidth(), &rest);
        store::SelectStaff(*ctx, store::kEditRow, first);
    }
    PasteOutcome outcome;
    // MIDI sync is off during the paste, and the staves are rebuilt once at the end if it was on.
    // The returns for a missing target all come before this line, so none of them leaves it off.
    const int midiWasOn = store::EnableMidiSync(0);
    bool any = false;
    std::map<std::uint16_t, std::uint16_t> arpeggioIds;
    // Copied staves that would fall below the last one are left out: three items pasted from staff
    // 2 of 4 fill staves 2 and 3, and the third is dropped.
    for (std::size_t i = 0; i < items.size() && first + int(i) < staves; ++i) {
        store::SelectStaff(*ctx, store::kEditRow, first + int(i));
        RecordsPaste paste(model, *ctx, form, items[i], at.x, request, arpeggioIds);
        if (paste.run()) {
            any = true;
            model.RelinkLyricSyllables(store::kEditRow);
        }
        outcome.wholeMeasureRest = outcome.wholeMeasureRest || paste.wholeRest();
    }
    // Waits until all staves are done, since the halves of a cross-staff arpeggio lie in different
    // ones. The map is empty when no arpeggio was inserted.
    if (!arpeggioIds.empty()) LinkSystemArpeggios(&model, store::kEditRow);
    store::EnableMidiSync(midiWasOn);
    if (midiWasOn)
        for (std::size_t i = 0; i < items.size() && first + int(i) < staves; ++i) {
            store::SelectStaff(*ctx, store::kEditRow, first + int(i));
            store::RebuildStaffMidi(*ctx, store::kEditRow);
        }
    // The loops above moved the edit row, so it is put back on the staff where the paste began.
    store::SelectStaff(*ctx, store::kEditRow, first);
    outcome.status = any ? PasteStatus::Pasted : PasteStatus::NothingPasted;
    return outcome;
}

}  // namespace model
