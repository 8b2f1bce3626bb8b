/*
 * Keeps the values a console strip shows in step with one slot of a track in the current MIDI
 * document, and carries the user's changes back to the channel state, the sequence, a linked score
 * and the live MIDI output. CreateControls binds a strip to its track and slot and must come
 * first. After that ApplyControlChange alters the shared channel state and calls the update
 * functions, which make the affected strips read the document again. Strips find one another
 * through a global linked list that has no lock, so they must be created, walked and destroyed on
 * one thread.
 */
#include "playback_ui/console/console_strip.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/name_sets.h"
#include "midi/player/midi_player.h"
#include "midi/ports/port_settings.h"
#include "framework/value_dialogs.h"
#include "platform/services.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

using midi::ChannelStateRecord;

// Head of the doubly linked list of living strips. The list does not own them: the constructor
// links a strip in and the destructor takes it out.
CConsoleTrackStrip* g_firstStrip = nullptr;

constexpr std::uint32_t kNoChannelKey = midi::kNoChannelKey;
constexpr int kColourModePartColour = 2;
constexpr std::uint32_t kVoiceColourMessage = 126;
constexpr int kNameHintChannelInstrument = midi::kHintChannelInstrumentName;
constexpr int kNameHintSettings = midi::kHintInstrumentSettings;
constexpr int kHintDevices = 13;

// The key sits in bits 12 to 23 and the flags in the low byte: key 0x25 with flags 1 adds 0x25001
// to the command.
std::uint32_t flagsWord(int key, std::uint8_t flags) {
    return midi::kChannelFlagsCommand | std::uint32_t(key & 0xFFF) << 12 | flags;
}
// A negative shift travels as a two's complement byte: key 0x12 and -3 semitones give 0x820120FD.
std::uint32_t transpositionWord(int key, int semitones) {
    return 0x82u << 24 | std::uint32_t(key & 0xFFF) << 12 | (std::uint32_t(semitones) & 0xFF);
}
// Old key in bits 12 to 23, new key in bits 0 to 11: a move from 0x12 to 0x25 gives 0x9C012025.
std::uint32_t moveKeyWord(int oldKey, int newKey) {
    return 0x9Cu << 24 | std::uint32_t(oldKey & 0xFFF) << 12 | std::uint32_t(newKey & 0xFFF);
}
std::uint8_t portByte(int key) { return static_cast<std::uint8_t>(midi::portOfKey(key) & 0x7F); }
std::uint8_t channelBits(int key) { return static_cast<std::uint8_t>(midi::channelOfKey(key)); }

// The program's colour dialog on a 0xRRGGBB colour; the choice, or -1 on Cancel.
int askColour(std::uint32_t rgb) {
    // Exchanges the red and blue bytes, 0x112233 becoming 0x332211, because the dialog wants red
    // in the low byte. The exchange is its own inverse, so it also converts the answer back. A
    // colour is at most 0xFFFFFF, which keeps -1 free to mean Cancel.
    const auto swap = [](std::uint32_t c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); };
    std::uint32_t colour = swap(rgb);
    return framework::valueDialogs().askColour(colour) ? int(swap(colour & 0xFFFFFF)) : -1;
}

void send(midi::CMidDoc& doc, std::uint32_t word) { doc.GetOutput().MidiMessage(word, 0); }
void sendProgram(midi::CMidDoc& doc, int key, int program) {
    send(doc, midi::shortMessageWord(0xC0 | channelBits(key), static_cast<std::uint8_t>(program & 0x7F), 0, portByte(key)));
}
void sendController(midi::CMidDoc& doc, int key, std::uint8_t controller, int value) {
    send(doc, midi::shortMessageWord(0xB0 | channelBits(key), controller, static_cast<std::uint8_t>(value & 0x7F), portByte(key)));
}
void sendAllNotesOff(midi::CMidDoc& doc, int key) { sendController(doc, key, midi::kControllerAllNotesOff, 0); }

