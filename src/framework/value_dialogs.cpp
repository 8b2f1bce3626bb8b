/*
 * Keeps one process-wide pointer to the current dialogs, which falls back to a cancelling object
 * and so is never null.
 */
#include "framework/value_dialogs.h"

namespace framework {
namespace {

class CancellingDialogs : public ValueDialogs {
public:
    bool askPlayRange(PlayRangeRequest&) override { return false; }
    bool askGoTo(GoToRequest&) override { return false; }
    bool askStartingMeasure(int&) override { return false; }
};

CancellingDialogs g_cancelling;
ValueDialogs* g_dialogs = &g_cancelling;

}  // namespace

ValueDialogs& valueDialogs() { return *g_dialogs; }

ValueDialogs* installValueDialogs(ValueDialogs* dialogs) {
    // The built-in object is reported as null, so passing the result back to installValueDialogs
    // restores the earlier state.
    ValueDialogs* old = g_dialogs == &g_cancelling ? nullptr : g_dialogs;
    g_dialogs = dialogs ? dialogs : &g_cancelling;
    return old;
}

}  // namespace framework
