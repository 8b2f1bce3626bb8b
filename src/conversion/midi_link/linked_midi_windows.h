// The windows a score's hidden MIDI document opens: the playback console, the Mini Console and the
// instrument settings. They are widgets, which this library does not link; the user-interface
// layer installs them. Until then (and in tests) nothing opens and no console is shown.
#pragma once

namespace midi {
class CMidDoc;
}

namespace conversion {

class LinkedMidiWindows {
public:
    virtual ~LinkedMidiWindows() = default;
    // Opens or closes the playback console (mini: the Mini Console) on the current MIDI document.
    virtual void ToggleConsole(bool mini) { (void)mini; }
    virtual bool IsConsoleShown(bool mini) const {
        (void)mini;
        return false;
    }
    // Reloads the open playback console from the current document; false when none is open.
    virtual bool ReloadConsole() { return false; }
    // The instrument settings of every port and bank of the document; true after OK.
    virtual bool EditInstrumentSettings(midi::CMidDoc& doc) {
        (void)doc;
        return false;
    }
};

LinkedMidiWindows& linkedMidiWindows();
// Installs the windows (not owned; null restores the ones that open nothing) and answers the
// previous ones.
LinkedMidiWindows* installLinkedMidiWindows(LinkedMidiWindows* windows);

}  // namespace conversion
