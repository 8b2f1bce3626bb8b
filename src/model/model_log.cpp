/*
 * Defines the category that the engine's log messages go out under.
 */
#include "model/model_log.h"

namespace model {
Q_LOGGING_CATEGORY(lcModel, "qv.model")
}
