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
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/midi_sync.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/selection_edits.h"
#include "store/signatures.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace model {
namespace {

using store::TagWord;
using store::tagWord;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStoodBeforePaste = 0x02;
constexpr std::uint8_t kReceivedStems = 0x01;
constexpr std::uint8_t kPastedStemBit = 0x01;  // record byte 5, the selected bit

bool isOneOf(TagWord t, std::initializer_list<const char*> tags) {
    for (const char* s : tags)
        if (t == store::loadTag(reinterpret_cast<const std::uint8_t*>(s))) return true;
    return false;
}

// The length of the copy form at p (the parser has checked it).
int copyFormLength(const std::uint8_t* p) {
    const TagWord tag = store::loadTag(p);
    int n = p[4];
    if (tag == tagWord("vrte")) return n + int(std::strlen(reinterpret_cast<const char*>(p + n))) + 1;
    if (tag == tagWord("text")) return n + 2 + int(std::strlen(reinterpret_cast<const char*>(p + n + 2))) + 1;
    if (isOneOf(tag, {"all8", "pedd", "sfzd", "ritt", "acct", "cres"})) {
        const int segments = store::loadU16(p + 18);
        for (int s = 1; s < segments; ++s) n += p[n + 4];
    }
    return n;
}

class RecordsPaste {
public:
    RecordsPaste(ScoreModel& model, store::ScoreContext& ctx, const ValidatedClipboard& form, const StaffRecordsItem& item,
                 int x, const PasteRequest& request, std::map<std::uint16_t, std::uint16_t>& arpeggioIds)
        : m_model(model), m_ctx(ctx), m_form(form), m_item(item), m_request(request), m_arpeggioIds(arpeggioIds) {
        m_staff = store::CurrentStaffRect(ctx, store::kEditRow).get();
        m_height = std::max(1, m_staff.height());
        m_dx = x - m_staff.left;
        m_ratio = item.sourceHeight == m_height ? 1.0 : double(m_height) / item.sourceHeight;
        const int staff = store::CurrentStaffIndex(ctx, store::kEditRow);
        m_firstStaff = staff == 0;
        m_lastStaff = staff == store::StaffCount(ctx, store::kEditRow) - 1;
    }

