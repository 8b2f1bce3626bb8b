// Where the systems of a converted score stand: the measures each holds, its page and its height
// on the page. Systems follow each other at the geometry's gap, and further apart where what they
// hold (notes on ledger lines, their stems and beams) reaches past their staves, so that no two
// systems' music meets; a system that no longer fits its page begins the next.
#pragma once

#include <vector>

#include "conversion/midi_to_score/score_geometry.h"
#include "conversion/midi_to_score/track_notes.h"

namespace conversion::midi_to_score {

struct SystemPlace {
    int page = 0;
    int system = 0;  // on its page
    int firstMeasure = 0;
    int measures = 0;
    int top = 0;     // page y of its first staff's top
};

// How far the music of a system reaches above its first staff's top and below its last staff's
// bottom, in page units.
struct SystemReach {
    int above = 0;
    int below = 0;
};

// The reach of the music of each system (`measuresPerSystem` measures each, the last one what is
// left) from the plan's notes, generously: a head reaches half a space past its step, a stem three
// and a half spaces more in its direction, a beam a half space beyond its stems.
std::vector<SystemReach> systemReaches(ConversionPlan& plan, const ScoreGeometry& g);

// The systems in page order. `reaches` holds one entry a system; without entries the systems
// stand as the geometry alone places them.
std::vector<SystemPlace> placeSystems(const ScoreGeometry& g, int measureCount, const std::vector<SystemReach>& reaches);

// The height of a system of the geometry on `page` (the first page's staves stand closer).
int systemHeight(const ScoreGeometry& g, int page);

}  // namespace conversion::midi_to_score
