// The log category of the score store: corrupt data met and refused growth, never per record.
#pragma once

#include "platform/log.h"

namespace store {
inline constexpr platform::LogCategory kStoreLog{"qv.store"};
}
