// Pictures with clickable areas (the step-time keypad): the table of hot spots and the mouse
// handling that presses, hovers and releases them.
#pragma once

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace framework {

struct HotSpot {
    platform::Rect rect;  // picture pixels; right and bottom excluded
    int commandId = 0;
    int keyCode = 0;      // Windows virtual-key code the area stands for
    int flag = 0;
};

class HotSpotTable {
public:
    void AddHotSpot(int left, int top, int right, int bottom, int commandId, int keyCode, int flag);
    // The first hot spot holding the point, or -1.
    int HitTest(int x, int y) const;
    const HotSpot& at(int index) const { return m_spots.at(std::size_t(index)); }
    int size() const { return int(m_spots.size()); }

private:
    std::vector<HotSpot> m_spots;
};

// The 20 keys of the step-time keypad picture.
const HotSpotTable& keypadHotSpots();

// Press, drag and release over a picture's hot spots. A command is sent only when the button goes
// up over the hot spot it went down on.
class HotSpotTracker {
public:
    explicit HotSpotTracker(const HotSpotTable& table) : m_table(table) {}

    // Button down or double click.
    void press(int x, int y);
    void move(int x, int y, bool leftButtonDown);
    // Button up: the command to send, if the button was released over the pressed hot spot.
    std::optional<int> release(int x, int y);

    int pressed() const { return m_pressed; }
    int hover() const { return m_hover; }
    // The mouse is over the pressed hot spot (it is drawn sunken).
    bool inside() const { return m_inside; }
    // The picture keeps the mouse while a hot spot is pressed or hovered.
    bool wantsCapture() const { return m_pressed >= 0 || m_hover >= 0; }

private:
    const HotSpotTable& m_table;
    int m_pressed = -1;
    int m_hover = -1;
    bool m_inside = false;
};

}  // namespace framework
