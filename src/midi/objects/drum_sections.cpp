/*
 * Keeps the drum track's timeline as a list of DrumStyle entries whose first and last measures
 * make them sections. Edits shift, add or blank entries and then call normalize(), which settles
 * overlaps, merges equal neighbours and refills gaps with silence. It compares neighbours before
 * it sorts, so entries must already be in order of start. The selection is an index, so it stays
 * at a position instead of following a section.
 */
#include "midi/objects/drum_sections.h"

#include <cstdio>
#include <iterator>

namespace midi {

const DrumStyle* DrumSectionList::current() const {
    if (m_current < 0 || m_current >= int(m_sections.size())) return nullptr;
    return &*std::next(m_sections.begin(), m_current);
}

DrumStyle* DrumSectionList::currentSection() { return const_cast<DrumStyle*>(current()); }

void DrumSectionList::setCurrent(int index) {
    if (index < 0 || m_sections.empty()) {
        m_current = -1;
        return;
    }
    m_current = std::min(index, int(m_sections.size()) - 1);
}

const DrumStyle* DrumSectionList::findSection(std::uint32_t measure) const {
    for (const DrumStyle& s : m_sections)
        if (s.first <= measure && measure <= s.last) return &s;
    return nullptr;
}

// Silence before the current section may be overrun, so the walk stops at the nearest named
// section and leaves it one measure: if that is 4..7, the result is 5.
std::uint32_t DrumSectionList::minBegin() const {
    if (m_current <= 0) return 0;
    auto it = std::next(m_sections.begin(), m_current);
    while (it != m_sections.begin()) {
        --it;
        if (!it->name.empty()) return it->first + 1;
    }
    return 0;
}

std::uint32_t DrumSectionList::maxEnd() const {
    const DrumStyle* cur = current();
    if (!cur) return 0;
    if (cur->runsToEnd()) return kLastOfferedMeasure;
    for (auto it = std::next(m_sections.begin(), m_current + 1); it != m_sections.end(); ++it) {
        if (it->runsToEnd()) return kLastOfferedMeasure;
        if (!it->name.empty()) return it->last - 1;
    }
    return cur->last;
}

bool DrumSectionList::loadAllStyles() {
    for (DrumStyle& s : m_sections) {
        if (!s.name.empty() && !s.hasHits()) LoadDrumStyle(s, true);
        if (s.hasHits()) return true;
    }
    return false;
}

int DrumSectionList::countStyled() const {
    int n = 0;
    for (const DrumStyle& s : m_sections) n += s.name.empty() ? 0 : 1;
    return n;
}

// list::sort is stable, so of two sections with one start the later added stays behind, and
// normalize() lets it win.
void DrumSectionList::sort() {
    m_sections.sort([](const DrumStyle& a, const DrumStyle& b) { return a.first < b.first; });
}

void DrumSectionList::add(DrumStyle section, bool cutPrevious) {
    if (!section.name.empty()) LoadDrumStyle(section, true);
    // Without the test for 0 the subtraction would wrap to kToTheEnd and stretch the section
    // instead of cutting it.
    if (cutPrevious && !m_sections.empty() && section.first > 0) m_sections.back().last = section.first - 1;
    // Read before the move leaves the name unspecified. Silence must not ask for its own removal,
    // or it would be gone before it could cut what it overlaps.
    const bool removeSilent = !section.name.empty();
    m_sections.push_back(std::move(section));
    sort();
    normalize(removeSilent);
}

void DrumSectionList::addSection(const std::string& name, std::uint32_t first, std::uint32_t last) {
    DrumStyle s;
    s.name = name;
    s.first = first;
    s.last = last;
    add(std::move(s), true);
}

void DrumSectionList::addSectionFrom(const std::string& name, std::uint32_t first) {
    DrumStyle s;
    s.name = name;
    s.first = first;
    add(std::move(s), false);
}

void DrumSectionList::appendSection(const std::string& name) {
    // The last section keeps just its first measure: 8..end becomes 8..8 and the new one runs from
    // 9, unless equal names merge them again.
    addSectionFrom(name, m_sections.empty() ? 0 : m_sections.back().first + 1);
}

void DrumSectionList::clearCurrent() {
    DrumStyle* cur = currentSection();
    if (!cur) return;
    // Clearing trailing silence gives its measures to the section before: 0..7 becomes 0..end.
    // Otherwise normalize() would put the same silence back.
    if (cur->name.empty() && cur->runsToEnd() && m_current > 0) std::prev(std::next(m_sections.begin(), m_current))->last = DrumStyle::kToTheEnd;
    cur->clear();
    normalize(true);
}

void DrumSectionList::clear() {
    m_sections.clear();
    normalize(false);
}

bool DrumSectionList::swapWithPrev() {
    if (m_current <= 0 || !current()) return false;
    auto cur = std::next(m_sections.begin(), m_current);
    auto prev = std::prev(cur);
    // The ranges change hands and sort() reorders the entries to match: A 0..3, B 4..9 becomes B
    // 0..3, A 4..9.
    std::swap(cur->first, prev->first);
    std::swap(cur->last, prev->last);
    sort();
    normalize(false);
    return true;
}

bool DrumSectionList::swapWithNext() {
    if (m_current < 0 || isCurrentLast()) return false;
    auto cur = std::next(m_sections.begin(), m_current);
    auto next = std::next(cur);
    std::swap(cur->first, next->first);
    std::swap(cur->last, next->last);
    sort();
    normalize(false);
    return true;
}

void DrumSectionList::setCurrentBegin(std::uint32_t first) {
    DrumStyle* cur = currentSection();
    if (!cur) return;
    cur->first = first;
    if (cur->last < first) cur->last = first;
    if (!isCurrentLast()) {
        DrumStyle& next = *std::next(m_sections.begin(), m_current + 1);
        // With equal starts normalize() would empty the current section, so the next one gives
        // way: 2..4 moved to 5 becomes 5..5, and a next of 5..9 becomes 6..9.
        if (next.first == first) next.first = first + 1;
    }
    normalize(true);
}

void DrumSectionList::setCurrentEnd(std::uint32_t last) {
    DrumStyle* cur = currentSection();
    if (!cur) return;
    const bool grew = last > cur->last || cur->runsToEnd();
    cur->last = last;
    // normalize() settles overlaps in favour of the later section, so the neighbour's start has to
    // move first or the growth would be undone. When shrinking, the freed measures become silence.
    if (grew && !isCurrentLast()) std::next(m_sections.begin(), m_current + 1)->first = last + 1;
    normalize(true);
}

std::string DrumSectionList::formatSection(const DrumStyle& s) {
    char text[64];
    if (s.runsToEnd())
        std::snprintf(text, sizeof text, "%3u - ...\t", s.first + 1);
    else
        std::snprintf(text, sizeof text, "%3u - %-3u\t", s.first + 1, s.last + 1);
    return text + s.name;
}

void DrumSectionList::normalize(bool removeSilent) {
    for (;;) {
        if (removeSilent) m_sections.remove_if([](const DrumStyle& s) { return s.name.empty(); });
        bool changed = false;
        for (auto s = m_sections.begin(); s != m_sections.end() && std::next(s) != m_sections.end(); ++s) {
            auto n = std::next(s);
            if (s->last >= n->first) {
                // A section starting at 0 overlapped by its successor becomes empty.
                s->last = n->first == 0 ? 0 : n->first - 1;
                if (n->first == 0) s->first = 1;
                changed = true;
            }
            if (s->name == n->name && s->first <= s->last && s->last + 1 == n->first) {
                n->first = s->first;
                // The range 1..0 marks the entry as empty for the removal after the loop; erasing
                // it here would invalidate s.
                s->first = 1;
                s->last = 0;
                changed = true;
            }
        }
        m_sections.remove_if([](const DrumStyle& s) { return s.last < s.first; });
        if (!changed) break;
        // Cuts and merges can make new neighbours, so another pass follows. Silence is dropped in
        // it, as its bounds may be stale, and refilled below.
        removeSilent = true;
    }
    // Fill the gaps with silence.
    auto silent = [](std::uint32_t first, std::uint32_t last) {
        DrumStyle s;
        s.first = first;
        s.last = last;
        return s;
    };
    if (m_sections.empty()) {
        m_sections.push_back(silent(0, DrumStyle::kToTheEnd));
    } else {
        if (m_sections.front().first > 0) m_sections.push_front(silent(0, m_sections.front().first - 1));
        for (auto s = m_sections.begin(); std::next(s) != m_sections.end(); ++s) {
            auto n = std::next(s);
            // s moves onto the inserted silence so that ++s reaches n next: 0..3 and 8..end get
            // 4..7 between them.
            if (s->last + 1 < n->first) s = m_sections.insert(n, silent(s->last + 1, n->first - 1));
        }
        if (!m_sections.back().runsToEnd()) m_sections.push_back(silent(m_sections.back().last + 1, DrumStyle::kToTheEnd));
    }
    sort();
    if (m_current >= int(m_sections.size())) m_current = int(m_sections.size()) - 1;
}

}  // namespace midi
