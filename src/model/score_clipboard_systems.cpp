// Paste of whole systems: the form's tables merged into the score, new systems built from the
// copied system blocks and staff images.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>
#include <cstring>

#include "model/score_clipboard.h"
#include "model/score_clipboard_styles.h"
#include "model/score_engine.h"
#include "model/staff_text_store.h"
#include "platform/strings.h"
#include "store/block_layouts.h"
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/selection_edits.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/structure_edits.h"
#include "store/record_types.h"
#include "store/score_tree.h"

namespace model {
namespace {

namespace sz = clipboard_sizes;

struct PasteMaps {
    std::array<int, 16> sizes;
    std::array<int, 256> parts;
    std::array<int, 36> staves;
};

bool sameText(const char* a, std::size_t na, const char* b, std::size_t nb) {
    return std::string(a, store::fieldLength(a, na)) == std::string(b, store::fieldLength(b, nb));
}

// The staves of the form's excerpt against the target part's (when the score has more than one
// part), then its tables merged into the score. False when the staves differ.
bool matchExcerpt(ScoreEngine& engine, store::ScoreContext& ctx, const std::uint8_t* excerpt, PasteMaps& maps) {
    std::vector<std::uint8_t> x(excerpt, excerpt + sz::kExcerpt);
    store::ScorePartStaffAreaRef area(x.data() + store::ScoreContext::kTablesSize);
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, store::kEditRow);
    if (!part) return false;
    if (store::ScorePartCount(ctx, store::kEditRow) > 1) {
        const int n = area.staffLayout().count();
        if (n != part.staffLayout().count()) return false;
        for (int i = 0; i < n; ++i) {
            const store::StaffNameEntryRef a = area.staffName(i), b = part.staffName(i);
            if (!sameText(a.name(), store::StaffNameEntryRef::kNameSize, b.name(), store::StaffNameEntryRef::kNameSize) ||
                !sameText(a.abbreviation(), store::StaffNameEntryRef::kAbbreviationSize, b.abbreviation(),
                          store::StaffNameEntryRef::kAbbreviationSize))
                return false;
        }
    }
    engine.MergeStaffSizes(store::StaffSizeTableRef(x.data()), maps.sizes, nullptr);
    engine.MergePartEntries(store::PartTableRef(x.data() + store::StaffSizeTableRef::kSize), maps.parts, nullptr);
    // The excerpt's staves in the score's numbering before they are matched by their parts.
    store::StaffLayoutRef layout = area.staffLayout();
    for (int i = 0; i < std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries); ++i) {
        store::StaffLayoutEntryRef e = layout.entry(i);
        if (maps.sizes[e.sizeIndex() & 15] >= 0) e.setSizeIndex(std::uint8_t(maps.sizes[e.sizeIndex() & 15]));
        for (int v = 0; v < 4; ++v)
            if (maps.parts[e.voicePart(v)] >= 0) e.setVoicePart(v, std::uint8_t(maps.parts[e.voicePart(v)]));
    }
    engine.MergePartStaves(area, maps.staves);
    return true;
}

void remapSystemLayout(store::StaffLayoutRef layout, const PasteMaps& maps) {
    for (int i = 0; i < std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries); ++i) {
        store::StaffLayoutEntryRef e = layout.entry(i);
        const int size = maps.sizes[e.sizeIndex() & 15];
        e.setSizeIndex(std::uint8_t(size >= 0 ? size : 0));
        for (int v = 0; v < 4; ++v) {
            const int p = maps.parts[e.voicePart(v)];
            e.setVoicePart(v, std::uint8_t(p >= 0 ? p : 0));
        }
        const int staff = maps.staves[std::size_t(e.partStaffRef() % 36)];
        e.setPartStaffRef(std::uint8_t(staff >= 0 ? staff : 0));
    }
}

