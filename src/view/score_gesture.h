// A press-drag-release gesture of the score view, apart from the widget: the selection band
// (with a plain click selecting the symbol under the pointer), the Change-mode drag of the
// selection and Edit Shape drags. The view offers each press here first, hands over every move
// while the gesture runs and its release; it draws the band and repaints the answered areas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"
#include "view/change_drag_tracker.h"
#include "view/score_mouse.h"
#include "view/small_trackers.h"

namespace model {
class ScoreModel;
}

namespace view {

class PaletteManager;
class SymbolDrag;
class CColumnDragTool;

class ScoreGesture {
public:
    enum Kind { kIdle, kBand, kChangeDrag, kSymbolDrag, kColumnDrag, kTextDrag, kChordDrag, kLyricLineDrag, kTitleDrag };

    ScoreGesture();
    ~ScoreGesture();
    ScoreGesture(const ScoreGesture&) = delete;
    ScoreGesture& operator=(const ScoreGesture&) = delete;

    using BandInsertion = std::function<MouseAnswer(const platform::Rect&)>;
    // Offered a press before the click edit (row 0 on the staff under the point): true when a
    // drag takes it; the click edit is then skipped. The small trackers take only a left press.
    // A single note dragged in Change mode goes to `insert` at the release with the press and
    // release points, as a click edit of the palette's `command`.
    bool BeginDrag(model::ScoreModel& model, std::uint32_t editMode, int page, platform::Point p,
                   const platform::ZoomRatio& zoom, bool leftButton = true, BandInsertion insert = {},
                   int command = 0);
    // A band from the press point (after a press the mouse controller left to a tracker).
    // `trackStyle` as the click dispatch gave it: 0x02 the band selects what it covers, 0x08
    // at the release the band goes to `insert` as the insertion rectangle of the palette
    // command, 0x04 the selection is cleared afterwards.
    // With `trillStems` (Change mode with Trill pressed) the band shows the stems under the trill
    // it meets as selected while it grows, and the release clears them before the insertion.
    void BeginBand(model::ScoreModel& model, int page, platform::Point p, bool addToSelection, int trackStyle = 3,
                   BandInsertion insert = {}, bool trillStems = false);
    MouseAnswer Move(platform::Point p);
    MouseAnswer Release(platform::Point p);

    Kind kind() const { return m_kind; }
    bool IsActive() const { return m_kind != kIdle; }
    int Page() const { return m_page; }
    // The band in page score units, normalised.
    platform::Rect Band() const;

    // The selection a plain click in Select mode makes: the symbol under the point (a note column
    // with its stems, a line whole), after clearing the rest. The page area to repaint.
    static platform::Rect SelectAtPoint(model::ScoreModel& model, platform::Point p, bool addToSelection);

    // How far the page scrolls when the pointer drags past the window's edge (client units): the
    // distance past the edge, at most kMaxAutoScroll a move.
    static constexpr int kMaxAutoScroll = 48;
    static platform::Point AutoScrollStep(const platform::Rect& window, platform::Point client);

private:
    model::ScoreModel* m_model = nullptr;
    Kind m_kind = kIdle;
    int m_page = 0;
    bool m_add = false;
    bool m_trillStems = false;
    int m_style = 0;
    BandInsertion m_insert;
    platform::Point m_press{}, m_current{};
    ChangeDragTracker m_change;
    TextDragTracker m_text;
    GuitarChordDragTracker m_chord;
    LyricLineDragTracker m_lyricLine;
    TitleDragTracker m_title;
    std::unique_ptr<SymbolDrag> m_symbol;
    std::unique_ptr<CColumnDragTool> m_columns;
};

}  // namespace view
