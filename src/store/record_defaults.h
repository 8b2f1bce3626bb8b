// The values new records take from the score-document settings (EnfDocumentSettings, setting 3):
// the velocity of each dynamic, the beats per minute of each tempo word, the shape byte of slurs
// and hairpins and the playback amounts of stem marks. The symbol property dialogs change them
// "for all future files", and they are loaded and saved with the settings.
//
//   57..72  velocity of dynamic codes 0..15, a byte each   99       slur and hairpin shape byte
//   72 + 2k beats per minute of tempo word k = 1..8 (u16)  104..107 staccato, tenuto, fermata,
//                                                                   accent amounts
//
// No dialog stores 0 in these bytes, so a 0 is a blob that was never loaded (tools and tests that
// run without the settings), and the factory value stands for it.
#pragma once

#include <cstdint>

namespace store {

inline constexpr int kDynamicCodes = 16;
inline constexpr int kTempoWordCodes = 8;  // codes 1..8

// Velocity of dynamic codes 0..15, 85 for other codes; the factory table and the one in force.
int DefaultDynamicVelocity(int code);
int DynamicVelocity(int code);
int SetDynamicVelocity(int code, int velocity);  // answers the code; other codes are ignored
// Beats per minute of tempo-word codes 1..8 (30 x code at the factory), 120 for other codes.
int DefaultTempoWordBpm(int code);
int TempoWordBpm(int code);
void SetTempoWordBpm(int code, int bpm);  // codes 1..8 only: code 0 shares its byte with code 15's velocity
// Byte 19 of a new slur or hairpin: its playback amount, bit 7 switching it off.
std::uint8_t DefaultLineShapeByte();
// Stem bytes 32..35 of a new staccato, tenuto, fermata or accent (index 0..3).
inline constexpr int kStaccatoAmount = 0, kTenutoAmount = 1, kFermataAmount = 2, kAccentAmount = 3;
std::uint8_t StemMarkAmount(int index);

}  // namespace store
