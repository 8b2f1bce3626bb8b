// What the consoles ask of the score a MIDI document was made from. The score link installs the
// real hooks; without them (a MIDI file on its own, or tests) nothing reaches a score.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace midi {
class CMidDoc;
}

namespace playback_ui {

// One strip's settings for the score's part and voice records; every field left at its "none"
// value stays unchanged. The voice is addressed as the score's MIDI tracks name it: the score
// part, the staff within it (0..35) and the voice (0..3).
struct StripSettings {
    int part = -1;
    int staff = -1;
    int voice = -1;
    int voiceByte = 255;  // what the strip's label shows
    int colour = -1;  // 0xRRGGBB, for the voice's part entry
    int partEntry = -1;
    std::optional<std::string> name;
    int port = 255;
    int channel = 255;
    int program = 255;
    int mute = 255;
    int solo = 255;
    int volume = 255;
    int pan = 127;            // -64..63
    int transposition = 127;  // semitones
    int lock = 255;
    bool markModified = false;
};

class ConsoleScoreHooks {
public:
    virtual ~ConsoleScoreHooks() = default;
    // Writes the given settings into the score's part and voice records.
    virtual void ApplyStripSettings(midi::CMidDoc&, const StripSettings&) {}
    virtual bool IsVoiceChannelLocked(midi::CMidDoc&, int part, int staff, int voice) {
        (void)part;
        (void)staff;
        (void)voice;
        return false;
    }
    // The general levels and transposition into the score.
    virtual void StoreConsoleLevels(midi::CMidDoc&) {}
    // The score's tempo in quarter beats per minute; the score re-creates its MIDI.
    virtual void SetScoreTempo(midi::CMidDoc&, int quarterBeatsPerMinute) { (void)quarterBeatsPerMinute; }
    // Default: channels assigned afresh, voice settings reset, the MIDI re-created.
    virtual void ResetScorePlayback(midi::CMidDoc&) {}
    // The score document becomes modified (its hidden MIDI document does not).
    virtual void MarkScoreModified(midi::CMidDoc&) {}
    // Closing the console of a MIDI file with no score converts it into one.
    virtual void ConvertToScore(midi::CMidDoc&) {}
};

ConsoleScoreHooks& consoleScoreHooks();
// Not owned; null restores the null hooks.
void setConsoleScoreHooks(ConsoleScoreHooks* hooks);

// Does nothing without a linked score or with part, staff or voice out of range; marks the score
// modified when asked.
void ApplyStripSettingsToScore(midi::CMidDoc& doc, const StripSettings& settings);

// The Instrument Settings dialog for a document's channel (track 127 and channel 255: every
// port and bank); true after OK. The dialog installs it; without one the console's Set Instrument
// button is disabled.
using InstrumentSettingsEditor = std::function<bool(midi::CMidDoc&, int track, int channel)>;
void SetInstrumentSettingsEditor(InstrumentSettingsEditor editor);
bool HasInstrumentSettingsEditor();
// Runs the editor; after OK the document's views and every strip take the new names and banks.
bool EditInstrumentSettings(midi::CMidDoc& doc, int track, int channel);

}  // namespace playback_ui
