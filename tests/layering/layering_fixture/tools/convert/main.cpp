#include "format.h"
#include "document/score_doc.h"
#include "view/score_view.h"
