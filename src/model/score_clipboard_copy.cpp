// Copy: the selection of a score into a clipboard form.
#include <algorithm>
#include <array>
#include <cstring>

#include "model/score_clipboard.h"
#include "model/score_clipboard_styles.h"
#include "model/score_engine.h"
#include "store/block_layouts.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/selection_edits.h"
#include "store/sign_records.h"

namespace model {
namespace {

namespace sz = clipboard_sizes;
using store::TagWord;
using store::tagWord;

// When marked systems are gathered, a page with neither this bit nor the block mark is passed
// over, so its systems are not examined at all.
constexpr std::uint8_t kPageHoldsSelection = 0x40;

// A score part, page, system or staff block marked as selected as a whole.
template <class Block>
bool marked(Block block) {
    // The block is tested before its flags are read, so an empty reference answers false instead
    // of being followed.
    return block && (block.flags() & store::kBlockMarked);
}

// `p` must not point into `out`: inserting a vector's own bytes into itself is undefined, and
// growth may move them.
void append(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
// The low byte goes first whatever the host's byte order: 0x1234 becomes 34 12.
void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
// Signed values come through here as their two's complement, so a key of -3 is written FD FF FF
// FF.
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The string of key k in a staff block's string area ("" when k names none).
std::string staffString(store::StaffBlockRef b, int k) {
    // A key is the byte offset of an entry in the string area, whose entries begin at 4. The area
    // is walked entry by entry instead of jumping to `k`, so a key that points inside an entry
    // finds nothing. With entries at 4 (9 bytes long) and 13, key 13 is found and key 10 gives "".
    const int length = b.stringAreaLength();
    const int allocated = b.allocatedSize();
    if (k < 4 || k >= length || length > allocated) return {};
    for (int key = 4; key < length;) {
        const store::StaffStringEntryRef entry = b.stringEntry(key);
        const int n = entry.length();
        // Requiring at least 5 bytes makes every step move forward, so a damaged length cannot
        // keep the loop running, and no accepted entry reaches past the area.
        if (n < 5 || key + n > length) return {};
        if (key == k) {
            // The string is built by reading up to a NUL, so an entry without one must be turned
            // away first.
            if (!entry.isTerminated()) return {};
            return std::string(reinterpret_cast<const char*>(entry.chars()));
        }
        key += n;
    }
    return {};
}
// Makes the same walk as staffString but answers the entry's style. A key that names no entry
// gives 0, so such a text is copied with style 0, and style 0 counts as used.
int staffStringStyle(store::StaffBlockRef b, int k) {
    const int length = b.stringAreaLength();
    if (k < 4 || k >= length || length > b.allocatedSize()) return 0;
    for (int key = 4; key < length;) {
        const store::StaffStringEntryRef entry = b.stringEntry(key);
        const int n = entry.length();
        if (n < 5 || key + n > length) return 0;
        if (key == k) return entry.style();
        key += n;
    }
    return 0;
}

// These tags open a line. CopySelectedRecords writes each one together with its end records, which
// share the first three letters and have '^' as the fourth.
bool isLineBegin(TagWord tag) {
    return tag == tagWord("all8") || tag == tagWord("pedd") || tag == tagWord("sfzd") || tag == tagWord("ritt") ||
           tag == tagWord("acct") || tag == tagWord("cres");
}
// End records are not copied for their own selection; the begin record brings them along.
bool isLineEnd(TagWord tag) {
    return tag == tagWord("all^") || tag == tagWord("ped^") || tag == tagWord("sfz^") || tag == tagWord("rit^") ||
           tag == tagWord("acc^") || tag == tagWord("cre^");
}
// Records that belong to the stem before them. They are copied with a selected stem even when they
// are not selected themselves.
bool followsStem(TagWord tag) {
    return tag == tagWord("beam") || tag == tagWord("bea~") || tag == tagWord("not~") || tag == tagWord("tieb") ||
           tag == tagWord("tie-") || tag == tagWord("tupl") || tag == tagWord("tup~");
}
// Records that carry four points besides their box; both have to move together or the curve would
// leave its box.
bool isCurve(TagWord tag) {
    return tag == tagWord("tieb") || tag == tagWord("tie-") || tag == tagWord("slur") || tag == tagWord("slu-");
}

// Moves a copied full record left by d: its box and, for a curve, its points.
void shiftX(std::uint8_t* p, TagWord tag, int d) {
    // The view writes straight through `p`, so `p` must be the copied bytes and not the staff's
    // own record. The caller passes only records of the Full shape, as others are not treated as
    // having a box.
    const store::RecordView r(p);
    store::ShortRect box = r.box();
    box.left = std::int16_t(box.left - d);
    box.right = std::int16_t(box.right - d);
    r.setBox(box);
    if (!isCurve(tag)) return;
    const store::CurveRec curve(p);
    // Only x is made relative; y stays as it was in the source staff. With d = 300, a point at
    // (340, 52) becomes (40, 52).
    for (int i = 0; i < 4; ++i) curve.setPoint(i, std::int16_t(curve.pointX(i) - d), curve.pointY(i));
}

}  // namespace

// The copy forms of the selected records of one staff (x made relative to d); `usedStyles` gets
// the style of every copied text. Also the size when `out` is null.
int CopySelectedRecords(store::StaffBlockRef b, int shift, int staffIndex,
                        std::vector<std::uint8_t>* out, std::vector<bool>* usedStyles) {
    // Without `out` the same code fills a scratch buffer, so the measured size cannot differ from
    // what a real copy appends.
    std::vector<std::uint8_t> local;
    std::vector<std::uint8_t>& o = out ? *out : local;
    // `out` may already hold earlier items, so the result is the growth from here and not the
    // buffer's size.
    const std::size_t start = o.size();
    const int send = b.sendOffset();
    bool inStemGroup = false;
    bool columnCopied = false;
    // The walk starts after the staff's first record, which is therefore never copied, and stops
    // at the send offset.
    for (int off = store::RecordLength(b.record(0)); off < send;) {
        std::uint8_t* r = b.record(off);
        const int length = store::RecordView(r).length();
        // A length of zero would loop forever and one past the end would read beyond the records.
        // Either ends the walk, and what was copied so far is kept.
        if (length <= 0 || off + length > send) break;
        const TagWord tag = store::loadTag(r);
        const int type = store::RecordTypeIndexOfTag(tag);
        const bool selected = store::RecordView(r).isSelected();
        bool copy = selected;
        // A stem sets the group to its own selection, and the records that follow a stem then
        // inherit a selected state. Tuplet records leave the group open; any other kind closes it.
        // After an unselected stem, a following record is still copied if it is selected itself.
        if (type == store::kTypeStem) inStemGroup = selected;
        else if (inStemGroup && followsStem(tag)) copy = true;
        else if (!followsStem(tag) && type != store::kTypeTuplet && type != store::kTypeTupletCont) inStemGroup = false;
        // This comes after the stem and selection rules so that it overrides them: an end copied
        // here as well would appear twice, once alone and once behind its begin record.
        if (isLineEnd(tag)) copy = false;
        // An arpeggio needs a copied column somewhere before it on this staff. The flag is not
        // reset, so one copied column is enough for all later arpeggios.
        if (type == store::kTypeArpeggio && !columnCopied) copy = false;
        if (!copy) {
            off += length;
            continue;
        }
        // The place is kept as an index because the appends below may move the buffer, which would
        // leave a pointer dangling.
        const std::size_t at = o.size();
        if (type == store::kTypeColumn) {
            append(o, r, std::size_t(length));
            // The copy form of a column is the record, its string and a NUL. A column without text
            // still gets the lone NUL, so a reader can find where the form ends.
            const std::string text = staffString(b, store::ColumnRec(r).textKey());
            append(o, reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
            columnCopied = true;
        } else if (type == store::kTypeText) {
            append(o, r, std::size_t(length));
            // The key only has meaning inside this staff's string area, so the style number and
            // the characters themselves travel with the record: record, u16 style, string, NUL.
            const int k = store::TextRec(r).textKey();
            const int style = staffStringStyle(b, k);
            appendU16(o, std::uint16_t(std::max(style, 0)));
            if (usedStyles && style >= 0 && std::size_t(style) < usedStyles->size()) (*usedStyles)[std::size_t(style)] = true;
            const std::string text = staffString(b, k);
            append(o, reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
        } else if (isLineBegin(tag)) {
            append(o, r, std::size_t(length));
            const store::LineStartRec begin(r);
            // The count includes the begin record, so a line with 2 segments looks for one end. A
            // stored 0 is treated as 1.
            const int segments = std::max<int>(1, begin.segmentCount());
            const std::uint16_t link = begin.linkId();
            // The tag's first three letters sit in its low three bytes; the top byte is replaced
            // by '^', turning "cres" into "cre^".
            const TagWord endTag = (tag & 0x00FFFFFF) | (TagWord('^') << 24);
            int found = 1;
            // Ends are matched by tag and link id whether selected or not, so another line of the
            // same kind is not mixed in. The search stops as soon as the count is reached.
            for (int e = off + length; e < send && found < segments;) {
                const store::LineEndRec er(b.record(e));
                if (er.length() == 0) break;
                if (er.tag() == endTag && er.linkId() == link) {
                    append(o, er.data(), er.length());
                    ++found;
                }
                e += er.length();
            }
            // The count is rewritten to what was really appended, since a reader relies on it to
            // find the end of the item. A line of 3 segments with only one end on this staff is
            // written as 2.
            store::LineStartRec(&o[at]).setSegmentCount(std::uint16_t(found));
        } else {
            append(o, r, std::size_t(length));
            if (type == store::kTypeArpeggio) {
                // Which half of a cross-staff arpeggio this staff holds.
                const store::ArpeggioRec source(r), copied(&o[at]);
                // The two top bits are cleared before they are set, so marks left in the source do
                // not pass for staff information. An arpeggio that begins and ends on this staff
                // gets both bits.
                std::uint8_t flags = std::uint8_t(copied.workingMarks() & 0x3F);
                if (source.firstStaff() == staffIndex) flags |= store::ArpeggioRec::kCopiedFirstStaff;
                if (source.lastStaff() == staffIndex) flags |= store::ArpeggioRec::kCopiedLastStaff;
                copied.setWorkingMarks(flags);
            }
        }
        // The view is made only now, after the last append of this record, because its pointer
        // would not survive the buffer growing.
        const store::RecordView c(&o[at]);
        c.setSelected(false);
        if (store::recordShape(tag) == store::RecordShape::Full) shiftX(c.data(), tag, shift);
        off += length;
    }
    const int size = int(o.size() - start);
    if (!out) o.resize(start);
    return size;
}

namespace {

struct UsedTables {
    std::array<bool, 16> sizes{};
    std::array<bool, 256> parts{};
    std::array<bool, 36> staves{};
};
// Maps from an index in the source tables to its index in the excerpt. Unused entries hold -1,
// because 0 is a valid new index.
struct ExcerptMaps {
    std::array<int, 16> sizes;
    std::array<int, 256> parts;
    std::array<int, 36> staves;
    ExcerptMaps() {
        sizes.fill(-1);
        parts.fill(-1);
        staves.fill(-1);
    }
};

// Collects one level only: the sizes, parts and part staves that this layout names itself. What
// those part staves name in turn is added by buildExcerpt.
void noteUsed(store::StaffLayoutRef layout, UsedTables& used) {
    const int count = std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries);
    for (int i = 0; i < count; ++i) {
        const store::StaffLayoutEntryRef e = layout.entry(i);
        if (e.sizeIndex() < 16) used.sizes[e.sizeIndex()] = true;
        for (int v = 0; v < 4; ++v) used.parts[e.voicePart(v)] = true;
        if (e.partStaffRef() < 36) used.staves[e.partStaffRef()] = true;
    }
}

// Must run once per layout, and only after the maps are filled: a second run would take new
// numbers for old ones. With sizes 2 and 5 in use, 2 becomes 0 and 5 becomes 1. An index without a
// mapping is left alone.
void remapLayout(store::StaffLayoutRef layout, const ExcerptMaps& maps) {
    const int count = std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries);
    for (int i = 0; i < count; ++i) {
        const store::StaffLayoutEntryRef e = layout.entry(i);
        if (e.sizeIndex() < 16 && maps.sizes[e.sizeIndex()] >= 0) e.setSizeIndex(std::uint8_t(maps.sizes[e.sizeIndex()]));
        for (int v = 0; v < 4; ++v)
            if (maps.parts[e.voicePart(v)] >= 0) e.setVoicePart(v, std::uint8_t(maps.parts[e.voicePart(v)]));
        if (e.partStaffRef() < 36 && maps.staves[e.partStaffRef()] >= 0)
            e.setPartStaffRef(std::uint8_t(maps.staves[e.partStaffRef()]));
    }
}

// The excerpt of the context's tables and the score part's staff area, compacted to what the
// systems use; `maps` renumber the copied systems' layouts the same way.
std::vector<std::uint8_t> buildExcerpt(const store::ScoreContext& ctx, store::ScorePartBlockRef part,
                                       const std::vector<store::SystemBlockRef>& systems, ExcerptMaps& maps) {
    UsedTables used;
    const store::StaffLayoutRef partLayout = part.staffLayout();
    for (const store::SystemBlockRef& s : systems) {
        const store::StaffLayoutRef own = s.staffLayout();
        // A system without a layout of its own is shown by the part's layout, so that one decides
        // what it uses.
        noteUsed(own.setMark() ? own : partLayout, used);
    }
    // The part staves' own entries name sizes and parts too.
    const int partStaves = std::min<int>(partLayout.count(), store::StaffLayoutRef::kMaxEntries);
    // The additions are gathered in a copy and put back after the loop. They are needed because
    // the part staves' entries are remapped too, and a size or part missing here would keep its
    // old number.
    UsedTables staffUse = used;
    for (int e = 0; e < partStaves; ++e)
        if (used.staves[std::size_t(e)]) {
            store::StaffLayoutEntryRef entry = partLayout.entry(e);
            if (entry.sizeIndex() < 16) staffUse.sizes[entry.sizeIndex()] = true;
            for (int v = 0; v < 4; ++v) staffUse.parts[entry.voicePart(v)] = true;
        }
    used.sizes = staffUse.sizes;
    used.parts = staffUse.parts;

    // The excerpt is 98 + 13,320 bytes of tables followed by 7,136 bytes of the part's staff area,
    // 20,554 in all. Everything is copied first so that the leading bytes of each table survive,
    // and then the entries are cleared and refilled.
    std::vector<std::uint8_t> x(std::size_t(sz::kExcerpt), 0);
    std::memcpy(x.data(), ctx.tables, std::size_t(store::ScoreContext::kTablesSize));
    std::memcpy(x.data() + store::ScoreContext::kTablesSize, part.data() + store::ScorePartBlockRef::kStaffAreaOffset,
                std::size_t(store::ScorePartStaffAreaRef::kSize));
    // The casts only satisfy the reference types; the source tables are read and never written.
    // Reading from them, not from `x`, lets the entries in `x` be cleared beforehand.
    const store::StaffSizeTableRef srcSizes(const_cast<std::uint8_t*>(ctx.tables));
    const store::PartTableRef srcParts(const_cast<std::uint8_t*>(ctx.tables) + store::StaffSizeTableRef::kSize);
    store::StaffSizeTableRef sizes(x.data());
    store::PartTableRef parts(x.data() + store::StaffSizeTableRef::kSize);
    store::ScorePartStaffAreaRef area(x.data() + store::ScoreContext::kTablesSize);
    const store::ScorePartStaffAreaRef srcArea = part.staffArea();

    // Staff sizes and part entries move down in order.
    for (int i = 0; i < store::StaffSizeTableRef::kMaxEntries; ++i) sizes.setEntry(i, 0, 0, 0);
    // Used entries close up in their old order: if 0, 2 and 3 are used they become 0, 1 and 2, and
    // the map records each move.
    int n = 0;
    for (int i = 0; i < std::min<int>(srcSizes.count(), 16); ++i)
        if (used.sizes[std::size_t(i)]) {
            sizes.setEntry(n, srcSizes.lines(i), srcSizes.height(i), srcSizes.spacing(i));
            maps.sizes[std::size_t(i)] = n++;
        }
    sizes.setCount(std::int16_t(n));
    // The first 8 bytes stay as copied; only the entries behind them are cleared, so no unused
    // part is left in the form.
    std::memset(x.data() + store::StaffSizeTableRef::kSize + 8, 0, std::size_t(store::PartTableRef::kSize - 8));
    n = 0;
    for (int i = 0; i < std::min<int>(srcParts.count(), 256); ++i)
        if (used.parts[std::size_t(i)]) {
            std::memcpy(parts.entry(n).data(), srcParts.entry(i).data(), std::size_t(store::PartEntryRef::kSize));
            maps.parts[std::size_t(i)] = n++;
        }
    parts.setCount(std::int16_t(n));
    // Part staves: layout entry, names and voice settings of one staff move together.
    std::memset(x.data() + store::ScoreContext::kTablesSize + 8, 0, std::size_t(store::ScorePartStaffAreaRef::kSize - 8));
    n = 0;
    for (int e = 0; e < partStaves; ++e)
        if (used.staves[std::size_t(e)]) {
            std::memcpy(area.staffLayout().entry(n).data(), srcArea.staffLayout().entry(e).data(),
                        std::size_t(store::StaffLayoutEntryRef::kSize));
            std::memcpy(area.staffName(n).data(), srcArea.staffName(e).data(), std::size_t(store::StaffNameEntryRef::kSize));
            for (int v = 0; v < 4; ++v)
                std::memcpy(area.voiceSettings(n, v).data(), srcArea.voiceSettings(e, v).data(),
                            std::size_t(store::VoiceSettingsRef::kSize));
            maps.staves[std::size_t(e)] = n++;
        }
    // The count has to be set before the remapping, which goes by it, and the remapping has to
    // come last, when all three maps are complete.
    area.staffLayout().setCount(std::uint16_t(n));
    remapLayout(area.staffLayout(), maps);
    return x;
}

// A staff block as a kind 2 item: its mark cleared, the bar lines' MIDI ids and measure numbers 0.
void appendStaffImage(std::vector<std::uint8_t>& out, store::StaffBlockRef b) {
    out.push_back(std::uint8_t(ClipboardItemKind::StaffImage));
    const std::size_t at = out.size();
    // The image is the whole allocated block, not just the used records, because its string area
    // and size words belong to it.
    append(out, b.data(), b.allocatedSize());
    store::StaffBlockRef copy(&out[at]);
    // Only the copy is changed; the score keeps its marks.
    copy.setFlags(std::uint8_t(copy.flags() & ~store::kBlockMarked));
    for (int off = 0; off < copy.sendOffset();) {
        const store::RecordView r(copy.record(off));
        if (r.length() == 0) break;
        if (r.type() == store::kTypeBarLine) {
            const store::BarLineRec bar(r.data());
            bar.setLinkId(0);
            bar.setMeasureNumber(0);
        }
        off += r.length();
    }
}

void appendSystem(std::vector<std::uint8_t>& out, store::SystemBlockRef system, const ExcerptMaps& maps) {
    // The kind byte is left to the caller, since the first system of a system copy has more in
    // front of its block than the others.
    const std::size_t at = out.size();
    append(out, system.data(), store::SystemBlockRef::kSize);
    const store::SystemBlockRef copy(&out[at]);
    copy.setFlags(std::uint8_t(copy.flags() & ~store::kBlockMarked));
    // The flags and layout must be finished before the staves are appended: `copy` points into
    // `out` and is no longer valid once it grows. The loop below therefore reads the source
    // `system`.
    remapLayout(copy.staffLayout(), maps);
    const int staves = std::min<int>(system.staffCount(), store::kMaxStaves);
    for (int s = 0; s < staves; ++s) {
        platform::BlockLock staff(system.staffHandle(s));
        appendStaffImage(out, store::StaffBlockRef(staff.data()));
    }
}

template <class Ref>
Ref lockRef(platform::BlockLock& lock, store::BlockHandle h) {
    lock = platform::BlockLock(h);
    return Ref(lock.data());
}

void writeStyles(std::vector<std::uint8_t>& out, const CTextStyleTable& styles, const std::vector<bool>& used) {
    appendU16(out, std::uint16_t(styles.GetSize()));
    for (int i = 0; i < styles.GetSize(); ++i) {
        // The style is changed as a local copy. The used bit is cleared first, so one left from an
        // earlier copy does not survive.
        TextStyle s = styles.GetAt(i);
        std::uint32_t flags = s.flags() & ~TextStyle::kUsedByCopy;
        if (std::size_t(i) < used.size() && used[std::size_t(i)]) flags |= TextStyle::kUsedByCopy;
        s.setFlags(flags);
        append(out, s.bytes().data(), TextStyle::kSize);
    }
}

}  // namespace

// Tries the choices from large to small and takes the first that yields something: the whole part,
// then marked systems, then records. The items are built first and the styles put in front
// afterwards. The walk row is used to find the blocks and gets its position back on the failure
// path as well as at the end.
std::vector<std::uint8_t> CopySelectionToBytes(ScoreEngine& engine) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return {};
    store::CursorPosition row3;
    store::GetCursorPosition(*ctx, store::kWalkRow, row3);
    if (!store::DescendToFirstStaff(*ctx, store::kEditRow) || !store::SyncCursorRow(*ctx, store::kWalkRow, store::kEditRow)) {
        store::SetCursorPosition(*ctx, store::kWalkRow, row3);
        return {};
    }
    const CTextStyleTable& styles = engine.m_TextStyles;
    std::vector<bool> used(std::size_t(styles.GetSize()), false);
    std::vector<std::uint8_t> items;

    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, store::kWalkRow);
    // The block references point into locked memory, so the locks are gathered here and held until
    // the function returns.
    std::vector<platform::BlockLock> locks;
    auto pagesOf = [&](store::ScorePartBlockRef p) {
        std::vector<store::PageBlockRef> pages;
        for (int i = 0; i < std::min<int>(p.pageCount(), store::kMaxPages); ++i) {
            locks.emplace_back(p.pageHandle(i));
            pages.emplace_back(locks.back().data());
        }
        return pages;
    };
    auto systemsOf = [&](store::PageBlockRef page) {
        std::vector<store::SystemBlockRef> systems;
        for (int i = 0; i < std::min<int>(page.systemCount(), store::kMaxSystems); ++i) {
            locks.emplace_back(page.systemHandle(i));
            systems.emplace_back(locks.back().data());
        }
        return systems;
    };

