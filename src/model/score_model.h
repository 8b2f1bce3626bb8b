// The score engine a score document owns: the engine of score_engine.h plus the editing and
// drawing state of the document's views.
//
// One class for two subsystems: the engine methods are implemented in model/, the editing and
// view methods of the score view in view/ against this declaration (their members join here).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "model/score_engine.h"

namespace view {
class CEMFView;
}

namespace model {

// Notes that playback and MIDI input highlight in the view: a ring of 64 events of 10 bytes and
// a grid of 32 score parts by 36 staves of 8-byte cells. The view reads and writes them.
struct PlayNoteQueue {
    std::array<std::array<std::uint8_t, 10>, 64> events{};
    int head = 0;
    int tail = 0;
    std::array<std::array<std::array<std::uint8_t, 8>, 36>, 32> cells{};
    void Reset() { *this = PlayNoteQueue(); }
};

// The mouse edit in progress.
struct DragState {
    platform::Point start;
    platform::Point current;
    std::int32_t draggedRecord = -1;  // index of the record being dragged, -1 when none
    std::int32_t flags = 0;
};

class ScoreModel : public ScoreEngine {
public:
    static constexpr std::uint32_t kEditShapeBit = 0x8000;

    ScoreModel(store::ScoreHeader* header, store::ScoreContext* context);

    // The offset of the page drawing in the view's window, kept as the controller pane's origin.
    void SetDrawOrigin(std::int32_t x, std::int32_t y);

    // ENF files; their code lives with the file format in document/enf. Both answer 1 on success
    // and 0 on failure, after telling the user why. WriteEnf writes the whole score as version
    // 299 and replaces the file at `path` only once the new one is complete. ReadEnf replaces
    // the score (and its undo history) by the file's; a refused file leaves the score as it was.
    int WriteEnf(const std::filesystem::path& path);
    int ReadEnf(const std::filesystem::path& path);
    // 1 when m_wFileVersion is a version ENF files are read in, else message 35 and 0.
    int CheckEnfVersion();

    // The undo bracket of a record edit. BeginUndoStep opens a step of a level: 32 the whole
    // score, 128 row 0's system, 256 it and the following one, 512 row 0's staff; any other level
    // opens nothing. EndUndoStep(1) records the after-edit data, EndUndoStep(0) abandons the step
    // with its before-edit records. While a drag is in progress both refuse with the drag's
    // non-zero value and change nothing; EndUndoStep answers 0 when no step is open.
    int BeginUndoStep(int level);
    int EndUndoStep(int commit);
    int IsDragInProgress();
    // The level of the open step, 0 when none.
    int OpenUndoLevel() const { return int(m_nUndoLevel); }

    std::int32_t m_nSelectedCount = 0;
    std::int32_t m_nVoice = 1;  // 1..4 a voice, 5 no particular voice
    PlayNoteQueue m_NoteEvents;
    std::int32_t m_bEditShape = 0;
    DragState m_DragState;
    std::uint32_t m_dwSavedEditMode = 0;
    view::CEMFView* m_pTextEditView = nullptr;
    std::uint32_t m_dwAutoSaveMinute = 0;
    std::uint32_t m_nChangeCount = 0;
    std::uint16_t m_wFileVersion = 0;
};

}  // namespace model
