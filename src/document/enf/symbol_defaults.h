// The symbol defaults that stand in for record fields older ENF files did not hold: the current
// values the user keeps for new symbols (score-document settings) and the MIDI velocity of each
// dynamic and the beats per minute of each tempo word.
#pragma once

#include <array>
#include <cstdint>

#include "platform/app_settings.h"

namespace document::enf {

struct EnfSymbolDefaults {
    // Velocity of dynamic codes 0..15 (85 for any other code).
    std::array<std::uint8_t, 16> dynamicVelocity = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
    // Beats per minute of tempo-word codes 1..8 (index 0 unused; 120 for any other code).
    std::array<std::uint16_t, 9> tempoWordBpm = {0, 30, 60, 90, 120, 150, 180, 210, 240};
    // Playback amounts written into stem bytes 32..35 (staccato, tenuto, fermata, accent).
    std::array<std::uint8_t, 4> stemAmounts = {72, 25, 50, 25};
    std::uint8_t arpeggio = 64;          // 'arpg' byte 22
    std::uint8_t trill = 0;              // 'tril' byte 19
    std::uint8_t slur = 25;              // 'slur' byte 19 (bit 7: none)
    // Hairpin levels: crescendo start and end, decrescendo start and end.
    std::uint8_t hairpinCrescStart = 50, hairpinCrescEnd = 105;
    std::uint8_t hairpinDecrescStart = 105, hairpinDecrescEnd = 50;
    // Text crescendo lines.
    std::uint8_t textCrescStart = 50, textCrescEnd = 105;
    std::uint8_t textDecrescStart = 105, textDecrescEnd = 50;
    // Tempo-change lines, percent.
    std::int16_t accelStart = 100, accelEnd = 150;
    std::int16_t decelStart = 100, decelEnd = 35;
    std::int16_t ritStart = 100, ritEnd = 35;

    int velocityOfDynamic(int code) const { return code >= 0 && code < 16 ? dynamicVelocity[std::size_t(code)] : 85; }
    int bpmOfTempoWord(int code) const { return code >= 1 && code <= 8 ? tempoWordBpm[std::size_t(code)] : 120; }
};

// The defaults as the score-document settings hold them:
//   49, 50 hairpin crescendo start, end   52, 51 decrescendo start, end
//   53, 54 text crescendo start, end      56, 55 text decrescendo start, end
//   57..72 dynamic velocities             72 + 2n tempo word n (n = 1..8)
//   90, 92 accelerando   94, 96 deceleration   100, 102 ritenuto (16-bit, percent)
//   98 trill   99 slur   104..107 stem amounts   109 arpeggio
EnfSymbolDefaults symbolDefaultsFromSettings(const platform::EnfDocumentSettings& settings);

}  // namespace document::enf
