// The score models living in the process, so that a free function holding only a score context
// finds the engine over it: the documents' models, and the bare ones that command-line tools and
// recognition workers make. A model joins when it is made and leaves when it is destroyed; the
// list is guarded, as a model may live on a worker thread.
#pragma once

#include "store/score_header.h"

namespace model {

class ScoreEngine;
class ScoreModel;

// The model whose context is `context`, the one made first when several share it; null when no
// living model holds it. Headers are left as they are.
ScoreModel* FindLivingScoreModel(store::ScoreContext* context);

// Called by the model's constructor and the engine's destructor.
void RegisterScoreModel(ScoreModel* model);
void UnregisterScoreEngine(ScoreEngine* engine);

}  // namespace model
