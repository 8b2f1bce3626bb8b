/*
 * Keeps one pointer through which the store reaches its hooks, pointing at the null implementation
 * until another is installed, and forwards the upkeep defaults to the store's free functions.
 */
#include "store/store_hooks.h"

#include "store/bar_lines.h"
#include "store/selection_edits.h"

namespace store {
namespace {

NullStoreHooks g_nullHooks;
StoreHooks* g_hooks = &g_nullHooks;

}  // namespace

// Without the store:: qualifier each of these calls would name the member itself.
int StoreHooks::CheckSystemBarLines(ScoreContext& ctx, bool adjust) { return store::CheckSystemBarLines(ctx, adjust); }
int StoreHooks::CheckBarLines(ScoreContext& ctx, int level, bool adjust) { return store::CheckBarLines(ctx, level, adjust); }
int StoreHooks::NumberMeasures(ScoreContext& ctx, int scorePart) { return store::NumberMeasures(ctx, scorePart); }
int StoreHooks::MarkSelection(ScoreContext& ctx, int level, bool on) { return store::MarkSelection(ctx, level, on); }

StoreHooks& storeHooks() { return *g_hooks; }

StoreHooks* installStoreHooks(StoreHooks* hooks) {
    // The built-in null hooks are answered as null, so passing the result back restores them.
    StoreHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace store