// A staff after row 0's (first when the system has none) holding a copy of the image. The
// image was validated, so its size is a step of the block's growth.
bool pasteStaffImage(ScoreEngine& engine, const std::uint8_t* image, int size, bool first, std::uint8_t voiceFilter) {
    store::ScoreContext& ctx = *engine.GetContext();
    const store::StaffBlockRef source(const_cast<std::uint8_t*>(image));
    if (!store::InsertStaff(ctx, first ? 0 : 1, source.rect().get())) return false;
    while (store::CurrentStaffBlock(ctx, store::kEditRow).allocatedSize() < size)
        if (!store::GrowStaffBlock(ctx, store::kEditRow)) return false;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
    std::memcpy(b.data(), image, std::size_t(size));
    b.setFlags(std::uint8_t(b.flags() & ~store::kBlockMarked));
    if (store::StaffRecordSlot* slot = store::CurrentStaffSlot(ctx, store::kEditRow))
        *slot = store::StaffRecordSlot{0, 0, 0, 0, 0, 0, b.records()};
    store::SetStaffRecordsSelected(b, false);
    // The columns' lyrics stay behind unless the user asked for them.
    if (!PasteLyricsOption()) {
        StaffTextStore texts(&engine, store::kEditRow);
        for (int off = 0; off < b.sendOffset(); off += store::RecordView(b.record(off)).length()) {
            const int type = store::RecordTypeIndex(b.record(off));
            if (type != store::kTypeColumn && type != store::kTypeGraceColumn) continue;
            store::ColumnRec column(b.record(off));
            if (column.textKey() <= 0) continue;
            const int key = column.textKey();
            column.setTextKey(0);
            texts.RemoveString(key);
        }
    }
    // Texts take the styles they were given in this score.
    for (int off = 0; off < b.sendOffset(); off += store::RecordView(b.record(off)).length()) {
        std::uint8_t* r = b.record(off);
        if (store::RecordTypeIndex(r) != store::kTypeText) continue;
        const int k = store::TextRec(r).textKey();
        if (k < 4 || k >= b.stringAreaLength()) continue;
        const store::StaffStringEntryRef entry = b.stringEntry(k);
        entry.setStyle(std::int16_t(MappedClipboardStyle(entry.style())));
    }
    if ((voiceFilter & 0x0F) != 0x0F) {
        // One entry per voice: non-zero deletes that voice's stems.
        std::uint32_t mask[4];
        for (int v = 0; v < 4; ++v) mask[v] = (voiceFilter & (1 << v)) ? 0 : 1;
        int rest = 0;
        store::DeleteSelectedRecords(ctx, false, mask, &rest);
    }
    return true;
}

// A system inserted at `position` beside row 0's (row 0 at system level or deeper) from the
// system block at `offset` and the staff images after it; `offset` moves past them.
bool pasteSystemBlock(ScoreEngine& engine, std::span<const std::uint8_t> bytes, std::size_t& offset, int position,
                      const PasteMaps& maps, std::uint8_t voiceFilter) {
    store::ScoreContext& ctx = *engine.GetContext();
    const std::uint8_t* block = bytes.data() + offset;
    const store::SystemBlockRef copied(const_cast<std::uint8_t*>(block));
    if (store::CursorLevel(ctx, store::kEditRow) > store::kLevelSystem) store::DeselectStaff(ctx, store::kEditRow);
    if (!store::InsertChildBlock(ctx, store::kLevelSystem, position)) return false;
    // The new system takes the copied block; its staves are the copied images.
    store::SystemBlockRef system = store::CurrentSystemBlock(ctx, store::kEditRow);
    std::memcpy(system.data(), block, std::size_t(store::SystemBlockRef::kSize));
    std::memset(system.staffHandles(), 0, 4 * std::size_t(store::kMaxStaves));
    system.setStaffCount(0);
    system.setFlags(std::uint8_t(system.flags() & ~store::kBlockMarked));
    remapSystemLayout(system.staffLayout(), maps);
    const int staves = copied.staffCount();
    offset += std::size_t(store::SystemBlockRef::kSize);
    for (int st = 0; st < staves; ++st) {
        const std::uint8_t* image = bytes.data() + offset + 1;
        const int size = store::StaffBlockRef(const_cast<std::uint8_t*>(image)).allocatedSize();
        if (!pasteStaffImage(engine, image, size, st == 0, voiceFilter)) return false;
        offset += 1 + std::size_t(size);
    }
    store::DeselectStaff(ctx, store::kEditRow);
    return true;
}

