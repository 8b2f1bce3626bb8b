// The consoles' calls into the score a linked MIDI document plays: a strip's settings into the
// score's voice records, the general levels and transposition, the tempo and Default. What the
// console changes becomes part of the score, so the score document (not its hidden MIDI document)
// becomes modified when a stored value really changed.
#pragma once

#include "playback_ui/console/console_score_hooks.h"

namespace document {
class CEMFDoc;
}

namespace playback_ui {

class ScoreConsoleHooks : public ConsoleScoreHooks {
public:
    void ApplyStripSettings(midi::CMidDoc& doc, const StripSettings& settings) override;
    bool IsVoiceChannelLocked(midi::CMidDoc& doc, int part, int staff, int voice) override;
    void StoreConsoleLevels(midi::CMidDoc& doc) override;
    void SetScoreTempo(midi::CMidDoc& doc, int quarterBeatsPerMinute) override;
    void ResetScorePlayback(midi::CMidDoc& doc) override;
    void MarkScoreModified(midi::CMidDoc& doc) override;
};

// The open score document whose linked MIDI document this is; null for a MIDI file of its own.
document::CEMFDoc* FindLinkedScoreDoc(const midi::CMidDoc& doc);

}  // namespace playback_ui
