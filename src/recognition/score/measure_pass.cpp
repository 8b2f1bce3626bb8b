/*
 * Builds the reading sources on the stack and passes them with the edit row's page to the measure
 * check, whose report is returned unchanged; an engine without a context gives an empty report.
 */
#include "recognition/score/measure_pass.h"

#include "recognition/measures/value_readings.h"
#include "recognition/measures/voice_readings.h"
#include "recognition/signs/spanners/grace_readings.h"
#include "recognition/signs/spanners/tuplet_readings.h"
#include "store/score_levels.h"

namespace recognition::score {

measures::MeasureCheckReport checkWrittenMeasures(model::ScoreEngine& engine, const page::PageRuns& /*runs*/,
                                                  const page::StaveSystemList& staves,
                                                  const std::vector<signs::spanners::SmallChord>& smallChords,
                                                  const std::vector<std::pair<int, platform::Rect>>* oneMoreBeam) {
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx) return {};
    // Null and an empty list differ: null takes the default constructor, an empty list is passed
    // on as a list naming no stems.
    measures::ValueReadings values = oneMoreBeam ? measures::ValueReadings(*oneMoreBeam) : measures::ValueReadings();
    signs::spanners::TupletReadings tuplets;
    measures::VoiceReadings voices;
    signs::spanners::GraceReadings graces(smallChords);
    // The array only points at the locals above, so they must outlive the call.
    measures::ReadingSource* const sources[] = {&values, &tuplets, &voices, &graces};
    return measures::checkPageMeasures(*ctx, store::kEditRow, staves, sources);
}

}  // namespace recognition::score
