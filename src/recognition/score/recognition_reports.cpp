/*
 * Turns the values behind the small recognition dialogs into the strings and numbers they display.
 * The functions keep no state between calls. For the System Report, countSystemReport first
 * condenses the systems into counts, and systemReportText then words them. Texts are loaded from
 * the string table by number, and their patterns are completed with arg().
 */
#include "recognition/score/recognition_reports.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/strings.h"

namespace recognition::score {

namespace {

struct ErrorText {
    int code;
    const char* text;
};
// The imaging error texts this system can meet; its error stack only ever yields -1.
constexpr ErrorText kImagingErrors[] = {{-2600, "Alpha channel is not present"}, {0, "Success"}, {-1, "Failure"}};

constexpr std::uint32_t kErrorPrefixId = 24636, kUndefinedErrorId = 24637;
constexpr std::uint32_t kPixelsId = 24712, kDpiId = 24713, kInchesId = 24714, kMmId = 24715, kDpmmId = 24716;
constexpr std::uint32_t kSystemsFoundId = 63032, kLargestOneId = 63033, kLargestManyId = 63034,
                        kSmallestOneId = 63035, kSmallestManyId = 63036;

// A number with its word, one or more: "1 system", "3 systems".
constexpr std::uint32_t kSystemWordId = 63060, kPageWordId = 63062, kPartWordId = 63064;
// The word for many sits one id after the word for one, so the two must stay adjacent in the
// string table: 1 system loads 63060, 3 systems load 63061. Zero takes the form for many.
QString counted(std::uint32_t oneId, int n) { return platform::loadQString(n == 1 ? oneId : oneId + 1).arg(n); }

// Adding 0.5 before the cast rounds to the nearest dpi: 11811 per metre is 299.9994, which becomes
// 300 and not 299.
int roundDpi(int pelsPerMetre) { return int(pelsPerMetre * 0.0254 + 0.5); }

}  // namespace

QString imagingErrorText(int code) {
    for (const ErrorText& e : kImagingErrors)
        if (e.code == code) return platform::loadQString(kErrorPrefixId) + QString::fromLatin1(e.text);
    return platform::loadQString(kUndefinedErrorId);
}

QString errorReportText(int count) {
    QString report;
    for (int i = 0; i < count; ++i) {
        const int code = -1, line = 0;
        // arg() fills the lowest marker left, so the calls follow the order of the markers. The
        // error text goes in last, so no later arg() can replace a marker inside it.
        report += QStringLiteral("[%1] %2 (%3) Code=%4 (%5, %6)\r\n%7\r\n\r\n")
                      .arg(i)
                      .arg(QString())
                      .arg(line)
                      .arg(code)
                      .arg(0)
                      .arg(0)
                      .arg(imagingErrorText(code));
    }
    return report;
}

ImageInfoFields imageInfoFields(int w, int h, int px, int py, InfoUnit unit) {
    ImageInfoFields f;
    const int dpiX = roundDpi(px), dpiY = roundDpi(py);
    const QString none = QStringLiteral("-");
    switch (unit) {
    case InfoUnit::Pixel:
        f.width = QString::number(w);
        f.height = QString::number(h);
        f.xResolution = QString::number(dpiX);
        f.yResolution = QString::number(dpiY);
        f.sizeUnit = platform::loadQString(kPixelsId);
        f.resolutionUnit = platform::loadQString(kDpiId);
        break;
    case InfoUnit::Inch:
        // The rounded dpi is the divisor, so it is tested instead of px: 10 pixels per metre
        // already rounds to 0 dpi and shows the dash. A width of 2480 at 300 dpi shows 8.3.
        f.width = dpiX > 0 ? QString::asprintf("%.1f", double(w) / dpiX) : none;
        f.height = dpiY > 0 ? QString::asprintf("%.1f", double(h) / dpiY) : none;
        f.xResolution = QString::number(dpiX);
        f.yResolution = QString::number(dpiY);
        f.sizeUnit = platform::loadQString(kInchesId);
        f.resolutionUnit = platform::loadQString(kDpiId);
        break;
    case InfoUnit::Millimetre:
        // Divides by the unrounded resolution: 2480 pixels at 11811 per metre are 209.97 mm, shown
        // as 210.
        f.width = px > 0 ? QString::number(std::lround(double(w) / px * 1000)) : none;
        f.height = py > 0 ? QString::number(std::lround(double(h) / py * 1000)) : none;
        f.xResolution = QString::number((px + 500) / 1000);
        f.yResolution = QString::number((py + 500) / 1000);
        f.sizeUnit = platform::loadQString(kMmId);
        f.resolutionUnit = platform::loadQString(kDpmmId);
        break;
    }
    return f;
}

ImageFileInfo imageFileInfo(const QString& path) {
    ImageFileInfo info;
    if (path.isEmpty()) return info;
    const QFileInfo file(path);
    // QFileInfo::path() answers "." for a bare file name, so the folder stays empty unless the
    // path has a slash.
    info.folder = path.contains(QLatin1Char('/')) ? file.path() : QString();
    info.title = file.fileName();
    const qsizetype dot = info.title.lastIndexOf(QLatin1Char('.'));
    // A leading dot does not start a type: ".tif" stays whole as the title, while "page.01.tif"
    // splits into "page.01" and "TIF".
    if (dot > 0) {
        info.type = info.title.mid(dot + 1).toUpper();
        info.title.truncate(dot);
    }
    return info;
}

int dpiToPelsPerMetre(int dpi) { return int(dpi * 39.37007874015748); }

SystemReportCounts countSystemReport(std::span<const SystemParts> systems, int pages) {
    SystemReportCounts c;
    c.systemsFound = int(systems.size());
    c.pagesFound = pages;
    // front() below needs at least one system; without one the remaining counts stay 0.
    if (systems.empty()) return c;
    c.largestParts = c.smallestParts = systems.front().parts;
    for (const SystemParts& s : systems) {
        c.largestParts = std::max(c.largestParts, s.parts);
        c.smallestParts = std::min(c.smallestParts, s.parts);
    }
    // The extremes must be final before they are counted, hence a second pass. Parts 4, 2, 4 on
    // pages 1, 1, 2 give largest 4, counted twice, first on page 1, and smallest 2, counted once.
    for (const SystemParts& s : systems) {
        if (s.parts == c.largestParts && c.largestCount++ == 0) c.largestPage = s.page;
        if (s.parts == c.smallestParts && c.smallestCount++ == 0) c.smallestPage = s.page;
    }
    return c;
}

QString systemReportText(const SystemReportCounts& c) {
    QString text = platform::loadQString(kSystemsFoundId).arg(counted(kSystemWordId, c.systemsFound), counted(kPageWordId, c.pagesFound));
    // A single system is named by its page, several by their number. A count of 0, from an empty
    // score, takes the form for many.
    const auto line = [](std::uint32_t oneId, std::uint32_t manyId, int parts, int count, int page) {
        return count == 1 ? platform::loadQString(oneId).arg(counted(kPartWordId, parts)).arg(page)
                          : platform::loadQString(manyId).arg(counted(kPartWordId, parts), counted(kSystemWordId, count));
    };
    text += line(kLargestOneId, kLargestManyId, c.largestParts, c.largestCount, c.largestPage);
    text += line(kSmallestOneId, kSmallestManyId, c.smallestParts, c.smallestCount, c.smallestPage);
    return text;
}

bool systemReportsStayOn(SystemReportChoice choice, bool dontShowTicked) {
    return !(choice == SystemReportChoice::OpenEnf && dontShowTicked);
}

// An empty function is tested first because calling it would throw; the given value then comes
// back.
int AskThreshold(int value, const std::function<ThresholdAnswer(ThresholdState&)>& run) {
    ThresholdState state;
    state.threshold = value;
    state.showExplanation = true;
    return run && run(state) == ThresholdAnswer::Ok ? state.threshold : value;
}

}  // namespace recognition::score
