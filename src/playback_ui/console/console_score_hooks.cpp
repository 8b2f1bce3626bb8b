/*
 * Holds the process-wide score hooks and instrument settings editor and routes console changes
 * through them. The hook pointer starts at a do-nothing object and returns to it on null, so it
 * can be called without a check.
 */
#include "playback_ui/console/console_score_hooks.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_types.h"
#include "playback_ui/console/console_strip.h"

namespace playback_ui {
namespace {

ConsoleScoreHooks g_nullHooks;
ConsoleScoreHooks* g_hooks = &g_nullHooks;

InstrumentSettingsEditor& editor() {
    static InstrumentSettingsEditor e;
    return e;
}

}  // namespace

ConsoleScoreHooks& consoleScoreHooks() { return *g_hooks; }
void setConsoleScoreHooks(ConsoleScoreHooks* hooks) { g_hooks = hooks ? hooks : &g_nullHooks; }

void ApplyStripSettingsToScore(midi::CMidDoc& doc, const StripSettings& settings) {
    if (!doc.IsScoreLinked()) return;
    // Rejects both "none" values, -1 and 255, so a strip with no known score voice (-1) writes
    // nothing.
    const auto bad = [](int v) { return v < 0 || v >= 255; };
    if (bad(settings.part) || bad(settings.staff) || bad(settings.voice)) return;
    g_hooks->ApplyStripSettings(doc, settings);
    if (settings.markModified) g_hooks->MarkScoreModified(doc);
}

void SetInstrumentSettingsEditor(InstrumentSettingsEditor e) { editor() = std::move(e); }
bool HasInstrumentSettingsEditor() { return static_cast<bool>(editor()); }

bool EditInstrumentSettings(midi::CMidDoc& doc, int track, int channel) {
    // An empty editor or a false answer ends here, before views and strips are refreshed.
    if (!editor() || !editor()(doc, track, channel)) return false;
    doc.NotifyViews(nullptr, midi::kHintInstrumentSettings, nullptr);
    UpdateConsoleStripsOfTrack(0, midi::kHintInstrumentSettings, 0, midi::kNoTrack, 255);
    UpdateConsoleStripsOfChannel(midi::kNoChannelKey, kStripHiddenName, kStripTransposition);
    return true;
}

}  // namespace playback_ui
