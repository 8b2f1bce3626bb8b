/*
 * Keeps one stave's stems in a growing table whose first m_count records are in use, while those
 * after them wait to be used again. Inserting shifts records up and removing closes the gap, so an
 * index or reference held across either may then mean another stem. Stems made from candidates get
 * their end beam lines at once and their chords in a later call, both read with the stave's
 * measures.
 */
#include "recognition/signs/localizer/stave_params.h"

#include <algorithm>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/signs/signatures/accidental_scores.h"

namespace recognition::signs {

StaveParams::StaveParams() {
    metrics.headShapes = &accidentalScores();
}

// Callers check the range. Growing at the end of a deque leaves references to existing records
// valid.
notes::StemRecord& StaveParams::at(int n) {
    if (int(m_stems.size()) <= n) m_stems.resize(std::size_t(n) + 1);
    return m_stems[std::size_t(n)];
}

notes::StemRecord& StaveParams::getStem(int n) {
    if (n < 0 || n >= kMaxStems) throw common::CLocExc(common::LocExcKind::BadNumStem, n);
    return at(n);
}

notes::StemRecord& StaveParams::newStem() {
    // One place is held back: with 255 stems in use this and insertStemByX refuse, while
    // insertStemAt still takes one more.
    if (m_count >= kMaxStems - 1) throw common::CLocExc(common::LocExcKind::NoEmptyStem);
    // A record past the table's size is made cleared; one within it may hold an old stem.
    const bool made = int(m_stems.size()) <= m_count;
    notes::StemRecord& stem = at(m_count++);
    if (!made) stem.clear();
    return stem;
}

void StaveParams::insertStemAt(int n, const notes::StemRecord& stem) {
    // A full table refuses like a bad index, so nothing is written past it.
    if (n < 0 || n > std::min(m_count, kMaxStems - 1) || m_count >= kMaxStems) throw common::CLocExc(common::LocExcKind::BadNumStem, n);
    // The record past the last stem must exist before the shift writes into it. `stem` must not be
    // a record of this table at n or later, as the shift would move it before it is copied.
    at(m_count);
    std::move_backward(m_stems.begin() + n, m_stems.begin() + m_count, m_stems.begin() + m_count + 1);
    m_stems[std::size_t(n)] = stem;
    ++m_count;
}

int StaveParams::insertStemByX(notes::StemRecord& source) {
    if (m_count >= kMaxStems - 1) throw common::CLocExc(common::LocExcKind::NoEmptyStem);
    at(m_count);
    // The search runs from the left end of the stave: lefts 900, 700, 400 and a source at 700 give
    // index 2, after its equal.
    int to = m_count;
    while (to > 0 && m_stems[std::size_t(to - 1)].stemBox.left < source.stemBox.left) --to;
    std::move_backward(m_stems.begin() + to, m_stems.begin() + m_count, m_stems.begin() + m_count + 1);
    // Set before the copy, so that the copy carries the flag too.
    source.shared = true;
    m_stems[std::size_t(to)] = source;
    ++m_count;
    return to;
}

void StaveParams::removeStem(int n) {
    if (n < 0 || n >= m_count) throw common::CLocExc(common::LocExcKind::BadNumStem, n);
    std::move(m_stems.begin() + n + 1, m_stems.begin() + m_count, m_stems.begin() + n);
    --m_count;
    // The shift leaves a moved-from record behind the last stem.
    m_stems[std::size_t(m_count)].clear();
}

// Entries missing from a short `gone` mean keep. For five stems and {false, true, false, true},
// stems 2 and 4 move to 1 and 2, and the count becomes 3.
void StaveParams::removeStems(const std::vector<bool>& gone) {
    int to = 0;
    for (int i = 0; i < m_count; ++i) {
        if (std::size_t(i) < gone.size() && gone[std::size_t(i)]) continue;
        if (to != i) m_stems[std::size_t(to)] = std::move(m_stems[std::size_t(i)]);
        ++to;
    }
    for (int i = to; i < m_count; ++i) m_stems[std::size_t(i)].clear();
    m_count = to;
}

void StaveParams::resetStems() {
    m_count = 0;
    for (notes::StemRecord& r : m_stems) r.clear();
}

// Stems are appended in the order given, so the candidates must already run from right to left for
// insertStemByX to find its place.
void StaveParams::addStemCandidates(common::TrBuf& buffers, const std::vector<Rect>& candidates) {
    if (!metrics.initialised) throw common::CLocExc(common::LocExcKind::BadStaveParams);
    metrics.trBuf = &buffers;
    for (const Rect& r : candidates) {
        if (r.isEmpty()) continue;
        notes::StemRecord* stem;
        try {
            stem = &newStem();
        } catch (const common::CLocExc& e) {
            if (e.kind() == common::LocExcKind::NoEmptyStem) return;
            throw;
        }
        stem->stemBox = stem->chordBox = r;
        try {
            // A stem whose fit fails stays in the table.
            stem->fitEndBeamLines(metrics);
        } catch (const common::CLocExc& e) {
            common::countSkipped("stave_params:addStemCandidates", e);
        }
    }
}

void StaveParams::fitAllStemBeamLines() {
    for (int i = 0; i < m_count; ++i) try {
            m_stems[std::size_t(i)].fitEndBeamLines(metrics);
        } catch (const common::CLocExc& e) {
            common::countSkipped("stave_params:fitAllStemBeamLines", e);
        }
}

void StaveParams::analyseAllChords(bool hymnalFonts, notes::HeadTrialMemo* trials) {
    for (int i = 0; i < m_count; ++i) try {
            m_stems[std::size_t(i)].analyseChord(metrics, hymnalFonts, trials);
        } catch (const common::CLocExc& e) {
            common::countSkipped("stave_params:analyseAllChords", e);
        }
}

std::string dump(StaveParams& stave) {
    std::string out = dump(stave.metrics);
    for (int i = 0; i < stave.stemCount(); ++i) out += notes::dump(stave.getStem(i));
    return out;
}

}  // namespace recognition::signs