    bool run();
    bool wholeRest() const { return m_wholeRest; }

private:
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
    int m_lastNote = -1;
    int m_lastColumn = -1;
    struct TieBegin {
        int note;
        int column;
        Bytes copy;
    };
    std::map<std::uint16_t, TieBegin> m_ties;
    std::map<std::uint16_t, Bytes> m_lineBegins;
    // Copied arpeggio id -> pasted one, shared by the staves of one paste so that the halves of
    // a cross-staff arpeggio find each other again.
    std::map<std::uint16_t, std::uint16_t>& m_arpeggioIds;
    Bytes m_arpeggio;       // the current pasted column's arpeggio
    Bytes m_pendingTuplet;  // the current stem's tuplet record, attached once the stem is made
    std::map<std::uint16_t, std::uint16_t> m_tupletIds;  // copied tuplet id -> pasted one
};

void RecordsPaste::place(std::uint8_t* r) {
    const TagWord tag = store::loadTag(r);
    if (store::recordShape(tag) != store::RecordShape::Full) return;
    auto scaleY = [&](int off) {
        if (m_ratio != 1.0) store::storeI16(r + off, std::int16_t(store::loadI16(r + off) * m_ratio + 0.5));
    };
    for (int off : {8, 12}) store::storeI16(r + off, std::int16_t(store::loadI16(r + off) + m_dx));
    scaleY(10);
    scaleY(14);
    if (isOneOf(tag, {"tieb", "tie-", "slur", "slu-"}))
        for (int i = 0; i < 4; ++i) {
            store::storeI16(r + 22 + 4 * i, std::int16_t(store::loadI16(r + 22 + 4 * i) + m_dx));
            scaleY(24 + 4 * i);
        }
}

bool RecordsPaste::beyondEnd(const std::uint8_t* r, bool& overhangs) const {
    overhangs = false;
    if (store::recordShape(store::loadTag(r)) != store::RecordShape::Full) return false;
    const int width = m_staff.width();
    const store::ShortRect box = store::loadShortRect(r + 8);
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
    std::uint8_t* r = block().record(offset);
    if (store::loadTag(r) != store::loadTag(copy) || r[4] > 64) return;
    std::uint8_t own[64];
    std::memcpy(own, r, std::size_t(std::min<int>(r[4], 64)));
    const std::uint8_t length = r[4];
    std::memcpy(r, copy, std::size_t(std::min<int>(to + 1, length)));
    r[4] = length;
    r[5] = std::uint8_t(r[5] & ~0x01);
    for (int k : keep)
        if (k < length) r[k] = own[k];
}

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
    const std::uint8_t* s = m_stem.data();
    const int before = block().sendOffset();
    const bool grace = !m_column.empty() && store::loadTag(m_column.data()) == tagWord("grcn");
    const int flags = s[18] & 0x0F;
    const int column = grace ? store::InsertGraceNote(m_ctx, p, s[16], s[17], flags, withNote ? 1 : 0, s[20])
                             : store::InsertNoteAtPoint(m_ctx, p, s[16], s[17], flags, withNote ? 1 : 0, s[20], -1,
                                                        (flags & store::StemRec::kBeamed) ? 1 : 0);
    if (column < 0) return false;
    afterInsert(column, before);
    m_pasted = true;
    m_lastColumn = column;
    m_newStem = slot().stem;
    m_lastNote = withNote ? slot().note : -1;
    std::uint8_t* c = block().record(column);
    const store::ShortRect pastedBox = m_column.empty() ? store::loadShortRect(s + 8) : store::loadShortRect(m_column.data() + 8);
    if (c[17] & kStoodBeforePaste) {
        store::ShortRect box = store::loadShortRect(c + 8);
        box.left = std::min(box.left, pastedBox.left);
        box.right = std::max(box.right, pastedBox.right);
        store::storeShortRect(c + 8, box);
    } else if (!m_column.empty()) {
        takeFields(column, m_column.data(), 23, {16, 17, 18, 19, 20, 21, 22, 23});
        // The column's lyric, once: its later stems find it there.
        const char* lyric = reinterpret_cast<const char*>(m_column.data() + m_column[4]);
        CColumnCursor cursor(&m_model, store::kEditRow, column);
        if (*lyric && !cursor.GetColumnText()) cursor.SetColumnText(lyric);
    }
    c = block().record(column);
    c[17] = std::uint8_t(c[17] | kReceivedStems);
    // The stem takes the pasted stem's fields and then its voice.
    if (m_newStem <= 0 || store::RecordTypeIndex(block().record(m_newStem)) != store::kTypeStem) {
        m_newStem = -1;
        m_lastNote = -1;
        return true;
    }
    std::uint8_t* ns = block().record(m_newStem);
    const std::uint8_t noteCount = ns[18] & 0xF0;
    takeFields(m_newStem, s, 35, {19, 20});
    ns = block().record(m_newStem);
    ns[5] = std::uint8_t(ns[5] | kPastedStemBit);  // the re-spelling treats the pasted stems
    ns[18] = std::uint8_t(noteCount | (s[18] & 0x0F));
    store::ChangeRecordVoice(block(), ns, s[19]);
    const int duration = s[16];
    if ((duration & 0x0F) == 1 || (duration & 0x80)) m_wholeRest = true;
    if (!m_arpeggio.empty()) placeArpeggio(m_lastColumn);
    if (!m_pendingTuplet.empty()) attachTuplet();
    return true;
}

