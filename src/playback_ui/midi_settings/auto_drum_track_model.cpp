/*
 * Holds the section list being edited and derives from it what the dialog shows: the text lines,
 * the selected line, the two measure fields and the swap flags. An edit changes the section list
 * first and then goes through refill(), which rebuilds the lines, makes the selected section
 * current again and calls updateControls(). Measures count from 0 in the section list and from 1
 * in the fields and setters. Two free functions convert between this list and the document's
 * records.
 */
#include "playback_ui/midi_settings/auto_drum_track_model.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>

namespace playback_ui {
namespace {

constexpr std::int32_t kStoredToTheEnd = std::numeric_limits<std::int32_t>::max();

std::string upper(std::string text) {
    // toupper() is undefined for negative values, which a plain char above 127 may have.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

midi::DrumSectionList DrumSectionsFromDocument(const std::vector<document::enf::DrumSection>& stored) {
    midi::DrumSectionList list;
    for (const document::enf::DrumSection& s : stored) {
        // Here `value` is the last measure, inclusive, so equal numbers make a section of one
        // measure. Negative starts must go before the casts below, which would turn -1 into
        // 4294967295.
        if (s.startMeasure < 0 || s.value < s.startMeasure || !midi::IsValidStyleName(s.styleName)) continue;
        if (s.value == kStoredToTheEnd)
            list.addSectionFrom(s.styleName, std::uint32_t(s.startMeasure));
        else
            list.addSection(s.styleName, std::uint32_t(s.startMeasure), std::uint32_t(s.value));
    }
    list.normalize(false);
    return list;
}

std::vector<document::enf::DrumSection> DrumSectionsForDocument(const midi::DrumSectionList& sections) {
    std::vector<document::enf::DrumSection> stored;
    for (const midi::DrumStyle& s : sections.sections()) {
        // Silences are sections with an empty name and are not stored.
        if (s.name.empty()) continue;
        // A last measure too large for the signed field also becomes the mark, so it reads back as
        // a section to the end.
        const std::int32_t last = s.runsToEnd() || s.last >= std::uint32_t(kStoredToTheEnd) ? kStoredToTheEnd : std::int32_t(s.last);
        stored.push_back({std::int32_t(s.first), last, s.name});
    }
    return stored;
}

AutoDrumTrackModel::AutoDrumTrackModel(midi::DrumSectionList sections) : m_sections(std::move(sections)) {
    for (const midi::DrumStyle& s : midi::ListDrumStyles())
        m_styles.push_back({s.name, std::string(midi::GenreName(s.genre)), s.beatsPerMeasure, s.measuresPerCycle});
    sortStyles(kName);
    m_sections.normalize(true);
    refill(0);
}

void AutoDrumTrackModel::sortStyles(Column column) {
    // Sorting changes the indexes, so the selected style is found again by name. The sort is
    // stable: sorting by name and then by beats leaves styles of equal beats in name order.
    const std::string selected = m_style >= 0 ? m_styles[std::size_t(m_style)].name : std::string();
    std::stable_sort(m_styles.begin(), m_styles.end(), [column](const StyleRow& a, const StyleRow& b) {
        switch (column) {
        case kGenre: return upper(a.genre) < upper(b.genre);
        case kBeats: return a.beats < b.beats;
        case kMeasures: return a.measures < b.measures;
        default: return upper(a.name) < upper(b.name);
        }
    });
    if (m_style >= 0) {
        auto it = std::find_if(m_styles.begin(), m_styles.end(), [&](const StyleRow& r) { return r.name == selected; });
        m_style = int(std::distance(m_styles.begin(), it));
    }
}

void AutoDrumTrackModel::insert(const std::string& name) {
    // Measure 5 in the field is measure 4 in the list. refill(0) keeps the line number, so the
    // inserted section is not necessarily the selected one.
    const int from = std::clamp(m_from, kFirstOffered, kLastOffered);
    m_sections.addSectionFrom(name, std::uint32_t(from - 1));
    refill(0);
}

void AutoDrumTrackModel::insertStyle() {
    if (m_style < 0) return;
    insert(m_styles[std::size_t(m_style)].name);
}

void AutoDrumTrackModel::insertSilence() { insert({}); }

void AutoDrumTrackModel::clearCurrent() {
    m_sections.clearCurrent();
    refill(0);
}

void AutoDrumTrackModel::deleteAll() {
    m_sections.clear();
    refill(0);
}

void AutoDrumTrackModel::swapWithPrev() {
    // The section has moved up one line, and the step of -1 takes the selection with it.
    if (m_sections.swapWithPrev()) refill(-1);
}

void AutoDrumTrackModel::swapWithNext() {
    if (m_sections.swapWithNext()) refill(+1);
}

void AutoDrumTrackModel::setBegin(int measure) {
    const midi::DrumStyle* cur = m_sections.current();
    if (!cur || cur->name.empty()) return;
    const auto first = std::uint32_t(std::clamp(measure, kFirstOffered, kLastOffered) - 1);
    m_sections.setCurrentBegin(first);
    refill(0);
    // The selection follows the section to where it now begins.
    int line = 0;
    // refill() keeps only the line number, so the section is looked up by its new first measure;
    // if none starts there, the selection from refill() stands.
    for (const midi::DrumStyle& s : m_sections.sections()) {
        if (s.first == first) {
            selectLine(line);
            break;
        }
        ++line;
    }
}

void AutoDrumTrackModel::setEnd(int measure) {
    const midi::DrumStyle* cur = m_sections.current();
    if (!cur || cur->name.empty() || cur->runsToEnd()) return;
    // The end cannot go before the begin: with first at 4, a request for measure 3 is raised to 5
    // and stored as 4, a section of one measure.
    const auto last = std::uint32_t(std::clamp(measure, int(cur->first) + 1, kLastOffered) - 1);
    m_sections.setCurrentEnd(last);
    refill(0);
}

void AutoDrumTrackModel::selectLine(int line) {
    if (line < 0 || line >= int(m_lines.size())) return;
    m_line = line;
    m_sections.setCurrent(line);
    updateControls();
}

void AutoDrumTrackModel::refill(int step) {
    const int remembered = std::max(m_line, 0);
    m_lines.clear();
    for (const midi::DrumStyle& s : m_sections.sections()) m_lines.push_back(midi::DrumSectionList::formatSection(s));
    const int last = int(m_lines.size()) - 1;
    m_line = last < 0 ? -1 : std::clamp(std::min(remembered, last) + step, 0, last);
    m_sections.setCurrent(m_line);
    updateControls();
}

void AutoDrumTrackModel::updateControls() {
    // Both fields start out disabled and hidden, and stay so for a silence or when nothing is
    // current. The swap flags are set before the early return, so a silence can still be swapped.
    // A section from 4 to 7 shows Begin 5 and End 8; one that runs to the end shows only Begin.
    m_begin = {};
    m_end = {};
    const midi::DrumStyle* cur = m_sections.current();
    m_swapPrev = cur && !m_sections.isCurrentFirst();
    m_swapNext = cur && !m_sections.isCurrentLast();
    if (!cur || cur->name.empty()) return;
    const int maxEnd = int(m_sections.maxEnd()) + 1;
    m_begin = {true, true, int(m_sections.minBegin()) + 1, maxEnd, int(cur->first) + 1};
    if (!cur->runsToEnd()) m_end = {true, true, int(cur->first) + 1, maxEnd, int(cur->last) + 1};
}

}  // namespace playback_ui
