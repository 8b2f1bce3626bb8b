#include "model/paper_sizes.h"

#include "model/score_engine.h"

namespace model {
namespace {
struct PaperSize {
    double width;
    double height;
};
// A4 is kept at the sizes stored page formats were made with (8.284 x 11.716 in), which page
// formats of saved scores compare against to find their class.
constexpr PaperSize kSizes[] = {{8.5, 11}, {8.284, 11.716}, {8.5, 14}, {8.5, 11}};

const PaperSize& size(int paperClass) {
    return paperClass >= kPaperLetter && paperClass <= kPaperCustom ? kSizes[paperClass - 1] : kSizes[kPaperCustom - 1];
}
}  // namespace

double PaperWidthInches(int paperClass) { return size(paperClass).width; }
double PaperHeightInches(int paperClass) { return size(paperClass).height; }
int PaperWidthDots(int paperClass, int dotsPerInch) {
    return int(ConvertUnits(PaperWidthInches(paperClass), kUnitInches, kUnitDots, dotsPerInch));
}
int PaperHeightDots(int paperClass, int dotsPerInch) {
    return int(ConvertUnits(PaperHeightInches(paperClass), kUnitInches, kUnitDots, dotsPerInch));
}

}  // namespace model
