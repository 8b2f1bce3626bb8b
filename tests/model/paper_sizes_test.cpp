/*
 * Checks paper sizes in inches and dots, and the conversion between dots, inches and metres that
 * works beside them. Known classes and resolutions are compared with fixed tables, then odd units
 * and resolutions are tried. Sizes in dots are whole numbers, whereas ConvertUnits keeps
 * fractions.
 */
#include <gtest/gtest.h>

#include "model/paper_sizes.h"
#include "model/score_engine.h"

namespace model {
namespace {

// A paper class at one resolution; the inches do not depend on the resolution, the dots do.
struct PaperCase {
    int paperClass;
    double widthInches, heightInches;
    int dpi;
    int widthDots, heightDots;
};

TEST(PaperSizes, EveryClassInDotsAtThreeResolutionsAndInMetres) {
    const PaperCase cases[] = {
        {kPaperLetter, 8.5, 11, 72, 612, 792},     {kPaperLetter, 8.5, 11, 300, 2550, 3300},
        {kPaperLetter, 8.5, 11, 600, 5100, 6600},  {kPaperA4, 8.284, 11.716, 72, 596, 843},
        {kPaperA4, 8.284, 11.716, 300, 2485, 3514}, {kPaperA4, 8.284, 11.716, 600, 4970, 7029},
        {kPaperLegal, 8.5, 14, 72, 612, 1008},     {kPaperLegal, 8.5, 14, 300, 2550, 4200},
        {kPaperLegal, 8.5, 14, 600, 5100, 8400},   {kPaperCustom, 8.5, 11, 300, 2550, 3300},
    };
    for (const PaperCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "class " << c.paperClass << " at " << c.dpi);
        EXPECT_DOUBLE_EQ(PaperWidthInches(c.paperClass), c.widthInches);
        EXPECT_DOUBLE_EQ(PaperHeightInches(c.paperClass), c.heightInches);
        EXPECT_EQ(PaperWidthDots(c.paperClass, c.dpi), c.widthDots);
        // Dots are cut, not rounded: A4 at 72 dpi is 11.716 * 72 = 843.55, and 843 is expected.
        EXPECT_EQ(PaperHeightDots(c.paperClass, c.dpi), c.heightDots);
        // Metres, and back through dots per metre.
        const double metres = ConvertUnits(c.heightInches, kUnitInches, kUnitMetres, 0);
        EXPECT_NEAR(metres, c.heightInches * 0.0254, 1e-12);
        EXPECT_NEAR(ConvertUnits(metres, kUnitMetres, kUnitInches, 0), c.heightInches, 1e-9);
        // 11811 dots per metre is about 300 per inch; the result stays fractional.
        EXPECT_NEAR(ConvertUnits(metres, kUnitMetres, kUnitDots, 11811), metres * 11811, 1e-9);
    }
}

// Conversions between inches and metres ignore the resolution, hence the 999. Equal known units
// return the value even at resolution 0, but 5 to 5 gives 0, so unknown codes are refused before
// units are compared.
TEST(ConvertUnits, PairsOfUnitsUnknownCodesAndZeroResolution) {
    struct Case {
        double value;
        int from, to, perUnit;
        double expected;
    } const cases[] = {
        {2550, kUnitDots, kUnitInches, 300, 8.5},
        {8.5, kUnitInches, kUnitDots, 300, 2550},
        {1, kUnitInches, kUnitMetres, 999, 0.0254},
        {0.0254, kUnitMetres, kUnitInches, 999, 1},
        {5906, kUnitDots, kUnitMetres, 11811, 5906.0 / 11811},
        {0.5, kUnitMetres, kUnitDots, 11811, 5905.5},
        {7.25, kUnitInches, kUnitInches, 0, 7.25},
        {7, 3, kUnitDots, 300, 0},
        {7, kUnitDots, -1, 300, 0},
        {7, 5, 5, 300, 0},
        {2550, kUnitDots, kUnitInches, 0, 0},   // no resolution never reaches a division
        {8.5, kUnitInches, kUnitDots, -300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " " << c.from << "->" << c.to << " at " << c.perUnit);
        EXPECT_NEAR(ConvertUnits(c.value, c.from, c.to, c.perUnit), c.expected, 1e-9);
    }
}

}  // namespace
}  // namespace model
