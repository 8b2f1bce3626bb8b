/*
 * Holds the single current layout implementation; the pointer falls back to a null object, so
 * callers need no null check.
 */
#include "store/layout_hooks.h"

namespace store {
namespace {

NullLayoutHooks g_nullHooks;
LayoutHooks* g_hooks = &g_nullHooks;

}  // namespace

LayoutHooks& layoutHooks() { return *g_hooks; }

LayoutHooks* installLayoutHooks(LayoutHooks* hooks) {
    LayoutHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace store
