// The paper classes of a page format (word 1) and their sizes: 1 Letter, 2 A4, 3 Legal, 4 Custom
// (which starts at Letter's size).
#pragma once

namespace model {

inline constexpr int kPaperLetter = 1;
inline constexpr int kPaperA4 = 2;
inline constexpr int kPaperLegal = 3;
inline constexpr int kPaperCustom = 4;

// Unit codes of ConvertUnits.
inline constexpr int kUnitDots = 0;
inline constexpr int kUnitInches = 1;
inline constexpr int kUnitMetres = 2;

// Sizes in inches; a class outside 1..4 reads as Custom.
double PaperWidthInches(int paperClass);
double PaperHeightInches(int paperClass);
// Sizes in dots at a resolution, truncated toward zero (A4 at 300 dpi: 2485 x 3514).
int PaperWidthDots(int paperClass, int dotsPerInch);
int PaperHeightDots(int paperClass, int dotsPerInch);

}  // namespace model
