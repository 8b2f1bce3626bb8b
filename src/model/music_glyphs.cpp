/*
 * Holds the table that says, for each music glyph code, which shape to draw and from which font
 * glyph. It is built at the first lookup and not changed afterwards; MusicGlyphRecipeOf reads one
 * entry, and MusicGlyphNames gathers the names. MusicFont draws from the entries and checks the
 * loaded font against the names, so a glyph that only its drawing code names has to be listed here
 * too.
 */
#include "model/music_glyphs.h"

#include <algorithm>
#include <array>

#include "model/glyph_tables.h"

namespace model {
namespace {

constexpr const char* kDigitNames[10] = {"zero", "one", "two", "three", "four",
                                         "five", "six", "seven", "eight", "nine"};

// Names the composed shapes draw with besides their own.
constexpr const char* kShapeNames[] = {"accidentals.leftparen", "accidentals.rightparen", "scripts.trill", "dots.dot"};

// These helpers fill the fields by position: shape, name, fitToTable, count; fitToTableWidth keeps
// its default, false. The name is stored as a pointer, so it must outlive the table, as a literal
// does.
MusicGlyphRecipe font(const char* name) { return {GlyphShape::Font, name, false, 0}; }
MusicGlyphRecipe scaled(const char* name) { return {GlyphShape::Font, name, true, 0}; }
MusicGlyphRecipe parenthesised(const char* name, bool fit = false) { return {GlyphShape::Parenthesised, name, fit, 0}; }

// Codes given no entry below (30, 59 to 66 and 139) keep the default shape, None.
std::array<MusicGlyphRecipe, kFontGlyphCount> buildRecipes() {
    std::array<MusicGlyphRecipe, kFontGlyphCount> r{};
    for (int d = 0; d < 10; ++d) {
        r[std::size_t(d)] = font(kDigitNames[d]);
        // Digit 3 is thus code 3 at the font's size and code 81 at the table's.
        r[std::size_t(78 + d)] = scaled(kDigitNames[d]);  // small digits (86: the octave clef's 8)
    }
    r[10] = font("noteheads.sM1");
    r[11] = font("noteheads.s0");
    r[12] = font("noteheads.s1");
    r[13] = font("noteheads.s2");
    const char* flagsUp[] = {"flags.u3", "flags.u4", "flags.u5", "flags.u6", "flags.u7"};
    const char* flagsDown[] = {"flags.d3", "flags.d4", "flags.d5", "flags.d6", "flags.d7"};
    for (int i = 0; i < 5; ++i) {
        r[std::size_t(14 + i)] = font(flagsUp[i]);
        r[std::size_t(19 + i)] = font(flagsDown[i]);
    }
    r[24] = font("clefs.G");
    r[25] = font("clefs.F");
    r[26] = font("clefs.C");
    r[27] = font("clefs.G_change");
    r[28] = font("clefs.F_change");
    r[29] = font("clefs.C_change");
    const char* accidentals[] = {"accidentals.sharp", "accidentals.doublesharp", "accidentals.flat",
                                 "accidentals.flatflat", "accidentals.natural"};
    for (int i = 0; i < 5; ++i) {
        // Plain and parenthesised signs alternate, while the grace-note ones stand in two blocks:
        // the flat, i = 2, has codes 35, 36, 97 and 102.
        r[std::size_t(31 + 2 * i)] = font(accidentals[i]);
        r[std::size_t(32 + 2 * i)] = parenthesised(accidentals[i]);
        r[std::size_t(95 + i)] = scaled(accidentals[i]);                 // grace-note accidentals
        r[std::size_t(100 + i)] = parenthesised(accidentals[i], true);  // and in parentheses
    }
    r[41] = font("timesig.C44");
    r[42] = font("timesig.C22");
    const char* rests[] = {"rests.M1", "rests.0", "rests.1", "rests.2", "rests.3",
                           "rests.4",  "rests.5", "rests.6", "rests.7"};
    for (int i = 0; i < 9; ++i) r[std::size_t(43 + i)] = font(rests[i]);
    r[52] = font("dots.dot");
    r[53] = font("scripts.tenuto");
    r[54] = font("scripts.umarcato");
    r[55] = font("scripts.dmarcato");
    r[56] = font("scripts.sforzato");
    r[57] = font("scripts.mordent");
    r[58] = font("scripts.prall");
    r[67] = font("scripts.segno");
    r[68] = font("scripts.ufermata");
    r[69] = font("scripts.dfermata");
    // The font's trill sign, bracket tips and trill line are larger than the table's; they are
    // drawn at the table's size.
    r[70] = scaled("scripts.trill");
    // The name is the accidental's; buildPath adds the trill itself and scales the two together to
    // the table's height.
    r[71] = {GlyphShape::TrillWithAccidental, "accidentals.sharp", true, 0};
    r[72] = {GlyphShape::TrillWithAccidental, "accidentals.flat", true, 0};
    r[73] = {GlyphShape::TrillWithAccidental, "accidentals.natural", true, 0};
    for (int n = 1; n <= 4; ++n) r[std::size_t(73 + n)] = {GlyphShape::TremoloStrokes, nullptr, false, n};
    r[88] = scaled("noteheads.s2");  // grace-note head and flags
    r[89] = scaled("flags.u3");
    r[90] = scaled("flags.d3");
    r[124] = scaled("flags.u4");
    r[125] = scaled("flags.d4");
    r[126] = scaled("flags.u5");
    r[127] = scaled("flags.d5");
    r[91] = {GlyphShape::MultiRestBar, nullptr, false, 0};
    r[92] = scaled("brackettips.up");
    r[93] = scaled("brackettips.down");
    r[94] = scaled("scripts.trill_element");
    for (int k = 0; k < 10; ++k) {
        // The number is one more than k, the letter counts from 0: code 105 shows 1 and 114 shows
        // 10, code 129 shows A and 138 shows J.
        r[std::size_t(105 + k)] = {GlyphShape::BoxedNumber, nullptr, false, k + 1};  // rehearsal marks
        r[std::size_t(129 + k)] = {GlyphShape::BoxedLetter, nullptr, false, k};
    }
    r[115] = font("pedal.Ped");
    r[116] = font("pedal.*");
    r[117] = font("scripts.coda");
    r[118] = {GlyphShape::RepeatMeasure, nullptr, false, 0};
    r[119] = font("clefs.percussion");
    r[120] = font("scripts.turn");
    r[121] = font("scripts.downbow");
    r[122] = font("scripts.upbow");
    r[123] = font("scripts.rcomma");
    // Drawing repeats the arpeggio element by its own measured height, so the element keeps its
    // shape; it is as wide as the table's entry, the width layout gives an arpeggio's box (the
    // font's element is half as wide again and would reach into the chord's heads).
    r[128] = {GlyphShape::Font, "scripts.arpeggio", false, 0, true};
    return r;
}

// A function-local static, so the table is ready whenever it is first asked for, and is built once
// even if several threads ask together.
const std::array<MusicGlyphRecipe, kFontGlyphCount>& recipes() {
    static const auto table = buildRecipes();
    return table;
}

}  // namespace

const MusicGlyphRecipe& MusicGlyphRecipeOf(int code) {
    static const MusicGlyphRecipe none;
    // Codes outside the table share one empty recipe, so callers need no range check.
    return code >= 0 && code < kFontGlyphCount ? recipes()[std::size_t(code)] : none;
}

std::vector<std::string> MusicGlyphNames() {
    std::vector<std::string> names;
    auto add = [&](const char* n) {
        // Shapes drawn in code have a null name and are skipped. The search keeps each name once,
        // in the order first met.
        if (n && std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    };
    for (const MusicGlyphRecipe& r : recipes()) add(r.name);
    for (const char* n : kDigitNames) add(n);
    // No recipe has a parenthesis as its name: without this list a font lacking them would not be
    // reported.
    for (const char* n : kShapeNames) add(n);
    return names;
}

}  // namespace model
