// The score engine a score document owns: the engine of score_engine.h plus the editing and
// drawing state of the document's views.
//
// One class for two subsystems: the engine methods are implemented in model/, the editing and
// view methods of the score view in view/ against this declaration (their members join here).
#pragma once

#include <functional>
#include <utility>

#include <array>
#include <cstdint>
#include <filesystem>

#include "model/play_note_queue.h"
#include "model/score_engine.h"
#include "model/score_text_editor.h"
#include "store/short_rect.h"

namespace view {
class CEMFView;
}

namespace model {

struct BeamGeometry;
struct ReflowScope;
struct StaffMetrics;
class GroupStemIterator;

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
    // Work that belongs to the next committed step (the beam passes after a click): run by
    // EndUndoStep(1) before it records the after-edit data, once. Empty to clear.
    void SetCommitPass(std::function<void()> pass) { m_commitPass = std::move(pass); }
    // Runs the pending pass now (it then runs no more), for a step closed away from its staff.
    void RunCommitPass() {
        if (m_commitPass) std::exchange(m_commitPass, nullptr)();
    }
    // The level of the open step, 0 when none.
    int OpenUndoLevel() const { return int(m_nUndoLevel); }

    // --- glissando links of the editing operations (glissando_links.cpp) ---
    // The stem at `stem` on the row and its partner lose the glissando between them; the
    // partner search result, 0 when the stem had none.
    int UnlinkGlissando(int row, int stem);
    // Over the row's staff's single-note stems with a glissando mark, the smallest partner code
    // (256 same staff, 128 next or previous system, 64 next or previous page); 0 without marks.
    int FindGlissandoPartner(int row);
    // The smallest of FindGlissandoPartner over the staves of the row's system, 0 when no staff
    // has a glissando; the row's position is kept. 1 to 255: a glissando runs into another system.
    int MinGlissandoPartnerInSystem(int row);
    // Drops every glissando mark of the row's staff whose partner does not carry the matching
    // one; the number of marked stems checked.
    int ValidateStaffGlissandos(int row);
    // ValidateStaffGlissandos on every staff of a scope around row 0 (32 the whole score, 64 the
    // score part, 128 the page, 256 the system); row 0 is put back. The number of stems checked.
    int RelinkGlissandos(int scope);
    // The glissandos of the staff at a packed position (part << 24 | page << 16 | system << 8 |
    // staff) that cross the system's edges: each voice's first stem ending one and the last stem
    // starting one are validated first; the same part staff of the previous system (for an end
    // still marked) and of the next system (for the first start still marked) go to `previous`
    // and `next`, both -1 (all bits) without a crossing. True when a crossing was found or any
    // stem stayed other than a first stem that lost its end mark. The row is put back.
    bool FindGlissandoCrossings(int row, std::uint32_t position, std::uint32_t* previous, std::uint32_t* next);

    // --- layout (model/layout/): unscaled staff-relative units, results written into records ---
    // Lays out the beam group found from `stem` (a stem of it, or an offset before its "beam"
    // record) on a row standing at the stem's column. Modes: 0 as 1 without a limit on the
    // rotation of a mixed group; 1 plain; 2 (3) flips a stem pointing up (down) when a mixed group
    // cannot be fitted, and flips stems left with an empty box; 4 keeps the stored beam line.
    // `stem`, or -1 when it is negative, no group is found or the level count is 1 or less.
    int LayoutColumnStemsAndBeams(int stem, int mode, int row);
    // Lays out a "vrte" or "grcn" column: its stems, chord arrangement, box, beams, tuplets and
    // arpeggio (mode 5: the box and note heads only). `column`, or -1 for a negative offset, a
    // record that is no column, or a column without stems.
    int RelayoutNoteColumn(int column, int mode, int row, int flagStep);

    // The line of the "beam" record at `beam` on the row's staff (beam_geometry.h): unscaled
    // (which 0) or zoomed (1); `store` writes the end heights into the record. Answers the first
    // stem's direction bits (0x04, 0x08, possibly 0) or -1.
    int ComputeBeamGeometry(int row, int beam, platform::Rect* line, const StaffMetrics* metrics, int which,
                            int store);
    int ComputeBeamLine(BeamGeometry& geometry);
    // For the iterator's current stem: the unscaled line of its beam and the beam's slope nibble
    // (byte 19 & 0xF0), or -1 when the stem is not beamed or the beam is not found.
    int GetStemBeamGeometry(GroupStemIterator& iterator, platform::Rect* line, const StaffMetrics* metrics);
    // Moves the far ends of the stems of the beam group found from `stem` (row 0) onto the line,
    // and their columns' boxes along. `stem`, or -1.
    int MoveBeamStemEnds(int stem, const platform::Rect& line);

    // Computes and stores the curve, box and anchors of the slur at `slur` with its "slu-" at
    // `continuation` (row 0's staff). `area` selects the columns spanned (staff coordinates);
    // `side` > 0 below, < 0 above, 0 keeps the side; `ends` (start = left/top, end =
    // right/bottom) replaces the columns, `controls` the computed control points. `slur`, or -1.
    int LayoutSlurCurve(int slur, int continuation, const store::ShortRect& area, int side,
                        const store::ShortRect* ends, const store::ShortRect* controls);

    // Tuplet brackets of row 0's staff (tuplet_brackets.h). `tuplet`, or -1.
    int LayoutTupletBracket(int tuplet);
    // Stores the stacking level of every tuplet that overlaps another; fills at most `capacity`
    // entries (nesting count << 16 | offset) sorted by nesting count; answers their number.
    int StackTupletBrackets(int row, std::uint32_t* offsets, int capacity);
    int RelayoutTupletBrackets(int row);
    // The bracket's end heights (left x, y left, right x, y right; unscaled), stored into the
    // record when they were not. 0.
    int GetTupletBracketEnds(int row, int tuplet, platform::Rect* line, const StaffMetrics* metrics);

    // Rebuilds this model's (new, empty) context from the working copy `source`: systems flow
    // down the pages, staves are re-spaced and rescaled. 1, or 0 when the user refused to enlarge
    // a page or the score's page or system limits were reached (the caller rolls the edit back).
    int ReflowScore(ScoreEngine& source, const ReflowScope* scope);

    // --- texts and lyrics typed in place (text_editing.cpp) ---
    // Writes the open edit back and closes its undo step: an emptied text record is deleted with
    // no step left, a lyric column's syllables are relinked. 1 when an edit was open, else 0.
    int CommitTextEdit();
    // The largest line count of the lyrics of the row's staff, at least 1.
    int GetLyricLineCount(int row);
    // Keeps the extender and hyphen codes of the row's staff consistent; skipped while a lyric
    // is being typed.
    void RelinkLyricSyllables(int row);
    // Fits a "text" record's box to its text in its style's font (the edited record takes the
    // editor's bytes first). The offset, or -1.
    int LayoutTextRecord(int row, int offset);
    // Stores the edited lyric column's working text and keeps the editor's redraw band. The
    // column, or -1.
    int LayoutLyricColumn(int row, int column);
    // LayoutTextRecord over every "text" record of the score (walk row).
    void LayoutAllTextRecords();
    // Puts cursor row 0 back on the staff of the open edit; false when there is none.
    bool RestoreTextEditRow();

    CScoreTextEditor m_TextEditor;
    std::uint16_t m_lyricStyle = 1;
    // The edit-mode bits in force when the Text tool left Insert for Change; 0 when none.
    std::uint32_t m_textToolMode = 0;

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

private:
    std::function<void()> m_commitPass;
};

}  // namespace model
