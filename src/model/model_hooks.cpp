/*
 * Routes hook calls through one program-wide pointer, answering with a shared do-nothing
 * implementation while it is null.
 */
#include "model/model_hooks.h"

namespace model {
namespace {

class NullTempoBuffer : public TempoBuffer {
public:
    void AttachToScore(ScoreEngine*, bool) override {}
};

NullModelHooks& nullHooks() {
    static NullModelHooks hooks;
    return hooks;
}

// Returned by reference so that installModelHooks can overwrite the pointer itself.
ModelHooks*& installed() {
    static ModelHooks* hooks = nullptr;
    return hooks;
}

}  // namespace

std::unique_ptr<TempoBuffer> NullModelHooks::CreateTempoBuffer(ScoreEngine&) { return std::make_unique<NullTempoBuffer>(); }

std::unique_ptr<ControllerPane> NullModelHooks::CreateControllerPane() { return std::make_unique<NullControllerPane>(); }

ModelHooks& modelHooks() { return installed() ? *installed() : nullHooks(); }

// Answers null, not the fallback object, when nothing was installed; passing that null back later
// restores the fallback.
ModelHooks* installModelHooks(ModelHooks* hooks) {
    ModelHooks* previous = installed();
    installed() = hooks;
    return previous;
}

}  // namespace model
