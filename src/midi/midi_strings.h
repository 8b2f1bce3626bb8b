// Numbers of the MIDI subsystem's texts in the string table (src/resources/strings/midi.inc).
#pragma once

#include <cstdint>

namespace midi {

// Kinds of events (event list column 0).
inline constexpr std::uint32_t kNoteOnText = 20484;
inline constexpr std::uint32_t kNoteOffText = 20485;
inline constexpr std::uint32_t kPolyPressureText = 20486;
inline constexpr std::uint32_t kProgramChangeText = 20488;
inline constexpr std::uint32_t kChannelPressureText = 20489;
inline constexpr std::uint32_t kPitchBendText = 20490;
inline constexpr std::uint32_t kSysExText = 20491;
inline constexpr std::uint32_t kTimeCodeText = 20493;
inline constexpr std::uint32_t kSongPositionText = 20494;
inline constexpr std::uint32_t kSongSelectionText = 20495;
inline constexpr std::uint32_t kSimpleSystemText = 20496;
// Meta kinds: 0x00-0x07, 0x20, 0x2F, 0x51, 0x54, 0x58, 0x59, 0x7F and "undefined", in this order.
inline constexpr std::uint32_t kFirstMetaKindText = 20506;
// Key signatures: 7 flats at kFirstKeyText ... C at kFirstKeyText + 7 ... 7 sharps at + 14.
inline constexpr std::uint32_t kFirstKeyText = 20523;
inline constexpr std::uint32_t kMajorText = 20538;
inline constexpr std::uint32_t kMinorText = 20539;
inline constexpr std::uint32_t kFirstControllerText = 20580;  // 128 controller names
// Column labels.
inline constexpr std::uint32_t kStatusLabel = 20708;
inline constexpr std::uint32_t kTimeLabel = 20709;
inline constexpr std::uint32_t kDurationLabel = 20710;
inline constexpr std::uint32_t kChannelLabel = 20711;
inline constexpr std::uint32_t kFirstParamLabel = 20712;  // "P1" ... "P6"
inline constexpr std::uint32_t kPitchLabel = 20718;
inline constexpr std::uint32_t kVelocityLabel = 20719;
inline constexpr std::uint32_t kPressureLabel = 20720;
inline constexpr std::uint32_t kMinorColumnText = 24690;
inline constexpr std::uint32_t kMajorColumnText = 24691;
inline constexpr std::uint32_t kTrackNumberFormat = 24709;  // "Track %2u"

// MIDI files.
inline constexpr std::uint32_t kNotMidiFile = 24674;
inline constexpr std::uint32_t kUnableToOpenFile = 24675;  // "%s": the file name
inline constexpr std::uint32_t kMidiFileDamaged = 63161;
inline constexpr std::uint32_t kMoreMidiProblems = 63162;
inline constexpr std::uint32_t kMidiFileNotSaved = 63163;
inline constexpr std::uint32_t kMidiTracksBeyondLimit = 63164;  // %1 file, %2 tracks it holds, %3 read

}  // namespace midi