// Before the column's first stem, with a fresh id (the same for both halves of a cross-staff one);
// the system's arpeggios are paired again once every staff is pasted.
void RecordsPaste::placeArpeggio(int column) {
    const Bytes a = std::exchange(m_arpeggio, {});
    int first = column;
    while (first >= 0 && first < block().sendOffset() && store::RecordTypeIndex(block().record(first)) != store::kTypeStem) {
        if (store::RecordTypeIndex(block().record(first)) == store::kTypeArpeggio) return;  // the column has one
        first = store::streams::nextRecord(block(), first);
    }
    if (first < 0 || first >= block().sendOffset()) return;
    const store::ShortRect box = store::loadShortRect(a.data() + 8);
    const platform::Rect page{m_staff.left + box.left, m_staff.top + box.top, m_staff.left + box.right, m_staff.top + box.bottom};
    const int before = block().sendOffset();
    CRecordCursor at(&m_model, store::kEditRow, first);
    const int inserted = at.InsertBefore(page, store::loadTag(a.data()), a[4], store::kTypeArpeggio);
    if (inserted < 0) return;
    afterInsert(inserted, before);
    if (m_lastNote >= inserted) m_lastNote += block().sendOffset() - before;
    takeFields(inserted, a.data(), a[4] - 1, {});
    std::uint8_t* r = block().record(inserted);
    const std::uint16_t copied = store::loadU16(r + 16);
    const auto [it, fresh] = m_arpeggioIds.try_emplace(copied, 0);
    if (fresh) it->second = store::NextLinkId();
    store::storeU16(r + 16, it->second);
    // The copy says which half of a cross-staff arpeggio this staff held: it spans the same
    // neighbour here, so that the columns' relayout keeps it until the pairing.
    const int staff = store::CurrentStaffIndex(m_ctx, store::kEditRow);
    r[18] = r[19] = std::uint8_t(staff);
    if ((r[21] & 0x40) && !(r[21] & 0x80) && !m_lastStaff) r[19] = std::uint8_t(staff + 1);
    if ((r[21] & 0x80) && !(r[21] & 0x40) && staff > 0) r[18] = std::uint8_t(staff - 1);
    r[21] = std::uint8_t(r[21] & 0x3F);
    m_pasted = true;
}

void RecordsPaste::attachTuplet() {
    const Bytes t = std::exchange(m_pendingTuplet, {});
    const int type = store::RecordTypeIndexOfTag(store::loadTag(t.data()));
    const bool first = type == store::kTypeTuplet;
    const std::uint16_t copied = store::loadU16(t.data() + (first ? 16 : 8));
    if (first) m_tupletIds[copied] = store::NextLinkId();
    const auto it = m_tupletIds.find(copied);
    if (it == m_tupletIds.end()) return;  // its first stem was not pasted
    const int before = block().sendOffset();
    const int at = store::InsertStemAttachment(m_ctx, store::kEditRow, m_newStem, type, it->second, 0, 0, 0);
    if (at < 0) return;
    afterInsert(at, before);
    if (m_lastNote >= at) m_lastNote += block().sendOffset() - before;
    if (first) takeFields(at, t.data(), int(t.size()) - 1, {16, 17});
    else takeFields(at, t.data(), int(t.size()) - 1, {8, 9});
    m_pasted = true;
}

// A tuplet of which only some stems were pasted counts those.
void RecordsPaste::renumberTuplets() {
    for (const auto& [copied, id] : m_tupletIds) {
        std::vector<int> records;
        for (int off = 0; off < block().sendOffset(); off += block().record(off)[4]) {
            const int type = store::RecordTypeIndex(block().record(off));
            if ((type == store::kTypeTuplet || type == store::kTypeTupletCont) &&
                store::StemAttachmentId(block(), off, type) == id)
                records.push_back(off);
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::uint8_t* r = block().record(records[i]);
            if (store::RecordTypeIndex(r) == store::kTypeTuplet) {
                r[18] = std::uint8_t(records.size());
            } else {
                r[10] = std::uint8_t(records.size());
                r[11] = std::uint8_t(i);
            }
        }
    }
}

