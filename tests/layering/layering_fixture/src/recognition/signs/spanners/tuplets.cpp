#include "recognition/signs/spanners/tuplets.h"

#include "conversion/score_to_midi/measure_lanes.h"
#include "framework/shell.h"
#include "imaging/page_image.h"
#include "model/lanes.h"
