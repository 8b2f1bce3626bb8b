/*
 * Keeps the state of the one shared progress dialog, g_current, and drives its window. Public
 * calls mostly fetch the dialog through live(), which drops one whose window has closed, then
 * change the state, redraw and in some cases pump. A pump can run handlers that cancel the dialog
 * or begin another, so a Dialog reference must not be used after pump() returns; generation
 * numbers tell whether the same dialog is still open. The state is in plain globals without a
 * lock.
 */
#include "platform/progress.h"

#include <algorithm>
#include <vector>

#include "platform/strings.h"

namespace platform {
namespace {

constexpr std::uint32_t kReadyStringId = 57345;
constexpr int kDefaultHigh = 1000;

// Keeps the state only; for runs without a user interface.
class HeadlessProgressWindow final : public ProgressWindow {
public:
    void showText(const std::string&) override {}
    void showBar(int, int, int) override {}
    void pump() override {}
    bool isOpen() const override { return true; }
};

struct Dialog {
    std::unique_ptr<ProgressWindow> window;
    // Holds at least one text while operations use the dialog, which the unchecked back() calls
    // rely on.
    std::vector<std::string> levelTexts;  // one per nesting level, innermost last
    bool cancellable = false;
    int low = 0;
    int high = kDefaultHigh;
    int step = 10;
    int pos = 0;
    // Drawn from a counter that starts at 1, so 0 matches no dialog.
    std::uint64_t generation = 0;
};

ProgressWindowFactory g_factory;
CurrentScoreHooks g_scoreHooks;
std::unique_ptr<Dialog> g_current;
std::uint64_t g_nextGeneration = 1;
int g_pumpDepth = 0;
// Windows closed while a pump runs on their stack; freed once the pump has returned.
std::vector<std::unique_ptr<ProgressWindow>> g_retired;

// The Dialog itself is destroyed on return in either case; only its window can outlive it, and
// only during a pump.
void retire(std::unique_ptr<Dialog> d) {
    if (!d) return;
    if (g_pumpDepth > 0)
        g_retired.push_back(std::move(d->window));
}

void freeRetired() {
    if (g_pumpDepth == 0) g_retired.clear();
}

// The open dialog, or null. A window closed behind our back counts as a cancel.
Dialog* live() {
    // The move empties g_current before retire runs, so the line below then answers null.
    if (g_current && !g_current->window->isOpen()) retire(std::move(g_current));
    return g_current.get();
}

void showBar(Dialog& d) { d.window->showBar(d.low, d.high, d.pos); }

// The step is left alone, so one set by an inner level stays in force for the outer level.
void restartBar(Dialog& d) {
    d.low = 0;
    d.high = kDefaultHigh;
    d.pos = 0;
    showBar(d);
}

// 1 while the dialog stays open, 0 once the user has cancelled it.
int pump(Dialog& d) {
    if (!d.cancellable) return 1;
    // Copied first, because a cancel during the pump destroys d.
    const std::uint64_t generation = d.generation;
    ++g_pumpDepth;
    d.window->pump();
    --g_pumpDepth;
    freeRetired();
    Dialog* now = live();
    // A handler may have cancelled this dialog and begun a new one; the new generation differs, so
    // the old operation still gets 0.
    return now && now->generation == generation ? 1 : 0;
}

Dialog& open(std::uint32_t textId, bool cancellable) {
    auto d = std::make_unique<Dialog>();
    d->window = g_factory ? g_factory(cancellable) : nullptr;
    if (!d->window) d->window = std::make_unique<HeadlessProgressWindow>();
    d->cancellable = cancellable;
    d->generation = g_nextGeneration++;
    d->levelTexts.push_back(textId ? loadString(textId) : std::string());
    showBar(*d);
    d->window->showText(d->levelTexts.back());
    g_current = std::move(d);
    return *g_current;
}

int nest(Dialog& d, std::uint32_t textId) {
    // With id 0 the inner level repeats the outer text, whereas a newly opened dialog starts with
    // an empty one.
    d.levelTexts.push_back(textId ? loadString(textId) : d.levelTexts.back());
    d.window->showText(d.levelTexts.back());
    restartBar(d);
    return pump(d);
}

int afterMove(Dialog& d) {
    showBar(d);
    return pump(d);
}

}  // namespace

ProgressWindowFactory installProgressWindowFactory(ProgressWindowFactory factory) {
    std::swap(g_factory, factory);
    return factory;
}

void installCurrentScoreHooks(CurrentScoreHooks hooks) { g_scoreHooks = std::move(hooks); }

int BeginProgress(std::uint32_t textId, bool cancellable) {
    freeRetired();
    if (Dialog* d = live()) return nest(*d, textId);
    open(textId, cancellable);
    return 1;
}

int EndProgress() {
    // Read before live() can destroy a window, and put back only when the last level closes.
    const std::uintptr_t score = g_scoreHooks.get ? g_scoreHooks.get() : 0;
    Dialog* d = live();
    if (!d) return 0;
    d->levelTexts.pop_back();
    if (!d->levelTexts.empty()) {
        restartBar(*d);
        d->window->showText(d->levelTexts.back());
        return 1;
    }
    d->window->showText(loadString(kReadyStringId));
    // g_current is emptied before the window is destroyed, so a call made during its destruction
    // finds no dialog.
    std::unique_ptr<Dialog> closing = std::move(g_current);
    retire(std::move(closing));
    if (g_scoreHooks.set) g_scoreHooks.set(score);
    return 1;
}

int SetProgressRange(int low, int high) {
    Dialog* d = live();
    if (!d) return 0;
    // The conversion keeps the low 16 bits: 70000 becomes 4464 and -1 becomes 65535.
    d->low = std::uint16_t(low);
    d->high = std::uint16_t(high);
    // std::clamp needs ordered bounds; with high below low, the max makes both of them low and the
    // position lands there.
    d->pos = std::clamp(d->pos, d->low, std::max(d->low, d->high));
    showBar(*d);
    return 1;
}

int SetProgressStep(int step) {
    Dialog* d = live();
    if (!d) return 0;
    return std::exchange(d->step, step);
}

int SetProgressPos(int pos) {
    Dialog* d = live();
    if (!d) return 0;
    d->pos = std::clamp(pos, d->low, std::max(d->low, d->high));
    return afterMove(*d);
}

int AdvanceProgress(int delta) {
    Dialog* d = live();
    if (!d) return 0;
    d->pos = std::clamp(d->pos + delta, d->low, std::max(d->low, d->high));
    return afterMove(*d);
}

int StepProgress() {
    Dialog* d = live();
    if (!d) return 0;
    int next = d->pos + d->step;
    // In a range of 0 to 100 with step 10, position 95 wraps to 105 % 100 = 5, while 90 reaches
    // 100 and stays at the end.
    if (next > d->high && d->high > d->low) next = d->low + (next - d->low) % (d->high - d->low);
    d->pos = std::clamp(next, d->low, std::max(d->low, d->high));
    return afterMove(*d);
}

int GetProgressPos() {
    Dialog* d = live();
    return d ? d->pos : 0;
}

int SetProgressText(std::string_view text) {
    Dialog* d = live();
    if (!d) return 0;
    d->levelTexts.back() = text;
    d->window->showText(d->levelTexts.back());
    return pump(*d);
}

void CancelProgress() {
    if (!g_current) return;
    g_current->window->showText(loadString(kReadyStringId));
    retire(std::move(g_current));
}

bool ProgressRunning() { return live() != nullptr; }

CProgressDlg::CProgressDlg(std::uint32_t textId, bool cancellable) {
    freeRetired();
    if (Dialog* d = live()) {
        // Taken before nest(), whose pump may destroy the dialog.
        m_generation = d->generation;
        m_result = nest(*d, textId);
    } else {
        m_generation = open(textId, cancellable).generation;
        m_result = 1;
    }
}

CProgressDlg::~CProgressDlg() {
    Dialog* d = live();
    // After a cancel, another operation's dialog may be open; its generation differs, so its
    // levels are left untouched.
    if (d && d->generation == m_generation) EndProgress();
}

bool CProgressDlg::cancelled() const {
    const Dialog* d = live();
    return !d || d->generation != m_generation;
}

void CProgressDlg::ShowText(const std::string* text) {
    Dialog* d = live();
    if (!d || d->generation != m_generation) return;
    if (text) d->levelTexts.back() = *text;
    d->window->showText(d->levelTexts.back());
}

}  // namespace platform
