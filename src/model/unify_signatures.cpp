#include "model/unify_signatures.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "model/layout/entry_points.h"
#include "model/score_engine.h"
#include "store/note_entry.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/layout_hooks.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/stream_steps.h"
#include "store/symbol_records.h"

namespace model {
namespace {

using store::ScoreContext;
using store::kEditRow;

// Row 0's position, put back when the operation ends.
class RowKeeper {
public:
    explicit RowKeeper(ScoreContext& ctx) : m_ctx(ctx) { store::GetCursorPosition(ctx, kEditRow, m_position); }
    ~RowKeeper() { store::SetCursorPosition(m_ctx, kEditRow, m_position); }

private:
    ScoreContext& m_ctx;
    store::CursorPosition m_position;
};

// Runs fn on every system from the start (the score part's first, or row 0's current one) to
// the end of the score part, row 0 at system level.
void forEachSystem(ScoreContext& ctx, bool fromFirst, const std::function<void()>& fn) {
    int page = fromFirst ? 0 : std::max(0, store::CurrentPageIndex(ctx, kEditRow));
    int system = fromFirst ? 0 : std::max(0, store::CurrentSystemIndex(ctx, kEditRow));
    while (store::CursorLevel(ctx, kEditRow) > store::kLevelScorePart) {
        if (store::CursorLevel(ctx, kEditRow) == store::kLevelStaff) store::DeselectStaff(ctx, kEditRow);
        else if (store::CursorLevel(ctx, kEditRow) == store::kLevelSystem) store::DeselectSystem(ctx, kEditRow);
        else store::DeselectPage(ctx, kEditRow);
    }
    const int pages = store::PageCount(ctx, kEditRow);
    for (; page < pages; ++page, system = 0) {
        if (store::SelectPage(ctx, kEditRow, page) != store::kLevelPage) return;
        const int systems = store::SystemCount(ctx, kEditRow);
        for (; system < systems; ++system) {
            if (store::SelectSystem(ctx, kEditRow, system) != store::kLevelSystem) return;
            fn();
            while (store::CursorLevel(ctx, kEditRow) > store::kLevelSystem) store::DeselectStaff(ctx, kEditRow);
        }
        store::DeselectSystem(ctx, kEditRow);
        store::DeselectPage(ctx, kEditRow);
    }
}

int partStaffOf(ScoreContext& ctx, int staff) {
    const store::StaffLayoutRef layout = store::EffectiveStaffLayout(ctx, kEditRow);
    return staff < layout.count() ? layout.entry(staff).partStaffRef() % store::StaffLayoutRef::kMaxEntries : staff % 36;
}

int typeAt(store::StaffBlockRef b, int off) { return store::RecordTypeIndex(b.record(off)); }
store::ShortRect boxAt(store::StaffBlockRef b, int off) { return store::RecordView(b.record(off)).box(); }

// The opening clef of row 0's staff: the first clef before a grace column, key signature,
// column or trill, within 2h; -1 without one.
int openingClef(store::StaffBlockRef b) {
    const int h = b.staffHeight();
    for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
        const int type = typeAt(b, off);
        if (type == store::kTypeClef) return boxAt(b, off).left < 2 * h ? off : -1;
        if (type == store::kTypeGraceColumn || type == store::kTypeKeySig || type == store::kTypeColumn ||
            type == store::kTypeTrill || type == store::kTypeTimeSig || boxAt(b, off).right >= 2 * h)
            return -1;
    }
    return -1;
}

// A key by its accidentals: count 0 is no key whatever the kind says.
struct Key {
    int sharps = 0;  // 1 sharps, 0 flats or none
    int count = 0;
    friend bool operator==(Key, Key) = default;
};
Key keyOf(const std::uint8_t* record) {
    const store::KeySigRec key(const_cast<std::uint8_t*>(record));
    const int count = std::min<int>(key.count(), 7);
    return {count && key.kind() == store::KeySigRec::kSharps ? 1 : 0, count};
}
// The reference key of a part staff and the width its key signature takes.
struct RefKey {
    Key key;
    int width = 0;
};
using KeyTable = std::array<RefKey, 36>;
RefKey refOf(store::StaffBlockRef b, int off) {
    const store::ShortRect box = boxAt(b, off);
    return {keyOf(b.record(off)), box.right - box.left};
}

// Stream offsets that tell where a key signature stands without its x. A staff opens with 'sbeg'
// (18 bytes), its opening bar line (32) and clef (18), so its opening key signature starts at 68
// at most: the first key beyond twice the staff height that starts after 67 leaves the system
// without an opening key, and only a key after 68 changes the reference (with flag 1 one from 82
// on, past the opening group; with flag 0 the first staff's key there also when at least 44 bytes,
// more than a time signature and 'send', follow it).
constexpr int kPastOpeningRecords = 67;
constexpr int kPastOpeningKey = 68;
constexpr int kAfterOpeningGroup = 82;
constexpr int kCourtesyKeyReach = 44;

// The opening key signature of a staff: the walk stops at a grace column, time signature,
// column, trill, or a bar line or clef beyond h/2; -1 without one.
int openingKey(store::StaffBlockRef b) {
    const int h = b.staffHeight();
    for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
        const int type = typeAt(b, off);
        if (type == store::kTypeKeySig) return off;
        if (type == store::kTypeGraceColumn || type == store::kTypeTimeSig || type == store::kTypeColumn ||
            type == store::kTypeTrill)
            return -1;
        if ((type == store::kTypeBarLine || type == store::kTypeClef) && boxAt(b, off).left > h / 2) return -1;
    }
    return -1;
}

