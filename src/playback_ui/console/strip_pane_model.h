// The rows of the console's strip pane: one strip per used channel slot of every track of the
// current MIDI document, ordered by track and slot, with contiguous control ids (strip n owns
// 21200 + 15 n .. + 14), so a control's strip and kind follow from its id. Rows are inserted and
// removed in place; later strips move and are renumbered, never rebuilt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "playback_ui/console/console_strip.h"

namespace playback_ui {

class StripPaneModel {
public:
    // Every strip of the current document, read from the MIDI data.
    void Build();
    void Clear();
    // 0 when the strip exists.
    bool InsertStrip(int track, int slot);
    bool RemoveStrip(int track, int slot);
    // Every strip of the track (only the slot's unless 255); false when none was removed.
    bool RemoveTrackStrips(int track, int slot);
    // Volume (not written), pan, transposition and program sent again before playback.
    void ReapplySettings();
    void SetRecordingLock(bool lock);
    // A control change by id: position and write as for CConsoleTrackStrip::ApplyControlChange.
    bool RouteControl(int id, int code, int position);

    int Count() const { return static_cast<int>(m_strips.size()); }
    CConsoleTrackStrip& Strip(int row) { return *m_strips[static_cast<std::size_t>(row)]; }
    int EndId() const { return m_endId; }
    // Row of the first strip of each band (consecutive strips of one track).
    std::vector<int> BandStarts() const;

    // Told after a row was inserted (its index) or removed (its old index; the strip is still
    // alive then), and after a build.
    std::function<void(int row)> onInserted;
    std::function<void(int row)> onRemoved;
    std::function<void()> onBuilt;

private:
    static std::int32_t orderKey(int track, int slot) { return track << 16 | slot; }
    std::vector<std::unique_ptr<CConsoleTrackStrip>> m_strips;
    int m_endId = kStripFirstId;
    bool m_recordingLock = false;
};

}  // namespace playback_ui