// A player that has a cursor counts as active. Without a linked score, program, volume and pan
// changes then stay in the channel state instead of going into the sequence.
bool playerActive(midi::CMidDoc& doc) { return doc.GetPlayer().HasCursor(); }

// Bit 7 marks a value that was not set, since MIDI data ends at 127. Such a program reads as 0, a
// volume as 100 and a pan as 64, the centre; a stored volume of 90 stays 90.
int stateProgram(const ChannelStateRecord& s) { return s.program & 0x80 ? 0 : s.program; }
int stateVolume(const ChannelStateRecord& s) { return s.volume & 0x80 ? 100 : s.volume; }
int statePan(const ChannelStateRecord& s) { return s.pan & 0x80 ? 64 : s.pan; }

// Takes the next pointer before calling f, so f may destroy the strip it is given, but not the one
// after it.
template <class F>
void forEachStrip(F&& f) {
    for (CConsoleTrackStrip* s = CConsoleTrackStrip::First(); s;) {
        CConsoleTrackStrip* next = s->Next();
        f(*s);
        s = next;
    }
}

}  // namespace

CConsoleTrackStrip* CConsoleTrackStrip::First() { return g_firstStrip; }

// Links in at the head, so a walk meets the newest strip first and a strip created during a walk
// is not visited by it.
CConsoleTrackStrip::CConsoleTrackStrip() {
    m_next = g_firstStrip;
    if (g_firstStrip) g_firstStrip->m_prev = this;
    g_firstStrip = this;
}

// A strip with no predecessor is the head, so the head pointer moves on instead of a neighbour's
// link.
CConsoleTrackStrip::~CConsoleTrackStrip() {
    if (m_prev) m_prev->m_next = m_next;
    else g_firstStrip = m_next;
    if (m_next) m_next->m_prev = m_prev;
}

// Null for a track number out of range; callers must also expect null from the sequence itself and
// then leave the strip as it is.
midi::CMidiTrack* CConsoleTrackStrip::trackOf(midi::CMidDoc& doc) const {
    if (m_track < 0 || m_track >= midi::kTrackCount) return nullptr;
    return doc.GetSequence().GetTrack(m_track);
}

// Starts from the values of a file with no score, then overwrites them when a score is linked. If
// no usable pair is found, m_scoreVoice stays -1 and ApplyStripSettingsToScore turns the strip's
// changes away.
void CConsoleTrackStrip::readSlot(midi::CMidDoc& doc, midi::CMidiTrack& track) {
    m_voice = m_slot;
    m_part = 0;
    m_partEntry = 0;
    m_staff = -1;
    m_scoreVoice = -1;
    if (doc.IsScoreLinked()) {
        // A score's track holds one staff of one score part; its slots are the staff's voices,
        // each slot's display pair naming the voice's instrument part and voice.
        doc.StaffVoiceOfTrack(m_track, m_part, m_staff);
        // The low byte of the pair is the voice and the high byte the part entry: 0x0203 gives
        // part entry 2 and voice 3. A pair whose low byte is 4 or more is ignored.
        if (m_slot < track.GetDisplayKeyCount()) {
            const std::uint16_t pair = track.GetDisplayKey(m_slot);
            if (pair != midi::CMidiTrack::kNoDisplayKey && (pair & 0xFF) < 4) {
                m_scoreVoice = pair & 0xFF;
                m_partEntry = pair >> 8;
                m_voice = m_scoreVoice;
            }
        }
    }
    m_labelColour = track.GetDrawColor(m_slot);
}