// The opening key signatures of row 0's system into the table, by part staff (the first staff of
// each); a part staff without one gets no key.
void collectOpeningKeys(ScoreContext& ctx, KeyTable& ref) {
    const int staves = store::StaffCount(ctx, kEditRow);
    std::array<bool, 36> seen{};
    for (int s = 0; s < staves; ++s) {
        if (store::SelectStaff(ctx, kEditRow, s) != store::kLevelStaff) continue;
        const int part = partStaffOf(ctx, s);
        if (seen[std::size_t(part)]) continue;
        seen[std::size_t(part)] = true;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
        const int off = openingKey(b);
        ref[std::size_t(part)] = off >= 0 ? refOf(b, off) : RefKey{};
    }
}

// Where a system without opening key signatures gets them: right of a clef among the first two
// records after 'sbeg', else 1.25 h (staff-relative).
int openingKeyX(store::StaffBlockRef b) {
    int off = store::streams::nextTopLevel(b, 0);
    for (int i = 0; i < 2 && off >= 0 && off < b.sendOffset(); ++i, off = store::streams::nextTopLevel(b, off))
        if (typeAt(b, off) == store::kTypeClef) return boxAt(b, off).right;
    return b.staffHeight() * 5 / 4;
}

// The key signature of row 0's staff whose box overlaps [left, right) (staff-relative); -1 none.
int keyOverlapping(store::StaffBlockRef b, int left, int right) {
    for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
        if (typeAt(b, off) == store::kTypeKeySig && boxAt(b, off).left < right && boxAt(b, off).right > left) return off;
    return -1;
}

// The reference keys across row 0's system at page x; 1 when any was inserted.
int insertReferenceKeys(ScoreContext& ctx, int pageX, int y, const KeyTable& ref, int staves) {
    std::vector<int> widths(std::size_t(store::kMaxStaves), 0), offsets(std::size_t(store::kMaxStaves), 0);
    std::vector<int> kinds(ref.size(), 0), counts(ref.size(), 0);
    for (std::size_t p = 0; p < ref.size(); ++p) {
        kinds[p] = ref[p].key.count == 0 ? 0 : ref[p].key.sharps ? store::KeySigRec::kSharps : store::KeySigRec::kFlats;
        counts[p] = ref[p].key.count;
    }
    for (int s = 0; s < staves && s < store::kMaxStaves; ++s) {
        if (store::SelectStaff(ctx, kEditRow, s) != store::kLevelStaff) continue;
        const int width = ref[std::size_t(partStaffOf(ctx, s))].width;
        widths[std::size_t(s)] = width > 0 ? width : store::CurrentStaffBlock(ctx, kEditRow).staffHeight();
    }
    store::SelectStaff(ctx, kEditRow, 0);
    return store::InsertKeySignatureAcrossStaves(ctx, {pageX, y}, widths, offsets, kinds, counts) != store::kNone ? 1 : 0;
}

