#include "view/zoom_steps.h"