// Binds the strip to a slot and loads its values. It returns false without a document or track,
// leaving the position stored but the values untouched. With readFromMidi, the first program,
// volume and pan events found in the sequence also replace the document's channel state, not just
// the strip's copy.
bool CConsoleTrackStrip::CreateControls(int idBase, int track, int slot, bool readFromMidi) {
    m_idBase = idBase;
    m_track = track;
    m_slot = slot & 15;
    // Strips show the current MIDI document: the console keeps none and follows the current one.
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return false;
    midi::CMidiTrack* t = trackOf(*doc);
    if (!t) return false;
    readSlot(*doc, *t);
    // Keeps 11 bits: the port in the upper 7 and the channel in the lower 4, so key 0x25 is port
    // 2, channel 5.
    m_key = t->GetChannelKey(m_slot) & 0x7FF;
    m_labelValue = m_voice;
    doc->GetSoloChannel();
    std::string name;
    t->GetChannelInstrumentName(m_slot, name);
    // A channel without a name of its own shows the track's. Both name fields start equal, so
    // ApplyNameEdit sees no edit until the text differs.
    if (name.empty()) name = t->GetDisplayName(midi::CMidiTrack::kNameTrackName);
    m_name = m_appliedName = name;
    m_lockShown = doc->IsScoreLinked();
    if (m_lockShown) m_locked = consoleScoreHooks().IsVoiceChannelLocked(*doc, m_part, m_staff, m_scoreVoice);

    ChannelStateRecord& state = doc->GetChannelState(m_key);
    const auto key16 = static_cast<std::uint16_t>(m_key);
    // A held flag means the value was set from a console and takes precedence over the sequence.
    // Without this test, creating the strips again would replace a program chosen during playback
    // with the one in the file. Volume and pan below follow the same rule.
    if (readFromMidi && !(state.flags & ChannelStateRecord::kProgramHeld)) {
        if (const midi::CMidiProgramChange* pc = doc->GetSequence().FindProgramChangeFrom(key16, 0)) {
            state.program = static_cast<std::uint8_t>(pc->GetProgram());
        }
    }
    m_program = stateProgram(state);
    if (readFromMidi && !(state.flags & ChannelStateRecord::kVolumeHeld)) {
        if (const auto* cc = doc->GetSequence().FindFirstControlChange(midi::kControllerVolume, key16, 0))
            state.volume = static_cast<std::uint8_t>(cc->GetValue());
    }
    m_volume = stateVolume(state);
    if (readFromMidi && !(state.flags & ChannelStateRecord::kPanHeld)) {
        if (const auto* cc = doc->GetSequence().FindFirstControlChange(midi::kControllerPan, key16, 0))
            state.pan = static_cast<std::uint8_t>(cc->GetValue());
    }
    m_pan = statePan(state);
    m_muted = (state.flags & ChannelStateRecord::kMuted) != 0;
    m_solo = m_key == doc->GetSoloKey();
    // A stored shift beyond two octaves either way is shown as none: 127 becomes 0.
    m_transposition = (state.transposition >= -24 && state.transposition <= 24) ? state.transposition : 0;
    FillInstrumentList();
    return true;
}

// Rebuilds the 128 names, indexed by program number, from m_key's port and bank, so m_key must be
// up to date before the call. With no document it falls back to port 0, bank 0 and ordinary
// instruments.
void CConsoleTrackStrip::FillInstrumentList() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    const int bank = doc ? doc->GetChannelState(m_key).bank : 0;
    const int port = doc ? midi::portOfKey(midi::CMidDoc::StateIndexOfKey(m_key)) : 0;
    m_drum = doc && IsDrumChannel(*doc, m_key);
    m_instrumentNames.clear();
    m_instrumentNames.reserve(128);
    for (int n = 0; n < 128; ++n) {
        // A drum channel's program chooses a kit.
        if (m_drum) {
            m_instrumentNames.push_back(midi::GetDrumKitName(n));
        } else {
            m_instrumentNames.push_back(midi::GetPortInstrumentName(n, port, bank));
        }
    }
    Changed(kStripInstrument, kStripInstrument);
}

