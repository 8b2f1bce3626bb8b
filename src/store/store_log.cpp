/*
 * Defines the Qt logging category that carries the name qv.store.
 */
#include "store/store_log.h"

namespace store {
Q_LOGGING_CATEGORY(lcStore, "qv.store")
}
