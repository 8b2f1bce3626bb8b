// Every event as a row of the event list: the texts, labels and values of its columns, their
// validation, and edits made through them.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/midi_strings.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/edit_list.h"
#include "midi/objects/keyboard.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_texts.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/name_sets.h"
#include "midi/objects/note_event.h"
#include "midi/objects/sysex_event.h"
#include "platform/strings.h"

namespace midi {
namespace {

template <class... Args>
std::string format(const char* pattern, Args... args) {
    // snprintf cuts the text at 95 characters, so this serves short cells only; event texts of
    // free length are returned without passing through here.
    char text[96];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// A whole decimal number, optionally negative, spaces allowed around it.
bool parseDecimal(std::string_view text, std::int64_t& value) {
    std::size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (negative) ++pos;
    const std::size_t digits = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // The value is capped after each digit, so a long row of digits cannot overflow it:
        // 99999999999 gives 2147483647.
        value = std::min<std::int64_t>(value * 10 + (text[pos] - '0'), INT32_MAX);
        ++pos;
    }
    // Spaces or a sign without a digit fail here. Anything but spaces after the digits fails at
    // the end, since pos then stops short of the text's length.
    if (pos == digits) return false;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (negative) value = -value;
    return pos == text.size();
}

void markModified() {
    if (CMidDoc* doc = CurrentMidiDoc()) doc->SetModifiedFlag();
}

std::string keyName(int key, const CMidiTrack* track, int slot) {
    // The track chooses a name set for each channel slot, so the same key can read differently on
    // two channels. Without a track, set 0 is used.
    return CKeyBoardKey(key).GetName(track ? track->GetNameSet(slot) : 0);
}

// After a change of the measure map's events: rebuilt, and views and consoles told.
void timingChanged() {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc) return;
    // The map comes first, so views told of the new length read rebuilt measures. NotifyViews is
    // called even while the document is suppressed; only the console message is held back.
    doc->RebuildMeasureMap();
    CMidiHint hint;
    hint.track = kNoTrack;
    doc->NotifyViews(nullptr, kHintLengthChanged, &hint);
    if (!doc->IsSuppressed()) doc->NotifyConsoles(kConsoleTrackStrips, kHintLengthChanged, 0);
}

// An edit of an event's time while the selection range is empty and nothing is selected puts the
// range on the new tick.
void collapseRangeOnto(std::int32_t tick) {
    CMidDoc* doc = CurrentMidiDoc();
    // A range whose start is not below its end counts as empty. With a real range or a selected
    // event the range stays as it is.
    if (doc && doc->GetSelectionStart() >= doc->GetSelectionEnd() && doc->GetSequence().CountSelected() == 0)
        doc->SetSelectionRange(tick, tick);
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// ---- base ----

std::string CMidiEvent::GetKindText() const { return format("%2X", m_status); }

std::string CMidiEvent::GetTimeText() const { return FormatMidiTime(GetAbsoluteTime(), 0, false); }

// Picks the cell's text by column, with subclasses supplying the pieces through their own text
// functions. Columns past the second parameter print the number from GetColumnValue, and stay
// empty when there is no value or the value is only the marker of a text column.
std::string CMidiEvent::GetColumnText(int column) const {
    switch (column) {
    case kColKind: return GetKindText();
    case kColChannel: return GetChannelText();
    case kColTime: return GetTimeText();
    case kColDuration: return GetDurationText();
    case kColParam1: return GetParam1Text();
    case kColParam2: return GetParam2Text();
    default: {
        const std::int32_t v = GetColumnValue(column);
        return v == kNoValue || v == kTextValue ? std::string() : format("%ld", static_cast<long>(v));
    }
    }
}

std::string CMidiEvent::GetColumnLabel(int column) const {
    switch (column) {
    case kColKind: return platform::loadString(kStatusLabel);
    case kColChannel: return platform::loadString(kChannelLabel);
    case kColTime: return platform::loadString(kTimeLabel);
    case kColDuration: return platform::loadString(kDurationLabel);
    default:
        // Parameter labels have consecutive string ids, so the column's distance from the first
        // parameter is added to the first id. Columns above 9 have no label.
        if (column >= kColParam1 && column <= 9)
            return platform::loadString(kFirstParamLabel + static_cast<std::uint32_t>(column - kColParam1));
        return {};
    }
}

// Only status and time are common to all events; other columns give kNoValue here until a subclass
// answers for them.
std::int32_t CMidiEvent::GetColumnValue(int column) const {
    if (column == kColKind) return m_status;
    if (column == kColTime) return GetAbsoluteTime();
    return kNoValue;
}

bool CMidiEvent::IsValidColumnValue(int column, std::int32_t value) const {
    if (column == kColKind) return value >= 0x80 && value <= 0xFF;
    // kNoTime is what ParseMidiTime gives for unreadable text, so it is refused as a time.
    if (column == kColTime) return value >= 0 && value != kNoTime;
    // A text column has no number to check, so the marker kTextValue is the one value it accepts.
    // Remaining columns take a MIDI data byte, 0 to 127.
    if (GetColumnValue(column) == kTextValue) return value == kTextValue;
    return value >= 0 && value < 128;
}

bool CMidiEvent::IsValidColumnText(int column, std::string_view text) const {
    if (column == kColTime) {
        const std::int32_t tick = ParseMidiTime(text, false);
        return tick != kNoTime && IsValidColumnValue(column, tick);
    }
    // Any text is acceptable in a text column; elsewhere the text must read as a whole number
    // within the column's range.
    if (GetColumnValue(column) == kTextValue) return IsValidColumnValue(column, kTextValue);
    std::int64_t n = 0;
    return parseDecimal(text, n) && n >= INT32_MIN && IsValidColumnValue(column, static_cast<std::int32_t>(n));
}

int CMidiEvent::SetColumnText(int column, std::string_view text) {
    if (!IsValidColumnText(column, text)) return 0;
    if (column == kColTime) return SetColumnValue(column, ParseMidiTime(text, false));
    std::int64_t n = 0;
    // A text column passes the check above with any text but has no number to store, so words end
    // here. CMidiMetaEvent stores its texts in its own SetColumnText.
    if (!parseDecimal(text, n)) return 0;
    return SetColumnValue(column, static_cast<std::int32_t>(n));
}

// Returns 0 when nothing was changed, otherwise the number of the hint that describes the change.
// RecordChange has to come before the assignment, because the undo record keeps an image of the
// event as it was.
int CMidiEvent::SetColumnValue(int column, std::int32_t value) {
    if (!IsValidColumnValue(column, value)) return 0;
    if (column == kColKind) {
        if (value == m_status) return 0;
        RecordChange();
        m_status = static_cast<std::uint8_t>(value);
        markModified();
        return kHintEventChanged;
    }
    if (column == kColTime) {
        // Runs before the check for an unchanged time, so entering the same time again still moves
        // an empty range onto it.
        collapseRangeOnto(value);
        if (value == GetAbsoluteTime()) return 0;
        RecordChange();
        SetAbsoluteTime(value);
        markModified();
        return kHintEventsMoved;
    }
    return 0;
}

// ---- channel messages ----

std::string CMidiChannelEvent::GetKindText() const {
    switch (m_status & 0xF0) {
    case 0xA0: return platform::loadString(kPolyPressureText);
    // Controllers use consecutive string ids, one per controller number: controller 7 takes the
    // first id plus 7.
    case 0xB0: return platform::loadString(kFirstControllerText + m_data1);
    case 0xC0: return platform::loadString(kProgramChangeText);
    case 0xD0: return platform::loadString(kChannelPressureText);
    case 0xE0: return platform::loadString(kPitchBendText);
    default: return CMidiEvent::GetKindText();
    }
}

// Slots count from 0 and the text from 1, so slot 9 shows as 10.
std::string CMidiChannelEvent::GetChannelText() const { return format("%2u", m_slot + 1u); }

std::string CMidiChannelEvent::GetParam1Text() const {
    if (IsNote() || (m_status & 0xF0) == 0xA0) return keyName(m_data1, GetTrackObject(), m_slot);
    return {};
}

std::string CMidiChannelEvent::GetParam2Text() const {
    switch (m_status & 0xF0) {
    case 0xA0:
    case 0xB0: return format("%4u", unsigned{m_data2});
    case 0xC0:
        if (const CMidiTrack* track = GetTrackObject()) {
            // The name from the bank is tried first; an out_of_range from that lookup falls back
            // to the track's plain program name, so the cell is still filled. An event outside a
            // track is named by GetInstrumentName instead.
            try {
                return track->GetBankProgramName(m_slot, m_data1);
            } catch (const std::out_of_range&) {
                return track->GetProgramName(m_slot, m_data1);
            }
        }
        return GetInstrumentName(m_data1, 0);
    case 0xD0: return format("%4u", unsigned{m_data1});
    // Pitch bend is a 14-bit number with its low seven bits in the first data byte: bytes 0 and 64
    // give 0 + 128 * 64 = 8192, the centre position.
    case 0xE0: return format("%4u", unsigned{m_data1} + 128u * m_data2);
    default: return {};
    }
}

std::string CMidiChannelEvent::GetColumnLabel(int column) const {
    const int kind = m_status & 0xF0;
    if (column == kColParam1 && (kind == 0xA0 || IsNote())) return platform::loadString(kPitchLabel);
    if (column == kColParam2) {
        if (kind == 0xA0) return platform::loadString(kPressureLabel);
        // For a program change the label is the program's name, while GetColumnValue gives its
        // number.
        if (kind == 0xC0) return GetParam2Text();
        if (IsNote()) return platform::loadString(kVelocityLabel);
    }
    return CMidiEvent::GetColumnLabel(column);
}

std::int32_t CMidiChannelEvent::GetColumnValue(int column) const {
    if (column == kColChannel) return m_slot;
    // Program change and channel pressure have a single data byte, so their second parameter
    // column reads m_data1. A controller has no value in the first parameter column, its number
    // already being told by the kind text.
    switch (m_status & 0xF0) {
    case 0xA0:
        if (column == kColParam1) return m_data1;
        if (column == kColParam2) return m_data2;
        break;
    case 0xB0:
        if (column == kColParam2) return m_data2;
        break;
    case 0xC0:
    case 0xD0:
        if (column == kColParam2) return m_data1;
        break;
    case 0xE0:
        if (column == kColParam2) return m_data1 + 128 * m_data2;
        break;
    }
    return CMidiEvent::GetColumnValue(column);
}

bool CMidiChannelEvent::IsValidColumnValue(int column, std::int32_t value) const {
    if (column == kColChannel) return value >= 0 && value <= 15;
    // The bend needs its own range, as the general limit of 127 would refuse nearly all 14-bit
    // values.
    if (column == kColParam2 && (m_status & 0xF0) == 0xE0) return value >= 0 && value <= 16383;
    return CMidiEvent::IsValidColumnValue(column, value);
}

bool CMidiChannelEvent::IsValidColumnText(int column, std::string_view text) const {
    if (column == kColChannel) {
        std::int64_t n = 0;
        // The first character must be a digit, which rules out a sign or a leading space. The text
        // counts channels from 1, so "16" is checked as 15 and "0" fails as -1.
        return !text.empty() && text[0] >= '0' && text[0] <= '9' && parseDecimal(text, n) &&
               IsValidColumnValue(column, static_cast<std::int32_t>(n - 1));
    }
    return CMidiEvent::IsValidColumnText(column, text);
}

int CMidiChannelEvent::SetColumnText(int column, std::string_view text) {
    if (column != kColChannel) return CMidiEvent::SetColumnText(column, text);
    std::int64_t n = 0;
    if (!IsValidColumnText(column, text) || !parseDecimal(text, n)) return 0;
    return SetColumnValue(column, static_cast<std::int32_t>(n - 1));
}

int CMidiChannelEvent::SetColumnValue(int column, std::int32_t value) {
    if (!IsValidColumnValue(column, value)) return 0;
    if (column == kColChannel) {
        if (value == m_slot) return 0;
        RecordChange();
        m_slot = static_cast<std::uint8_t>(value);
        markModified();
        return kHintEventChanged;
    }
    if (column == kColParam1 || column == kColParam2) {
        const std::int32_t old = GetColumnValue(column);
        // kNoValue means this kind of message shows nothing in the column, as with the first
        // parameter of a controller. Writing there would overwrite a data byte the column does not
        // stand for.
        if (old == kNoValue || old == value) return 0;
        RecordChange();
        const int kind = m_status & 0xF0;
        if (kind == 0xE0) {
            // Splits the bend the way GetColumnValue joins it: 8193 gives 8193 & 127 = 1 and 8193
            // / 128 = 64.
            m_data1 = static_cast<std::uint8_t>(value & 0x7F);
            m_data2 = static_cast<std::uint8_t>(value / 128);
        } else if (column == kColParam1 || kind == 0xC0 || kind == 0xD0) {
            // Takes keys, program numbers and channel pressure; controller values and the pressure
            // of a single key go to the second byte below.
            m_data1 = static_cast<std::uint8_t>(value);
        } else {
            m_data2 = static_cast<std::uint8_t>(value);
        }
        markModified();
        return kHintEventChanged;
    }
    return CMidiEvent::SetColumnValue(column, value);
}

// ---- notes ----

std::string CMidiNote::GetKindText() const {
    return platform::loadString(IsNoteOn() ? kNoteOnText : kNoteOffText);
}

std::string CMidiNote::GetDurationText() const {
    // A half without its partner has no length to show, so the cell stays empty.
    return m_partner ? FormatMidiTime(GetTiedDuration(), 0, true) : std::string();
}

std::string CMidiNote::GetParam2Text() const { return FormatVelocity(m_data2); }

std::int32_t CMidiNote::GetColumnValue(int column) const {
    switch (column) {
    case kColDuration: return GetTiedDuration();
    case kColParam1: return m_data1;
    case kColParam2: return m_data2;
    default: return CMidiChannelEvent::GetColumnValue(column);
    }
}

bool CMidiNote::IsValidColumnValue(int column, std::int32_t value) const {
    if (column == kColDuration) return value >= 0 && value != kNoTime;
    if (column == kColParam2) return value >= 0 && value <= 127;
    return CMidiChannelEvent::IsValidColumnValue(column, value);
}

bool CMidiNote::IsValidColumnText(int column, std::string_view text) const {
    if (column == kColDuration) {
        const std::int32_t d = ParseMidiTime(text, true);
        return d != kNoTime && IsValidColumnValue(column, d);
    }
    // Velocity text is read by ParseVelocity, the counterpart of FormatVelocity in GetParam2Text,
    // so the plain number check of the base class is not used for it.
    if (column == kColParam2) return ParseVelocity(text) != kInvalidVelocity;
    return CMidiChannelEvent::IsValidColumnText(column, text);
}

int CMidiNote::SetColumnText(int column, std::string_view text) {
    if (!IsValidColumnText(column, text)) return 0;
    if (column == kColDuration) return SetColumnValue(column, ParseMidiTime(text, true));
    if (column == kColParam2) return SetColumnValue(column, ParseVelocity(text));
    return CMidiChannelEvent::SetColumnText(column, text);
}

// Both halves of a note move and change together: the time moves the partner by the same amount,
// and key and channel are the pair's.
int CMidiNote::SetColumnValue(int column, std::int32_t value) {
    if (!IsValidColumnValue(column, value)) return 0;
    // Merging comes before m_partner is read, so the edits below work on the pair that the merge
    // leaves.
    if (column >= kColTime && column <= kColParam2) MergeTieChain();
    CMidiNote* partner = m_partner;
    switch (column) {
    case kColChannel: {
        if (value == m_slot) return 0;
        MidiEditGroup group;
        CMidiNote* on = IsNoteOn() ? this : partner;
        // Channel use is moved only for a note-on that the track's list really holds under its
        // key. This has to happen before the loop overwrites m_slot, which still names the old
        // channel here.
        if (CMidiTrack* track = GetTrackObject(); track && on && track->GetEventAt(on->m_listKey) == on) {
            track->RemoveChannelUse(on->m_slot, true);
            track->AddChannelUse(value, true);
        }
        for (CMidiNote* n : {this, partner}) {
            if (!n) continue;
            n->RecordChange();
            n->m_slot = static_cast<std::uint8_t>(value);
            CMidiTrack::FollowNoteKeyChange(*n);
        }
        markModified();
        return kHintEventChanged;
    }
    case kColTime: {
        // The value is the new time of the half being edited, and the shift keeps the note's
        // length: with a start at 480 and an end at 720, setting the start to 600 gives a shift of
        // 120 and an end at 840.
        const std::int32_t delta = value - GetOwnTime();
        collapseRangeOnto(value);
        if (delta == 0) return 0;
        // The group makes the records of both halves a single undo step.
        MidiEditGroup group;
        for (CMidiNote* n : {this, partner}) {
            if (!n) continue;
            n->RecordChange();
            n->SetAbsoluteTime(n->GetOwnTime() + delta);
        }
        // Re-sorted only once both halves have their new times.
        if (partner) partner->ResortInTrack();
        markModified();
        return kHintEventsMoved;
    }
    case kColDuration:
        if (!partner || value == GetDuration()) return 0;
        SetDuration(value);
        markModified();
        return kHintEventsMoved;
    case kColParam1: {
        if (value == m_data1) return 0;
        MidiEditGroup group;
        for (CMidiNote* n : {this, partner}) {
            if (!n) continue;
            n->RecordChange();
            n->m_data1 = static_cast<std::uint8_t>(value);
            CMidiTrack::FollowNoteKeyChange(*n);
        }
        markModified();
        return kHintEventChanged;
    }
    case kColParam2:
        // Velocity belongs to one half alone. The partner keeps its own, and the single record
        // needs no group.
        if (value == m_data2) return 0;
        RecordChange();
        m_data2 = static_cast<std::uint8_t>(value);
        markModified();
        return kHintEventChanged;
    default: return CMidiChannelEvent::SetColumnValue(column, value);
    }
}

// ---- system-exclusive and system common ----

std::string CMidiSysEx::GetKindText() const { return platform::loadString(kSysExText); }

std::string CMidiSystemEvent::GetKindText() const {
    switch (m_status) {
    case 0xF1: return platform::loadString(kTimeCodeText);
    case 0xF2: return platform::loadString(kSongPositionText);
    case 0xF3: return platform::loadString(kSongSelectionText);
    default: return platform::loadString(kSimpleSystemText);
    }
}

std::string CMidiSystemEvent::GetParam1Text() const {
    // Of the system messages only 0xF1 shows its bytes in the parameter columns; for the others
    // both cells stay empty.
    return m_status == 0xF1 ? format("%4u", unsigned{m_byte1}) : std::string();
}

std::string CMidiSystemEvent::GetParam2Text() const {
    return m_status == 0xF1 ? format("%4u", unsigned{m_byte2}) : std::string();
}

// ---- meta events ----

std::string CMidiMetaEvent::GetKindText() const {
    int index;
    // Types 0 to 7 are their own index, the named ones above take 8 to 14, and everything else
    // shares 15. The strings from kFirstMetaKindText on must keep this order.
    switch (m_type) {
    case 0x20: index = 8; break;
    case kEndOfTrack: index = 9; break;
    case kTempo: index = 10; break;
    case kSmpteOffset: index = 11; break;
    case kTimeSignature: index = 12; break;
    case kKeySignature: index = 13; break;
    case kSequencerSpecific: index = 14; break;
    default: index = m_type <= 0x07 ? m_type : 15; break;
    }
    return platform::loadString(kFirstMetaKindText + static_cast<std::uint32_t>(index));
}

std::string CMidiMetaEvent::GetParam2Text() const {
    const std::uint8_t* d = m_data.data();
    const int n = m_data.length();
    if (m_type == kLyric) {
        // This cell shows the first verse only; GetColumnText serves the later verses in the
        // columns after it.
        const auto verse = GetLyricVerse(1);
        return std::string(verse.begin(), verse.end());
    }
    if (IsTextType()) return GetText();
    // Apart from tempo, each layout is read only when the data is long enough for it; shorter data
    // leads to the empty text at the end.
    switch (m_type) {
    case kChannelPrefix:
        if (n >= 1) return format("%u", unsigned{d[0]});
        break;
    case kTempo: return format("%ld", static_cast<long>(GetTempoValue()));
    case kSmpteOffset:
        if (n >= 5) return format("%2u %2u %2u %2u %2u", d[0], d[1], d[2], d[3], d[4]);
        break;
    case kTimeSignature:
        // The denominator is stored as a power of two: data 6, 3, 24, 8 reads "6/8   24   8". The
        // mask keeps the shift below 32, beyond which it would be undefined.
        if (n >= 4) return format("%u/%u   %u   %u", d[0], 1u << (d[1] & 31), d[2], d[3]);
        break;
    case kKeySignature:
        if (n >= 2) {
            // The first byte is signed, with sharps positive and flats negative, and the strings
            // run from -7 to 7. 0xFD is -3 and picks kFirstKeyText + 4; the clamp keeps other
            // bytes from reaching past these fifteen strings.
            const int k = std::clamp<int>(static_cast<std::int8_t>(d[0]), -7, 7);
            return platform::loadString(kFirstKeyText + 7 + k) + "  " +
                   platform::loadString(d[1] ? kMinorText : kMajorText);
        }
        break;
    default:
        if (n >= 1) return format("%u", unsigned{d[0]});
        break;
    }
    return {};
}

std::string CMidiMetaEvent::GetColumnText(int column) const {
    if (column < kColParam2) return CMidiEvent::GetColumnText(column);
    if (m_type == kLyric && column <= 9) {
        // Verses start at column 5, so column 6 shows verse 2.
        const auto verse = GetLyricVerse(column - 4);
        return std::string(verse.begin(), verse.end());
    }
    if (IsTextType()) return column == kColParam2 ? GetText() : std::string();
    if (column > GetColumnCount()) return CMidiEvent::GetColumnText(column);
    if (m_type == kKeySignature && m_data.length() >= 2) {
        // Read as signed, so 0xFE is -2 and shows as "2 b".
        const int k = static_cast<std::int8_t>(m_data.data()[0]);
        if (column == kColParam2) return k == 0 ? "C" : format("%d %s", std::abs(k), k < 0 ? "b" : "#");
        if (column == kColParam2 + 1) return platform::loadString(m_data.data()[1] ? kMinorColumnText : kMajorColumnText);
    }
    if (m_type == kTimeSignature && column == kColParam2 + 1 && m_data.length() >= 2)
        return format("%u", 1u << (m_data.data()[1] & 31));
    const std::int32_t v = GetColumnValue(column);
    return v == kNoValue || v == kTextValue ? std::string() : format("%ld", static_cast<long>(v));
}

std::int32_t CMidiMetaEvent::GetColumnValue(int column) const {
    if (column < kColParam2) return CMidiEvent::GetColumnValue(column);
    if (m_type == kLyric && column <= 9) return kTextValue;
    if (IsTextType()) return column == kColParam2 ? kTextValue : kNoValue;
    const int n = m_data.length();
    const std::uint8_t* d = m_data.data();
    if (column == kColParam2) {
        if (m_type == kTempo) {
            // The tempo is in microseconds per quarter note and is shown as quarter notes per
            // minute. Adding half the divisor rounds the result: 500000 gives (250000 + 60000000)
            // / 500000 = 120. A tempo of zero yields kNoValue instead of a division by zero.
            const std::int64_t w = std::int64_t{GetResolvedTempo()} * 4;
            return w / 4 > 0 ? static_cast<std::int32_t>((w / 8 + 60'000'000) / (w / 4)) : kNoValue;
        }
        if (n == 0) return kNoValue;
        return m_type == kKeySignature ? static_cast<std::int8_t>(d[0]) : d[0];
    }
    // Data bytes fill the columns from the second parameter on, so column 7 shows the third byte,
    // provided the data reaches that far.
    const int index = column - kColParam2;
    if (column <= 9 && column <= GetColumnCount() && index < n) return d[index];
    return kNoValue;
}

bool CMidiMetaEvent::IsValidColumnValue(int column, std::int32_t value) const {
    if (column < kColParam2) return CMidiEvent::IsValidColumnValue(column, value);
    if (GetColumnValue(column) == kTextValue) return value == kTextValue;
    // The limits are in the column's units: quarter notes per minute here, sharps or flats for a
    // key. Zero must stay excluded because SetColumnValue divides by the tempo.
    if (column == kColParam2 && m_type == kTempo) return value >= 1 && value <= 600;
    if (column == kColParam2 && m_type == kKeySignature) return value >= -7 && value <= 7;
    if (column <= GetColumnCount()) return value >= 0 && value <= 255;
    return CMidiEvent::IsValidColumnValue(column, value);
}

int CMidiMetaEvent::SetColumnText(int column, std::string_view text) {
    if (GetColumnValue(column) != kTextValue) return CMidiEvent::SetColumnText(column, text);
    if (m_type != kLyric) {
        if (GetText() == text) return 0;
        RecordChange();
        if (!m_data.assign(asBytes(text))) return 0;
        markModified();
        return kHintEventChanged;
    }
    // Verse n of a lyric; missing verses before it are added empty, and a last verse made empty
    // goes with the separator before it.
    const auto bytes = m_data.bytes();
    // Starting with one empty verse makes empty data count as one verse, and each separator adds
    // another.
    std::vector<std::string> verses(1);
    for (std::uint8_t b : bytes) {
        if (b == kVerseSeparator) verses.emplace_back();
        else verses.back() += static_cast<char>(b);
    }
    const std::size_t n = static_cast<std::size_t>(column - 4);
    if (verses.size() < n) verses.resize(n);
    // The verses are a copy, so clearing a verse the lyric does not have ends here with the event
    // untouched.
    if (verses[n - 1] == text) return 0;
    verses[n - 1] = std::string(text);
    // Only one verse is dropped: clearing verse 3 of "la", "", "lo" leaves "la" and an empty verse
    // 2, stored as "la" and one separator.
    if (n == verses.size() && n > 1 && text.empty()) verses.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < verses.size(); ++i) {
        if (i > 0) joined += static_cast<char>(kVerseSeparator);
        joined += verses[i];
    }
    RecordChange();
    if (!m_data.assign(asBytes(joined))) return 0;
    markModified();
    return kHintEventChanged;
}

int CMidiMetaEvent::SetColumnValue(int column, std::int32_t value) {
    if (column < kColParam2) return CMidiEvent::SetColumnValue(column, value);
    if (!IsValidColumnValue(column, value) || value == kTextValue) return 0;
    if (column == kColParam2 && m_type == kTempo) {
        // Inverse of GetColumnValue: 120 gives (60 + 60000000) / 120 = 500000. Since the shown
        // number is rounded, entering 120 over a tempo of 500100 still changes the event. Data
        // that is not three bytes long is rewritten even when the tempo matches.
        const std::int32_t t = (value / 2 + 60'000'000) / value;
        if (t == GetTempoValue() && m_data.length() == 3) return 0;
        {
            // The group closes at the end of this block, before timingChanged rebuilds the map and
            // tells the views.
            MidiEditGroup group;
            RecordChange();
            const CMidiMetaEvent tempo = Tempo(t);
            m_data.assign(tempo.m_data.bytes());
        }
        markModified();
        timingChanged();
        return kHintEventChanged;
    }
    const int index = column - kColParam2;
    // An edit replaces a byte that exists and does not lengthen the data.
    if (index >= m_data.length()) return 0;
    // A negative key wraps into the byte, -3 becoming 0xFD, and GetColumnValue reads it back as
    // signed.
    const auto byte = static_cast<std::uint8_t>(value);
    if (m_data.data()[index] == byte) return 0;
    {
        MidiEditGroup group;
        RecordChange();
        m_data.data()[index] = byte;
    }
    markModified();
    // Both signatures call for a rebuilt measure map; the other types handled here need only the
    // returned hint.
    if (m_type == kTimeSignature || m_type == kKeySignature) timingChanged();
    return kHintEventChanged;
}

// Gives the number of the last column in use, with four columns ahead of the data: a time
// signature of four bytes gives 8, a key signature of two gives 6. Tempo fills just one data
// column, because its three bytes form a single number.
int CMidiMetaEvent::GetColumnCount() const {
    if (m_type == kLyric) return 8;
    if (IsTextType() || m_type == kTempo) return 5;
    return m_data.length() + 4;
}

}  // namespace midi