// Reads the kinds from first to last again from the document into the strip, then reports the
// range through Changed. Kinds outside 1 to kStripKinds - 1 are skipped, so callers may pass a
// wide range. No MIDI is sent here, but a linked score's track can receive a program change.
bool CConsoleTrackStrip::Update(int first, int last) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return false;
    midi::CMidiTrack* t = trackOf(*doc);
    if (!t) return false;
    readSlot(*doc, *t);
    const ChannelStateRecord& state = doc->GetChannelState(m_key);
    for (int kind = std::max(first, 1); kind <= last && kind < kStripKinds; ++kind) {
        switch (kind) {
            case kStripValueLabel: break;  // colour read above
            case kStripNameEdit: {
                std::string name;
                t->GetChannelInstrumentName(m_slot, name);
                if (name.empty()) name = t->GetDisplayName(midi::CMidiTrack::kNameTrackName);
                m_name = m_appliedName = name;
                break;
            }
            case kStripChannel:
            case kStripPort: {
                const int key = t->GetChannelKey(m_slot) & 0x7FF;
                if (key != m_key) {
                    // Must be asked before m_key is overwritten. Kits and instruments have
                    // different names, so crossing between a drum and an ordinary channel rebuilds
                    // the list.
                    const bool drumBefore = IsDrumChannel(*doc, m_key);
                    m_key = key;
                    if (drumBefore != IsDrumChannel(*doc, m_key)) FillInstrumentList();
                }
                if (kind == kStripPort && m_lockShown)
                    m_locked = consoleScoreHooks().IsVoiceChannelLocked(*doc, m_part, m_staff, m_scoreVoice);
                break;
            }
            case kStripLock:
                if (m_lockShown) m_locked = consoleScoreHooks().IsVoiceChannelLocked(*doc, m_part, m_staff, m_scoreVoice);
                break;
            case kStripInstrument: {
                // Looked up by m_key again, because the channel and port cases can change m_key
                // during the same call.
                const int program = stateProgram(doc->GetChannelState(m_key));
                // Stopping on an equal program keeps repeated updates from inserting the same
                // program change again.
                if (program == m_program) break;
                m_program = program;
                // A linked score's slot plays what its channel plays now (after its key moved onto
                // a channel of another program, say).
                if (doc->IsScoreLinked()) t->InsertProgramChange(m_slot, 0, program);
                break;
            }
            case kStripMute: m_muted = (doc->GetChannelState(m_key).flags & ChannelStateRecord::kMuted) != 0; break;
            case kStripSolo: m_solo = m_key == doc->GetSoloKey(); break;
            case kStripVolume:
            case kStripVolumeValue: m_volume = stateVolume(doc->GetChannelState(m_key)); break;
            case kStripPan:
            case kStripPanValue: m_pan = statePan(doc->GetChannelState(m_key)); break;
            case kStripTransposition: {
                const int t8 = doc->GetChannelState(m_key).transposition;
                m_transposition = t8 >= -24 && t8 <= 24 ? t8 : 0;
                break;
            }
            default: break;
        }
    }
    (void)state;
    Changed(first, last);
    return true;
}

// Answers hints about the track or the devices; the first and last arguments are ignored, as are
// hints not listed here.
void CConsoleTrackStrip::Notify(int, int hint, std::int64_t) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    midi::CMidiTrack* t = trackOf(*doc);
    if (!t) return;
    switch (hint) {
        case kNameHintChannelInstrument:
        case kNameHintSettings: FillInstrumentList(); break;
        case kHintDevices: {
            const int key = t->GetChannelKey(m_slot) & 0x7FF;
            // The move names the old key, so it must go out before m_key takes the new one.
            if (key != m_key) send(*doc, moveKeyWord(m_key, key));
            m_key = key;
            applyToScore(*doc, [&](StripSettings& s) { s.port = Port(); });
            Changed(kStripPort, kStripPort);
            break;
        }
        case midi::kHintTrackChanged: {
            std::string name;
            t->GetChannelInstrumentName(m_slot, name);
            if (name.empty()) name = t->GetDisplayName(midi::CMidiTrack::kNameTrackName);
            // Renews just the name that ApplyNameEdit compares with, so typing the track's present
            // name counts as no edit.
            m_appliedName = name;
            Changed(kStripHiddenName, kStripHiddenName);
            break;
        }
        default: break;
    }
}

