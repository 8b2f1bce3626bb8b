// The sections of a score's automatic drum track: the measures, 0-based, divided into sections
// that each play a drum style or nothing. After every edit the list covers measure 0 to the end
// without gaps or overlaps, sorted, with neighbours of the same style merged.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "midi/objects/drum_style.h"

namespace midi {

class DrumSectionList {
public:
    using Sections = std::list<DrumStyle>;
    // The highest measure the dialog offers (999 in its 1-based fields).
    static constexpr std::uint32_t kLastOfferedMeasure = 998;

    const Sections& sections() const { return m_sections; }
    int currentIndex() const { return m_current; }
    const DrumStyle* current() const;

    // -1 clears; an index past the end selects the last section.
    void setCurrent(int index);
    bool isCurrentFirst() const { return m_current == 0; }
    bool isCurrentLast() const { return m_current < 0 || m_current + 1 == int(m_sections.size()); }
    const DrumStyle* findSection(std::uint32_t measure) const;

    std::uint32_t minBegin() const;
    std::uint32_t maxEnd() const;
    // Loads the hits of named sections without them; true when some section has hits.
    bool loadAllStyles();
    int countStyled() const;

    // A new section (its style loaded at once); the last section is cut to end before it.
    void addSection(const std::string& name, std::uint32_t first, std::uint32_t last);
    void addSectionFrom(const std::string& name, std::uint32_t first);
    void appendSection(const std::string& name);
    void clearCurrent();
    void clear();
    bool swapWithPrev();
    bool swapWithNext();
    // The dialog's edits of the current section's measures.
    void setCurrentBegin(std::uint32_t first);
    void setCurrentEnd(std::uint32_t last);

    // "%3i - %-3i\t%s", or "%3i - ...\t%s" for a section to the end (1-based).
    static std::string formatSection(const DrumStyle& section);

    void normalize(bool removeSilent);

private:
    DrumStyle* currentSection();
    void add(DrumStyle section, bool cutPrevious);
    void sort();

    Sections m_sections;
    int m_current = -1;
};

}  // namespace midi
