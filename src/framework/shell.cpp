/*
 * Gives access to one replaceable shell, backed by an empty default so that shell() can always
 * return a reference.
 */
#include "framework/shell.h"

#include <atomic>

#include "framework/document.h"

namespace framework {
namespace {
Shell g_emptyShell;
std::atomic<Shell*> g_shell{&g_emptyShell};
}  // namespace

int Shell::isActiveViewOfKind(int kindMask) const {
    DocumentView* v = activeView();
    if (!v) return 0;
    return v->viewKind() & kindMask;
}

Shell& shell() { return *g_shell.load(); }

// With nothing installed before, the answer is the empty shell itself, not null.
Shell* installShell(Shell* s) { return g_shell.exchange(s ? s : &g_emptyShell); }

std::uint32_t& AppStateFlags() {
    static std::uint32_t flags = 0;
    return flags;
}

}  // namespace framework
