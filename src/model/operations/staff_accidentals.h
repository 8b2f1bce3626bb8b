// Notes pasted into a staff of another clef family keep their staff positions from where they
// were copied; the re-spelling reads each selected note's pitch under the source clef and key and
// writes it back as a position and accidental under the clef and key in force at its new place.
#pragma once

namespace model {

class ScoreModel;

class StaffAccidentals {
public:
    StaffAccidentals(ScoreModel* model, int sourceClef, int sourceKey);

    // Respell on row 0's staff, then, with `secondPass`, AdjustSelectedStems. Answers 1.
    int Update(int secondPass, int clefsFromSelectionOnly, int keepSourceKey, int octaveMargin);
    // The notes of the selected stems of row 0's staff, walked from its start: clefs and key
    // signatures update the target side, and the source side too when selected (clefs) or unless
    // `keepSourceKey` (keys). An explicit accidental is remembered per staff position for the
    // notes after it. Ties on a moved note move with it. Answers 1.
    int Respell(int clefsFromSelectionOnly, int keepSourceKey, int octaveMargin);
    // The selected stems of row 0's staff point away from the side of the middle line their notes
    // lie on (a beamed stem: the notes of its whole group); rests keep theirs. Answers 1.
    int AdjustSelectedStems();

private:
    ScoreModel* m_model;
    int m_sourceClef;
    int m_sourceKey;
};

// Whether a paste between the two clefs crosses clef families: treble and its bass counterpart
// (1 and 2, 6 and 8, 7 and 9) or a treble clef and a C clef (3, 4, 5), either way.
bool ClefFamiliesDiffer(int sourceClef, int targetClef);

}  // namespace model
