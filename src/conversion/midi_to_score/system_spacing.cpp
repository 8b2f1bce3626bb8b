#include "conversion/midi_to_score/system_spacing.h"

#include <algorithm>
#include <cstdlib>

#include "conversion/midi_to_score/note_stages.h"

namespace conversion::midi_to_score {
namespace {

// Tops of the first system: the first page leaves room for the title.
constexpr int kFirstPageTop = 500;
constexpr int kPageTop = 300;
// Where the music of a page's first system may begin above its staff: below the title and the
// tempo mark on the first page, at the page's margin on the others.
constexpr int kFirstPageMusicTop = 300;
constexpr int kPageMusicTop = 100;
// The staves of a page end within its usable height, the music above the bottom margin.
constexpr int kStaffBottom = 300 + kUsableHeight;
constexpr int kMusicBottom = 3200;

// Reaches past a staff, in half spaces u.
constexpr int kHeadReach = 1;     // a head's half past its step
constexpr int kStemReach = 7;     // a stem's three and a half spaces past its head
constexpr int kBeamReach = 1;     // a slanted beam past its shortest stem
constexpr int kBeamStep = 2;      // each further beam a space apart
constexpr int kTupletReach = 4;   // a triplet's bracket and figure past the stems
constexpr int kRestClearance = 2; // a rest moved out of other voices' way keeps a space from them
constexpr int kRestReach = 8;     // and reaches as far as a thirty-second rest's glyph
constexpr int kStaffReach = 4;    // clefs, rests of crowded voices and ties around the lines
constexpr int kClearance = 2;     // between the music of two systems: a space

// Staff steps: 136 the top line, 128 the bottom line, one a half space.
constexpr int kTopLine = 136;
constexpr int kBottomLine = 128;

// The step of a key written as the sharp of the step below (a flat stands one step higher).
int stepOfKey(int key, Clef clef) {
    key = std::clamp(key, 0, 127);
    const int c = key % 12;
    const int e = c > 4 ? c + 1 : c;
    return kTopLine - ((clef == Clef::Bass ? 33 : 45) - 7 * (key / 12) - e / 2);
}

}  // namespace

int systemHeight(const ScoreGeometry& g, int page) {
    const int cut = page == 0 ? g.firstPageGapCut : 0;
    return g.staffCount * g.staffSize + (g.staffCount - 1) * (g.staffGap - cut);
}

std::vector<SystemReach> systemReaches(ConversionPlan& plan, const ScoreGeometry& g) {
    const int measureCount = int(plan.measures.size());
    const int perSystem = std::max(1, g.measuresPerSystem);
    const int systems = (measureCount + perSystem - 1) / perSystem;
    std::vector<SystemReach> out(std::size_t(std::max(0, systems)));
    const int u = std::max(1, g.halfSpace);
    const int n = int(plan.staves.size());
    // Staves stand closest on the first page: the reach past the system counts from there.
    const int pitch = g.staffSize + g.staffGap - g.firstPageGapCut;
    for (int t = 0; t < n; ++t) {
        StaffVoices& staff = plan.staves[std::size_t(t)];
        std::vector<int> high(out.size(), kTopLine), low(out.size(), kBottomLine);
        // The measures each voice has spans in: one voice alone sets its stems by pitch.
        std::vector<std::uint8_t> used(std::size_t(measureCount), 0);
        for (int v = 0; v < staff.voiceCount; ++v)
            for (const NoteSpan& s : staff.voices[std::size_t(v)].spans)
                if (!s.isBarLine() && s.measure >= 0 && s.measure < measureCount) used[std::size_t(s.measure)] |= std::uint8_t(1u << v);
        if (staff.voiceCount > 0) {
            SpanList& spans = staff.voices[0].spans;
            for (std::size_t i = 0; i < spans.size();) {
                std::size_t stop = i + 1;
                while (stop < spans.size() && !spans[stop].isBarLine()) ++stop;
                const int m = spans[i].measure;
                if (spans[i].isBarLine() && m >= 0 && m < measureCount && used[std::size_t(m)] == 1)
                    setSingleVoiceStems(std::span(spans).subspan(i + 1, stop - i - 1), staff.clef);
                i = stop;
            }
        }
        // Per measure the highest and lowest heads, and whether a rest shares it with another
        // voice's notes: such a rest moves clear above or below them.
        std::vector<int> highHead(std::size_t(measureCount), kTopLine), lowHead(std::size_t(measureCount), kBottomLine);
        std::vector<bool> crowdedRest(std::size_t(measureCount), false);
        for (int v = 0; v < staff.voiceCount; ++v) {
            std::uint32_t headFlags = 0;
            for (const NoteSpan& s : staff.voices[std::size_t(v)].spans) {
                if (s.measure < 0 || s.measure >= measureCount) continue;
                const std::size_t m = std::size_t(s.measure);
                if (s.isRest() && (used[m] & ~(1u << v))) crowdedRest[m] = true;
                if (!s.isNote()) continue;
                const std::size_t system = m / std::size_t(perSystem);
                if (s.valueCode > 0) headFlags = s.stemFlags;
                const bool stem = std::abs(s.valueCode) > 2;
                const bool up = stem && (headFlags & kStemUp), down = stem && (headFlags & kStemDown);
                // Each beam beyond the first lengthens the stems of its group.
                const int beams = std::max(0, std::abs(s.valueCode) - 5);
                const int reach = kStemReach + kBeamReach + kBeamStep * beams + (s.triplet ? kTupletReach : 0);
                const int step = stepOfKey(s.key, staff.clef);
                highHead[m] = std::max(highHead[m], step + 1 + kHeadReach);
                lowHead[m] = std::min(lowHead[m], step - kHeadReach);
                high[system] = std::max(high[system], step + 1 + kHeadReach + (up ? reach : 0));
                low[system] = std::min(low[system], step - kHeadReach - (down ? reach : 0));
            }
        }
        for (std::size_t m = 0; m < crowdedRest.size(); ++m) {
            if (!crowdedRest[m]) continue;
            const std::size_t system = m / std::size_t(perSystem);
            high[system] = std::max(high[system], highHead[m] + kRestClearance + kRestReach);
            low[system] = std::min(low[system], lowHead[m] - kRestClearance - kRestReach);
        }
        for (std::size_t k = 0; k < out.size(); ++k) {
            const int above = std::max(kStaffReach, high[k] - kTopLine) * u;
            const int below = std::max(kStaffReach, kBottomLine - low[k]) * u;
            out[k].above = std::max(out[k].above, above - t * pitch);
            out[k].below = std::max(out[k].below, below - (n - 1 - t) * pitch);
        }
    }
    return out;
}

std::vector<SystemPlace> placeSystems(const ScoreGeometry& g, int measureCount, const std::vector<SystemReach>& reaches) {
    std::vector<SystemPlace> out;
    const int perSystem = std::max(1, g.measuresPerSystem);
    const int clearance = kClearance * g.halfSpace;
    auto firstTop = [&](int page, const SystemReach& r) {
        return page == 0 ? std::max(kFirstPageTop, kFirstPageMusicTop + r.above) : std::max(kPageTop, kPageMusicTop + r.above);
    };
    int page = 0, onPage = 0, bottom = 0, belowBefore = 0;
    for (int first = 0, i = 0; first < measureCount; first += perSystem, ++i) {
        const SystemReach r = std::size_t(i) < reaches.size() ? reaches[std::size_t(i)] : SystemReach{};
        int top = firstTop(page, r);
        if (onPage > 0) {
            // The geometry's gap, or more where the music of the two systems needs it; a system
            // moved so far that it leaves the page begins the next one.
            const int gap = g.systemGap - (page == 0 ? g.firstPageGapCut : 0);
            top = bottom + std::max(gap, belowBefore + r.above + clearance);
            const bool moved = top > bottom + gap;
            const int height = systemHeight(g, page);
            const bool fits = onPage < g.systemsPerPage &&
                              (!moved || (top + height <= kStaffBottom && top + height + r.below <= kMusicBottom));
            if (!fits) {
                ++page;
                onPage = 0;
                top = firstTop(page, r);
            }
        }
        out.push_back({page, onPage, first, std::min(perSystem, measureCount - first), top});
        bottom = top + systemHeight(g, page);
        belowBefore = r.below;
        ++onPage;
    }
    return out;
}

}  // namespace conversion::midi_to_score
