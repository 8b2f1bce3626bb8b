// Climbing out of a folder reaches the folder it lands in, however it gets there.
#include "bar_walk.h"

#include "../lanes.h"
#include "./bar_walk.h"
#include "../../store/column_records.h"
#include "../../view/zoom_steps.h"
#include "../../model/../view/zoom_steps.h"
