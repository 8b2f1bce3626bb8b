// Copy: the selection of a score into a clipboard form.
#include <algorithm>
#include <array>
#include <cstring>

#include "model/score_clipboard.h"
#include "model/score_clipboard_styles.h"
#include "model/score_engine.h"
#include "store/block_layouts.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/selection_edits.h"

namespace model {
namespace {

namespace sz = clipboard_sizes;
using store::TagWord;
using store::tagWord;

constexpr std::uint8_t kSelectedRecord = 0x01;
constexpr std::uint8_t kPageHoldsSelection = 0x40;

bool marked(const std::uint8_t* block) { return block && (block[0] & store::kBlockMarked); }

void append(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// The string of key k in a staff block's string area ("" when k names none).
std::string staffString(store::StaffBlockRef b, int k) {
    const int length = b.stringAreaLength();
    const int allocated = b.allocatedSize();
    if (k < 4 || k >= length || length > allocated) return {};
    const std::uint8_t* end = b.data() + allocated;
    for (int key = 4; key < length;) {
        const int n = store::loadI16(end - key);
        if (n < 5 || key + n > length) return {};
        if (key == k) {
            if (end[-key - 1] != 0) return {};
            return std::string(reinterpret_cast<const char*>(end - key - n + 4));
        }
        key += n;
    }
    return {};
}
int staffStringStyle(store::StaffBlockRef b, int k) {
    const int length = b.stringAreaLength();
    if (k < 4 || k >= length || length > b.allocatedSize()) return 0;
    const std::uint8_t* end = b.data() + b.allocatedSize();
    for (int key = 4; key < length;) {
        const int n = store::loadI16(end - key);
        if (n < 5 || key + n > length) return 0;
        if (key == k) return store::loadI16(end - key + 2);
        key += n;
    }
    return 0;
}

bool isLineBegin(TagWord tag) {
    return tag == tagWord("all8") || tag == tagWord("pedd") || tag == tagWord("sfzd") || tag == tagWord("ritt") ||
           tag == tagWord("acct") || tag == tagWord("cres");
}
bool isLineEnd(TagWord tag) {
    return tag == tagWord("all^") || tag == tagWord("ped^") || tag == tagWord("sfz^") || tag == tagWord("rit^") ||
           tag == tagWord("acc^") || tag == tagWord("cre^");
}
bool followsStem(TagWord tag) {
    return tag == tagWord("beam") || tag == tagWord("bea~") || tag == tagWord("not~") || tag == tagWord("tieb") ||
           tag == tagWord("tie-") || tag == tagWord("tupl") || tag == tagWord("tup~");
}
bool isCurve(TagWord tag) {
    return tag == tagWord("tieb") || tag == tagWord("tie-") || tag == tagWord("slur") || tag == tagWord("slu-");
}

void shiftX(std::uint8_t* p, int offset, int d) { store::storeI16(p + offset, std::int16_t(store::loadI16(p + offset) - d)); }

}  // namespace

// The copy forms of the selected records of one staff (x made relative to d); `usedStyles` gets
// the style of every copied text. Also the size when `out` is null.
int CopySelectedRecords(store::StaffBlockRef b, int shift, int staffIndex,
                        std::vector<std::uint8_t>* out, std::vector<bool>* usedStyles) {
    std::vector<std::uint8_t> local;
    std::vector<std::uint8_t>& o = out ? *out : local;
    const std::size_t start = o.size();
    const int send = b.sendOffset();
    bool inStemGroup = false;
    bool columnCopied = false;
    for (int off = store::RecordLength(b.record(0)); off < send;) {
        std::uint8_t* r = b.record(off);
        const int length = r[4];
        if (length <= 0 || off + length > send) break;
        const TagWord tag = store::loadTag(r);
        const int type = store::RecordTypeIndexOfTag(tag);
        const bool selected = r[5] & kSelectedRecord;
        bool copy = selected;
        if (type == store::kTypeStem) inStemGroup = selected;
        else if (inStemGroup && followsStem(tag)) copy = true;
        else if (!followsStem(tag) && type != store::kTypeTuplet && type != store::kTypeTupletCont) inStemGroup = false;
        if (isLineEnd(tag)) copy = false;
        if (type == store::kTypeArpeggio && !columnCopied) copy = false;
        if (!copy) {
            off += length;
            continue;
        }
        const std::size_t at = o.size();
        if (type == store::kTypeColumn) {
            append(o, r, std::size_t(length));
            const std::string text = staffString(b, store::loadI16(r + 22));
            append(o, reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
            columnCopied = true;
        } else if (type == store::kTypeText) {
            append(o, r, std::size_t(length));
            const int k = store::loadI16(r + 16);
            const int style = staffStringStyle(b, k);
            appendU16(o, std::uint16_t(std::max(style, 0)));
            if (usedStyles && style >= 0 && std::size_t(style) < usedStyles->size()) (*usedStyles)[std::size_t(style)] = true;
            const std::string text = staffString(b, k);
            append(o, reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1);
        } else if (isLineBegin(tag)) {
            append(o, r, std::size_t(length));
            const int segments = std::max<int>(1, store::loadU16(r + 18));
            const std::uint16_t link = store::loadU16(r + 16);
            const TagWord endTag = (tag & 0x00FFFFFF) | (TagWord('^') << 24);
            int found = 1;
            for (int e = off + length; e < send && found < segments;) {
                const std::uint8_t* er = b.record(e);
                if (er[4] == 0) break;
                if (store::loadTag(er) == endTag && store::loadU16(er + 10) == link) {
                    append(o, er, er[4]);
                    ++found;
                }
                e += er[4];
            }
            store::storeU16(&o[at + 18], std::uint16_t(found));
        } else {
            append(o, r, std::size_t(length));
            if (type == store::kTypeArpeggio) {
                // Which half of a cross-staff arpeggio this staff holds.
                std::uint8_t& flags = o[at + 21];
                flags = std::uint8_t(flags & 0x3F);
                if (r[18] == staffIndex) flags |= 0x40;
                if (r[19] == staffIndex) flags |= 0x80;
            }
        }
        std::uint8_t* c = &o[at];
        c[5] = std::uint8_t(c[5] & ~kSelectedRecord);
        if (store::recordShape(tag) == store::RecordShape::Full) {
            shiftX(c, 8, shift);
            shiftX(c, 12, shift);
            if (isCurve(tag))
                for (int i = 0; i < 4; ++i) shiftX(c, 22 + 4 * i, shift);
        }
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

void noteUsed(store::StaffLayoutRef layout, UsedTables& used) {
    const int count = std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries);
    for (int i = 0; i < count; ++i) {
        const store::StaffLayoutEntryRef e = layout.entry(i);
        if (e.sizeIndex() < 16) used.sizes[e.sizeIndex()] = true;
        for (int v = 0; v < 4; ++v) used.parts[e.voicePart(v)] = true;
        if (e.partStaffRef() < 36) used.staves[e.partStaffRef()] = true;
    }
}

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
        noteUsed(own.setMark() ? own : partLayout, used);
    }
    // The part staves' own entries name sizes and parts too.
    const int partStaves = std::min<int>(partLayout.count(), store::StaffLayoutRef::kMaxEntries);
    UsedTables staffUse = used;
    for (int e = 0; e < partStaves; ++e)
        if (used.staves[std::size_t(e)]) {
            store::StaffLayoutEntryRef entry = partLayout.entry(e);
            if (entry.sizeIndex() < 16) staffUse.sizes[entry.sizeIndex()] = true;
            for (int v = 0; v < 4; ++v) staffUse.parts[entry.voicePart(v)] = true;
        }
    used.sizes = staffUse.sizes;
    used.parts = staffUse.parts;

    std::vector<std::uint8_t> x(std::size_t(sz::kExcerpt), 0);
    std::memcpy(x.data(), ctx.tables, std::size_t(store::ScoreContext::kTablesSize));
    std::memcpy(x.data() + store::ScoreContext::kTablesSize, part.data() + store::ScorePartBlockRef::kStaffAreaOffset,
                std::size_t(store::ScorePartStaffAreaRef::kSize));
    const store::StaffSizeTableRef srcSizes(const_cast<std::uint8_t*>(ctx.tables));
    const store::PartTableRef srcParts(const_cast<std::uint8_t*>(ctx.tables) + store::StaffSizeTableRef::kSize);
    store::StaffSizeTableRef sizes(x.data());
    store::PartTableRef parts(x.data() + store::StaffSizeTableRef::kSize);
    store::ScorePartStaffAreaRef area(x.data() + store::ScoreContext::kTablesSize);
    const store::ScorePartStaffAreaRef srcArea = part.staffArea();

    // Staff sizes and part entries move down in order.
    std::memset(x.data() + 2, 0, std::size_t(store::StaffSizeTableRef::kSize - 2));
    int n = 0;
    for (int i = 0; i < std::min<int>(srcSizes.count(), 16); ++i)
        if (used.sizes[std::size_t(i)]) {
            sizes.setEntry(n, srcSizes.lines(i), srcSizes.height(i), srcSizes.spacing(i));
            maps.sizes[std::size_t(i)] = n++;
        }
    sizes.setCount(std::int16_t(n));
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
    area.staffLayout().setCount(std::uint16_t(n));
    remapLayout(area.staffLayout(), maps);
    return x;
}

// A staff block as a kind 2 item: its mark cleared, the bar lines' MIDI ids and measure numbers 0.
void appendStaffImage(std::vector<std::uint8_t>& out, store::StaffBlockRef b) {
    out.push_back(std::uint8_t(ClipboardItemKind::StaffImage));
    const std::size_t at = out.size();
    append(out, b.data(), b.allocatedSize());
    std::uint8_t* c = &out[at];
    c[0] = std::uint8_t(c[0] & ~store::kBlockMarked);
    store::StaffBlockRef copy(c);
    for (int off = 0; off < copy.sendOffset();) {
        std::uint8_t* r = copy.record(off);
        if (r[4] == 0) break;
        if (store::RecordTypeIndex(r) == store::kTypeBarLine) {
            store::storeU16(r + 16, 0);
            store::storeU16(r + 20, 0);
        }
        off += r[4];
    }
}

void appendSystem(std::vector<std::uint8_t>& out, store::SystemBlockRef system, const ExcerptMaps& maps) {
    const std::size_t at = out.size();
    append(out, system.data(), store::SystemBlockRef::kSize);
    std::uint8_t* c = &out[at];
    c[0] = std::uint8_t(c[0] & ~store::kBlockMarked);
    remapLayout(store::SystemBlockRef(c).staffLayout(), maps);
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
        TextStyle s = styles.GetAt(i);
        std::uint32_t flags = s.flags() & ~TextStyle::kUsedByCopy;
        if (std::size_t(i) < used.size() && used[std::size_t(i)]) flags |= TextStyle::kUsedByCopy;
        s.setFlags(flags);
        append(out, s.bytes().data(), TextStyle::kSize);
    }
}

}  // namespace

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

    if (part && marked(part.data())) {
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
        items[at] = std::uint8_t(items[at] & ~store::kBlockMarked);
        for (const auto& page : pages) {
            items.push_back(std::uint8_t(ClipboardItemKind::Page));
            const std::size_t p = items.size();
            append(items, page.data(), store::PageBlockRef::kSize);
            items[p] = std::uint8_t(items[p] & ~store::kBlockMarked);
            for (const auto& s : systemsOf(page)) {
                items.push_back(std::uint8_t(ClipboardItemKind::System));
                appendSystem(items, s, maps);
            }
        }
    } else if (part) {
        std::vector<store::SystemBlockRef> chosen;
        for (const auto& page : pagesOf(part)) {
            if (!(page.flags() & kPageHoldsSelection) && !marked(page.data())) continue;
            for (const auto& s : systemsOf(page))
                if (marked(s.data())) chosen.push_back(s);
        }
        if (!chosen.empty()) {
            ExcerptMaps maps;
            const std::vector<std::uint8_t> excerpt = buildExcerpt(*ctx, part, chosen, maps);
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                items.push_back(std::uint8_t(ClipboardItemKind::System));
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
                int d = system.rect().get().right;
                for (int s = 0; s < staves; ++s) {
                    if (!marked(blocks[std::size_t(s)].data())) continue;
                    const int off = store::FirstSelectedRecordOffset(blocks[std::size_t(s)]);
                    if (off < 0) continue;
                    const std::uint8_t* r = blocks[std::size_t(s)].record(off);
                    if (store::recordShape(store::loadTag(r)) == store::RecordShape::Full)
                        d = std::min<int>(d, store::loadI16(r + 8));
                    if (first < 0) first = s;
                    last = s;
                }
                if (first < 0) continue;
                for (int s = first; s <= last; ++s) {
                    store::StaffBlockRef b = blocks[std::size_t(s)];
                    if (CopySelectedRecords(b, d, s, nullptr, nullptr) <= 0) continue;
                    items.push_back(std::uint8_t(ClipboardItemKind::StaffRecords));
                    appendU16(items, std::uint16_t(b.staffHeight()));
                    int clef = 1, key = 0;
                    for (int off = 0; off < b.sendOffset() && b.record(off)[4];) {
                        const std::uint8_t* r = b.record(off);
                        const int type = store::RecordTypeIndex(r);
                        if (type == store::kTypeClef && clef == 1) clef = r[16] & 0x7F;
                        if (type == store::kTypeKeySig && key == 0) key = r[20] == 16 ? r[21] : -int(r[21]);
                        off += r[4];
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
    if (items.empty()) return {};

    std::vector<std::uint8_t> out;
    writeStyles(out, styles, used);
    out.insert(out.end(), items.begin(), items.end());
    out.push_back(0);
    SetClipboardStyles(styles, used);
    return out;
}

}  // namespace model
