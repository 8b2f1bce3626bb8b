#pragma once

#include "document/score_doc.h"
#include "imaging/ui/image_view.h"
