// Ticks and velocities as the event lists and consoles show and take them, in the forms the two
// settings choose, measured against the current MIDI document's measure map; and the error box
// of MIDI file reading and writing.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace midi {

// Time forms.
enum MidiTimeFormat : int {
    kTimeInTicks = 1,
    kTimeMeasureBeatTick = 2,  // "3:3:040"
    kTimeMeasureBeat = 3,      // "3 : 3"
};
// Velocity forms.
enum VelocityFormat : int {
    kVelocityPlain = 0,    // 0-127
    kVelocityPercent = 1,  // "50 %"
};
inline constexpr std::uint8_t kInvalidVelocity = 255;

// The process-wide settings (initially measure:beat:tick and plain velocities).
int GetMidiTimeFormat();
void SetMidiTimeFormat(int format);
int GetVelocityFormat();
void SetVelocityFormat(int format);

// Mode 0 uses the setting. Measure and beat count from 1 unless zero-based (the tick remainder
// always counts from 0). A tick in no measure gives an empty text.
std::string FormatMidiTime(std::int32_t tick, int mode = 0, bool zeroBased = false);
// By the setting: ticks ("1000"), or measure[:beat[:tick]] with spaces allowed around the
// numbers; kNoTime for text that does not parse or a measure outside the map. Other settings: 0.
std::int32_t ParseMidiTime(std::string_view text, bool zeroBased = false);
std::string FormatVelocity(int velocity);
// 1-127, or kInvalidVelocity: for text that is not a number (trailing spaces allowed, and in the
// percent form a trailing '%'), and for values outside the range.
int ParseVelocity(std::string_view text);

// "%s" in the text replaced by the argument.
QString formatPercentS(const QString& text, const QString& argument);
// The error box of MIDI file reading and writing: control characters (line breaks too) removed,
// error icon, no caption.
void ShowFileError(const QString& text);

}  // namespace midi
