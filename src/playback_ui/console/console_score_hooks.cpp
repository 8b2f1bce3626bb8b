#include "playback_ui/console/console_score_hooks.h"

#include "midi/document/mid_doc.h"

namespace playback_ui {
namespace {

ConsoleScoreHooks g_nullHooks;
ConsoleScoreHooks* g_hooks = &g_nullHooks;

}  // namespace

ConsoleScoreHooks& consoleScoreHooks() { return *g_hooks; }
void setConsoleScoreHooks(ConsoleScoreHooks* hooks) { g_hooks = hooks ? hooks : &g_nullHooks; }

void ApplyStripSettingsToScore(midi::CMidDoc& doc, const StripSettings& settings) {
    if (!doc.IsScoreLinked()) return;
    const auto bad = [](int v) { return v < 0 || v >= 255; };
    if (bad(settings.part) || bad(settings.staff) || bad(settings.voice)) return;
    g_hooks->ApplyStripSettings(doc, settings);
    if (settings.markModified) g_hooks->MarkScoreModified(doc);
}

}  // namespace playback_ui
