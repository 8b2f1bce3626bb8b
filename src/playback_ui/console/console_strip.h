// One console strip: the mixer settings of one channel slot of one track of the current MIDI
// document (part name, channel, port, lock, instrument, mute, solo, volume, pan, transposition).
// A plain presenter: the strip widgets hand it what the user did, it changes the document's
// channel state, the MIDI data or the linked score, sends what must be heard at once, and tells
// its widgets which kinds to show again. It keeps no document: every call works on the current
// MIDI document.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace midi {
class CMidDoc;
class CMidiTrack;
}  // namespace midi

namespace playback_ui {

// Control kinds of a strip, in the order of the strip template; a control's id is the strip's id
// base + kind.
enum StripKind : int {
    kStripTrackNumber = 0,
    kStripValueLabel = 1,
    kStripHiddenName = 2,
    kStripNameEdit = 3,
    kStripChannel = 4,
    kStripPort = 5,
    kStripLock = 6,
    kStripInstrument = 7,
    kStripMute = 8,
    kStripSolo = 9,
    kStripVolume = 10,
    kStripVolumeValue = 11,
    kStripPan = 12,
    kStripPanValue = 13,
    kStripTransposition = 14,
    kStripKinds = 15,
};

inline constexpr int kStripFirstId = 21200;
inline constexpr int kIdsPerStrip = 15;
// Notification codes the strip widgets pass with a change.
inline constexpr int kNotifySelChange = 1;
inline constexpr int kNotifyKillFocus = 0x200;
inline constexpr int kNotifyClicked = 0;

inline constexpr int kNameLimit = 25;  // characters of a part name stored in a score

class CConsoleTrackStrip {
public:
    CConsoleTrackStrip();
    ~CConsoleTrackStrip();
    CConsoleTrackStrip(const CConsoleTrackStrip&) = delete;
    CConsoleTrackStrip& operator=(const CConsoleTrackStrip&) = delete;

    // Takes the slot's key and values from the current document (program, volume and pan from the
    // sequence when `readFromMidi` and the console has not changed them). False without the track.
    bool CreateControls(int idBase, int track, int slot, bool readFromMidi);
    // The id base moves; the widgets follow their own rows.
    void MoveStrip(int idChange) { m_idBase += idChange; }
    // Refreshes kinds first..last from the document; false when the track no longer exists.
    bool Update(int first, int last);
    // Hints 9 and 10 refill the instrument list, 13 re-reads the port, 26 the applied name.
    void Notify(int kind, int hint, std::int64_t value);
    // Carries out a change on a control: `position` is the scroll position of a bar, the new
    // selection of a combo (channel 0-15, port, program, transposition) or the state of a toggle.
    int ApplyControlChange(int kind, int code, int position, bool write);
    // The name edit lost the focus with this text.
    void ApplyNameEdit(const std::string& text);
    void FillInstrumentList();
    // While on, the transposition cannot be changed.
    void SetRecordingLock(bool lock) { m_transpositionEnabled = !lock; Changed(kStripTransposition, kStripTransposition); }

    int Track() const { return m_track; }
    int Slot() const { return m_slot; }
    int Key() const { return m_key; }
    int Channel() const { return m_key & 15; }
    int Port() const { return (m_key >> 4) & 0x7F; }
    int IdBase() const { return m_idBase; }
    int LabelValue() const { return m_labelValue; }
    std::uint32_t LabelColour() const { return m_labelColour; }
    const std::string& Name() const { return m_name; }
    const std::string& AppliedName() const { return m_appliedName; }
    int Program() const { return m_program; }
    bool Muted() const { return m_muted; }
    bool Solo() const { return m_solo; }
    int Volume() const { return m_volume; }
    int Pan() const { return m_pan; }
    int Transposition() const { return m_transposition; }
    bool Locked() const { return m_locked; }
    bool LockShown() const { return m_lockShown; }
    bool TranspositionEnabled() const { return m_transpositionEnabled; }
    const std::vector<std::string>& InstrumentNames() const { return m_instrumentNames; }

    // Told after each change of the shown values: the kinds to show again.
    std::function<void(int first, int last)> onChanged;

    // Strips in the global list, newest first.
    static CConsoleTrackStrip* First();
    CConsoleTrackStrip* Next() const { return m_next; }

private:
    midi::CMidiTrack* trackOf(midi::CMidDoc& doc) const;
    void readSlot(midi::CMidDoc& doc, midi::CMidiTrack& track);
    void applyToScore(midi::CMidDoc& doc, const std::function<void(struct StripSettings&)>& set);
    void changeKey(midi::CMidDoc& doc, int newKey, bool portChange);
    void Changed(int first, int last) {
        if (onChanged) onChanged(first, last);
    }

    CConsoleTrackStrip* m_next = nullptr;
    CConsoleTrackStrip* m_prev = nullptr;
    int m_track = -1;
    int m_slot = 0;
    int m_voice = 0;
    int m_part = 0;       // score part of a linked score's track
    int m_partEntry = 0;  // instrument part the slot plays
    int m_staff = -1;
    int m_scoreVoice = -1;
    int m_key = 0;
    int m_idBase = kStripFirstId;
    int m_labelValue = 0;
    std::uint32_t m_labelColour = 0;
    std::string m_name;
    std::string m_appliedName;
    int m_program = 0;
    bool m_muted = false;
    bool m_solo = false;
    int m_volume = 100;
    int m_pan = 64;
    int m_transposition = 0;
    bool m_locked = false;
    bool m_lockShown = false;
    bool m_transpositionEnabled = true;
    bool m_drum = false;
    std::vector<std::string> m_instrumentNames;
};

// A scroll code applied to a controller value 0..127.
int StepControllerValue(int value, int code, int position);
// Whether the key's bank plays drums on the key's channel (bank 0 when the key's bank index is not
// one of the port's banks).
bool IsDrumChannel(const midi::CMidDoc& doc, int key);

void UpdateConsoleStripsOfTrack(int kind, int hint, std::int64_t value, int track, int slot);
int UpdateConsoleStripsOfChannel(int key, int first, int last);
int UpdateConsoleStripsOfTrackSlot(int track, int slot, int first, int last);

}  // namespace playback_ui
