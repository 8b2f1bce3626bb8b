/*
 * Lays out drum names and staff positions as hot spots once, then tracks the links between them as
 * the mouse drags, drops and clears. A position's key is held twice, in its item for drawing and
 * in the set the caller takes, and both must be written together. A drag runs from beginDrag()
 * through trackDrag() to drop(), and only the last step changes the set; source and target are
 * snapshots, so the edit goes to the stored position. Key 0 means no drum on a position, or no
 * note sounding.
 */
#include "playback_ui/midi_settings/drum_map.h"

#include <cstdlib>
#include <limits>

#include "midi/objects/name_sets.h"
#include "midi/timer/timer_library.h"

namespace playback_ui {
namespace {

constexpr int kRowStep = 15;     // pixels between neighbouring names or positions
constexpr int kNameWidth = 100;  // pixels of a drum name's hot spot
constexpr int kGmDrumSet = 7;

// A QRect made from two points includes its bottom-right corner, so one is taken off: left 2 and
// right 102 give a width of 100, with x = 102 just outside.
QRect rectOf(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

bool exists(QPoint p) { return p != QPoint(-1, -1); }

}  // namespace

std::pair<QPoint, QPoint> DrumMapItem::closestAnchors(const DrumMapItem& other) const {
    std::pair<QPoint, QPoint> best{anchorA, other.anchorA};
    int bestDistance = std::numeric_limits<int>::max();
    // A position has an anchor at each end, so the link leaves the staff on the name's side: for a
    // name anchored at x 102, ends at 208 and 291 are 106 and 189 away, and the left end wins. A
    // tie keeps the pair found first.
    for (QPoint a : {anchorA, anchorB}) {
        if (!exists(a)) continue;
        for (QPoint b : {other.anchorA, other.anchorB}) {
            if (!exists(b)) continue;
            const int d = std::abs(a.x() - b.x());
            if (d < bestDistance) {
                bestDistance = d;
                best = {a, b};
            }
        }
    }
    return best;
}

DrumMap::DrumMap(const midi::DrumKeyMap& set) : m_set(set) { build(); }

QRect DrumMap::pictureRect() {
    const int left = (kWidth - kPictureWidth) / 2;
    const int top = (kHeight - kPictureHeight) / 2;
    return rectOf(left, top, left + kPictureWidth, top + kPictureHeight);
}

void DrumMap::build() {
    m_names.clear();
    m_positions.clear();
    m_nameIndex.clear();
    const QRect picture = pictureRect();
    // With the picture centred in the control, L = 162, R = 297 and B = 388. Width and height are
    // added because QRect's own right() and bottom() lie one pixel short of these edges.
    const int L = picture.left(), R = picture.left() + picture.width(), B = picture.top() + picture.height();
    for (int key = kFirstKey; key <= kLastKey; ++key) {
        const int index = key - kFirstKey;
        m_texts[std::size_t(index)] = QString::fromStdString(midi::GetDrumName(key, kGmDrumSet));
        DrumMapItem item;
        item.key = key;
        item.index = index;
        item.side = DrumMapItem::kName;
        if (key < 60) {
            // Right column, key 35 at the bottom.
            const int bottom = B - 2 - kRowStep * index;
            item.rect = rectOf(358, bottom - 13, 358 + kNameWidth, bottom);
            item.anchorA = QPoint(358, bottom - 13 + 6);
        } else {
            // Left column, key 60 at the bottom.
            const int top = 351 - kRowStep * (key - 60);
            item.rect = rectOf(2, top, 2 + kNameWidth, top + 13);
            item.anchorA = QPoint(102, top + 6);
        }
        // Lists grow only during build(), so these indices, and the pointers from hitTest() and
        // nameOfKey(), stay good while the map is edited.
        m_nameIndex[key] = int(m_names.size());
        m_names.push_back(item);
    }
    for (int i = 0; i < midi::kDrumPositions; ++i) {
        const bool onStaff = i >= 8 && i <= 16;  // the five lines reach further left
        const int x0 = L + (onStaff ? 6 : 46);
        // Position 0 spans y 373 to 387 and position 24 spans 13 to 27. The middle, 380 for
        // position 0, is where DrawPercussionStaff() puts the note head.
        const int top = B - 15 - kRowStep * i, bottom = B - 1 - kRowStep * i;
        DrumMapItem item;
        item.rect = rectOf(x0, top, R - 6, bottom);
        item.key = m_set[std::size_t(i)];
        item.index = i;
        item.side = DrumMapItem::kPosition;
        const int middle = (top + bottom) / 2;
        item.anchorA = QPoint(x0, middle);
        item.anchorB = QPoint(R - 6, middle);
        m_positions.push_back(item);
    }
}

const DrumMapItem* DrumMap::nameOfKey(int key) const {
    const auto it = m_nameIndex.find(key);
    return it == m_nameIndex.end() ? nullptr : &m_names[std::size_t(it->second)];
}

const DrumMapItem* DrumMap::hitTest(QPoint p) const {
    for (const auto* list : {&m_names, &m_positions})
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (it->rect.contains(p)) return &*it;
    return nullptr;
}

bool DrumMap::isHighlighted(const DrumMapItem& item) const {
    if (!m_dragging) return false;
    // Side and index identify an item; comparing keys would light several positions that play the
    // same drum.
    auto same = [&](const DrumMapItem& other) { return other.side == item.side && other.index == item.index; };
    return same(m_source) || (m_targetValid && same(m_target));
}

void DrumMap::beginDrag(QPoint p) {
    endDrag();
    if (const DrumMapItem* item = hitTest(p)) {
        m_source = *item;
        m_dragging = true;
    }
}

bool DrumMap::trackDrag(QPoint p) {
    if (!m_dragging) return false;
    const DrumMapItem* item = hitTest(p);
    const bool valid = item && item->side != m_source.side;
    // Staying on the same target, or still having none, is no change and needs no repaint.
    // m_target keeps its old item once the mouse has left it, so it counts only while
    // m_targetValid is set.
    if (valid == m_targetValid && (!valid || (item->index == m_target.index && item->side == m_target.side)))
        return false;
    m_targetValid = valid;
    if (valid) m_target = *item;
    return true;
}

bool DrumMap::drop() {
    bool changed = false;
    if (m_dragging && m_targetValid) {
        // The drag may have begun at either end, so the pair is sorted by side. The position's old
        // drum is replaced, while one name may serve several positions.
        const DrumMapItem& position = m_source.side == DrumMapItem::kPosition ? m_source : m_target;
        const DrumMapItem& name = m_source.side == DrumMapItem::kName ? m_source : m_target;
        DrumMapItem& target = m_positions[std::size_t(position.index)];
        changed = target.key != name.key;
        target.key = name.key;
        m_set[std::size_t(position.index)] = std::uint8_t(name.key);
    }
    endDrag();
    return changed;
}

bool DrumMap::rightClick(QPoint p) {
    if (m_dragging) {
        endDrag();
        return true;
    }
    const DrumMapItem* item = hitTest(p);
    if (!item || item->side != DrumMapItem::kPosition) return false;
    m_positions[std::size_t(item->index)].key = 0;
    m_set[std::size_t(item->index)] = 0;
    return true;
}

void DrumMap::soundAt(QPoint p) {
    const DrumMapItem* item = hitTest(p);
    if (!item) {
        silence();
        return;
    }
    // Also covers an empty position while nothing sounds, as both values are 0.
    if (item->key == m_sounding) return;
    // A position without a drum has nothing to play; the key before it stops.
    if (m_sounding) midi::timerLibrary().stopNote(m_sounding, kDrumChannel, 0);
    m_sounding = item->key;
    if (m_sounding) midi::timerLibrary().startNote(m_sounding, kSoundVelocity, kDrumChannel, 0);
}

void DrumMap::silence() {
    if (m_sounding) midi::timerLibrary().stopNote(m_sounding, kDrumChannel, 0);
    m_sounding = 0;
}

void DrumMap::resetToDefault() {
    midi::InitDefaultDrumKeys(m_set);
    // Only the keys follow the new set; rectangles and anchors do not depend on it.
    for (DrumMapItem& item : m_positions) item.key = m_set[std::size_t(item.index)];
}

bool DrumMap::isComplete() const {
    for (std::uint8_t key : m_set)
        if (key == 0) return false;
    return true;
}

}  // namespace playback_ui
