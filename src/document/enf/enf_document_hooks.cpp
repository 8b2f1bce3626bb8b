/*
 * Keeps the process-wide pointer to the ENF hooks, which is never null because a do-nothing object
 * fills the gap.
 */
#include "document/enf/enf_document_hooks.h"

namespace document::enf {
namespace {

NullEnfDocumentHooks g_nullHooks;
EnfDocumentHooks* g_hooks = &g_nullHooks;

}  // namespace

EnfDocumentHooks& enfDocumentHooks() { return *g_hooks; }

EnfDocumentHooks* installEnfDocumentHooks(EnfDocumentHooks* hooks) {
    // The do-nothing object is reported as null, so handing the result back reinstalls it.
    EnfDocumentHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace document::enf
