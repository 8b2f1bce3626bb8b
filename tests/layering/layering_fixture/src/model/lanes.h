#pragma once

#include <QImage>
#include <vector>

#include "model/score_model.h"
#include "platform/ui/styled_font.h"
#include "store/column_records.h"
#include "view/zoom_steps.h"
