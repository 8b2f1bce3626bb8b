// The lists in which the localizer keeps what the recognisers found on a page until it is written
// into the score: clefs, key and time signatures, rests, bar lines and boxes of other signs.
//
// Every item starts with its stave (the localizer's slot) and its rectangle in page pixels. A list
// sorts by stave, then from right to left within a stave (the order in which stems stand), marks
// its items into the page mask and answers overlap questions of the stem collection.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/common/loc_exc.h"
#include "recognition/common/page_mask.h"

namespace recognition::common {

using platform::Rect;

struct SymbolItem {
    int stave = 0;
    Rect rect;
};

// Whether two boxes overlap or touch (edges taken as closed).
inline bool boxesMeet(const Rect& a, const Rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

struct ClefItem : SymbolItem {
    int code = 0;  // 1 treble, 2 bass, 3..5 C clefs; bit 7 after a bar line
};

inline constexpr int kMaxKeyAccidentals = 8;
struct KeySignatureItem : SymbolItem {
    bool flats = false;
    int count = 0;
    std::array<Rect, kMaxKeyAccidentals> accidentals{};
};

inline constexpr int kMaxTimeRects = 36;
struct TimeSignatureItem : SymbolItem {
    int numerator = 0;
    int denominator = 0;
    int count = 0;
    std::array<Rect, kMaxTimeRects> rects{};  // one per stave of the system
};

struct RestItem : SymbolItem {
    int code = 0;  // duration code in the low byte: 2 whole .. 7 thirty-second
};

// The list operations shared by every kind.
template <class Item>
class SymbolCandidateList {
public:
    int count() const { return int(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    const std::vector<Item>& items() const { return m_items; }

    // Item n; CLocExc BadNum with n outside the list.
    Item& getItem(int n) {
        if (n < 0 || n >= count()) throw CLocExc(LocExcKind::BadNum, n);
        return m_items[std::size_t(n)];
    }
    // -1 when item i goes before item j: a lower stave, or the same stave and a greater left x.
    int compare(int i, int j) const {
        const Item& a = m_items[std::size_t(i)];
        const Item& b = m_items[std::size_t(j)];
        if (a.stave != b.stave) return a.stave < b.stave ? -1 : 1;
        if (a.rect.left != b.rect.left) return a.rect.left > b.rect.left ? -1 : 1;
        return 0;
    }
    // Selection sort in the list's order; returns the count.
    int sort() {
        for (int i = 0; i + 1 < count(); ++i) {
            int best = i;
            for (int j = i + 1; j < count(); ++j)
                if (compare(j, best) < 0) best = j;
            if (best != i) std::swap(m_items[std::size_t(i)], m_items[std::size_t(best)]);
        }
        return count();
    }
    // The first item whose rectangle meets `box` (touching edges count); `box` becomes its rectangle.
    bool findOverlap(Rect& box) const {
        for (const Item& it : m_items)
            if (boxesMeet(it.rect, box)) {
                box = it.rect;
                return true;
            }
        return false;
    }
    void markInMask(PageMask& mask) const {
        for (const Item& it : m_items) mask.fillRect(it.rect);
    }
    // Removes item n; CLocExc BadNum with n outside the list.
    void removeItem(int n) {
        getItem(n);
        m_items.erase(m_items.begin() + n);
    }

protected:
    std::vector<Item> m_items;
};

// Boxes of signs found in zones after bar lines; only filled into the mask.
class SignBoxList : public SymbolCandidateList<SymbolItem> {
public:
    void add(int stave, const Rect& r) { m_items.push_back({stave, r}); }
};

// Boxes of chord diagrams found in the gaps above systems; the stem collection treats them as
// taken.
class GapStrokeList : public SymbolCandidateList<SymbolItem> {
public:
    // Nothing when an item's four edges each lie within 4 pixels of the rectangle's; otherwise the
    // rectangle widened by 3 pixels at the right and the bottom is appended.
    void addGapStroke(int stave, const Rect& r);
};

class ClefList : public SymbolCandidateList<ClefItem> {
public:
    void addClef(int stave, const Rect& r, int code) {
        ClefItem it;
        it.stave = stave, it.rect = r, it.code = code;
        m_items.push_back(it);
    }
    // A treble clef at a stave start is filled a sixth of its height taller at top and bottom.
    void markInMask(PageMask& mask) const;
};

class KeySignatureList : public SymbolCandidateList<KeySignatureItem> {
public:
    // Keeps at most 8 accidental rectangles; the item's rectangle is their union.
    void addKeySignature(int stave, bool flats, std::span<const Rect> accidentals);
    void markInMask(PageMask& mask) const;
};

class TimeSignatureList : public SymbolCandidateList<TimeSignatureItem> {
public:
    // `first`: the first stave of a signature. A rectangle with the last item's numbers joins it
    // (up to 36); different numbers start an item only when `first` is set.
    void addTimeSignature(bool first, int stave, const Rect& r, int numerator, int denominator);
    void markInMask(PageMask& mask) const;
    // The first stave's box that meets `box`, which becomes that box. An item joins the boxes of
    // every stave that shows the signature, of later systems too when they show the same one; the
    // notes between those boxes are no part of it.
    bool findOverlap(Rect& box) const;
};

class RestList : public SymbolCandidateList<RestItem> {
public:
    void addRest(int stave, const Rect& r, int code) {
        RestItem it;
        it.stave = stave, it.rect = r, it.code = code;
        m_items.push_back(it);
    }
};

// The page's bar lines, kept in stave-then-x order; never written.
class BarlineList : public SymbolCandidateList<SymbolItem> {
public:
    void addBarline(int stave, const Rect& r);
};

std::string dump(const SymbolItem& item);
template <class Item>
std::string dumpList(const SymbolCandidateList<Item>& list) {
    std::string out;
    for (const Item& it : list.items()) out += dump(it);
    return out;
}
std::string dump(const ClefItem& item);
std::string dump(const KeySignatureItem& item);
std::string dump(const TimeSignatureItem& item);
std::string dump(const RestItem& item);

}  // namespace recognition::common