// One system of UnifyKeySignatures: step by step from left to right, the key signature with the
// leftmost anchor over all staves. Where it stands every staff's key signature goes and the
// reference keys take their place, unless it is a later key equal to the reference (a repeat);
// a later key that differs first becomes the reference (flag 1: each staff's its part staff's;
// flag 0: the first staff's every part staff's). A system without a key signature in its opening
// gets the reference keys there. The number of key signatures removed and steps that inserted.
int unifySystemKeys(ScoreContext& ctx, int flag, KeyTable& ref) {
    const int staves = store::StaffCount(ctx, kEditRow);
    if (staves <= 0) return 0;
    std::vector<int> lefts(std::size_t(staves), 0), parts(std::size_t(staves), 0);
    int middle = 0;
    for (int s = 0; s < staves; ++s) {
        if (store::SelectStaff(ctx, kEditRow, s) != store::kLevelStaff) return 0;
        const store::ShortRect r = store::CurrentStaffRect(ctx, kEditRow).get();
        lefts[std::size_t(s)] = r.left;
        parts[std::size_t(s)] = partStaffOf(ctx, s);
        if (s == 0) middle = (r.top + r.bottom) / 2;
    }
    int changes = 0;
    int after = std::numeric_limits<int>::min();  // page x: keys anchored before it were handled
    for (bool first = true;; first = false) {
        // The next key signature of each staff; the leftmost over all.
        int found = -1, foundOffset = 0, foundX = 0, foundLeft = 0, foundRight = 0, foundH = 0;
        for (int s = 0; s < staves; ++s) {
            store::SelectStaff(ctx, kEditRow, s);
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
            const int left = lefts[std::size_t(s)];
            for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
                if (typeAt(b, off) != store::kTypeKeySig) continue;
                const int x = left + store::FullRecordAnchorX(b.record(off));
                if (x < after) continue;
                if (found < 0 || x < foundX)
                    found = s, foundOffset = off, foundX = x, foundLeft = left + boxAt(b, off).left,
                    foundRight = left + boxAt(b, off).right, foundH = b.staffHeight();
                break;
            }
        }
        if (found < 0 || (first && foundX - lefts[std::size_t(found)] > 2 * foundH)) {
            if (!first) break;
            // No key signature opens the system.
            store::SelectStaff(ctx, kEditRow, found < 0 ? 0 : found);
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
            const int offset = found < 0 ? b.sendOffset() : foundOffset;
            if (offset > kPastOpeningRecords) {
                store::SelectStaff(ctx, kEditRow, 0);
                const int x = lefts[0] + openingKeyX(store::CurrentStaffBlock(ctx, kEditRow));
                changes += insertReferenceKeys(ctx, x, middle, ref, staves);
                after = x + 1;
            }
            if (found < 0) break;
            continue;
        }
        // A later key signature that differs from the reference becomes it; one of the opening
        // group never does.
        bool differs = false;
        if (foundOffset > kPastOpeningKey && foundX - lefts[std::size_t(found)] > 2 * foundH) {
            for (int s = 0; s < staves; ++s) {
                if (!flag && s > 0) break;
                store::SelectStaff(ctx, kEditRow, s);
                store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
                const int left = lefts[std::size_t(s)];
                const int off = keyOverlapping(b, foundLeft - left, foundRight - left);
                if (off < 0) continue;
                RefKey& r = ref[std::size_t(parts[std::size_t(s)])];
                if (keyOf(b.record(off)) == r.key) continue;
                differs = true;
                if (flag) {
                    if (off >= kAfterOpeningGroup) r = refOf(b, off);
                } else if (off > kPastOpeningKey || b.sendOffset() - off >= kCourtesyKeyReach) {
                    ref.fill(refOf(b, off));
                }
            }
        }
        // Every staff's key signature there goes; the reference keys take their place unless
        // this is a later key that repeats the reference.
        for (int s = 0; s < staves; ++s) {
            store::SelectStaff(ctx, kEditRow, s);
            const int left = lefts[std::size_t(s)];
            const int off = keyOverlapping(store::CurrentStaffBlock(ctx, kEditRow), foundLeft - left, foundRight - left);
            if (off >= 0 && store::DeleteRecordOfTypeAt(ctx, store::kTypeKeySig, {0xFFFF, off}) >= 0) ++changes;
        }
        if (foundOffset < kAfterOpeningGroup || differs) changes += insertReferenceKeys(ctx, foundX, middle, ref, staves);
        after = std::max(foundX + 1, foundRight);
    }
    store::SelectStaff(ctx, kEditRow, 0);
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, kEditRow);
    if (part && part.settings() < 0x40) store::layoutHooks().AlignSignaturesInSystem(ctx, kEditRow);
    return changes;
}

}  // namespace

