#include "document/enf/enf_document_hooks.h"

namespace document::enf {
namespace {

NullEnfDocumentHooks g_nullHooks;
EnfDocumentHooks* g_hooks = &g_nullHooks;

}  // namespace

void NullEnfDocumentHooks::ComputeCurvePoints(int x0, int y0, int x3, int y3, bool, int c1[2], int c2[2], bool) {
    c1[0] = x0 + (x3 - x0) / 3;
    c1[1] = y0 + (y3 - y0) / 3;
    c2[0] = x0 + 2 * (x3 - x0) / 3;
    c2[1] = y0 + 2 * (y3 - y0) / 3;
}

EnfDocumentHooks& enfDocumentHooks() { return *g_hooks; }

EnfDocumentHooks* installEnfDocumentHooks(EnfDocumentHooks* hooks) {
    EnfDocumentHooks* previous = g_hooks == &g_nullHooks ? nullptr : g_hooks;
    g_hooks = hooks ? hooks : &g_nullHooks;
    return previous;
}

}  // namespace document::enf
