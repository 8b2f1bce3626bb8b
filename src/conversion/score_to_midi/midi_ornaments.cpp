/*
 * Turns notes that a score writes in shorthand into the notes that sound: ornaments, glissandi and
 * swung pairs. An ornament cuts the notated length into equal slots and walks through a cycle of
 * four keys; a trill first derives its slot count from the note value. Ornaments and swing count
 * in 210ths of a tick, the glissando in whole ticks. Nothing is kept between calls.
 */
#include "conversion/score_to_midi/midi_ornaments.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace conversion {
namespace {

constexpr std::int64_t kUnit = 210;

// 0 for a whole note, 1 half, 2 quarter ... 7 a 128th; dotted values count as the longer one.
int valueDepth(std::int32_t lengthTicks) {
    // 96 ticks need 7 bits and give 2, a quarter; a dotted quarter of 144 needs 8 and counts as a
    // half. Zero or less gives 9, past the named values.
    const int bits = lengthTicks > 0 ? std::bit_width(static_cast<std::uint32_t>(lengthTicks)) : 0;
    return 9 - bits;
}

}  // namespace

int TrillNoteCount(std::int32_t lengthTicks, int setting) {
    const int d = valueDepth(lengthTicks);
    const int n = setting & 0x3F;
    int count = 1;
    switch (setting & 0xC0) {
    case 0x00:
        // Longer than a whole note (d < 0) or shorter than a 128th: one note.
        count = d == 0 ? 12 : d == 1 ? 8 : d >= 2 && d <= 4 ? 4 : d >= 5 && d <= 7 ? 2 : 1;
        break;
    case 0x40:
        count = n;
        break;
    case 0x80:
        // With n = 6 a whole note plays 24, a half 12, a quarter 6 and an eighth 3; at a 32nd the
        // shift reaches 0 and the floor below makes it 1.
        if (d == 0) count = 4 * n;
        else if (d == 1) count = 2 * n;
        else if (d >= 2 && d <= 7) count = n >> (d - 2);
        else count = n;
        break;
    default:
        count = 1;
    }
    return std::max(1, count);
}

std::vector<OrnamentNote> ExpandOrnament(Ornament kind, const OrnamentKeys& keys, std::int64_t length,
                                         int trillSetting, bool trillsUp, int tremoloStrokes) {
    std::vector<OrnamentNote> out;
    if (length <= 0 || kind == Ornament::None) {
        out.push_back({0, std::max<std::int64_t>(length, 0), keys.main});
        return out;
    }
    const int k = keys.main;
    int o = keys.lower;
    int w = keys.lower;
    // n is how many notes play, q how many slots the length is cut into. They differ for the two
    // mordents, whose third note fills the last six of eight slots.
    int n = 1, q = 1;
    const std::int32_t ticks = static_cast<std::int32_t>((length + kUnit / 2) / kUnit);
    switch (kind) {
    case Ornament::Trill:
        if (trillsUp) o = w = keys.upper;
        n = q = TrillNoteCount(ticks, trillSetting);
        break;
    case Ornament::Turn:
        w = keys.upper;
        n = q = 5;
        break;
    case Ornament::Mordent:
        n = 3;
        q = 8;
        break;
    case Ornament::InvertedMordent:
        o = w = keys.upper;
        n = 3;
        q = 8;
        break;
    case Ornament::Tremolo: {
        o = w = k;
        // Strokes come from three record bits: past four the repeat would be shorter than a tick.
        const int strokes = std::clamp(tremoloStrokes, 1, 4);
        // One stroke repeats every 24 ticks, four every 3. Without the clamp, six strokes would
        // shift this to zero and the next line would divide by it.
        const std::int64_t c = (std::int64_t{1536} >> (strokes - 1 + 6)) * kUnit;
        n = q = static_cast<int>(std::max<std::int64_t>(1, (length + c / 4) / c));
        break;
    }
    case Ornament::None:
        break;
    }
    const int order[4] = {k, o, k, w};
    const std::int64_t each = length / q;
    for (int i = 0; i < n; ++i) {
        OrnamentNote note;
        // Multiplying before dividing keeps rounding errors from adding up over the notes.
        note.start = length * i / q;
        note.length = each;
        if (kind == Ornament::Tremolo) note.length = each * 3 / 4;
        if ((kind == Ornament::Mordent || kind == Ornament::InvertedMordent) && i == n - 1) note.length = each * 6;
        if (kind == Ornament::Trill || kind == Ornament::Turn) {
            if (i == n - 1) note.length = length - note.start;
        }
        note.key = order[i % 4];
        out.push_back(note);
    }
    return out;
}

std::vector<RunNote> GlissandoRun(int fromKey, int toKey, std::int32_t totalTicks, int fromVelocity,
                                  int toVelocity) {
    std::vector<RunNote> out;
    const int count = std::abs(toKey - fromKey) + 1;
    const int step = toKey >= fromKey ? 1 : -1;
    // 60 to 64 over 48 ticks gives four notes of 9 and a last one of 12. With more keys than ticks
    // each note still gets one tick, so the run outlasts totalTicks.
    const std::int32_t each = std::max(1, totalTicks / count);
    for (int i = 0; i < count; ++i) {
        RunNote r;
        r.key = fromKey + i * step;
        r.start = each * i;
        r.length = i == count - 1 ? std::max(1, totalTicks - each * i) : each;
        // Dividing by count leaves the last note one step short of toVelocity: 80 to 40 over five
        // notes ends at 48. The floor is 1 because MIDI reads a note-on with velocity 0 as a
        // note-off.
        r.velocity = std::clamp(fromVelocity - (fromVelocity - toVelocity) * i / count, 1, 127);
        out.push_back(r);
    }
    return out;
}

bool SwingOf(int firstCode, int firstDots, int secondCode, int secondDots, std::int64_t first, std::int64_t second,
             SwingPair* out) {
    const bool eighths = firstCode == 5 && firstDots == 0 && secondCode == 5 && secondDots == 0;
    const bool dotted = firstCode == 5 && firstDots == 1 && secondCode == 6 && secondDots == 0;
    if (!eighths && !dotted) return false;
    const std::int64_t sum = first + second;
    SwingPair p;
    // Two eighths of 48 ticks become 72 and 24, the second 24 later; a dotted pair of 72 and 24
    // stays as it is.
    p.firstLength = 3 * sum / 4;
    p.secondLength = sum - p.firstLength;
    p.secondShift = p.firstLength - first;
    if (out) *out = p;
    return true;
}

}  // namespace conversion