void RecordsPaste::pasteTie(const std::uint8_t* end) {
    const std::uint16_t link = store::loadU16(end + 16);
    const auto it = m_ties.find(link);
    if (it == m_ties.end() || m_lastNote < 0 || it->second.column == m_lastColumn) return;  // begin not copied
    const TieBegin begin = it->second;
    m_ties.erase(it);
    const int endNote = m_lastNote;
    auto isNote = [&](int off) {
        return off > 0 && off < block().sendOffset() && store::RecordTypeIndex(block().record(off)) == store::kTypeNote;
    };
    if (!isNote(begin.note) || !isNote(endNote)) return;
    int before = block().sendOffset();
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
    store::storeU16(block().record(tieBegin) + 16, id);
    store::storeU16(block().record(e) + 16, id);
    // The tie bits of the two notes.
    std::uint8_t* en = block().record(shiftedEnd);
    std::uint8_t* bn = block().record(beginNote);
    if (store::RecordTypeIndex(en) == store::kTypeNote) en[11] = std::uint8_t(en[11] | store::NoteRec::kTieEnds);
    if (store::RecordTypeIndex(bn) == store::kTypeNote) bn[11] = std::uint8_t(bn[11] | store::NoteRec::kTieStarts);
    m_pasted = true;
}

void RecordsPaste::pasteLine(const std::uint8_t* cont) {
    const TagWord tag = store::loadTag(cont);
    const std::uint16_t link = store::loadU16(cont + 16);
    const auto it = m_lineBegins.find(link);
    if (it == m_lineBegins.end()) return;
    const Bytes begin = it->second;
    m_lineBegins.erase(it);
    store::ShortRect a = store::loadShortRect(begin.data() + 8), b = store::loadShortRect(cont + 8);
    store::ShortRect r{std::int16_t(std::min(a.left, b.left)), std::int16_t(std::min(a.top, b.top)),
                       std::int16_t(std::max(a.right, b.right)), std::int16_t(std::max(a.bottom, b.bottom))};
    r.left = std::int16_t(std::max<int>(r.left, 0));
    r.right = std::int16_t(std::min<int>(r.right, m_staff.width()));
    if (r.right <= r.left) return;
    const store::ShortRect page{std::int16_t(r.left + m_staff.left), std::int16_t(r.top + m_staff.top),
                                std::int16_t(r.right + m_staff.left), std::int16_t(r.bottom + m_staff.top)};
    const int type = store::RecordTypeIndexOfTag(store::loadTag(begin.data()));
    const int before = block().sendOffset();
    const int offset = store::InsertLineSymbol(m_ctx, page, type, begin[18], false, false, false);
    if (offset < 0) return;
    afterInsert(offset, before);
    // Both records take the pasted fields; the pair keeps its new link id.
    const bool curve = tag == tagWord("slu-");
    const int last = curve ? 41 : 21;
    takeFields(offset, begin.data(), last, {16, 17});
    for (int off = offset + block().record(offset)[4]; off < block().sendOffset(); off += block().record(off)[4]) {
        std::uint8_t* rec = block().record(off);
        if (store::loadTag(rec) == tag && store::loadU16(rec + 16) == store::loadU16(block().record(offset) + 16)) {
            takeFields(off, cont, last, {16, 17});
            break;
        }
    }
    m_pasted = true;
}