// Calls `visit` on each system of row 0's score part from (page, system) on, in score order,
// until it answers false. Row 0 is left at score-part level.
template <class Visit>
void forSystemsFrom(ScoreEngine& working, int page, int system, Visit visit) {
    store::ScoreContext& ctx = *working.GetContext();
    working.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    for (int p = page; store::SelectPage(ctx, store::kEditRow, p) == store::kLevelPage; ++p) {
        for (int s = p == page ? system : 0; store::SelectSystem(ctx, store::kEditRow, s) == store::kLevelSystem; ++s)
            if (!visit(store::CurrentSystemBlock(ctx, store::kEditRow))) {
                working.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
                return;
            }
        working.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    }
}

void setSystemMark(store::SystemBlockRef system, bool on) {
    system.setFlags(std::uint8_t(on ? system.flags() | store::kBlockMarked : system.flags() & ~store::kBlockMarked));
}

// Replace: the marked systems of row 0's score part go, the first pasted one taking the place of
// the first of them. A marked system is never the part's last one here: the pasted ones stay.
void deleteMarkedSystems(ScoreEngine& working, store::ScoreContext& ctx) {
    for (bool deleted = true; deleted;) {
        deleted = false;
        int page = -1, system = -1;
        forSystemsFrom(working, 0, 0, [&](store::SystemBlockRef b) {
            if (!(b.flags() & store::kBlockMarked)) return true;
            page = store::CurrentPageIndex(ctx, store::kEditRow);
            system = store::CurrentSystemIndex(ctx, store::kEditRow);
            return false;
        });
        if (page < 0 || store::SelectPage(ctx, store::kEditRow, page) != store::kLevelPage ||
            store::SelectSystem(ctx, store::kEditRow, system) != store::kLevelSystem)
            break;
        // The score part's header is placed anew by the reflow after the deletion.
        constexpr std::uint8_t kHeaderPlacedBits = 0x0C;
        const store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, store::kEditRow);
        part.setFlags(std::uint8_t(part.flags() & ~kHeaderPlacedBits));
        deleted = working.DeleteCurrentBlock() != 0;
    }
}

}  // namespace

bool SelectStaffAtPoint(store::ScoreContext& ctx, platform::Point point) {
    if (store::CursorLevel(ctx, store::kEditRow) < store::kLevelPage) return false;
    const int systems = store::SystemCount(ctx, store::kEditRow);
    if (systems <= 0) return false;
    // The system: the one holding y, else the nearer of its neighbours (the lower on a tie).
    int chosen = 0;
    for (int i = 0; i < systems; ++i) {
        if (store::SelectSystem(ctx, store::kEditRow, i) != store::kLevelSystem) return false;
        const store::ShortRect r = store::CurrentSystemRect(ctx, store::kEditRow).get();
        if (point.y < r.top) {
            if (i > 0) {
                store::SelectSystem(ctx, store::kEditRow, i - 1);
                const int above = store::CurrentSystemRect(ctx, store::kEditRow).get().bottom;
                chosen = point.y - above < r.top - point.y ? i - 1 : i;
            } else {
                chosen = 0;
            }
            break;
        }
        chosen = i;
        if (point.y < r.bottom) break;
    }
    if (store::SelectSystem(ctx, store::kEditRow, chosen) != store::kLevelSystem) return false;
    const int staves = store::StaffCount(ctx, store::kEditRow);
    if (staves <= 0) return false;
    int staff = staves - 1;
    for (int s = 0; s < staves; ++s) {
        store::SelectStaff(ctx, store::kEditRow, s);
        const store::ShortRect r = store::CurrentStaffRect(ctx, store::kEditRow).get();
        if (point.y < r.bottom) {
            staff = s;
            if (point.y < r.top && s > 0) {
                store::SelectStaff(ctx, store::kEditRow, s - 1);
                const int above = store::CurrentStaffRect(ctx, store::kEditRow).get().bottom;
                if (point.y - above < r.top - point.y) staff = s - 1;
            }
            break;
        }
    }
    return store::SelectStaff(ctx, store::kEditRow, staff) == store::kLevelStaff;
}

