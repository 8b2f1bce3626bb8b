#include "store/store_hooks.h"

namespace store {
namespace {

NullStoreHooks g_nullHooks;
StoreHooks* g_hooks = &g_nullHooks;

}  // namespace

StoreHooks& storeHooks() { return *g_hooks; }

StoreHooks* installStoreHooks(StoreHooks* hooks) {
    StoreHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace store
