/*
 * Copies the user's symbol defaults out of the settings by fixed byte offsets, replacing the
 * built-in values without checking their range.
 */
#include "document/enf/symbol_defaults.h"

namespace document::enf {

EnfSymbolDefaults symbolDefaultsFromSettings(const platform::EnfDocumentSettings& s) {
    EnfSymbolDefaults d;
    for (int code = 0; code < 16; ++code) d.dynamicVelocity[std::size_t(code)] = s.u8(std::size_t(57 + code));
    // Code 0 is skipped: its offset, 72, already holds the velocity of dynamic code 15 (57 + 15).
    // Codes 1 to 8 take bytes 74 to 89, ending just before the accelerando values.
    for (int code = 1; code <= 8; ++code) d.tempoWordBpm[std::size_t(code)] = s.u16(std::size_t(72 + 2 * code));
    for (int i = 0; i < 4; ++i) d.stemAmounts[std::size_t(i)] = s.u8(std::size_t(104 + i));
    d.arpeggio = s.u8(109);
    d.trill = s.u8(98);
    d.slur = s.u8(99);
    d.hairpinCrescStart = s.u8(49);
    d.hairpinCrescEnd = s.u8(50);
    d.hairpinDecrescEnd = s.u8(51);
    d.hairpinDecrescStart = s.u8(52);
    d.textCrescStart = s.u8(53);
    d.textCrescEnd = s.u8(54);
    d.textDecrescEnd = s.u8(55);
    d.textDecrescStart = s.u8(56);
    d.accelStart = s.i16(90);
    d.accelEnd = s.i16(92);
    d.decelStart = s.i16(94);
    d.decelEnd = s.i16(96);
    d.ritStart = s.i16(100);
    d.ritEnd = s.i16(102);
    return d;
}

}  // namespace document::enf