PasteOutcome PasteSystems(ScoreEngine& working, const ValidatedClipboard& form, const PasteRequest& request) {
    PasteOutcome outcome;
    store::ScoreContext* ctx = working.GetContext();
    if (!ctx || form.firstKind() != ClipboardItemKind::System) {
        outcome.status = PasteStatus::NoTarget;
        return outcome;
    }
    if (request.point) {
        if (!SelectStaffAtPoint(*ctx, *request.point)) outcome.status = PasteStatus::NoTarget;
    } else if (!store::DescendToFirstStaff(*ctx, store::kEditRow)) {
        outcome.status = PasteStatus::NoTarget;
    }
    if (outcome.status == PasteStatus::NoTarget || store::CursorLevel(*ctx, store::kEditRow) < store::kLevelSystem)
        return {PasteStatus::NoTarget, false, 0};

    const std::span<const std::uint8_t> bytes = form.bytes();
    std::size_t offset = std::size_t(form.firstItemOffset());
    PasteMaps maps;
    if (!matchExcerpt(working, *ctx, bytes.data() + offset + 4, maps))
        return {PasteStatus::StavesDiffer, false, 24697};
    ReadClipboardStyles(&working, form);

    // Above the target when the point lies in its upper half, else below; later ones below.
    store::DeselectStaff(*ctx, store::kEditRow);
    const store::ShortRect target = store::CurrentSystemRect(*ctx, store::kEditRow).get();
    int position = 1;
    if (request.point && request.point->y < (target.top + target.bottom + 1) / 2) position = -1;
    const bool replace = request.mode == PasteRequest::Mode::Replace && form.systemCount() > 0;
    const int targetPage = store::CurrentPageIndex(*ctx, store::kEditRow);
    const int targetSystem = store::CurrentSystemIndex(*ctx, store::kEditRow);
    if (replace) {
        // The systems the pasted ones replace: the target and the ones after it, as many as the
        // form holds (fewer at the part's end). Pasted systems come in unmarked.
        int left = form.systemCount();
        forSystemsFrom(working, targetPage, targetSystem, [&](store::SystemBlockRef b) {
            setSystemMark(b, true);
            return --left > 0;
        });
        if (store::SelectPage(*ctx, store::kEditRow, targetPage) != store::kLevelPage ||
            store::SelectSystem(*ctx, store::kEditRow, targetSystem) != store::kLevelSystem)
            return {PasteStatus::Failed, false, 0};
    }
    const auto unmarkAll = [&] {
        forSystemsFrom(working, 0, 0, [](store::SystemBlockRef b) {
            setSystemMark(b, false);
            return true;
        });
    };
    offset += 4 + sz::kExcerpt;
    for (int s = 0; s < form.systemCount(); ++s) {
        if (s > 0) offset += 1;  // the kind byte of a short system item
        if (!pasteSystemBlock(working, bytes, offset, position, maps, request.voiceFilter)) {
            if (replace) unmarkAll();
            return {PasteStatus::Failed, false, 0};
        }
        position = 1;
    }
    if (replace) {
        deleteMarkedSystems(working, *ctx);
        // Row 0 on the first pasted system, which now stands where the first replaced one stood
        // (or just before it when the paste went above).
        working.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
        if (store::SelectPage(*ctx, store::kEditRow, targetPage) == store::kLevelPage) {
            const int count = store::SystemCount(*ctx, store::kEditRow);
            store::SelectSystem(*ctx, store::kEditRow, std::clamp(targetSystem, 0, std::max(0, count - 1)));
        }
    }
    store::DescendToFirstStaff(*ctx, store::kEditRow);
    outcome.status = PasteStatus::Pasted;
    return outcome;
}

}  // namespace model

