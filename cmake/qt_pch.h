// Precompiled header for the targets that use Qt: the heavy Qt headers parse once per target.
#pragma once
#include <QtCore>
#include <QtGui>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