// Fills in the strip's score address and lets the callback set the fields that change; the others
// keep their "none" values and stay as they are in the score. Needs readSlot to have run, and does
// nothing without a linked score.
void CConsoleTrackStrip::applyToScore(midi::CMidDoc& doc, const std::function<void(StripSettings&)>& set) {
    StripSettings s;
    s.part = m_part;
    s.staff = m_staff;
    s.voice = m_scoreVoice;
    s.voiceByte = m_voice;
    set(s);
    ApplyStripSettingsToScore(doc, s);
}

// Moves the slot to another channel or port. The caller must have checked that the track exists,
// as it is used here without a test.
void CConsoleTrackStrip::changeKey(midi::CMidDoc& doc, int newKey, bool portChange) {
    midi::CMidiTrack* t = trackOf(doc);
    const int oldKey = m_key;
    // Counted before the slot moves, or the slot itself would be found on the new channel. An
    // unused channel inherits this strip's program, volume, pan and flags, and its transposition
    // on a port change. A channel already in use keeps its own state, which the strip then takes
    // over.
    if (doc.GetSequence().CountTracksOnChannel(static_cast<std::uint16_t>(newKey)) == 0) {
        ChannelStateRecord& fresh = doc.GetChannelState(newKey);
        const ChannelStateRecord& old = doc.GetChannelState(oldKey);
        fresh.program = static_cast<std::uint8_t>(m_program);
        fresh.volume = static_cast<std::uint8_t>(m_volume);
        fresh.pan = static_cast<std::uint8_t>(m_pan);
        if (portChange) fresh.transposition = static_cast<std::int8_t>(m_transposition);
        fresh.flags = old.flags;
        sendProgram(doc, newKey, m_program);
        sendController(doc, newKey, midi::kControllerVolume, m_volume);
        sendController(doc, newKey, midi::kControllerPan, m_pan);
        send(doc, flagsWord(newKey, fresh.flags));
        if (portChange) send(doc, transpositionWord(newKey, m_transposition));
    }
    // Has to precede the strip update below, which reads the key back from the track and picks up
    // the new channel's values.
    t->SetChannelKey(m_slot, static_cast<std::uint16_t>(newKey));
    if (portChange) applyToScore(doc, [&](StripSettings& s) { s.port = midi::portOfKey(newKey) & 0x7F; });
    else if (t->GetDisplayKeyCount() != 0) applyToScore(doc, [&](StripSettings& s) { s.channel = midi::channelOfKey(newKey); });
    UpdateConsoleStripsOfTrackSlot(m_track, m_slot, kStripHiddenName, kStripTransposition);
    if (newKey != oldKey) {
        send(doc, moveKeyWord(oldKey, newKey));
        // FillInstrumentList works from m_key, so the new key is stored before the list is
        // rebuilt.
        if (IsDrumChannel(doc, oldKey) != IsDrumChannel(doc, newKey)) {
            m_key = newKey;
            FillInstrumentList();
        }
    }
    m_key = newKey;
    if (oldKey == doc.GetSoloKey()) {
        // The solo key cannot follow the strip: nothing is soloed any more.
        doc.UnmuteAllChannels();
        doc.GetSoloChannel();
        UpdateConsoleStripsOfChannel(kNoChannelKey, kStripMute, kStripSolo);
    }
}

