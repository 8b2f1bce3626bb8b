#include "recognition/signs/localizer/stave_params.h"

#include <algorithm>

#include "recognition/signs/loc_exc.h"

namespace recognition::signs {

StaveParams::StaveParams() : m_stems(std::make_unique<std::array<notes::StemRecord, kMaxStems>>()) {}

notes::StemRecord& StaveParams::getStem(int n) {
    if (n < 0 || n >= kMaxStems) throw CLocExc(LocExcKind::BadNumStem, n);
    return (*m_stems)[std::size_t(n)];
}

notes::StemRecord& StaveParams::newStem() {
    if (m_count >= kMaxStems - 1) throw CLocExc(LocExcKind::NoEmptyStem);
    return (*m_stems)[std::size_t(m_count++)];
}

void StaveParams::insertStemAt(int n, const notes::StemRecord& stem) {
    // A full table refuses like a bad index, so nothing is written past it.
    if (n < 0 || n > std::min(m_count, kMaxStems - 1) || m_count >= kMaxStems) throw CLocExc(LocExcKind::BadNumStem, n);
    auto& s = *m_stems;
    std::move_backward(s.begin() + n, s.begin() + m_count, s.begin() + m_count + 1);
    s[std::size_t(n)] = stem;
    ++m_count;
}

int StaveParams::insertStemByX(notes::StemRecord& source) {
    if (m_count >= kMaxStems - 1) throw CLocExc(LocExcKind::NoEmptyStem);
    auto& s = *m_stems;
    int at = m_count;
    while (at > 0 && s[std::size_t(at - 1)].stemBox.left < source.stemBox.left) --at;
    std::move_backward(s.begin() + at, s.begin() + m_count, s.begin() + m_count + 1);
    source.shared = true;
    s[std::size_t(at)] = source;
    ++m_count;
    return at;
}

void StaveParams::removeStem(int n) {
    if (n < 0 || n >= m_count) throw CLocExc(LocExcKind::BadNumStem, n);
    auto& s = *m_stems;
    std::move(s.begin() + n + 1, s.begin() + m_count, s.begin() + n);
    --m_count;
    s[std::size_t(m_count)].clear();
}

void StaveParams::resetStems() {
    m_count = 0;
    for (notes::StemRecord& r : *m_stems) r.clear();
}

void StaveParams::addStemCandidates(TrBuf& buffers, const std::vector<Rect>& candidates) {
    if (!metrics.initialised) throw CLocExc(LocExcKind::BadStaveParams);
    metrics.trBuf = &buffers;
    for (const Rect& r : candidates) {
        if (r.isEmpty()) continue;
        notes::StemRecord* stem;
        try {
            stem = &newStem();
        } catch (const CLocExc& e) {
            if (e.kind() == LocExcKind::NoEmptyStem) return;
            throw;
        }
        stem->clear();
        stem->stemBox = stem->chordBox = r;
        try {
            stem->fitEndBeamLines(metrics);
        } catch (const CLocExc&) {
        }
    }
}

void StaveParams::fitAllStemBeamLines() {
    for (int i = 0; i < m_count; ++i) try {
            (*m_stems)[std::size_t(i)].fitEndBeamLines(metrics);
        } catch (const CLocExc&) {
        }
}

void StaveParams::analyseAllChords(bool hymnalFonts) {
    for (int i = 0; i < m_count; ++i) try {
            (*m_stems)[std::size_t(i)].analyseChord(metrics, hymnalFonts);
        } catch (const CLocExc&) {
        }
}

std::string dump(StaveParams& stave) {
    std::string out = dump(stave.metrics);
    for (int i = 0; i < stave.stemCount(); ++i) out += notes::dump(stave.getStem(i));
    return out;
}

}  // namespace recognition::signs
