// Precompiled header for the library targets: the standard and Qt headers most files use. Kept
// small on purpose: whole Qt modules would cost more to precompile than they save.
#pragma once
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>
