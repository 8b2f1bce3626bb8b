// The spanner pass's stages (implied triplets, grace notes, values read again) judge what they
// write by the measure's timing, which the measure check shares.
#pragma once

#include "recognition/measures/measure_timing.h"

namespace recognition::signs::spanners {

using measures::forEachMeasure;
using measures::kUnitsPerTick;
using measures::kWholeUnits;
using measures::measureLength;
using measures::Meter;
using measures::metersAtStaves;
using measures::stemUnits;
using measures::takeMeter;
using measures::TupletTrial;

}  // namespace recognition::signs::spanners
