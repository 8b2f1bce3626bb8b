#include "model/model_registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "model/score_model.h"

namespace model {
namespace {

struct Registry {
    std::mutex mutex;
    // Held as engines: the entry leaves from the engine's destructor, when the model part is gone.
    std::vector<ScoreEngine*> models;  // in the order made
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

ScoreModel* FindLivingScoreModel(store::ScoreContext* context) {
    if (!context) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Asking a model for its context makes its header current: the caller's is put back.
    store::ScoreHeader* const current = store::GetCurrentScoreHeader();
    ScoreModel* found = nullptr;
    for (ScoreEngine* m : r.models)
        if (m->GetContext() == context) {
            found = static_cast<ScoreModel*>(m);
            break;
        }
    store::SetCurrentScoreHeader(current);
    return found;
}

void RegisterScoreModel(ScoreModel* model) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.models.push_back(model);
}

void UnregisterScoreEngine(ScoreEngine* engine) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.models, engine);
}

}  // namespace model
