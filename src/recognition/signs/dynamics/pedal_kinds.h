// Piano pedal marks below the staves: the "Ped." sign that presses the pedal and the star that
// releases it. A candidate box, with the six moment features the dynamics analyser measured on it,
// is compared with each kind's prototype and must then pass the kind's size gates and shape tests
// (a pedal read where none is printed would hold every following note).
//
// Lengths: s is the line spacing of the candidate's stave, w and h the box's width and height.
#pragma once

#include <array>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::signs {

using platform::Rect;

struct PedalKind {
    int paletteId = 0;
    std::array<int, 6> prototype{};
    int limit = 0;        // the largest distance to the prototype still accepted
    int recordValue = 0;  // value byte of the 'pedl' record: 1 down, 0 up
};

// Tried in this order.
inline constexpr PedalKind kPedalDown{16532, {278, 167, 25, 13, 0, 5}, 45, 1};
inline constexpr PedalKind kPedalUp{16533, {227, 8, 5, 2, 0, 0}, 35, 0};

// The six moment invariants of the box times 1000 (truncated) and its black count.
struct MarkFeatures {
    std::array<int, 6> f{};
    int blackCount = 0;
};
MarkFeatures measureMark(const Rect& box, const page::PageRuns& runs);

// Euclidean distance of the features to a prototype, rounded down.
int prototypeDistance(const std::array<int, 6>& f, const std::array<int, 6>& prototype);

// The size gates of a kind for a box w x h on a stave of line spacing s.
bool pedalGates(const PedalKind& kind, int w, int h, int s);

// The kind's distance for the box on stave `stave` of the page (its features `m`), or -1 when the
// box fails a gate, lies beyond the limit or fails a shape test.
int pedalDistance(const PedalKind& kind, const Rect& box, int stave, const MarkFeatures& m,
                  const page::StaveSystemList& staves, const page::PageRuns& runs);

}  // namespace recognition::signs
