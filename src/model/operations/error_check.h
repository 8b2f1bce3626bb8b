// The error check: walks a score measure by measure from the stored finding position and stops at
// the first measure in which a voice holds more or less time than its time signature allows.
// Headless: the dialog (and the document's command) show what a run finds.
//
// The position (ScoreEngine::m_ErrorPos) names the score part, page, system and staff of the walk
// (row 3) and the measure of that staff the next run starts with; after a finding it stays on the
// faulty measure, so a run after the user corrected the score checks it again, and Ignore steps
// over it (SkipFinding).
#pragma once

#include <string>

namespace model {

class ScoreEngine;

struct ErrorFinding {
    int scorePart = 0;      // 1-based, as shown
    int staff = 0;          // 1-based within the system
    int measure = 0;        // display number, 0 when unknown
    std::string voices;     // "1, 3"
    bool over = false;      // a voice exceeds the time signature (else one falls short)
    unsigned messageId = 0; // 57352 over, 57353 incomplete
};

inline constexpr unsigned kErrorOverText = 57352;
inline constexpr unsigned kErrorIncompleteText = 57353;
inline constexpr unsigned kErrorCheckFinishedText = 57354;

class ErrorCheck {
public:
    explicit ErrorCheck(ScoreEngine& engine) : m_engine(engine) {}

    // True when the end of the score was reached; false with the finding filled, the position on
    // it and its highlight set.
    bool RunCheck(ErrorFinding* finding);
    // Ignore: the next run starts after the measure found.
    void SkipFinding();
    // Back to the start of the score, no highlight.
    void Reset();

    // The measure after the one ending at `end` (0 before the first) on row 3: start and end
    // offsets; a time signature met on the way sets numerator and denominator. False at the
    // staff's end.
    bool NextMeasure(int& start, int& end, int& numerator, int& denominator);
    // True when every voice of the measure holds numerator/denominator (or nothing).
    bool CheckMeasure(int start, int end, int numerator, int denominator, ErrorFinding* finding);

private:
    bool positionValid();
    void timeSignatureBefore(int& numerator, int& denominator);
    void highlight(int start, int end);

    ScoreEngine& m_engine;
};

}  // namespace model
