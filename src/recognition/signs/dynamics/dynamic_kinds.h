// The printed dynamic marks the analyser compares a candidate box with: each kind's prototype of
// the six moment features, its distance limit, its size gates and its shape tests, and the
// dynamic code its 'dyns' record takes.
#pragma once

#include <array>
#include <vector>

#include "recognition/signs/dynamics/pedal_kinds.h"

namespace recognition::signs {

struct DynamicKind {
    const char* name = "";
    int paletteId = 0;
    std::vector<std::array<int, 6>> prototypes;  // the distance is that to the nearest
    int limit = 0;
    int code = 0;  // dynamic code of the 'dyns' record
};

// In the order the analyser tries them.
const std::vector<DynamicKind>& dynamicKinds();
const DynamicKind* findDynamicKind(int paletteId);

// The kind's size gates for a box w x h on a stave of line spacing s (f6: the sixth feature).
bool dynamicGates(const DynamicKind& kind, int w, int h, int s, int f6);

// The kind's distance for the box on stave `stave` (its features `m`), or -1 when it fails a gate,
// the limit or a shape test.
int dynamicDistance(const DynamicKind& kind, const Rect& box, int stave, const MarkFeatures& m,
                    const page::StaveSystemList& staves, const page::PageRuns& runs);

}  // namespace recognition::signs
