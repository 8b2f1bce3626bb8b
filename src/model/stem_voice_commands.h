// Stem and voice commands on the selection: Flip Stem, Swap Stems, Split Voices, Default Voices
// and the voice buttons. Cursor row 0 walks every page, system and staff of its score part; a
// staff counts when its system or the staff itself is wholly selected, a record inside it when
// the system is wholly selected or the record is selected. Row 0 comes back to where it stood.
// The document's commands call these inside their edit bracket; each answers the number of
// changed items, or -1 when the score store refused a step.
#pragma once

#include "platform/geometry.h"

namespace model {

class ScoreModel;

// The voice command at a point of row 0's staff: the stem whose box holds the page point, in a
// note or grace column, takes voice n - 1 (n 1 to 4) as the user's; a stem of its column that had
// that voice takes the moved stem's old voice, so two stems of a column never share one; the
// measure's MIDI is made again. The column's offset, or -1 when the point holds no such stem.
int MoveStemToVoice(ScoreModel& model, platform::Point pagePoint, int voice);
// The same as the voice pick and the drawing primitives call it: 1 when a stem took the voice.
int SetStemVoiceAtPoint(ScoreModel& model, int x, int y, int voice);

class StemVoiceCommands {
public:
    explicit StemVoiceCommands(ScoreModel& model) : m_model(model) {}

    // Exchanges the direction of every selected stem that has notes and a direction; beam
    // groups, columns and the slurs over them are laid out again.
    int FlipStems();
    // Columns of exactly two selected stems exchange their places.
    int SwapStems();
    // Every selected stem of exactly two notes becomes two one-note stems, up and down.
    int SplitVoices();
    // Selected stems forget the voice the user gave them; answers the measures whose MIDI was
    // rebuilt.
    int SetDefaultVoices();
    // Selected stems take the voice (0-3) as the user's.
    int SetSelectionVoice(int voice);

    // Vertical Alignment: with selected stems in two or more columns (or a whole system) the
    // columns whose stems overlap or nearly touch become one; with selected stems in one column
    // the column is split at each selected stem that is not its first.
    int VerticalAlignment(int distance);
    // The columns of the score part holding selected stems (INT_MAX with a whole system
    // selected); with `selectAllStems` every stem of those columns becomes selected.
    int CountSelectedColumns(bool selectAllStems);
    // Joins consecutive selected columns of one kind whose stems overlap or lie within 2.25 stem
    // widths (`tolerance` 0), or whose gap is at most `tolerance`. Never across a bar line or
    // signature.
    int JoinColumns(int tolerance);
    int SplitColumnAtStem();

private:
    template <class StaffAction>
    int forEachSelectedStaff(StaffAction action);

    ScoreModel& m_model;
};

}  // namespace model
