#include "model/layout/layout_hooks.h"

#include "model/score_model.h"

namespace model {
namespace {
NullLayoutServices g_nullLayout;
LayoutServices* g_layout = &g_nullLayout;
}  // namespace

void NullLayoutServices::CommitTextEdit(ScoreModel& model) { model.CommitTextEdit(); }

LayoutServices& layoutServices() { return *g_layout; }

LayoutServices* installLayoutServices(LayoutServices* services) {
    LayoutServices* previous = g_layout == &g_nullLayout ? nullptr : g_layout;
    g_layout = services ? services : &g_nullLayout;
    return previous;
}

}  // namespace model
