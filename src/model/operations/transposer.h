// Transposition of a score part: note positions and accidentals, the geometry of ties, slurs,
// rests and chord symbols, then the key signatures (Change Key) or clefs (Change Clef) and, when
// asked, the stem directions. Works on cursor row 0 and changes records in place; the caller
// brackets it in one undo step (document/transpose_command.h).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "model/operations/transpose_context.h"
#include "store/block_layouts.h"

namespace model {

class ScoreModel;

class Transposer {
public:
    enum Mode : int { kChangeClef = 0, kChangeKey = 1, kChangePitch = 2 };
    // Part filter values besides a part reference.
    static constexpr int kAllParts = -1;
    static constexpr int kSelectedStaves = -2;

    Transposer(ScoreModel* model, int scorePart, int from, int through, int currentKey, int targetKey, int partFilter,
               int voiceFilter, int adjustStems, int transposeSymbols, int mode, int strategy, int currentClef,
               int moveRests);

    // Mode 0: (target clef 1..9, octaves -2..2); mode 1: (key delta, direction 0 none, 1 up, -1
    // down, 2 closest); mode 2: (half steps -12..12, unused). `ask` goes to the chord symbols.
    // Always 1; a cancel in the progress dialog ends the walk at the next staff (Cancelled()).
    int Run(int first, int second, int ask);

    // The key pass asked for more than seven accidentals (the signature got seven).
    bool Failed() const { return m_failed != 0; }
    bool Cancelled() const { return m_cancelled; }

    // The stem pass: chords and beam groups of the transposed notes in single-voice measures point
    // away from the side their mean position lies on. 1.
    int AdjustStems();

    // Test seam: the command's handling of a failed key pass.
    void MarkFailedForTest() { m_failed = 1; }

private:
    struct StaffWalk;
    bool beginStaff(int& state, bool firstSystemOfPage);
    bool stepCancelled();
    void transposeStaff(transpose::TransposeContext& k, transpose::TransposeContext& j, int direction, int amount,
                        int octaves, int ask, int& state);
    void transposeNoteAt(transpose::TransposeContext& k, transpose::TransposeContext& j, store::StaffBlockRef b,
                         int off, int lineY);
    int TransposeKeySignatures(int delta);
    int TransposeClefs(int target);
    void keySignaturesOfStaff(int delta, int& state);
    void clefsOfStaff(int target, int& state);
    bool inRange(int measure) const;
    // The range flag of `state` after the bar lines of the walked staff, which is not changed.
    int rangeStateAfterStaff(int state);
    void alignChangedSystems();
    // Opens room where transposed notes' accidentals reach into the notes before them.
    void makeRoomForColumns();
    template <class Visit>
    bool forEachStaff(Visit visit);

    ScoreModel* m_model;
    int m_scorePart;
    int m_from;
    int m_through;
    int m_currentKey;
    int m_targetKey;
    int m_partFilter;
    int m_voiceFilter;
    int m_adjustStems;
    int m_moveRests;
    int m_transposeSymbols;
    int m_mode;
    int m_strategy;
    int m_currentClef;
    int m_failed = 0;
    bool m_cancelled = false;
    bool m_progress = false;
    bool m_alignSystems = false;
};

// The number of distinct voices among the stems from the record after `from` up to the next bar
// line or staff end of row `row`'s staff; `end` receives that bar line's (or 'send''s) offset.
int CountVoicesInMeasure(ScoreModel& model, int row, int from, int* end);

// Sets the stem's direction from the side of the middle line its notes lie on (`below`: the mean
// lies below it, so the stem points up) and re-lays out its column. 1 when changed.
int SetColumnStemDirection(ScoreModel& model, int row, int column, int stem, bool below);

// The staff positions of the treated notes of one staff, summed per stem and, for beamed stems,
// per beam group; Apply turns each stem away from the side its mean lies on (the group's mean
// for a beamed stem: a group without treated notes counts as below).
class StemPositionSums {
public:
    void AddStem(int column, int stem) { m_columnOfStem[stem] = column; }
    void JoinGroup(int stem, int group) { m_groupOfStem[stem] = group; }
    void AddNote(int stem, int position);
    // On row 0's staff; the beam groups are laid out again when a beamed stem turned. The sums
    // are emptied. The number of stems turned.
    int Apply(ScoreModel& model);

private:
    struct Sums {
        int sum = 0;
        int count = 0;
        bool below() const { return count == 0 || sum / count < 132; }
    };
    std::unordered_map<int, Sums> m_byStem, m_byGroup;
    std::unordered_map<int, int> m_groupOfStem, m_columnOfStem;
};

}  // namespace model