int UnifyClefs(ScoreEngine& engine, int flag, int onlyStaff) {
    ScoreContext* ctx = engine.GetContext();
    if (!ctx || store::CursorLevel(*ctx, kEditRow) < store::kLevelScorePart) return 0;
    const int onlyPart = onlyStaff >= 0 ? partStaffOf(*ctx, onlyStaff) : -1;
    RowKeeper keep(*ctx);
    std::array<int, 36> reference;
    reference.fill(-1);
    int changed = 0;
    bool first = true;
    forEachSystem(*ctx, flag != 0, [&] {
        const int staves = store::StaffCount(*ctx, kEditRow);
        for (int s = 0; s < staves; ++s) {
            if (onlyPart >= 0 && partStaffOf(*ctx, s) != onlyPart) continue;
            if (store::SelectStaff(*ctx, kEditRow, s) != store::kLevelStaff) continue;
            store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
            const store::ShortRect staff = store::CurrentStaffRect(*ctx, kEditRow).get();
            const int h = staff.height();
            int& ref = reference[std::size_t(partStaffOf(*ctx, s))];
            int opening = openingClef(b);
            if (first && opening >= 0) ref = store::ClefRec(b.record(opening)).clefCode();
            if (opening >= 0 && ref < 0) ref = store::ClefRec(b.record(opening)).clefCode();
            const int code = ref < 0 ? 1 : ref;
            if (opening < 0) {
                opening = store::InsertClef(*ctx, {staff.left + (h + 2) / 4, (staff.top + staff.bottom) / 2}, code);
                if (opening < 0) continue;
                b = store::CurrentStaffBlock(*ctx, kEditRow);
                store::ShortRect box = boxAt(b, opening);
                box.right = std::int16_t(box.left + (h + 1) / 2);
                store::RecordView(b.record(opening)).setBox(box);
                ++changed;
            } else if (const store::ClefRec clef(b.record(opening)); clef.clefCode() != code) {
                clef.setClefByte(std::uint8_t((clef.clefByte() & 0x80) | code));
                ++changed;
            }
            PlaceClefForStore(ctx, opening, boxAt(b, opening).left, kEditRow);
            // The clefs after the opening one.
            b = store::CurrentStaffBlock(*ctx, kEditRow);
            std::vector<platform::Point> later;
            for (int off = store::streams::nextTopLevel(b, opening); off >= 0 && off < b.sendOffset();
                 off = store::streams::nextTopLevel(b, off)) {
                if (typeAt(b, off) != store::kTypeClef) continue;
                if (flag) {
                    ref = store::ClefRec(b.record(off)).clefCode();
                } else {
                    const store::ShortRect box = boxAt(b, off);
                    later.push_back({staff.left + (box.left + box.right) / 2, staff.top + (box.top + box.bottom) / 2});
                }
            }
            for (auto it = later.rbegin(); it != later.rend(); ++it)
                if (store::DeleteClefAt(*ctx, *it) >= 0) ++changed;
        }
        first = false;
    });
    return changed;
}

