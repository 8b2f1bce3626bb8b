#include "model/sign_glyphs.h"

#include <algorithm>

namespace model {
namespace {

// The first row stands for any clef byte the table lacks.
constexpr ClefGlyph kClefs[] = {
    {1, 24, -30},   {2, 25, 0},     {8, 25, 0},    {9, 25, 0},     {4, 26, 0},    {3, 26, 25},  {5, 26, -25},
    {6, 24, -30},   {7, 24, -30},   {10, 119, 25}, {129, 27, 0},   {130, 28, 7},  {136, 28, 7}, {137, 28, 7},
    {132, 29, 18},  {131, 29, 44},  {133, 29, -8}, {134, 27, 0},   {135, 27, 0},
};

// Staff steps (128 bottom line, 136 top line) in the order the accidentals are written.
constexpr int kKeyPositions[5][2][7] = {
    {{136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}},
    {{134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 127}},
    {{133, 130, 134, 131, 135, 132, 136}, {129, 132, 128, 131, 134, 137, 133}},
    {{135, 132, 136, 133, 137, 134, 131}, {131, 134, 130, 133, 129, 132, 128}},
    {{130, 134, 131, 135, 132, 136, 133}, {133, 136, 132, 135, 131, 134, 130}},
};

}  // namespace

const ClefGlyph& ClefGlyphOf(int clefByte) {
    for (const ClefGlyph& c : kClefs)
        if (c.clef == clefByte) return c;
    return kClefs[0];
}

int KeyPositionRow(int clef) {
    switch (clef) {
        case 2: case 8: case 9: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 4;
        default: return 0;  // 0, 1, 6, 7, 10, 11, and unknown codes read from files
    }
}

int KeyPosition(int row, bool sharps, int i) {
    return kKeyPositions[std::clamp(row, 0, 4)][sharps ? 0 : 1][std::clamp(i, 0, 6)];
}

int KeyAccidentalPosition(int clef, int n) {
    if (clef < 1 || clef > 10 || n == 0 || n > 7 || n < -7) return 0;
    return n > 0 ? KeyPosition(KeyPositionRow(clef), true, n - 1) : KeyPosition(KeyPositionRow(clef), false, -n - 1);
}

}  // namespace model
