// The geometry of a score made from a MIDI file: staff size, measures per system, systems per
// page, gaps and pages, all in units of a 2550 x 3300 page.
#pragma once

#include <string>
#include <vector>

namespace conversion::midi_to_score {

struct GeometryRequest {
    int staffCount = 1;          // n
    int measureCount = 1;        // M
    int noteOnDivisor = 16;      // of the note-on grid
    int measuresPerSystem = 0;   // 0: automatic
    int systemsPerPage = 0;      // 0: automatic
};

enum class GeometryVerdict { Fits, TooManyStaves, TooManyPages };

struct ScoreGeometry {
    GeometryVerdict verdict = GeometryVerdict::Fits;
    int staffCount = 0;
    int measureCount = 0;
    int measuresPerSystem = 0;  // m
    int systemsPerPage = 0;     // s
    int systemsOnLastPage = 0;
    int pageCount = 0;
    int staffSize = 0;       // z
    int halfSpace = 0;       // u = (z + 4) / 8
    int staffGap = 0;        // g, between the staves of a system
    int systemGap = 0;       // G, between systems
    int firstPageGapCut = 0; // d: taken off each staff gap on the first page, which starts lower
    std::vector<int> measureX;  // x of each measure column, m + 1 entries
};

constexpr int kMaxConvertedStaves = 31;
constexpr int kMaxConvertedPages = 64;
constexpr int kUsableHeight = 2700;  // page height less top and bottom margins

ScoreGeometry computeScoreGeometry(const GeometryRequest& request);

// What the first page takes off each staff gap so its systems fit below the title space.
int firstPageGapCut(int systemsPerPage, int staffCount);

std::string dump(const ScoreGeometry& g);

}  // namespace conversion::midi_to_score
