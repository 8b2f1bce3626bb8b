// The Automatic Drum Track dialog's logic, without widgets: the table of installed styles, the
// section list being edited (a copy of the document's) and the state of every control, so the
// thin Qt dialog only mirrors it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/enf/enf_score.h"
#include "midi/objects/drum_sections.h"

namespace playback_ui {

// The document keeps its styled sections only (first, last, name); a section to the end is
// stored with the largest 32-bit value. Stored sections that cannot be sections (negative, ending
// before they begin, a name that is not a plain style name) are left out.
midi::DrumSectionList DrumSectionsFromDocument(const std::vector<document::enf::DrumSection>& stored);
std::vector<document::enf::DrumSection> DrumSectionsForDocument(const midi::DrumSectionList& sections);

class AutoDrumTrackModel {
public:
    enum Column { kName, kGenre, kBeats, kMeasures, kColumns };
    static constexpr int kFirstOffered = 1;
    static constexpr int kLastOffered = int(midi::DrumSectionList::kLastOfferedMeasure) + 1;

    struct StyleRow {
        std::string name, genre;
        std::uint32_t beats = 0, measures = 0;
    };
    // A measure field: whether its spin box is enabled and its edit shown, its range and value
    // (1-based).
    struct MeasureField {
        bool enabled = false, shown = false;
        int minimum = 1, maximum = 1, value = 1;
    };

    // Lists the installed styles (sorted by name) and edits a copy of `sections`, from which
    // silent sections are dropped.
    explicit AutoDrumTrackModel(midi::DrumSectionList sections);

    const std::vector<StyleRow>& styles() const { return m_styles; }
    void sortStyles(Column column);
    // -1: no style row selected.
    void selectStyle(int row) { m_style = row >= 0 && row < int(m_styles.size()) ? row : -1; }
    int selectedStyle() const { return m_style; }
    void setFromMeasure(int measure) { m_from = measure; }
    int fromMeasure() const { return m_from; }

    void insertStyle();
    void insertSilence();
    void clearCurrent();  // "X"
    void deleteAll();
    void swapWithPrev();
    void swapWithNext();
    void setBegin(int measure);
    void setEnd(int measure);
    void selectLine(int line);

    const std::vector<std::string>& lines() const { return m_lines; }
    int selectedLine() const { return m_line; }
    const MeasureField& begin() const { return m_begin; }
    const MeasureField& end() const { return m_end; }
    bool canSwapWithPrev() const { return m_swapPrev; }
    bool canSwapWithNext() const { return m_swapNext; }

    const midi::DrumSectionList& sections() const { return m_sections; }

private:
    void insert(const std::string& name);
    // Rebuilds the lines, keeps the selected line (limited to the last) moved by `step`, makes
    // its section current and updates the controls.
    void refill(int step);
    void updateControls();

    std::vector<StyleRow> m_styles;
    midi::DrumSectionList m_sections;
    std::vector<std::string> m_lines;
    int m_style = -1;
    int m_from = 1;
    int m_line = -1;
    MeasureField m_begin, m_end;
    bool m_swapPrev = false, m_swapNext = false;
};

}  // namespace playback_ui
