/*
 * Maps points of a picture to commands and turns mouse events into at most one command per click.
 * The tracker stores indexes into the table, with -1 for none, and looks the command up only on
 * release. It holds the table by reference, so the table has to outlive it.
 */
#include "framework/hot_spots.h"

namespace framework {

void HotSpotTable::AddHotSpot(int left, int top, int right, int bottom, int commandId, int keyCode, int flag) {
    m_spots.push_back({platform::Rect{left, top, right, bottom}, commandId, keyCode, flag});
}

int HotSpotTable::HitTest(int x, int y) const {
    // The point (160, 60) gives index 4, command 314. With right edges excluded, (149, 60) lies in
    // no area and gives -1.
    for (int i = 0; i < size(); ++i)
        if (m_spots[std::size_t(i)].rect.contains({x, y})) return i;
    return -1;
}

const HotSpotTable& keypadHotSpots() {
    // Built on the first call and kept until the program ends, so trackers can safely refer to it.
    static const HotSpotTable table = [] {
        // Virtual-key codes of the keys the areas stand for.
        constexpr int kDivide = 111, kMultiply = 106, kSubtract = 109, kAdd = 107, kDecimal = 110,
                      kLeft = 37, kRight = 39, kReturn = 13, kNumpad0 = 96;
        HotSpotTable t;
        t.AddHotSpot(150, 14, 199, 49, 310, kDivide, 0);
        t.AddHotSpot(200, 14, 249, 49, 311, kMultiply, 0);
        t.AddHotSpot(250, 14, 298, 49, 312, kSubtract, 0);
        t.AddHotSpot(101, 50, 149, 99, 313, kNumpad0 + 7, 0);
        t.AddHotSpot(150, 50, 199, 99, 314, kNumpad0 + 8, 0);
        t.AddHotSpot(200, 50, 249, 99, 315, kNumpad0 + 9, 0);
        t.AddHotSpot(101, 101, 149, 149, 320, kNumpad0 + 4, 0);
        t.AddHotSpot(150, 101, 199, 149, 321, kNumpad0 + 5, 0);
        t.AddHotSpot(200, 101, 249, 149, 322, kNumpad0 + 6, 0);
        t.AddHotSpot(101, 150, 149, 199, 317, kNumpad0 + 1, 0);
        t.AddHotSpot(150, 150, 199, 199, 318, kNumpad0 + 2, 0);
        t.AddHotSpot(200, 150, 249, 199, 319, kNumpad0 + 3, 0);
        t.AddHotSpot(101, 200, 199, 234, 316, kNumpad0, 0);
        t.AddHotSpot(200, 200, 249, 234, 323, kDecimal, 0);
        t.AddHotSpot(8, 53, 37, 80, 324, kLeft, 0);
        t.AddHotSpot(58, 53, 87, 80, 325, kRight, 0);
        // Shares command 325 with the right-arrow area above; only the key code tells the two
        // apart.
        t.AddHotSpot(250, 126, 298, 234, 325, kReturn, 0);
        t.AddHotSpot(8, 152, 37, 179, 326, kLeft, 1);
        t.AddHotSpot(58, 152, 87, 179, 327, kRight, 1);
        t.AddHotSpot(250, 50, 298, 124, 327, kAdd, 0);
        return t;
    }();
    return table;
}

void HotSpotTracker::press(int x, int y) {
    const int hit = m_table.HitTest(x, y);
    // A press that misses leaves the state as it was.
    if (hit < 0 || hit == m_pressed) return;
    m_pressed = hit;
    m_inside = true;
}

void HotSpotTracker::move(int x, int y, bool leftButtonDown) {
    const int hit = m_table.HitTest(x, y);
    if (leftButtonDown) {
        // During a drag m_hover stays frozen and only m_inside follows the mouse, so returning to
        // the pressed spot sinks it again.
        m_inside = m_pressed >= 0 && hit == m_pressed;
        return;
    }
    m_hover = hit;
}

std::optional<int> HotSpotTracker::release(int x, int y) {
    const int hit = m_table.HitTest(x, y);
    std::optional<int> command;
    // The first test matters: with nothing pressed, a miss would compare -1 with -1 and at() would
    // throw.
    if (m_pressed >= 0 && hit == m_pressed) command = m_table.at(hit).commandId;
    m_hover = hit;
    m_pressed = -1;
    m_inside = false;
    return command;
}

}  // namespace framework
