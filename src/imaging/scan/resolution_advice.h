// Resolution advice: recognition reads staves best when their lines lie about 23 pixels apart, so
// a scanned page whose measured spacing is far from that gets a resolution to scan it at again.
#pragma once

namespace imaging::scan {

// The spacing recognition likes, in pixels, and how far from it a page may lie without advice.
inline constexpr int kWantedSpacingPx = 23;
inline constexpr int kSpacingTolerancePx = 4;

// After a scan through the program's dialog: the advised dpi for lines `spacing` pixels apart at
// `resolution` dpi, in steps of 10 (150 to 600); 0 for no advice (no staff, or close enough).
int ScanAdvice(int spacing, int resolution);
// After a scan through the scanner's own interface: the same without the steps of 10.
int InterfaceScanAdvice(int spacing, int resolution);
// From a preview taken at 100 dpi: the dpi at which the spacing becomes 23 pixels, rounded down to
// a multiple of 10 (150 to 600); `current` when no staff was found.
int PreviewAdvice(int spacing, int current);

// The advice as the dialog offers it: not when it is within 10 dpi of the resolution scanned,
// and not a third time after two were accepted in a row.
class ResolutionAdvisor {
public:
    // The advice to show for a page, or 0.
    int Offer(int spacing, int resolution);
    // The user took the advice (the page is scanned again at it).
    void Accepted() { ++m_accepted; }

private:
    int m_accepted = 0;
};

}  // namespace imaging::scan
