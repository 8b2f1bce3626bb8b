#pragma once

#include <QWidget>

#include "view/zoom_steps.h"