    if (marked(part)) {
        // Every system is collected before anything is written, because the excerpt precedes the
        // systems and its maps must cover all of them.
        std::vector<store::SystemBlockRef> all;
        const std::vector<store::PageBlockRef> pages = pagesOf(part);
        for (const auto& page : pages)
            for (const auto& s : systemsOf(page)) all.push_back(s);
        ExcerptMaps maps;
        const std::vector<std::uint8_t> excerpt = buildExcerpt(*ctx, part, all, maps);
        items.push_back(std::uint8_t(ClipboardItemKind::ScorePart));
        append(items, excerpt.data(), excerpt.size());
        const std::size_t at = items.size();
        append(items, part.data(), store::ScorePartBlockRef::kSize);
        // Valid only until the next append to `items`, so the mark is cleared at once. The same
        // holds for the copied page below.
        const store::ScorePartBlockRef copiedPart(&items[at]);
        copiedPart.setFlags(std::uint8_t(copiedPart.flags() & ~store::kBlockMarked));
        for (const auto& page : pages) {
            items.push_back(std::uint8_t(ClipboardItemKind::Page));
            const std::size_t p = items.size();
            append(items, page.data(), store::PageBlockRef::kSize);
            const store::PageBlockRef copiedPage(&items[p]);
            copiedPage.setFlags(std::uint8_t(copiedPage.flags() & ~store::kBlockMarked));
            // Systems inside a part copy have just their kind byte: the count and excerpt are left
            // out, as the part item already carries the excerpt.
            for (const auto& s : systemsOf(page)) {
                items.push_back(std::uint8_t(ClipboardItemKind::System));
                appendSystem(items, s, maps);
            }
        }
    } else if (part) {
        std::vector<store::SystemBlockRef> chosen;
        for (const auto& page : pagesOf(part)) {
            if (!(page.flags() & kPageHoldsSelection) && !marked(page)) continue;
            for (const auto& s : systemsOf(page))
                if (marked(s)) chosen.push_back(s);
        }
        if (!chosen.empty()) {
            ExcerptMaps maps;
            const std::vector<std::uint8_t> excerpt = buildExcerpt(*ctx, part, chosen, maps);
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                items.push_back(std::uint8_t(ClipboardItemKind::System));
                // The long form is 1 + 2 + 1 + 20,554 + 596 = 21,154 bytes; each later system
                // starts with 1 + 596 = 597. The staff images follow in both cases.
                if (i == 0) {
                    appendU16(items, std::uint16_t(chosen.size()));
                    items.push_back(std::uint8_t(ClipboardItemKind::System));
                    append(items, excerpt.data(), excerpt.size());
                }
                appendSystem(items, chosen[i], maps);
            }
        } else if (store::PageBlockRef page = store::CurrentPageBlock(*ctx, store::kWalkRow)) {
            // Records of the marked staves of the first system that has one.
            for (const auto& system : systemsOf(page)) {
                const int staves = std::min<int>(system.staffCount(), store::kMaxStaves);
                std::vector<store::StaffBlockRef> blocks;
                for (int s = 0; s < staves; ++s) {
                    locks.emplace_back(system.staffHandle(s));
                    blocks.emplace_back(locks.back().data());
                }
                int first = -1, last = -1;
                // Becomes the smallest left edge among the first selected records of the marked
                // staves, starting from the system's right edge. One value for all staves keeps
                // them aligned: with first records at 420 and 390, d is 390 and they land at 30
                // and 0.
                int d = system.rect().get().right;
                for (int s = 0; s < staves; ++s) {
                    if (!marked(blocks[std::size_t(s)])) continue;
                    const int off = store::FirstSelectedRecordOffset(blocks[std::size_t(s)]);
                    if (off < 0) continue;
                    const store::RecordView r(blocks[std::size_t(s)].record(off));
                    if (r.shape() == store::RecordShape::Full) d = std::min<int>(d, r.box().left);
                    if (first < 0) first = s;
                    last = s;
                }
                if (first < 0) continue;
                // Staves between the first and last are visited even when unmarked, and give an
                // item if they hold selected records.
                for (int s = first; s <= last; ++s) {
                    store::StaffBlockRef b = blocks[std::size_t(s)];
                    // The measuring call keeps a staff with nothing to copy from leaving a header
                    // without records.
                    if (CopySelectedRecords(b, d, s, nullptr, nullptr) <= 0) continue;
                    items.push_back(std::uint8_t(ClipboardItemKind::StaffRecords));
                    appendU16(items, std::uint16_t(b.staffHeight()));
                    int clef = 1, key = 0;
                    for (int off = 0; off < b.sendOffset() && store::RecordView(b.record(off)).length();) {
                        const store::RecordView r(b.record(off));
                        const int type = r.type();
                        if (type == store::kTypeClef && clef == 1) clef = store::ClefRec(r.data()).clefCode();
                        if (type == store::kTypeKeySig && key == 0) {
                            const store::KeySigRec k(r.data());
                            // Sharps count up and flats down: two sharps give 2, three flats give
                            // -3.
                            key = k.kind() == store::KeySigRec::kSharps ? k.count() : -int(k.count());
                        }
                        off += r.length();
                    }
                    appendU32(items, std::uint32_t(clef));
                    appendU32(items, std::uint32_t(key));
                    CopySelectedRecords(b, d, s, &items, &used);
                    items.insert(items.end(), std::size_t(sz::kStaffRecordsTail), 0);
                }
                break;
            }
        }
    }
    store::SetCursorPosition(*ctx, store::kWalkRow, row3);
    // Returning here leaves the clipboard's style table as the previous copy set it.
    if (items.empty()) return {};

    // A second buffer is needed because the styles stand first in the form, but which of them are
    // used is known only after the items are built.
    std::vector<std::uint8_t> out;
    writeStyles(out, styles, used);
    out.insert(out.end(), items.begin(), items.end());
    // No item kind is 0, so this byte cannot be taken for another item.
    out.push_back(0);
    SetClipboardStyles(styles, used);
    return out;
}

}  // namespace model