int UnifyTimeSignatures(ScoreEngine& engine, int) {
    ScoreContext* ctx = engine.GetContext();
    if (!ctx || store::CursorLevel(*ctx, kEditRow) < store::kLevelScorePart) return 0;
    RowKeeper keep(*ctx);
    int numerator = 0, denominator = 4;
    bool pending = true;  // a score part without an opening time signature opens with common time
    bool first = true;
    int inserted = 0;
    const int w = store::RecordHalfWidth();
    forEachSystem(*ctx, true, [&] {
        const int staves = store::StaffCount(*ctx, kEditRow);
        if (staves <= 0) return;
        store::SelectStaff(*ctx, kEditRow, 0);
        const int h = store::CurrentStaffRect(*ctx, kEditRow).get().height();
        if (first) {
            // The reference: the first staff's opening time signature.
            store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
            const int opening = store::streams::nextTopLevel(b, 0);
            for (int off = opening; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
                const int type = typeAt(b, off);
                // The bar line that opens the system stands before its signatures, not after them.
                if (type == store::kTypeBarLine && off == opening) continue;
                if (type == store::kTypeTimeSig) {
                    if (store::FullRecordAnchorX(b.record(off)) <= 4 * h) {
                        numerator = store::TimeSigRec(b.record(off)).numerator();
                        denominator = store::TimeSigRec(b.record(off)).denominator();
                        pending = true;
                    }
                    break;
                }
                if (type == store::kTypeColumn || type == store::kTypeGraceColumn || type == store::kTypeBarLine) break;
            }
            first = false;
        }
        // Time signatures of the opening region go; the reference takes their place when due.
        for (int s = 0; s < staves; ++s) {
            store::SelectStaff(*ctx, kEditRow, s);
            const store::ShortRect staff = store::CurrentStaffRect(*ctx, kEditRow).get();
            for (bool again = true; again;) {
                again = false;
                store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
                for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
                    if (typeAt(b, off) == store::kTypeTimeSig && store::FullRecordAnchorX(b.record(off)) <= 4 * h &&
                        boxAt(b, off).left < 4 * h) {
                        again = store::DeleteRecordOfTypeAt(*ctx, store::kTypeTimeSig, {0xFFFF, off}) >= 0;
                        break;
                    }
            }
            (void)staff;
        }
        store::SelectStaff(*ctx, kEditRow, 0);
        const store::ShortRect staff = store::CurrentStaffRect(*ctx, kEditRow).get();
        if (pending) {
            if (store::InsertTimeSignatureAllStaves(*ctx, {staff.left + h / 2, (staff.top + staff.bottom) / 2}, numerator,
                                                    denominator, 0) >= 0)
                ++inserted;
            pending = false;
        }
        // Later time signatures of the first staff become every staff's.
        int from = 0;
        for (;;) {
            store::SelectStaff(*ctx, kEditRow, 0);
            store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
            int found = -1;
            for (int off = store::streams::nextTopLevel(b, from); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
                if (typeAt(b, off) == store::kTypeTimeSig && store::FullRecordAnchorX(b.record(off)) > 4 * h) {
                    found = off;
                    break;
                }
            if (found < 0) break;
            numerator = store::TimeSigRec(b.record(found)).numerator();
            denominator = store::TimeSigRec(b.record(found)).denominator();
            const int x = store::FullRecordAnchorX(b.record(found));
            if (b.sendOffset() - found <= 44) pending = true;
            for (int s = 0; s < staves; ++s) {
                store::SelectStaff(*ctx, kEditRow, s);
                const store::ShortRect r = store::CurrentStaffRect(*ctx, kEditRow).get();
                for (bool again = true; again;) {
                    again = false;
                    store::StaffBlockRef sb = store::CurrentStaffBlock(*ctx, kEditRow);
                    for (int off = 0; off >= 0 && off < sb.sendOffset(); off = store::streams::nextTopLevel(sb, off)) {
                        const int ax = store::FullRecordAnchorX(sb.record(off));
                        if (typeAt(sb, off) == store::kTypeTimeSig && ax > 4 * h && ax <= x + 8 * w) {
                            again = store::DeleteRecordOfTypeAt(*ctx, store::kTypeTimeSig, {0xFFFF, off}) >= 0;
                            break;
                        }
                    }
                }
                (void)r;
            }
            store::SelectStaff(*ctx, kEditRow, 0);
            const int at = store::InsertTimeSignatureAllStaves(*ctx, {staff.left + x, (staff.top + staff.bottom) / 2},
                                                               numerator, denominator, 0);
            if (at < 0) break;
            ++inserted;
            from = at;
        }
    });
    return inserted;
}

int InsertRestsInEmptyMeasures(ScoreEngine& engine, int flag) {
    ScoreContext* ctx = engine.GetContext();
    if (!ctx || store::CursorLevel(*ctx, kEditRow) < store::kLevelScorePart) return 0;
    RowKeeper keep(*ctx);
    int inserted = 0;
    forEachSystem(*ctx, flag != 0, [&] {
        const int staves = store::StaffCount(*ctx, kEditRow);
        for (int s = 0; s < staves; ++s) {
            if (store::SelectStaff(*ctx, kEditRow, s) != store::kLevelStaff) continue;
            const store::ShortRect staff = store::CurrentStaffRect(*ctx, kEditRow).get();
            const int h = staff.height();
            // Each insertion fills one measure: walk again until none is left empty (a staff
            // holds fewer measures than bytes, which bounds the walks).
            for (int walks = 0, limit = store::StaffBlockRef::kMaxSize / 32; walks < limit; ++walks) {
                bool again = false;
                again = false;
                store::StaffBlockRef b = store::CurrentStaffBlock(*ctx, kEditRow);
                std::vector<int> history;  // top-level records before the current one, latest last
                for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
                    const int type = typeAt(b, off);
                    if (type == store::kTypeBarLine && !history.empty()) {
                        const int r = history.back();
                        const int rt = typeAt(b, r);
                        const bool clefAfterBar = rt == store::kTypeClef && history.size() >= 2 &&
                                                  typeAt(b, history[history.size() - 2]) == store::kTypeBarLine;
                        const bool opens = rt == store::kTypeBarLine || rt == store::kTypeKeySig || rt == store::kTypeTimeSig ||
                                           clefAfterBar;
                        const int gap = boxAt(b, off).left - boxAt(b, r).right;
                        bool measureStart = false;
                        for (std::size_t i = 0; i < history.size() && i < 5; ++i)
                            if (typeAt(b, history[history.size() - 1 - i]) == store::kTypeBarLine) measureStart = true;
                        if (!measureStart)
                            for (std::size_t i = 0; i < history.size() && i < 4; ++i)
                                if (typeAt(b, history[history.size() - 1 - i]) == store::kTypeStaffBegin) measureStart = true;
                        if (opens && gap > h && measureStart) {
                            const platform::Point p{staff.left + (boxAt(b, r).right + boxAt(b, off).left) / 2 - gap / 8,
                                                    (staff.top + staff.bottom) / 2};
                            const int column = store::InsertNoteAtPoint(*ctx, p, 2, 0, 0, 0, 0, -1, 0);
                            if (column == -2) break;
                            if (column >= 0) {
                                RelayoutColumnForStore(ctx, column);
                                ++inserted;
                                again = true;
                                break;
                            }
                        }
                    }
                    history.push_back(off);
                    if (history.size() > 6) history.erase(history.begin());
                }
                if (!again) break;
            }
        }
    });
    return inserted;
}

