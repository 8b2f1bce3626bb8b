// How each music glyph code (0..139) is drawn with the music-symbol font: a glyph of the font by
// its name, a glyph composed of several (an accidental in parentheses, a trill with an
// accidental), one scaled to the size the glyph tables give (grace notes, small digits), or a
// shape drawn in code where the font has none (tremolo strokes, the multi-measure rest bar, the
// repeat-measure sign, boxed rehearsal marks).
#pragma once

#include <string>
#include <vector>

namespace model {

enum class GlyphShape {
    None,                 // no glyph: nothing is drawn, nothing measured
    Font,                 // one glyph of the font
    Parenthesised,        // a glyph between the font's parentheses
    TrillWithAccidental,  // the trill sign with a small accidental above it
    TremoloStrokes,       // `count` slanted strokes
    MultiRestBar,         // a thick bar with short end strokes
    RepeatMeasure,        // a slash between two dots
    BoxedNumber,          // the number `count` in a square frame
    BoxedLetter,          // the letter 'A' + count in a square frame
};

struct MusicGlyphRecipe {
    GlyphShape shape = GlyphShape::None;
    const char* name = nullptr;  // the font glyph (Font, Parenthesised, TrillWithAccidental: the accidental)
    bool fitToTable = false;     // scaled so that its height is the glyph table's height
    int count = 0;
    bool fitToTableWidth = false;  // scaled so that its width is the glyph table's width
};

// The recipe of a code; None for an unknown code and for the codes no drawing uses.
const MusicGlyphRecipe& MusicGlyphRecipeOf(int code);

// Every glyph name the recipes draw with, each once.
std::vector<std::string> MusicGlyphNames();

}  // namespace model
