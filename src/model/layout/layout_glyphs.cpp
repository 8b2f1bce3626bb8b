#include "model/layout/layout_glyphs.h"

namespace model::layout {
namespace {

// By duration code 1..9; any other code takes the first row.
constexpr int kHeads[] = {10, 11, 12, 13, 13, 13, 13, 13, 13};
constexpr int kGraceHead = 88;
constexpr int kMultiRestGlyph = 91;

struct AccidentalRow {
    std::uint8_t code;
    int glyph, grace;
};
// The bracketed form (bit 0x04) has the second glyph of each kind; an unknown code the first row.
constexpr AccidentalRow kAccidentals[] = {
    {0x80, 31, 95}, {0xC0, 33, 96}, {0x20, 35, 97},  {0x30, 37, 98},  {0x08, 39, 99},
    {0x84, 32, 100}, {0xC4, 34, 101}, {0x24, 36, 102}, {0x34, 38, 103}, {0x0C, 40, 104},
};

}  // namespace

int HeadGlyph(std::uint8_t d, bool grace) {
    if (d & 0x80) return kMultiRestGlyph;
    if (grace) return kGraceHead;
    return d >= 1 && d <= 9 ? kHeads[d - 1] : kHeads[0];
}

int AccidentalGlyph(std::uint8_t code, bool grace) {
    if (code == 0) return -1;
    for (const AccidentalRow& r : kAccidentals)
        if (r.code == code) return grace ? r.grace : r.glyph;
    return grace ? kAccidentals[0].grace : kAccidentals[0].glyph;
}

bool IsRaisedAccidental(int g) { return (g >= 35 && g <= 38) || (g >= 97 && g <= 98); }

}  // namespace model::layout
