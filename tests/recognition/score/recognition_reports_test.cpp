// The small dialogs around recognition, without their windows: error report, image info fields,
// system report, and the threshold question.
#include <gtest/gtest.h>

#include "recognition/score/recognition_reports.h"

namespace recognition::score {
namespace {

TEST(ErrorReport, ListsEachStackEntryWithItsLookedUpText) {
    EXPECT_EQ(imagingErrorText(0), "Error-Success");
    EXPECT_EQ(imagingErrorText(-1), "Error-Failure");
    // A code with no entry in the table gets this fallback text, not an empty string.
    EXPECT_EQ(imagingErrorText(-12345), "Undefined Error");
    EXPECT_FALSE(errorReportShown(0));
    EXPECT_TRUE(errorReportShown(-1));
    // The argument acts as a count of stack entries: -1 lists none, although the report is still
    // shown for it, and 2 lists entries [0] and [1], each followed by its looked-up text and a
    // blank line.
    EXPECT_EQ(errorReportText(-1), "");
    EXPECT_EQ(errorReportText(2), "[0]  (0) Code=-1 (0, 0)\r\nError-Failure\r\n\r\n"
                                  "[1]  (0) Code=-1 (0, 0)\r\nError-Failure\r\n\r\n");
}

TEST(ImageInfo, SizesAndResolutionsInEachUnit) {
    struct Case {
        InfoUnit unit;
        const char *w, *h, *xr, *yr, *size, *res;
    };
    const Case cases[] = {
        {InfoUnit::Pixel, "2480", "3508", "300", "300", "pixels", "dpi"},
        {InfoUnit::Inch, "8.3", "11.7", "300", "300", "inches", "dpi"},
        {InfoUnit::Millimetre, "210", "297", "12", "12", "mm", "dpmm"},
    };
    for (const Case& c : cases) {
        // Resolutions go in as pixels per metre: 11811 * 0.0254 is 300 dpi, and 11811 / 1000
        // rounds to 12 dpmm. The millimetre width comes from the unrounded value, 2480 / 11.811 =
        // 210; dividing by the 12 shown would give 207. In inches, 2480 / 300 = 8.27 shows as 8.3.
        const ImageInfoFields f = imageInfoFields(2480, 3508, 11811, 11811, c.unit);
        EXPECT_EQ(f.width, c.w);
        EXPECT_EQ(f.height, c.h);
        EXPECT_EQ(f.xResolution, c.xr);
        EXPECT_EQ(f.yResolution, c.yr);
        EXPECT_EQ(f.sizeUnit, c.size);
        EXPECT_EQ(f.resolutionUnit, c.res);
    }
    // No resolution: the sizes that would divide by it show "-".
    for (InfoUnit unit : {InfoUnit::Inch, InfoUnit::Millimetre}) {
        const ImageInfoFields f = imageInfoFields(2480, 3508, 0, 0, unit);
        EXPECT_EQ(f.width, "-");
        EXPECT_EQ(f.height, "-");
    }
    // 300 / 0.0254 is 11811.02, so the result is rounded to a whole number.
    EXPECT_EQ(dpiToPelsPerMetre(300), 11811);
}

TEST(ImageInfo, PathSplitsIntoFolderTitleAndType) {
    // Only the last dot starts the type, so the earlier one stays in the title; the type comes
    // back in capitals.
    const ImageFileInfo a = imageFileInfo("/scans/waltz.op39.tif");
    EXPECT_EQ(a.folder, "/scans");
    EXPECT_EQ(a.title, "waltz.op39");
    EXPECT_EQ(a.type, "TIF");
    const ImageFileInfo none = imageFileInfo("");
    EXPECT_TRUE(none.folder.isEmpty() && none.title.isEmpty() && none.type.isEmpty());
    // A leading dot belongs to the title and starts no type.
    const ImageFileInfo dotFile = imageFileInfo(".hidden");
    EXPECT_EQ(dotFile.title, ".hidden");
    EXPECT_TRUE(dotFile.type.isEmpty());
}

TEST(SystemReport, CountsTheLargestAndSmallestSystems) {
    // Each pair is a page number and the number of parts in one system on it.
    const SystemParts even[] = {{1, 2}, {2, 2}, {3, 2}};
    const SystemReportCounts a = countSystemReport(even, 3);
    // With all systems equal, the largest and the smallest are the same size, and each line counts
    // all three.
    EXPECT_EQ(systemReportText(a), "Number of Systems Found = 3 systems on 3 pages\r\n"
                                   "Largest System Found = 2 parts in 3 systems\r\n"
                                   "Smallest System Found = 2 parts in 3 systems\r\n");
    const SystemParts mixed[] = {{1, 3}, {2, 4}, {2, 3}};
    const SystemReportCounts b = countSystemReport(mixed, 2);
    // The page is named only when a single system has that size: 4 parts occur once, on page 2,
    // but 3 parts occur on pages 1 and 2.
    EXPECT_EQ(systemReportText(b), "Number of Systems Found = 3 systems on 2 pages\r\n"
                                   "Largest System Found = 4 parts in 1 system on Page 2\r\n"
                                   "Smallest System Found = 3 parts in 2 systems\r\n");
    // One of each is said in the singular ("1  system(s) found on 1 pages" read badly).
    const SystemParts one[] = {{1, 1}};
    EXPECT_EQ(systemReportText(countSystemReport(one, 1)), "Number of Systems Found = 1 system on 1 page\r\n"
                                                           "Largest System Found = 1 part in 1 system on Page 1\r\n"
                                                           "Smallest System Found = 1 part in 1 system on Page 1\r\n");
    EXPECT_TRUE(systemReportsStayOn(SystemReportChoice::OpenImageEditor, true));
    EXPECT_TRUE(systemReportsStayOn(SystemReportChoice::OpenSuperSystem, true));
    EXPECT_FALSE(systemReportsStayOn(SystemReportChoice::OpenEnf, true));
}

TEST(SmallDialogs, ThresholdAnswersTheSliderOnlyAfterOkAndPartNamesAreBounded) {
    // Stands in for the dialog: it moves the slider to v, then closes with the given answer.
    auto slideTo = [](int v, ThresholdAnswer a) {
        return [v, a](ThresholdState& s) {
            EXPECT_TRUE(s.showExplanation);
            s.threshold = v;
            return a;
        };
    };
    EXPECT_EQ(AskThreshold(100, slideTo(180, ThresholdAnswer::Ok)), 180);
    // The callback has already changed the state to 180, yet any answer but Ok gives back the
    // starting 100.
    EXPECT_EQ(AskThreshold(100, slideTo(180, ThresholdAnswer::Cancel)), 100);
    EXPECT_EQ(AskThreshold(100, slideTo(180, ThresholdAnswer::Preview)), 100);
    const RotateChoice fresh;
    EXPECT_EQ(fresh.angle, 45.0);
    EXPECT_EQ(fresh.mode, 1);
    // The limit is inclusive: 64 characters pass and 65 do not.
    EXPECT_TRUE(partNameAccepted(QString(64, 'a')));
    EXPECT_FALSE(partNameAccepted(QString(65, 'a')));
}

}  // namespace
}  // namespace recognition::score
