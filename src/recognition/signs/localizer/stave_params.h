// The localizer's record of one stave: its stem table and its measures.
//
// The table holds 256 stems kept in decreasing left x of the stem box (the stems of a stave stand
// from right to left); new stems are taken from candidates, copied in from neighbouring staves or
// inserted as stemless chords, and removed by the page passes.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "recognition/common/stave_metrics.h"
#include "recognition/notes/stem_record.h"

namespace recognition::signs {

using platform::Rect;

inline constexpr int kMaxStems = 256;

class StaveParams {
public:
    StaveParams();

    common::StaveMetrics metrics;

    int stemCount() const { return m_count; }
    // Stem n for 0..255 (the count is not consulted); CLocExc BadNumStem otherwise.
    notes::StemRecord& getStem(int n);
    // Takes record `count`, cleared; CLocExc NoEmptyStem when 255 are in use.
    notes::StemRecord& newStem();
    // Inserts a copy at n (0 <= n <= min(count, 255), the table not full); CLocExc BadNumStem.
    void insertStemAt(int n, const notes::StemRecord& stem);
    // Inserts a copy keeping decreasing left x (equal x after the others) and marks both copies
    // shared; CLocExc NoEmptyStem when 255 are in use.
    int insertStemByX(notes::StemRecord& source);
    void removeStem(int n);
    // Removes the stems whose entries in `gone` are true, each kept record moving at most once.
    void removeStems(const std::vector<bool>& gone);
    void resetStems();
    // Makes a stem of every non-empty candidate and fits its end beam lines. Requires initialised
    // metrics (CLocExc BadStaveParams); a full table ends the call.
    void addStemCandidates(common::TrBuf& buffers, const std::vector<Rect>& candidates);
    void fitAllStemBeamLines();
    void analyseAllChords(bool hymnalFonts = false, notes::HeadTrialMemo* trials = nullptr);

private:
    // Grown on demand up to kMaxStems records, each record in its own node so that none ever moves
    // (the head trial memo keys on their addresses): a record beyond the size is a cleared record,
    // so a page with few stems does not clear 256 of them per stave. A reserve of all 256 would
    // span almost a megabyte a stave, which the heap's huge pages fault in whole from the first
    // records on.
    notes::StemRecord& at(int n);
    std::deque<notes::StemRecord> m_stems;
    int m_count = 0;
};

std::string dump(StaveParams& stave);

}  // namespace recognition::signs