// Carries out one control's change, then returns 1 whatever happened. For most kinds position is
// the new value; volume and pan combine it with a scroll code, and transposition acts on
// kNotifySelChange alone.
int CConsoleTrackStrip::ApplyControlChange(int kind, int code, int position, bool write) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return 1;
    midi::CMidiTrack* t = trackOf(*doc);
    if (!t) return 1;
    const bool linked = doc->IsScoreLinked();
    readSlot(*doc, *t);
    m_key = t->GetChannelKey(m_slot) & 0x7FF;
    // Remembered because the edits below may set the flag. A linked score's MIDI document that was
    // unmodified on entry is set back to unmodified at the end; one already modified stays so.
    const bool wasModified = doc->IsModified();
    ChannelStateRecord& state = doc->GetChannelState(m_key);

    switch (kind) {
        case kStripValueLabel:
            // The link is tested first because the colour mode is read through it. A position of 0
            // or more is the colour itself, while a negative one opens the dialog. Cancel and an
            // unchanged colour alter nothing.
            if (!linked || doc->GetScoreLink()->GetColorMode() != kColourModePartColour) {
                platform::MessageBoxById(kVoiceColourMessage, platform::MessageIcon::Error);
            } else if (const int colour = position >= 0 ? position : askColour(m_labelColour);
                       colour >= 0 && std::uint32_t(colour) != m_labelColour) {
                applyToScore(*doc, [&](StripSettings& s) {
                    s.colour = colour;
                    s.partEntry = m_partEntry;
                });
                UpdateConsoleStripsOfChannel(kNoChannelKey, kStripValueLabel, kStripValueLabel);
                doc->NotifyViews(nullptr, 0, nullptr);
            }
            break;
        case kStripChannel: {
            const int channel = position & 15;
            if (channel == midi::channelOfKey(m_key)) break;
            // Keeps the port bits and replaces the channel: key 0x25 with channel 9 becomes 0x29.
            changeKey(*doc, (m_key & 0x7F0) | channel, false);
            break;
        }
        case kStripPort: {
            const int port = position & 0x7F;
            if (port == midi::portOfKey(m_key)) break;
            // Keeps the channel and replaces the port: key 0x25 with port 3 becomes 0x35.
            changeKey(*doc, port << 4 | midi::channelOfKey(m_key), true);
            break;
        }
        case kStripLock: {
            const bool locked = position != 0;
            if (locked != m_locked) {
                m_locked = locked;
                if (linked) applyToScore(*doc, [&](StripSettings& s) { s.lock = locked ? 1 : 0; });
            }
            Changed(kStripLock, kStripLock);
            break;
        }
        case kStripInstrument: {
            const int program = position & 0x7F;
            m_program = program;
            state.program = static_cast<std::uint8_t>(program);
            const auto key16 = static_cast<std::uint16_t>(m_key);
            // A linked score gets the program in its sequence and its records at once, with the
            // held flag set. Otherwise a running player gets it through the channel state alone,
            // and a stopped one through the sequence, with no need to hold it.
            if (linked) {
                state.flags |= ChannelStateRecord::kProgramHeld;
                doc->GetSequence().SetProgramOnChannel(key16, 0, program);
                applyToScore(*doc, [&](StripSettings& s) { s.program = program; });
            } else if (playerActive(*doc)) {
                // Heard at once; the sequence keeps its own program until the player stops.
                state.flags |= ChannelStateRecord::kProgramHeld;
                doc->SetModifiedFlag(true);
            } else {
                doc->GetSequence().SetProgramOnChannel(key16, 0, program);
            }
            // This strip already has the new m_program, so its own update stops early; other
            // strips on the same key take the program from the channel state.
            UpdateConsoleStripsOfChannel(m_key, kStripInstrument, kStripInstrument);
            // Ends sounding notes before the new program goes out; the flags follow last, so that
            // the output learns of a held program.
            sendAllNotesOff(*doc, m_key);
            sendProgram(*doc, m_key, program);
            send(*doc, flagsWord(m_key, state.flags));
            break;
        }
        case kStripMute: {
            const bool muted = position != 0;
            if (muted == m_muted) break;
            m_muted = muted;
            if (muted) state.flags |= ChannelStateRecord::kMuted;
            else state.flags &= static_cast<std::uint8_t>(~ChannelStateRecord::kMuted);
            applyToScore(*doc, [&](StripSettings& s) { s.mute = muted ? 1 : 0; });
            doc->GetSoloChannel();
            sendAllNotesOff(*doc, m_key);
            send(*doc, flagsWord(m_key, state.flags));
            // Muting one channel can change which one counts as soloed, so the strips are
            // refreshed first and their m_solo values are then written to the score.
            UpdateConsoleStripsOfChannel(kNoChannelKey, kStripMute, kStripSolo);
            forEachStrip([&](CConsoleTrackStrip& s) {
                if (s.trackOf(*doc)) s.applyToScore(*doc, [&](StripSettings& st) { st.solo = s.m_solo ? 1 : 0; });
            });
            break;
        }
        case kStripSolo: {
            const bool solo = position != 0;
            if (solo == m_solo) break;
            if (solo) {
                doc->SoloChannel(static_cast<std::uint16_t>(m_key));
                // A soloed channel must be heard, so its own mute is cleared.
                state.flags &= static_cast<std::uint8_t>(~ChannelStateRecord::kMuted);
            } else {
                doc->UnmuteAllChannels();
                doc->GetSoloChannel();
            }
            if (!solo && doc->GetSoloKey() == m_key) doc->GetSoloChannel();
            applyToScore(*doc, [&](StripSettings& s) { s.solo = solo ? 1 : 0; });
            // Solo changes the mutes of other channels. The refresh brings m_muted up to date in
            // the strips before the loop below writes those values to the score.
            UpdateConsoleStripsOfChannel(kNoChannelKey, kStripMute, kStripSolo);
            forEachStrip([&](CConsoleTrackStrip& s) {
                if (s.trackOf(*doc)) s.applyToScore(*doc, [&](StripSettings& st) { st.mute = s.m_muted ? 1 : 0; });
            });
            break;
        }
        case kStripVolume:
        case kStripPan: {
            const bool volume = kind == kStripVolume;
            // A code that StepControllerValue does not know returns the present value, which is
            // then stored and sent again.
            const int value = StepControllerValue(volume ? m_volume : m_pan, code, position);
            const std::uint8_t controller = volume ? midi::kControllerVolume : midi::kControllerPan;
            const std::uint8_t held = volume ? ChannelStateRecord::kVolumeHeld : ChannelStateRecord::kPanHeld;
            if (volume) {
                m_volume = value;
                state.volume = static_cast<std::uint8_t>(value);
            } else {
                m_pan = value;
                state.pan = static_cast<std::uint8_t>(value);
            }
            // Pan is always written; volume only when asked (re-applying before playback does not).
            if (write || !volume) {
                // Takes the same three routes as a program change: linked score, running player or
                // stopped player. The score wants pan around zero, so 0 becomes -64, 64 becomes 0
                // and 127 becomes 63.
                if (linked) {
                    state.flags |= held;
                    doc->GetSequence().InsertControlChangeOnChannel(static_cast<std::uint16_t>(m_key), 0, controller, value);
                    applyToScore(*doc, [&](StripSettings& s) {
                        if (volume) s.volume = value;
                        else s.pan = value - 64;
                    });
                } else if (playerActive(*doc)) {
                    state.flags |= held;
                    doc->SetModifiedFlag(true);
                } else {
                    doc->GetSequence().InsertControlChangeOnChannel(static_cast<std::uint16_t>(m_key), 0, controller, value);
                }
            }
            UpdateConsoleStripsOfChannel(m_key, kind, kind + 1);
            sendController(*doc, m_key, controller, value);
            send(*doc, flagsWord(m_key, state.flags));
            break;
        }
        case kStripTransposition: {
            if (code != kNotifySelChange) break;
            // Limits the shift to two octaves, 30 becoming 24, which also keeps it within the
            // signed byte of the channel state.
            const int value = position < -24 ? -24 : position > 24 ? 24 : position;
            m_transposition = value;
            state.transposition = static_cast<std::int8_t>(value);
            if (linked) applyToScore(*doc, [&](StripSettings& s) { s.transposition = value; });
            UpdateConsoleStripsOfChannel(m_key, kStripTransposition, kStripTransposition);
            sendAllNotesOff(*doc, m_key);
            send(*doc, transpositionWord(m_key, value));
            break;
        }
        default: break;
    }
    if (linked && !wasModified) doc->SetModifiedFlag(false);
    return 1;
}

