// Precompiled header for the test targets.
#pragma once
#include <gtest/gtest.h>

#include "qt_pch.h"
