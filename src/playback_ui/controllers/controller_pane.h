// CGrCtPane: the score's graphical controllers as page drawing asks for them. Shown over the
// staves, the tempo controller is drawn under the first staff of each system as a step line of
// the system's tempo points (30 at the bottom of the room, 200 at the top).
#pragma once

#include <cstdint>

#include "model/model_hooks.h"
#include "model/painter.h"

namespace playback_ui {

class CGrCtCurve;

// The curve as a step line in `area`: x maps the staff's 0..staffWidth onto the area's width,
// the value range 30..200 onto its height (bottom to top). The line starts at the curve's
// default value, steps at each point and runs on to the right edge. Nothing for an empty area.
void DrawTempoStepLine(model::Painter& painter, const platform::Rect& area, const CGrCtCurve& curve, int staffWidth,
                       model::Colour colour);

class CGrCtPane final : public model::ControllerPane {
public:
    void SetEngine(model::ScoreEngine* engine) override { m_engine = engine; }
    // Drawing only: the pane holds no edits to commit.
    int CommitEdits() override { return 0; }
    void SetOrigin(std::int32_t x, std::int32_t y) override {
        m_originX = x;
        m_originY = y;
    }
    // With the tempo controller shown, draws the tempo image of the row's staff in `rect`.
    void PlaceWindow(const platform::Rect& rect, std::uint32_t key, int row, model::Painter& painter, bool overStaves,
                     const platform::ZoomRatio& zoom) override;
    int DisplayOption() const override { return m_displayOption; }
    void SetDisplayOption(int option) override { m_displayOption = option; }

private:
    model::ScoreEngine* m_engine = nullptr;
    std::int32_t m_originX = 0;
    std::int32_t m_originY = 0;
    int m_displayOption = 0;
};

}  // namespace playback_ui
