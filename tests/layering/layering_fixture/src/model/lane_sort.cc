#include "model/lanes.h"
#include "view/zoom_steps.h"
