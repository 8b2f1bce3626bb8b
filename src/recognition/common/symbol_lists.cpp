/*
 * Decides for each recognised sign whether its rectangle starts an item, joins one, is dropped or
 * where it goes, and paints the stored rectangles into the page mask. Key and time signatures keep
 * their single rectangles beside the union, so the space between the signs is neither filled nor,
 * for time signatures, matched as an overlap. The markInMask and findOverlap methods here hide the
 * template's non-virtual ones, so they run only when called through the concrete list type.
 */
#include "recognition/common/symbol_lists.h"

#include <cstdlib>

namespace recognition::common {

// Stored edges already carry the 3 pixel widening when they are compared: an item added with right
// edge 100 is kept as 103 and matches a new right edge from 99 to 107. The stave is not compared.
void GapStrokeList::addGapStroke(int stave, const Rect& r) {
    for (const SymbolItem& it : m_items)
        if (std::abs(it.rect.left - r.left) < 5 && std::abs(it.rect.top - r.top) < 5 &&
            std::abs(it.rect.right - r.right) < 5 && std::abs(it.rect.bottom - r.bottom) < 5)
            return;
    m_items.push_back({stave, {r.left, r.top, r.right + 3, r.bottom + 3}});
}

void ClefList::markInMask(PageMask& mask) const {
    for (const ClefItem& it : m_items) {
        Rect r = it.rect;
        const int code = it.code & 0xFF;
        // Treble clefs at a stave start, with or without an octave mark (codes 1, 6, 7).
        if (!(code & 0x80) && (code == 1 || code == 6 || code == 7)) {
            // A height of 60 adds 10 rows at the top and at the bottom; only the local copy grows,
            // the stored rectangle stays as found.
            const int grow = (r.bottom - r.top) / 6;
            r.top -= grow;
            r.bottom += grow;
        }
        mask.fillRect(r);
    }
}

void KeySignatureList::addKeySignature(int stave, bool flats, std::span<const Rect> accidentals) {
    KeySignatureItem it;
    it.stave = stave;
    it.flats = flats;
    for (const Rect& a : accidentals) {
        if (it.count == kMaxKeyAccidentals) break;
        // The first rectangle replaces the default one, so the union never takes in an unset
        // rectangle. An empty span still appends an item, with count 0.
        it.rect = it.count == 0 ? a : it.rect.united(a);
        it.accidentals[std::size_t(it.count++)] = a;
    }
    m_items.push_back(it);
}

void KeySignatureList::markInMask(PageMask& mask) const {
    for (const KeySignatureItem& it : m_items)
        for (int k = 0; k < it.count; ++k) mask.fillRect(it.accidentals[std::size_t(k)]);
}

void TimeSignatureList::addTimeSignature(bool first, int stave, const Rect& r, int numerator, int denominator) {
    auto start = [&] {
        TimeSignatureItem it;
        it.stave = stave, it.rect = r, it.numerator = numerator, it.denominator = denominator;
        it.count = 1;
        it.rects[0] = r;
        m_items.push_back(it);
    };
    if (m_items.empty()) {
        if (first) start();
        return;
    }
    TimeSignatureItem& last = m_items.back();
    // Equal numbers join the last item even with `first` set, and the item keeps the stave it
    // started with. Past 36 rectangles neither the array nor the union grows.
    if (last.numerator == numerator && last.denominator == denominator) {
        if (last.count < kMaxTimeRects) {
            last.rects[std::size_t(last.count++)] = r;
            last.rect = last.rect.united(r);
        }
    } else if (first) {
        start();
    }
}

bool TimeSignatureList::findOverlap(Rect& box) const {
    for (const TimeSignatureItem& it : m_items)
        for (int k = 0; k < it.count; ++k)
            if (boxesMeet(it.rects[std::size_t(k)], box)) {
                box = it.rects[std::size_t(k)];
                return true;
            }
    return false;
}

void TimeSignatureList::markInMask(PageMask& mask) const {
    for (const TimeSignatureItem& it : m_items)
        for (int k = 0; k < it.count; ++k) mask.fillRect(it.rects[std::size_t(k)]);
}

// Relies on ascending x within a stave, the reverse of what sort() produces, so sorting this list
// would upset later insertions. A bar line at the same stave and left x goes in front of the older
// one.
void BarlineList::addBarline(int stave, const Rect& r) {
    std::size_t at = m_items.size();
    // After the last item with a lower stave, or the same stave and a lower left x.
    while (at > 0) {
        const SymbolItem& p = m_items[at - 1];
        if (p.stave < stave || (p.stave == stave && p.rect.left < r.left)) break;
        --at;
    }
    m_items.insert(m_items.begin() + std::ptrdiff_t(at), SymbolItem{stave, r});
}

namespace {
std::string rectText(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
}  // namespace

std::string dump(const SymbolItem& it) { return "stave " + std::to_string(it.stave) + " " + rectText(it.rect) + "\n"; }
std::string dump(const ClefItem& it) {
    return "clef stave " + std::to_string(it.stave) + " " + rectText(it.rect) + " code " + std::to_string(it.code) + "\n";
}
std::string dump(const KeySignatureItem& it) {
    return "key stave " + std::to_string(it.stave) + " " + rectText(it.rect) + (it.flats ? " flats " : " sharps ") +
           std::to_string(it.count) + "\n";
}
std::string dump(const TimeSignatureItem& it) {
    return "time stave " + std::to_string(it.stave) + " " + rectText(it.rect) + " " + std::to_string(it.numerator) + "/" +
           std::to_string(it.denominator) + " staves " + std::to_string(it.count) + "\n";
}
std::string dump(const RestItem& it) {
    return "rest stave " + std::to_string(it.stave) + " " + rectText(it.rect) + " code " + std::to_string(it.code) + "\n";
}

}  // namespace recognition::common
