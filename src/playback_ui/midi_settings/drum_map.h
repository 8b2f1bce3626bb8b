// The drum set map: a percussion staff's 25 note positions and the 47 General MIDI drum names
// (keys 35-81) as hot spots, and the links between them that the user drags, drops and removes.
// Plain geometry and state in control coordinates (460 x 400); the widget only draws and forwards
// the mouse.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "midi/objects/drum_key_map.h"

namespace playback_ui {

struct DrumMapItem {
    enum Side { kName = 0, kPosition = 1 };
    QRect rect;   // inclusive of left/top, exclusive of right/bottom
    int key = 0;  // the drum of a name, or the drum a position plays (0 = none)
    int index = 0;
    Side side = kName;
    QPoint anchorA{-1, -1};
    QPoint anchorB{-1, -1};  // (-1, -1): none

    // Of the anchors that exist, one of each item, the pair with the smallest horizontal distance.
    std::pair<QPoint, QPoint> closestAnchors(const DrumMapItem& other) const;
    bool operator==(const DrumMapItem&) const = default;
};

class DrumMap {
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 400;
    static constexpr int kFirstKey = 35;
    static constexpr int kLastKey = 81;
    static constexpr int kNames = kLastKey - kFirstKey + 1;
    // The percussion staff picture, drawn in code at this size and centred in the control.
    static constexpr int kPictureWidth = 135;
    static constexpr int kPictureHeight = 376;
    static constexpr int kSoundVelocity = 85;
    static constexpr int kDrumChannel = 9;

    explicit DrumMap(const midi::DrumKeyMap& set);

    static QRect pictureRect();
    const std::vector<DrumMapItem>& names() const { return m_names; }
    const std::vector<DrumMapItem>& positions() const { return m_positions; }
    const midi::DrumKeyMap& set() const { return m_set; }
    const QString& nameText(int index) const { return m_texts.at(std::size_t(index)); }
    // The drum name item of a key, or null.
    const DrumMapItem* nameOfKey(int key) const;

    // Names first, then positions, each searched from its last item.
    const DrumMapItem* hitTest(QPoint p) const;

    bool dragging() const { return m_dragging; }
    const DrumMapItem* dragSource() const { return m_dragging ? &m_source : nullptr; }
    const DrumMapItem* dropTarget() const { return m_dragging && m_targetValid ? &m_target : nullptr; }
    bool isHighlighted(const DrumMapItem& item) const;

    // Left button down: ends a drag under way; an item under the mouse starts a new one.
    void beginDrag(QPoint p);
    // Mouse move: an item of the other side becomes the target. True when the target changed.
    bool trackDrag(QPoint p);
    // Left button up: a valid pair links the position to the name's drum. True when the set changed.
    bool drop();
    // Right button: cancels a drag, else unlinks a position under the mouse. True when anything changed.
    bool rightClick(QPoint p);
    void endDrag() { m_dragging = m_targetValid = false; }

    // Shift: plays the drum under the mouse once per new key; off the items, silences it.
    void soundAt(QPoint p);
    void silence();
    int soundingKey() const { return m_sounding; }

    void resetToDefault();
    bool isComplete() const;

private:
    void build();

    midi::DrumKeyMap m_set{};
    std::array<QString, kNames> m_texts;
    std::vector<DrumMapItem> m_names;
    std::vector<DrumMapItem> m_positions;
    std::map<int, int> m_nameIndex;
    bool m_dragging = false;
    DrumMapItem m_source;
    bool m_targetValid = false;
    DrumMapItem m_target;
    int m_sounding = 0;
};

}  // namespace playback_ui