void RecordsPaste::pasteSymbol(const std::uint8_t* r, int length) {
    const TagWord tag = store::loadTag(r);
    const store::ShortRect box = store::loadShortRect(r + 8);
    const platform::Point at{m_staff.left + box.left + store::loadI16(r + 6), m_staff.top + (box.top + box.bottom) / 2};
    const int before = block().sendOffset();
    int offset = -1;
    int last = 17;
    if (tag == tagWord("clef")) {
        if (!(r[16] & 0x80)) return;  // only clef changes: the staff keeps its own opening clef
        offset = store::InsertClef(m_ctx, at, r[16] & 0x7F);
    } else if (tag == tagWord("dyns")) {
        offset = store::InsertDynamic(m_ctx, at, r[16]);
    } else if (tag == tagWord("temp")) {
        offset = store::InsertTempo(m_ctx, at, r[16]);
        last = 21;
    } else {
        std::unique_ptr<CRecordCursor> cursor;
        Bytes copy(r, r + length);
        if (tag == tagWord("text")) {
            store::storeU16(copy.data() + 20, std::uint16_t(MappedClipboardStyle(store::loadU16(copy.data() + 20))));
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
    int clef = 0;
    for (int off = 0; off >= 0 && off < block().sendOffset(); off = store::streams::nextRecord(block(), off)) {
        const std::uint8_t* r = block().record(off);
        const int type = store::RecordTypeIndex(r);
        if (type == store::kTypeClef) clef = r[16] & 0x7F;
        else if (type == store::kTypeStem && (r[5] & kPastedStemBit)) return clef;
    }
    return clef;
}

void RecordsPaste::finishColumns() {
    // Notes copied under a clef of another family keep their pitch, not their staff position.
    if (ClefFamiliesDiffer(m_item.sourceClef, clefAtFirstPastedStem()))
        StaffAccidentals(&m_model, m_item.sourceClef, m_item.sourceKey).Update(1, 1, 1, 0);
    std::vector<int> columns;
    for (int off = 0; off < block().sendOffset(); off += block().record(off)[4]) {
        std::uint8_t* r = block().record(off);
        const int type = store::RecordTypeIndex(r);
        if (type != store::kTypeColumn && type != store::kTypeGraceColumn) continue;
        if (r[17] & kReceivedStems) columns.push_back(off);
        r[17] = 0;
    }
    // Laid out from the last, so that a column growing moves none still to come.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) m_model.RelayoutNoteColumn(*it, 1, store::kEditRow, 0);
    if (!m_tupletIds.empty()) {
        renumberTuplets();
        m_model.RelayoutTupletBrackets(store::kEditRow);
    }
    store::SetStaffRecordsSelected(block(), false);
}

bool RecordsPaste::run() {
    // Pasted stems are told by their selected bit; none stands selected before.
    store::SetStaffRecordsSelected(block(), false);
    // Columns that stood before the paste are told from new ones by a mark.
    for (int off = 0; off < block().sendOffset(); off += block().record(off)[4]) {
        std::uint8_t* r = block().record(off);
        const int type = store::RecordTypeIndex(r);
        if (type == store::kTypeColumn || type == store::kTypeGraceColumn) r[17] = kStoodBeforePaste;
    }
    const std::span<const std::uint8_t> bytes = m_form.bytes();
    const std::uint8_t* p = bytes.data() + m_item.recordsOffset;
    const std::uint8_t* end = p + m_item.recordsLength;
    bool skipFollowers = false;
    while (p < end) {
        const int length = copyFormLength(p);
        Bytes copy(p, p + length);
        p += length;
        std::uint8_t* r = copy.data();
        const TagWord tag = store::loadTag(r);
        const int type = store::RecordTypeIndexOfTag(tag);
        const bool follower = isOneOf(tag, {"bea~", "not~", "tup~", "all^", "ped^", "cre^"});
        if (follower && skipFollowers) continue;
        skipFollowers = false;
        place(r);
        bool overhangs = false;
        if (beyondEnd(r, overhangs)) {
            skipFollowers = true;
            if (type == store::kTypeStem) m_skipGroup = true;
            continue;
        }
        switch (type) {
            case store::kTypeColumn:
            case store::kTypeGraceColumn:
                m_column = copy;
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
                const int voice = r[19] & 3;
                m_skipGroup = !(m_request.voiceFilter & (1 << voice));
                if (!m_skipGroup && (r[18] >> 4) == 0) {
                    const store::ShortRect box = store::loadShortRect(r + 8);
                    enterStem({m_staff.left + box.left + store::loadI16(r + 6), m_staff.top + ((box.top + box.bottom + 1) >> 1)},
                              false);
                }
                break;
            }
            case store::kTypeNote: {
                if (m_skipGroup || m_stem.empty()) break;
                if ((m_firstStaff && (r[10] & 0x20)) || (m_lastStaff && (r[10] & 0x10))) break;  // cross-staff
                store::ShortRect sb = store::loadShortRect(m_stem.data() + 8);
                // A stem not yet laid out has no box of its own: its column's stands in.
                if (!m_column.empty()) {
                    const store::ShortRect cb = store::loadShortRect(m_column.data() + 8);
                    if (sb.right <= cb.left || sb.left >= cb.right) sb = cb;
                }
                const platform::Point at{m_staff.left + ((sb.left + sb.right + 1) >> 1),
                                         m_staff.bottom - ((m_height * (int(r[9]) - 128)) >> 3)};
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
                for (int off = m_newStem + block().record(m_newStem)[4]; off < block().sendOffset();) {
                    std::uint8_t* b = block().record(off);
                    if (store::loadTag(b) == tag) {
                        if (type == store::kTypeBeam) takeFields(off, r, 23, {16, 17, 18});
                        else takeFields(off, r, 11, {8, 9, 10, 11});
                        break;
                    }
                    if (!isOneOf(store::loadTag(b), {"not~", "beam", "bea~"})) break;
                    off += b[4];
                }
                break;
            case store::kTypeTuplet:
            case store::kTypeTupletCont:
                if (m_skipGroup || m_stem.empty()) break;
                m_pendingTuplet = copy;
                if (m_newStem >= 0) attachTuplet();
                break;
            case store::kTypeTie:
                if (!m_skipGroup && m_lastNote >= 0) m_ties[store::loadU16(r + 16)] = {m_lastNote, m_lastColumn, copy};
                break;
            case store::kTypeTieCont:
                if (!m_skipGroup) pasteTie(r);
                break;
            case store::kTypeTrill:
            case store::kTypeSlur:
            case store::kTypeHairpin:
                m_lineBegins[store::loadU16(r + 16)] = copy;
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

PasteOutcome PasteStaffRecordsForm(ScoreModel& model, const ValidatedClipboard& form, const PasteRequest& request) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx || form.firstKind() != ClipboardItemKind::StaffRecords) return {PasteStatus::NoTarget, false, 0};
    platform::Point at{};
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
        store::ClearRangeInStaves(*ctx, int(items.size()), at.x, form.recordsWidth(), &rest);
        store::SelectStaff(*ctx, store::kEditRow, first);
    }
    PasteOutcome outcome;
    const int midiWasOn = store::EnableMidiSync(0);
    bool any = false;
    std::map<std::uint16_t, std::uint16_t> arpeggioIds;
    for (std::size_t i = 0; i < items.size() && first + int(i) < staves; ++i) {
        store::SelectStaff(*ctx, store::kEditRow, first + int(i));
        RecordsPaste paste(model, *ctx, form, items[i], at.x, request, arpeggioIds);
        if (paste.run()) {
            any = true;
            model.RelinkLyricSyllables(store::kEditRow);
        }
        outcome.wholeMeasureRest = outcome.wholeMeasureRest || paste.wholeRest();
    }
    if (!arpeggioIds.empty()) LinkSystemArpeggios(&model, store::kEditRow);
    store::EnableMidiSync(midiWasOn);
    if (midiWasOn)
        for (std::size_t i = 0; i < items.size() && first + int(i) < staves; ++i) {
            store::SelectStaff(*ctx, store::kEditRow, first + int(i));
            store::RebuildStaffMidi(*ctx, store::kEditRow);
        }
    store::SelectStaff(*ctx, store::kEditRow, first);
    outcome.status = any ? PasteStatus::Pasted : PasteStatus::NothingPasted;
    return outcome;
}

}  // namespace model
