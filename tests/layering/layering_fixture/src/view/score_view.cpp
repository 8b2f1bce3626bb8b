#include "view/score_view.h"

#include "playback_ui/controllers/controller_pane.h"
#include "conversion/score_to_midi/playback_options.h"