// Renames the channel instrument. Text equal to the applied name is dropped, so leaving the field
// unedited writes nothing.
void CConsoleTrackStrip::ApplyNameEdit(const std::string& text) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    midi::CMidiTrack* t = trackOf(*doc);
    if (!t || text == m_appliedName) return;
    const bool linked = doc->IsScoreLinked();
    const bool wasModified = doc->IsModified();
    std::string name = text;
    // Only names bound for a score are shortened; the shortened form is what the strips and the
    // track receive too.
    if (linked && name.size() > std::size_t(kNameLimit)) name.resize(kNameLimit);
    m_name = name;
    applyToScore(*doc, [&](StripSettings& s) { s.name = name; });
    forEachStrip([&](CConsoleTrackStrip& s) {
        // Slots of one track with the same part entry share the name, each passing its own
        // program. Without a linked score the part entry is 0 throughout, so the name reaches the
        // slot of each strip on the track.
        if (s.m_track == m_track && s.m_partEntry == m_partEntry) t->SetChannelInstrumentName(s.m_slot, name, s.m_program, false);
    });
    UpdateConsoleStripsOfChannel(kNoChannelKey, kStripNameEdit, kStripNameEdit);
    if (linked && !wasModified) doc->SetModifiedFlag(false);
}

// Turns a scroll code into a new value within 0 to 127. Steps stop at the ends: a page up from 5
// gives 0 and a page down from 120 gives 127. Thumb positions are clamped, so 200 becomes 127.
int StepControllerValue(int value, int code, int position) {
    switch (code) {
        case SB_LINEUP: return value > 0 ? value - 1 : 0;
        case SB_LINEDOWN: return value < 127 ? value + 1 : 127;
        case SB_PAGEUP: return value > 10 ? value - 10 : 0;
        case SB_PAGEDOWN: return value < 117 ? value + 10 : 127;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: return position < 0 ? 0 : position > 127 ? 127 : position;
        case SB_TOP: return 0;
        case SB_BOTTOM: return 127;
        default: return value;
    }
}

