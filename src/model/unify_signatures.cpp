#include "model/unify_signatures.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "model/layout/entry_points.h"
#include "model/score_engine.h"
#include "store/note_entry.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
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
using KeyTable = std::array<Key, 36>;

// The opening key signature of a staff: the walk stops at a grace column, time signature,
// column, trill, or a bar line or clef beyond h/2; -1 without one.
int openingKey(store::StaffBlockRef b) {
    const int h = b.staffHeight();
    for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
        const int type = typeAt(b, off);
        if (type == store::kTypeKeySig) return boxAt(b, off).left < 2 * h ? off : -1;
        if (type == store::kTypeGraceColumn || type == store::kTypeTimeSig || type == store::kTypeColumn ||
            type == store::kTypeTrill || boxAt(b, off).left >= 2 * h)
            return -1;
        if ((type == store::kTypeBarLine || type == store::kTypeClef) && boxAt(b, off).left > h / 2) return -1;
    }
    return -1;
}

// Where a staff without an opening key signature gets one: right of a clef among the first two
// records after 'sbeg', else 1.25 h.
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

// Gives row 0's staff the key at staff-relative x: a key signature at [left, right) that differs
// goes, and the wanted one is inserted unless it is the key in force already. The number of
// records inserted or removed.
int setKeyAt(ScoreContext& ctx, int x, int left, int right, Key want, bool removeEqual) {
    int changes = 0;
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
    const int present = keyOverlapping(b, left, right);
    if (present >= 0) {
        if (keyOf(b.record(present)) == want && !removeEqual) return 0;
        if (store::DeleteRecordOfTypeAt(ctx, store::kTypeKeySig, {0xFFFF, present}) < 0) return 0;
        ++changes;
    }
    if (removeEqual) return changes;
    const int kind = want.sharps ? store::KeySigRec::kSharps : store::KeySigRec::kFlats;
    if (store::InsertKeySignature(ctx, x, kind, want.count) >= 0) ++changes;
    return changes;
}

// One system of UnifyKeySignatures: the opening key signatures, then the key changes from left
// to right. `ref` holds the key in force per part staff and is left at the system's end.
int unifySystemKeys(ScoreContext& ctx, int flag, KeyTable& ref) {
    const int staves = store::StaffCount(ctx, kEditRow);
    if (staves <= 0) return 0;
    int changes = 0;
    std::vector<int> lefts(std::size_t(staves), 0), parts(std::size_t(staves), 0);
    int h = 0;
    // The opening: flag 1 lets each staff's own opening key become its part staff's reference,
    // flag 0 the first staff's for all.
    std::vector<int> openings(std::size_t(staves), -1);
    int openingPageX = -1, openingRight = 0;
    for (int s = 0; s < staves; ++s) {
        if (store::SelectStaff(ctx, kEditRow, s) != store::kLevelStaff) return changes;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
        lefts[std::size_t(s)] = store::CurrentStaffRect(ctx, kEditRow).get().left;
        parts[std::size_t(s)] = partStaffOf(ctx, s);
        h = std::max(h, b.staffHeight());
        const int off = openingKey(b);
        openings[std::size_t(s)] = off;
        if (off < 0) continue;
        const int pageX = lefts[std::size_t(s)] + store::FullRecordAnchorX(b.record(off));
        if (openingPageX < 0 || pageX < openingPageX) openingPageX = pageX;
        openingRight = std::max(openingRight, lefts[std::size_t(s)] + boxAt(b, off).right);
        if (flag) ref[std::size_t(parts[std::size_t(s)])] = keyOf(b.record(off));
        else if (s == 0) ref.fill(keyOf(b.record(off)));
    }
    for (int s = 0; s < staves; ++s) {
        store::SelectStaff(ctx, kEditRow, s);
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
        const Key want = ref[std::size_t(parts[std::size_t(s)])];
        const int off = openings[std::size_t(s)];
        if (off >= 0 && keyOf(b.record(off)) == want) continue;
        if (off < 0 && want.count == 0) continue;
        const int x = openingPageX >= 0 ? openingPageX - lefts[std::size_t(s)] : openingKeyX(b);
        const int left = off >= 0 ? boxAt(b, off).left : x;
        const int right = off >= 0 ? boxAt(b, off).right : x + 1;
        changes += setKeyAt(ctx, x, left, right, want, false);
        b = store::CurrentStaffBlock(ctx, kEditRow);
        const int now = keyOverlapping(b, left, right);
        if (now >= 0) openingRight = std::max(openingRight, lefts[std::size_t(s)] + boxAt(b, now).right);
    }

    // The key changes, leftmost first; each step moves past the one it handled, so the walk ends.
    int after = std::max(openingRight, lefts[0] + 2 * h);
    for (int steps = 0; steps < store::StaffBlockRef::kMaxSize / store::KeySigRec::kLength; ++steps) {
        int foundStaff = -1, foundX = 0, foundLeft = 0, foundRight = 0;
        for (int s = 0; s < staves; ++s) {
            store::SelectStaff(ctx, kEditRow, s);
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
            const int left = lefts[std::size_t(s)];
            for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off)) {
                if (typeAt(b, off) != store::kTypeKeySig) continue;
                const int x = left + store::FullRecordAnchorX(b.record(off));
                if (x < after) continue;
                if (foundStaff < 0 || x < foundX)
                    foundStaff = s, foundX = x, foundLeft = left + boxAt(b, off).left, foundRight = left + boxAt(b, off).right;
                break;
            }
        }
        if (foundStaff < 0) break;
        // What the staves print there decides whether the key changes.
        bool differs = false;
        for (int s = 0; s < staves; ++s) {
            if (!flag && s > 0) break;
            store::SelectStaff(ctx, kEditRow, s);
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
            const int left = lefts[std::size_t(s)];
            const int off = keyOverlapping(b, foundLeft - left, foundRight - left);
            if (off < 0) continue;
            const Key k = keyOf(b.record(off));
            Key& r = ref[std::size_t(parts[std::size_t(s)])];
            if (k == r) continue;
            differs = true;
            if (flag) r = k;
            else ref.fill(k);
        }
        int right = foundRight;
        for (int s = 0; s < staves; ++s) {
            store::SelectStaff(ctx, kEditRow, s);
            const int left = lefts[std::size_t(s)];
            changes += setKeyAt(ctx, foundX - left, foundLeft - left, foundRight - left,
                                ref[std::size_t(parts[std::size_t(s)])], !differs);
            store::StaffBlockRef b = store::CurrentStaffBlock(ctx, kEditRow);
            const int now = keyOverlapping(b, foundLeft - left, foundRight - left);
            if (now >= 0) right = std::max(right, left + boxAt(b, now).right);
        }
        after = std::max(right, foundX + 1);
    }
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
    forEachSystem(*ctx, true, [&] { changes += unifySystemKeys(*ctx, flag, ref); });
    return changes;
}

}  // namespace model
