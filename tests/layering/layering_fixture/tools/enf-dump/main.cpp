#include "../convert/format.h"
#include "../../src/document/score_doc.h"
#include "../../src/view/score_view.h"