bool IsDrumChannel(const midi::CMidDoc& doc, int key) {
    const int index = midi::CMidDoc::StateIndexOfKey(key);
    const int port = midi::portOfKey(index);
    const midi::PortBanks& banks = midi::GetPortBanks();
    int bank = doc.GetChannelState(index).bank;
    // A bank number the port does not have falls back to the port's first bank.
    if (bank >= banks.GetBankCount(port)) bank = 0;
    // The mask has one bit for each channel: with mask 0x200, channel 9 answers true and channel 8
    // false.
    return (banks.GetBank(port, bank).drumChannelMask >> midi::channelOfKey(index) & 1u) != 0;
}

// Passes a hint to the matching strips; kNoTrack stands for any track and 255 for any slot.
void UpdateConsoleStripsOfTrack(int kind, int hint, std::int64_t value, int track, int slot) {
    forEachStrip([&](CConsoleTrackStrip& s) {
        if ((track == midi::kNoTrack || s.Track() == track) && (slot == 255 || s.Slot() == slot)) s.Notify(kind, hint, value);
    });
}

int UpdateConsoleStripsOfChannel(int key, int first, int last) {
    forEachStrip([&](CConsoleTrackStrip& s) {
        // Compares the key the strip holds before its update, so a strip whose slot has just moved
        // is still found under its old key.
        if (key == int(kNoChannelKey) || s.Key() == key) s.Update(first, last);
    });
    return 1;
}

// Matches by position instead of key, which lets changeKey reach the moved slot while its strip
// still holds the old key.
int UpdateConsoleStripsOfTrackSlot(int track, int slot, int first, int last) {
    forEachStrip([&](CConsoleTrackStrip& s) {
        if (s.Track() == track && s.Slot() == slot) s.Update(first, last);
    });
    return 1;
}

}  // namespace playback_ui