int UnifyKeySignatures(ScoreEngine& engine, int flag) {
    ScoreContext* ctx = engine.GetContext();
    if (!ctx || store::CursorLevel(*ctx, kEditRow) < store::kLevelScorePart) return 0;
    RowKeeper keep(*ctx);
    KeyTable ref{};
    int changes = 0;
    bool first = true;
    forEachSystem(*ctx, true, [&] {
        if (first) {
            collectOpeningKeys(*ctx, ref);
            if (!flag && store::SelectStaff(*ctx, kEditRow, 0) == store::kLevelStaff) ref.fill(ref[std::size_t(partStaffOf(*ctx, 0))]);
            first = false;
        }
        changes += unifySystemKeys(*ctx, flag, ref);
        if (flag) collectOpeningKeys(*ctx, ref);
    });
    return changes;
}

namespace {

// fn(type, record) for every top-level record of a staff, in stream order; a true answer stops
// the walk and is passed on.
template <class Fn>
bool anyTopLevelRecord(store::BlockHandle handle, Fn&& fn) {
    platform::BlockLock lock(handle);
    if (!lock) return false;
    const store::StaffBlockRef b(lock.data());
    for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
        if (fn(typeAt(b, off), b.record(off))) return true;
    return false;
}

// A second time signature on the top staves, which carry the metre of every system; a score that
// opens without one counts its first after two bar lines as the second.
bool timeSignatureChanges(ScoreContext& ctx) {
    int bars = 0, signatures = 0;
    bool changes = false;
    store::forEachScorePart(ctx, [&](store::ScorePartBlockRef part, int) {
        store::forEachSystemOf(part, [&](store::SystemBlockRef system, int, int) {
            if (changes || system.staffCount() <= 0) return;
            changes = anyTopLevelRecord(system.staffHandle(0), [&](int type, const std::uint8_t*) {
                if (type == store::kTypeBarLine) ++bars;
                if (type != store::kTypeTimeSig) return false;
                if (signatures == 0 && bars >= 2) signatures = 1;
                return ++signatures >= 2;
            });
        });
    });
    return changes;
}

// Key signatures that disagree within a part staff: a staff opening (before its second bar line)
// in another key than the one its part staff holds, or without the key its part staff holds.
// The first staff of a part staff sets its key; a change after a staff's first measure is the
// key in force from there on.
bool keySignaturesDisagree(ScoreContext& ctx) {
    bool disagree = false;
    store::forEachScorePart(ctx, [&](store::ScorePartBlockRef part, int) {
        std::array<std::optional<Key>, store::StaffLayoutRef::kMaxEntries> held{};
        std::array<bool, store::StaffLayoutRef::kMaxEntries> seen{};
        store::forEachSystemOf(part, [&](store::SystemBlockRef system, int, int) {
            const store::StaffLayoutRef own = system.staffLayout();
            const store::StaffLayoutRef layout = own.setMark() != 0 ? own : part.staffLayout();
            for (int t = 0; t < std::clamp<int>(system.staffCount(), 0, store::kMaxStaves) && !disagree; ++t) {
                const std::size_t p = std::size_t(
                    (t < layout.count() ? layout.entry(t).partStaffRef() : t) % store::StaffLayoutRef::kMaxEntries);
                int bars = 0;
                bool keyed = false;
                disagree = anyTopLevelRecord(system.staffHandle(t), [&](int type, const std::uint8_t* record) {
                    if (type == store::kTypeBarLine) ++bars;
                    if (type != store::kTypeKeySig) return false;
                    keyed = true;
                    const Key key = keyOf(record);
                    if (bars >= 2 || (!seen[p] && !held[p])) held[p] = key;
                    else if (held[p] != key) return true;
                    return false;
                });
                if (!keyed && held[p] && held[p]->count != 0) disagree = true;
                seen[p] = true;
            }
        });
    });
    return disagree;
}

}  // namespace

bool NeedsSignatureUnification(ScoreEngine& engine) {
    ScoreContext* ctx = engine.GetContext();
    return ctx && (timeSignatureChanges(*ctx) || keySignaturesDisagree(*ctx));
}

}  // namespace model
