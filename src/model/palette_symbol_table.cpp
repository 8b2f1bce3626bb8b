/*
 * Builds four constant arrays of palette entries and answers lookups on them by command, by tag
 * with subtype, or by the first three letters of a tag. A table object holds a span over its
 * array, so it copies no entries and the arrays must keep static storage. The four accessors hand
 * out one shared table apiece, and IsShapeEditableTag combines two of those tables with a separate
 * tag list.
 */
#include "model/palette_symbol_table.h"

#include <algorithm>
#include <array>

namespace model {
namespace {

using store::tagWord;

constexpr std::uint32_t kEditShapeBit = 0x8000;

// The five literal rows fill indexes 0 to 4 and the loop the other twenty: k = 0 writes index 5
// (command 16536, subtype 1, glyph 105) and index 15 (same command, subtype 11, glyph 129). Since
// the numbered rows come first, FindByCommand(16536) answers 5; a letter row is reached by tag and
// subtype.
constexpr std::array<PaletteSymbolEntry, 25> makeSingleMarks() {
    std::array<PaletteSymbolEntry, 25> t{{
        {tagWord("bowg"), 16549, 0, 121},
        {tagWord("bowg"), 16550, 1, 122},
        {tagWord("brth"), 16551, 0, 123},
        {tagWord("pedl"), 16532, 1, 115},
        {tagWord("pedl"), 16533, 0, 116},
    }};
    // Rehearsal 1..8 and Finger 9, 10: numbers, then the same commands with letter glyphs.
    for (int k = 0; k < 10; ++k) {
        t[std::size_t(5 + k)] = {tagWord("fing"), std::uint16_t(16536 + k), std::uint16_t(1 + k),
                                 std::uint16_t(105 + k)};
        t[std::size_t(15 + k)] = {tagWord("fing"), std::uint16_t(16536 + k), std::uint16_t(11 + k),
                                  std::uint16_t(129 + k)};
    }
    return t;
}

constexpr auto kSingleMarks = makeSingleMarks();

constexpr PaletteSymbolEntry kLineSymbols[] = {
    {tagWord("all8"), 16546, 0x1000, 1033}, {tagWord("all8"), 16547, 0x2000, 1034},
    {tagWord("ritt"), 16526, 16, 1008},     {tagWord("acct"), 16527, 4, 1009},
    {tagWord("acct"), 16552, 8, 1010},      {tagWord("cres"), 16506, 1, 1013},
    {tagWord("cres"), 16507, 2, 1014},
};

// Commands 16506 and 16507 also stand in kLineSymbols under the tag cres, with the same subtypes
// and glyphs, so the table a caller searches decides which record tag it gets.
constexpr PaletteSymbolEntry kDynamics[] = {
    {tagWord("dyns"), 16554, 13, 1022}, {tagWord("dyns"), 16508, 3, 1023},  {tagWord("dyns"), 16509, 4, 1024},
    {tagWord("dyns"), 16510, 5, 1025},  {tagWord("dyns"), 16511, 6, 1026},  {tagWord("dyns"), 16558, 15, 1027},
    {tagWord("dyns"), 16512, 7, 1028},  {tagWord("dyns"), 16513, 8, 1029},  {tagWord("dyns"), 16514, 9, 1030},
    {tagWord("dyns"), 16515, 10, 1031}, {tagWord("dyns"), 16555, 14, 1032}, {tagWord("dyns"), 16506, 1, 1013},
    {tagWord("dyns"), 16507, 2, 1014},  {tagWord("dyns"), 16516, 11, 1011}, {tagWord("dyns"), 16517, 12, 1012},
};

constexpr PaletteSymbolEntry kRepeatMarks[] = {
    {tagWord("repe"), 16462, 1, 1015}, {tagWord("repe"), 16464, 2, 1016}, {tagWord("repe"), 16463, 3, 1017},
    {tagWord("repe"), 16465, 4, 1018}, {tagWord("repe"), 16466, 5, 1019}, {tagWord("repe"), 16467, 6, 67},
    {tagWord("repe"), 16470, 7, 1020}, {tagWord("repe"), 16471, 8, 117},  {tagWord("repe"), 16472, 9, 1021},
    {tagWord("repe"), 16473, 10, 118}, {tagWord("repe"), 16559, 11, 1035}, {tagWord("repe"), 16560, 12, 1036},
};

// dyns and repe are listed by hand because IsShapeEditableTag does not search the dynamics and
// repeat tables.
constexpr store::TagWord kShapeEditableTags[] = {
    tagWord("dyns"), tagWord("temp"), tagWord("text"), tagWord("slur"), tagWord("stem"),
    tagWord("tupl"), tagWord("barl"), tagWord("temk"), tagWord("tril"), tagWord("guch"),
    tagWord("repe"), tagWord("tmsg"), tagWord("kysg"), tagWord("clef"), tagWord("arpg"),
    tagWord("pedd"), tagWord("tieb"), tagWord("tie-"), tagWord("dyna"),
};

}  // namespace

int CPaletteSymbolTable::FindByCommand(int command) const {
    const auto wanted = std::uint16_t(command);
    for (int i = 0; i < Count(); ++i)
        if (Entry(i).command == wanted) return i;
    return -1;
}

int CPaletteSymbolTable::FindByTag(store::TagWord tag, int subtype) const {
    // The stored subtype is unsigned 16-bit and widens to int, so no entry can equal -1 and that
    // value is free to mean any subtype.
    for (int i = 0; i < Count(); ++i)
        if (Entry(i).tag == tag && (subtype == -1 || Entry(i).subtype == subtype)) return i;
    return -1;
}

// Tag pedd, for example, finds the pedl entry at index 3 of the single marks.
int CPaletteSymbolTable::FindByTagStem(store::TagWord tag) const {
    // Letters are kept in memory order, so the fourth letter is the top byte.
    constexpr store::TagWord kStem = 0x00FFFFFF;
    for (int i = 0; i < Count(); ++i)
        if ((Entry(i).tag & kStem) == (tag & kStem)) return i;
    return -1;
}

const CPaletteSymbolTable& SingleMarkTable() {
    static const CPaletteSymbolTable table{kSingleMarks};
    return table;
}
const CPaletteSymbolTable& LineSymbolTable() {
    static const CPaletteSymbolTable table{kLineSymbols};
    return table;
}
const CPaletteSymbolTable& DynamicsTable() {
    static const CPaletteSymbolTable table{kDynamics};
    return table;
}
const CPaletteSymbolTable& RepeatMarkTable() {
    static const CPaletteSymbolTable table{kRepeatMarks};
    return table;
}

bool IsShapeEditableTag(store::TagWord tag, std::uint32_t editMode) {
    if (!(editMode & kEditShapeBit)) return false;
    if (LineSymbolTable().FindByTag(tag, -1) >= 0 || SingleMarkTable().FindByTag(tag, -1) >= 0) return true;
    return std::find(std::begin(kShapeEditableTags), std::end(kShapeEditableTags), tag) != std::end(kShapeEditableTags);
}

}  // namespace model