namespace model {

PasteOutcome PasteScorePartForm(ScoreEngine& working, const ValidatedClipboard& form) {
    store::ScoreContext* ctx = working.GetContext();
    if (!ctx || form.firstKind() != ClipboardItemKind::ScorePart || store::CursorLevel(*ctx, store::kEditRow) < store::kLevelScore)
        return {PasteStatus::NoTarget, false, 0};
    const std::span<const std::uint8_t> bytes = form.bytes();
    std::size_t offset = std::size_t(form.firstItemOffset()) + 1;
    // The excerpt's tables merged into the score; the new score part keeps its own part staves.
    std::vector<std::uint8_t> excerpt(bytes.data() + offset, bytes.data() + offset + sz::kExcerpt);
    PasteMaps maps;
    working.MergeStaffSizes(store::StaffSizeTableRef(excerpt.data()), maps.sizes, nullptr);
    working.MergePartEntries(store::PartTableRef(excerpt.data() + store::StaffSizeTableRef::kSize), maps.parts, nullptr);
    for (std::size_t i = 0; i < maps.staves.size(); ++i) maps.staves[i] = int(i);
    const store::ScorePartBlockRef copied(const_cast<std::uint8_t*>(bytes.data() + offset + sz::kExcerpt));

    // After row 0's score part (first when the score has none).
    const int current = store::CurrentScorePartIndex(*ctx, store::kEditRow);
    store::ResetRowToScore(*ctx, store::kEditRow);
    if (current >= 0) store::SelectScorePart(*ctx, store::kEditRow, current);
    const std::string longName(copied.longName(), store::fieldLength(copied.longName(), store::ScorePartBlockRef::kLongNameSize));
    const std::string shortName(copied.shortName(),
                                store::fieldLength(copied.shortName(), store::ScorePartBlockRef::kShortNameSize));
    if (!store::InsertScorePart(*ctx, current >= 0 ? 1 : 0, longName.c_str(), shortName.c_str()))
        return {PasteStatus::Failed, false, 0};
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*ctx, store::kEditRow);
    // Everything before the page list; the staff area is the excerpt's, renumbered at the copy.
    constexpr std::size_t kPartBytesBeforePages = 7312;  // the page count and handles follow
    std::memcpy(part.data(), copied.data(), kPartBytesBeforePages);
    std::memcpy(part.data() + store::ScorePartBlockRef::kStaffAreaOffset, excerpt.data() + store::ScoreContext::kTablesSize,
                std::size_t(store::ScorePartStaffAreaRef::kSize));
    part.setFlags(std::uint8_t(part.flags() & ~store::kBlockMarked));
    store::StaffLayoutRef layout = part.staffLayout();
    for (int i = 0; i < std::min<int>(layout.count(), store::StaffLayoutRef::kMaxEntries); ++i) {
        store::StaffLayoutEntryRef e = layout.entry(i);
        e.setSizeIndex(std::uint8_t(std::max(0, maps.sizes[e.sizeIndex() & 15])));
        for (int v = 0; v < 4; ++v) e.setVoicePart(v, std::uint8_t(std::max(0, maps.parts[e.voicePart(v)])));
    }
    const int newPart = store::CurrentScorePartIndex(*ctx, store::kEditRow);

    offset += sz::kExcerpt + std::size_t(store::ScorePartBlockRef::kSize);
    for (int p = 0; p < copied.pageCount(); ++p) {
        const store::PageBlockRef page(const_cast<std::uint8_t*>(bytes.data() + offset + 1));
        store::ResetRowToScore(*ctx, store::kEditRow);
        store::SelectScorePart(*ctx, store::kEditRow, newPart);
        if (p > 0) store::SelectPage(*ctx, store::kEditRow, p - 1);
        if (!store::InsertPage(*ctx, p > 0 ? 1 : 0)) return {PasteStatus::Failed, false, 0};
        store::PageBlockRef target = store::CurrentPageBlock(*ctx, store::kEditRow);
        constexpr std::size_t kPageBytesBeforeSystems = 284;  // the system count and handles follow
        std::memcpy(target.data(), page.data(), kPageBytesBeforeSystems);
        target.setFlags(std::uint8_t(target.flags() & ~store::kBlockMarked));
        // The page image named there belongs to the copying document and is not opened here.
        target.setImagePath("");
        target.setImageIndex(0);
        const int systems = page.systemCount();
        offset += sz::kPageItem;
        for (int s = 0; s < systems; ++s) {
            offset += 1;  // the system item's kind
            if (!pasteSystemBlock(working, bytes, offset, s > 0 ? 1 : 0, maps, 0x0F)) return {PasteStatus::Failed, false, 0};
        }
    }
    store::ResetRowToScore(*ctx, store::kEditRow);
    store::SelectScorePart(*ctx, store::kEditRow, newPart);
    store::DescendToFirstStaff(*ctx, store::kEditRow);
    return {PasteStatus::Pasted, false, 0};
}

}  // namespace model
