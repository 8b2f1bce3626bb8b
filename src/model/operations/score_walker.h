// Whole-score walks: CScoreWalker visits every staff of every score part, page and system on its
// cursor row under a progress dialog, and each pass does its work per staff.
#pragma once

#include <array>
#include <cstdint>

#include "model/score_scanner.h"
#include "store/column_records.h"

namespace model {

class ScoreModel;

class CScoreWalker {
public:
    CScoreWalker(ScoreModel* model, int row);
    virtual ~CScoreWalker() = default;

    // Called with the row on each staff: non-zero goes on, 0 stops the walk.
    virtual int VisitStaff() { return 1; }
    // Visits the staves of the whole score; the last visit's result (1 when every staff was
    // visited). The row is put back where it stood.
    int Walk();

protected:
    ScoreModel* m_model;
    int m_row;
    ScoreScanner m_scanner;
    int m_previousColumn = -1;
    int m_previousStem = -1;
    int m_previousNote = -1;
    int m_previousMeasure = -1;
};

// Before a transposition: removes tie continuations whose beginning is missing (at most eight per
// staff). A ring of the last 32 tie beginnings met carries over from staff to staff, so a tie
// running into the next system keeps its end.
class CTransposeTiesPass : public CScoreWalker {
public:
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;

private:
    int findInRing(std::uint16_t id) const;
    std::array<std::uint16_t, 32> m_ring{};
    int m_write = 0;
};

// Join Voices: marks (selects) pairs of neighbouring one-stem columns close enough to become one
// chord; the join itself works on the marked stems afterwards.
class CJoinVoicesPass : public CScoreWalker {
public:
    // Flags bit 0: pairs are judged by direction and vertical overlap, not by voice.
    static constexpr int kByDirection = 0x01;
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;
    // Each answers the previous value.
    int SetDistance(int distance, int flags);
    int SetHeadWidth(int width);

private:
    bool candidate(store::ColumnRec prevColumn, store::StemRec prevStem, store::ColumnRec column, store::StemRec stem,
                   int lineSpacing) const;
    int m_maxDistance = 4;
    int m_headWidth = 0;
    int m_flags = 0;
};

}  // namespace model
