// A track's selection flag, display and instrument names, name sets, note colours and the checks
// run before a conversion to a score.
#include <bitset>
#include <cstdio>
#include <stdexcept>

#include "midi/document/mid_doc.h"
#include "midi/midi_strings.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/edit_list.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/name_sets.h"
#include "midi/objects/note_event.h"
#include "platform/strings.h"

namespace midi {
namespace {

// Note colours by MIDI channel or slot.
constexpr std::uint32_t kChannelColors[16] = {
    0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFF8000,
    0x808080, 0x800000, 0x008000, 0x000080, 0x008080, 0x800080, 0x808000, 0xC0C0C0,
};
constexpr std::uint32_t kBlack = 0x000000;

// The high byte holds the channel byte and the low byte the voice byte: makePair(0xFF, 3) gives
// 0xFF03. GetDrawColor takes the high byte back with a shift by 8, so both sides have to keep this
// layout.
std::uint16_t makePair(int channelByte, int voiceByte) {
    return static_cast<std::uint16_t>((channelByte & 0xFF) << 8 | (voiceByte & 0xFF));
}

// Accepts null and answers null for it, so callers can pass the result of a failed event lookup
// straight in and test only once.
const CMidiMetaEvent* metaOfType(const CMidiEvent* e, int type) {
    const CMidiMetaEvent* meta = e ? e->AsMetaEvent() : nullptr;
    return meta && meta->IsMetaType(type) ? meta : nullptr;
}

}  // namespace

// Returns the flag's former value. The views are told only when the flag really changed and the
// document's selection spans some time; with an empty range the flag changes silently.
bool CMidiTrack::SetSelected(bool selected) {
    const bool old = IsSelected();
    if (selected) m_flags |= kTrackSelected;
    else m_flags &= static_cast<std::uint16_t>(~kTrackSelected);
    CMidDoc* doc = GetDocument();
    if (old != selected && doc->GetSelectionStart() < doc->GetSelectionEnd()) {
        // The hint points at this local extent, so it is valid only while NotifyViews runs. The
        // flag is already written by then, so a view that asks the track sees the new state.
        const MidiExtent range{doc->GetSelectionStart(), doc->GetSelectionEnd(), 0, 0};
        CMidiHint hint;
        hint.track = m_number;
        hint.extents = &range;
        hint.extentCount = 1;
        doc->NotifyViews(nullptr, kHintTrackSelection, &hint);
    }
    return old;
}

// Joins the parts the flags ask for. With number, track name and instrument, ordinal 3 gives " 3 :
// Lead / Piano"; without a track name the instrument moves up behind the colon, as " 3 : Piano".
std::string CMidiTrack::GetDisplayName(int flags) const {
    std::string name;
    if (flags & kNameNumber) {
        char number[64];
        if (flags & kNameAsTrack) {
            std::snprintf(number, sizeof number, "%2u", static_cast<unsigned>(m_ordinal));
            // The number replaces the "%2u" in the loaded text by a plain string search, so that
            // text is never used as a format. If it has no "%2u" it is shown as it stands, without
            // a number.
            name = platform::loadString(kTrackNumberFormat);
            if (const auto at = name.find("%2u"); at != std::string::npos) name.replace(at, 3, number);
        } else {
            std::snprintf(number, sizeof number, "%2u", static_cast<unsigned>(m_ordinal));
            name = number;
        }
    }
    std::string trackName;
    std::string instrument;
    bool haveTrackName = false;
    bool haveInstrument = false;
    // Only the events at the first event's tick are searched, so a name placed later in the track
    // isn't shown. An empty track leaves both names unset.
    if (const CMidiEvent* first = GetFirstEvent()) {
        const std::int32_t tick = first->GetOwnTime();
        ListLock lock(m_events);
        // StepEvent itself moves k on, which is why the loop has no step of its own.
        for (ListKey k = m_events.GetFirstKey(); k != kNoKey;) {
            const auto* e = static_cast<const CMidiEvent*>(m_events.StepEvent(k, true));
            if (e->GetOwnTime() != tick) break;
            // The first name of each kind wins. A second track name fails this test, then fails
            // the instrument test by its type, and is passed over.
            if (const CMidiMetaEvent* m = metaOfType(e, CMidiMetaEvent::kTrackName); m && !haveTrackName) {
                trackName = m->GetText();
                haveTrackName = true;
            } else if (const CMidiMetaEvent* i = metaOfType(e, CMidiMetaEvent::kInstrumentName); i && !haveInstrument) {
                instrument = i->GetText();
                haveInstrument = true;
            }
        }
    }
    const bool numbered = (flags & kNameNumber) != 0;
    bool namedTrack = false;
    // Having the event is what counts, not its text: an empty track name still adds the colon and
    // makes the instrument follow a slash.
    if ((flags & kNameTrackName) && haveTrackName) {
        if (numbered) name += " : ";
        name += trackName;
        namedTrack = true;
    }
    if ((flags & kNameInstrument) && haveInstrument) {
        if (namedTrack) name += " / ";
        else if (numbered) name += " : ";
        name += instrument;
    }
    return name;
}

void CMidiTrack::SetTrackName(std::string_view text, bool notify) {
    CMidDoc* doc = GetDocument();
    SetCurrentMidiDoc(doc);
    CMidiMetaEvent name = CMidiMetaEvent::Text(CMidiMetaEvent::kTrackName, text);
    {
        // The inner block ends the edit group before any view or console is notified, so they are
        // called with the group already closed.
        MidiEditGroup group;
        name.InsertIntoTrack(*this, true, true, kOpenKey, true, true);
    }
    if (!notify) return;
    CMidiHint hint;
    hint.track = m_number;
    doc->NotifyViews(nullptr, kHintTrackChanged, &hint);
    doc->NotifyConsoles(kConsoleTrackStrips, kHintTrackChanged, m_number);
}

// Returns the program and fills in a name for it. The name comes from the events just before the
// program change if they read, in order, channel prefix, instrument name, program change, which is
// the layout SetChannelInstrumentName writes. When no program change is found the name stays
// empty.
int CMidiTrack::GetChannelInstrumentName(int slot, std::string& name) const {
    name.clear();
    ListKey key = kNoKey;
    const int program = GetProgramFrom(slot, 0, &key);
    if (key == kNoKey) return program;
    const ListKey before = m_events.GetPrevious(key);
    const CMidiMetaEvent* instrument = metaOfType(GetEventAt(before), CMidiMetaEvent::kInstrumentName);
    const CMidiMetaEvent* prefix = metaOfType(GetEventAt(m_events.GetPrevious(before)), CMidiMetaEvent::kChannelPrefix);
    // The prefix must be exactly one byte naming this slot's channel, otherwise the instrument
    // name may belong to another one. For slot 3, a prefix byte 3 is accepted and 4 is not. A
    // matching name with empty text still falls through to the kit or program name below.
    if (instrument && prefix && prefix->GetDataLength() == 1 && prefix->GetData()[0] == (slot & 15))
        name = instrument->GetText();
    // On a drum channel the program chooses a kit.
    if (name.empty()) name = IsDrumSlot(slot) ? GetDrumKitName(program) : GetProgramName(slot, program);
    return program;
}

// Inserts the program change, then works backwards from it: the name goes before the program
// change and the channel prefix before the name, each placed by the key of the event it precedes.
// Returns 1 when the program change went in, else 0.
int CMidiTrack::SetChannelInstrumentName(int slot, std::string_view text, int program, bool notify) {
    CMidDoc* doc = GetDocument();
    SetCurrentMidiDoc(doc);
    slot &= 15;
    ListKey programKey;
    {
        MidiEditGroup group;
        programKey = InsertProgramChange(slot, 0, program);
        // Empty text inserts the program change alone and adds or alters no name.
        if (programKey != kNoKey && !text.empty()) {
            ListKey nameKey = m_events.GetPrevious(programKey);
            // An instrument name already standing just before the program change is rewritten in
            // place, so repeated calls don't pile up names. RecordChange has to come before
            // SetData, while the event still holds its old text.
            if (CMidiEvent* old = GetEventAt(nameKey); metaOfType(old, CMidiMetaEvent::kInstrumentName)) {
                old->RecordChange();
                static_cast<CMidiMetaEvent*>(old)->SetData(
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            } else {
                CMidiMetaEvent name = CMidiMetaEvent::Text(CMidiMetaEvent::kInstrumentName, text);
                // Name and prefix take the program change's own time, so the three stay together
                // at one tick.
                name.SetTime(GetEventAt(programKey)->GetOwnTime());
                nameKey = name.InsertIntoTrack(*this, false, false, programKey, false, true);
            }
            const CMidiMetaEvent* prefix = metaOfType(GetEventAt(m_events.GetPrevious(nameKey)), CMidiMetaEvent::kChannelPrefix);
            // A prefix that already names this channel is kept. One for another channel is left
            // where it is and a new one is inserted for the name, since GetChannelInstrumentName
            // looks only at the entry directly before it.
            if (nameKey != kNoKey && !(prefix && prefix->GetDataLength() == 1 && prefix->GetData()[0] == slot)) {
                const std::uint8_t data[1] = {static_cast<std::uint8_t>(slot)};
                CMidiMetaEvent channelPrefix(CMidiMetaEvent::kChannelPrefix, data);
                channelPrefix.SetTime(GetEventAt(nameKey)->GetOwnTime());
                channelPrefix.InsertIntoTrack(*this, false, false, nameKey, false, true);
            }
        }
    }
    if (notify) {
        CMidiHint hint;
        hint.track = m_number;
        doc->NotifyViews(nullptr, kHintChannelInstrumentName, &hint);
        doc->NotifyConsoles(kConsoleTrackStrips, kHintChannelInstrumentName, m_number);
    }
    return programKey != kNoKey ? 1 : 0;
}

// The bank of the slot's channel state on its port; the first bank when the state's bank is not
// one of the port's.
static PortBank bankOfSlot(const CMidiTrack& track, int slot) {
    const int key = track.GetChannelKey(slot);
    const PortBanks& banks = GetPortBanks();
    const int port = portOfKey(key);
    const int count = banks.GetBankCount(port);
    // With no banks at all there is no first bank to fall back on, so the caller gets a default
    // PortBank.
    if (count == 0) return PortBank{};
    const int index = track.GetDocument()->GetChannelState(key).bank;
    return banks.GetBank(port, index < count ? index : 0);
}

int CMidiTrack::GetMelodicNameSet(int slot) const { return bankOfSlot(*this, slot).melodicSet; }

// Bit n of the mask stands for channel n of the port: with mask 0x200, channel 9 gives 0x200 >> 9
// & 1 = 1, a drum channel, and any other channel gives 0.
bool CMidiTrack::IsDrumSlot(int slot) const {
    return (bankOfSlot(*this, slot).drumChannelMask >> channelOfKey(GetChannelKey(slot)) & 1u) != 0;
}

int CMidiTrack::GetDrumNameSet(int slot) const { return bankOfSlot(*this, slot).drumSet; }

// Makes the same drum test as IsDrumSlot but fetches the bank once, so the test and the chosen set
// come from one record.
int CMidiTrack::GetNameSet(int slot) const {
    const PortBank bank = bankOfSlot(*this, slot);
    return (bank.drumChannelMask >> channelOfKey(GetChannelKey(slot))) & 1 ? bank.drumSet : bank.melodicSet;
}

// A negative program stands for the one in the slot's channel state. The melodic set is used even
// on a drum channel, so a caller that wants kit names must test IsDrumSlot first.
std::string CMidiTrack::GetProgramName(int slot, int program) const {
    if (program < 0) program = GetDocument()->GetChannelState(GetChannelKey(slot)).program;
    return GetInstrumentName(program, GetMelodicNameSet(slot));
}

// Stricter than GetProgramName: a bank index past the port's banks throws instead of falling back
// to the first bank, and the check must stay ahead of GetBank.
std::string CMidiTrack::GetBankProgramName(int slot, int program) const {
    const int key = GetChannelKey(slot);
    const ChannelStateRecord& state = GetDocument()->GetChannelState(key);
    const PortBanks& banks = GetPortBanks();
    if (state.bank >= banks.GetBankCount(portOfKey(key))) throw std::out_of_range("bank index outside the port's banks");
    if (program < 0) program = state.program;
    return GetInstrumentName(program, banks.GetBank(portOfKey(key), state.bank).melodicSet);
}

// Mode 0 gives the first pair a voice while the table is empty. Modes 2 and 5 map the voice
// through the linked score: with an answer the pair is found or added, without one the table
// becomes that single pair. Other modes find or add the pair. Index 0 when the table is full.
int CMidiTrack::FindOrAddChannelKey(int channelByte, int voiceByte, int mode) {
    // Returns the index of an equal pair or appends a new one. The table stops at 16 pairs; a
    // seventeenth distinct pair is not stored and shares index 0 with the first.
    auto findOrAdd = [&](std::uint16_t pair) {
        for (int i = 0; i < m_displayKeyCount; ++i)
            if (m_displayKeys[static_cast<std::size_t>(i)] == pair) return i;
        if (m_displayKeyCount >= 16) return 0;
        m_displayKeys[m_displayKeyCount] = pair;
        return static_cast<int>(m_displayKeyCount++);
    };
    if (mode == 0) {
        if (m_displayKeyCount == 0) {
            // The channel byte passed in is not used here; 0xFF marks the pair as having no
            // channel.
            m_displayKeys[0] = makePair(0xFF, voiceByte);
            m_displayKeyCount = 1;
        }
        return 0;
    }
    if (mode == 2 || mode == 5) {
        // Voices of the staff that sound differently keep a pair each; otherwise the track keeps
        // one pair, of the staff's single voice with a channel (255: none or several).
        int single = 255;
        // `single` is filled in by this call and read only when it answers false.
        if (GetDocument()->GetTrackVoiceUse(m_number, single)) return findOrAdd(makePair(channelByte, voiceByte));
        // Clearing the whole table keeps pairs from an earlier mode from lingering behind the
        // single new one. With single 2 and voice 1 the pair is 0x0201; with single left at 255 it
        // is 0xFF01.
        m_displayKeys.fill(kNoDisplayKey);
        m_displayKeys[0] = makePair(single & 0xFF, voiceByte);
        m_displayKeyCount = 1;
        return 0;
    }
    return findOrAdd(makePair(channelByte, voiceByte));
}

// Without a linked score there is one entry for each of the 16 channel colours. With one, the
// colour mode decides: for 6 pairs and 3 strips, mode 2 gives 3 and mode 5 gives 6. An empty table
// counts as 4 in both.
int CMidiTrack::CountDisplayKeys() const {
    const ScoreLinkInfo* link = GetDocument()->GetScoreLink();
    if (!link) return 16;
    const int strips = link->GetStripCount();
    switch (link->GetColorMode()) {
    case 2: return m_displayKeyCount == 0 ? 4 : std::min<int>(m_displayKeyCount, strips);
    case 1: return std::min(4, strips);
    case 4: return 4;
    case 5: return m_displayKeyCount == 0 ? 4 : m_displayKeyCount;
    default: return strips;
    }
}

std::uint32_t CMidiTrack::GetDrawColor(int index) const {
    const ScoreLinkInfo* link = GetDocument()->GetScoreLink();
    if (!link) return kChannelColors[index & 15];
    const int mode = link->GetColorMode();
    if (mode == 0 || mode == 4 || mode == 5) return kBlack;
    // Must precede the table access below. An index outside the table takes a channel colour by
    // its low four bits, so 17 gives entry 1, red.
    if (index < 0 || index >= m_displayKeyCount) return kChannelColors[index & 15];
    const std::uint16_t pair = m_displayKeys[static_cast<std::size_t>(index)];
    if (mode == 2) {
        // Part/Color: the colour of the voice's part entry.
        const int part = pair >> 8;
        // The high byte is read as a part here, and 0xFF, meaning none, becomes part 0. In the
        // remaining modes the same byte is a channel, and 0xFF gives black instead.
        return link->GetVoiceColor(part == 0xFF ? 0 : part);
    }
    const int channel = pair >> 8;
    return channel == 0xFF ? kBlack : kChannelColors[channel & 15];
}

// Walks the notes in list order with one bit per slot and key, set while that note sounds. A
// conflict is a note-on for a key already sounding or a note-off for one that is silent. Notes
// still sounding at the end are not reported.
bool CMidiTrack::HasNoteConflicts() const {
    if (!GetDocument()->AllowsOverlappingNotes()) return false;
    std::bitset<16 * 128> sounding;
    ListLock lock(m_events);
    for (ListKey k = m_events.GetFirstKey(); k != kNoKey;) {
        const auto* e = static_cast<const CMidiEvent*>(m_events.StepEvent(k, true));
        if (!e->IsNote() || !e->GetPartner()) continue;
        // Slot 2, key 60 gives bit 2 * 128 + 60 = 316. The bitset's [] checks no bounds, so slots
        // must stay within 0 to 15 and keys within 0 to 127.
        const std::size_t bit = static_cast<std::size_t>(e->GetChannelSlot() * 128 + e->GetNoteKey());
        // One comparison covers both conflicts: on while the bit is set, or off while it is clear.
        if (e->IsNoteOn() == sounding[bit]) return true;
        sounding[bit] = e->IsNoteOn();
    }
    return false;
}

bool CMidiTrack::HasLyrics() const {
    // Held for the whole walk and released on either return.
    ListLock lock(m_events);
    for (ListKey k = m_events.GetFirstKey(); k != kNoKey;) {
        const auto* e = static_cast<const CMidiEvent*>(m_events.StepEvent(k, true));
        if (e->IsMetaType(CMidiMetaEvent::kLyric)) return true;
    }
    return false;
}

}  // namespace midi
