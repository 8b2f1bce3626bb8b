// What the small dialogs around recognition show, without their windows: the Error Report of a
// failed acquisition, the Image Info fields of a page, the System Report of a recognised score,
// and the values the Rotate, Thresholding and Part Name dialogs collect.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <span>

namespace recognition::score {

// --- Error Report ---------------------------------------------------------------------------

// The text of an imaging error code: "Error-" and the table's text, or "Undefined Error".
QString imagingErrorText(int code);
// The report of `count` entries of the imaging error stack (which records no entries of its own:
// each reads as code -1). Empty for a count of 0 or below.
QString errorReportText(int count);
// Whether a report is shown at all: not for a count of 0.
inline bool errorReportShown(int count) { return count != 0; }

// --- Image Info ------------------------------------------------------------------------------

enum class InfoUnit { Pixel = 0, Inch = 1, Millimetre = 2 };

struct ImageInfoFields {
    QString width, height, xResolution, yResolution;
    QString sizeUnit, resolutionUnit;
};
// The size and resolution fields of a page of w x h pixels at px, py pixels per metre. A
// resolution of 0 gives "-" for the sizes that divide by it.
ImageInfoFields imageInfoFields(int width, int height, int xPelsPerMetre, int yPelsPerMetre, InfoUnit unit);

// Folder, title, type (upper case) of a page image's path; empty fields for an empty path.
struct ImageFileInfo {
    QString folder, title, type;
};
ImageFileInfo imageFileInfo(const QString& path);

// Resolution correction: the dpi stored back as pixels per metre (truncated).
int dpiToPelsPerMetre(int dpi);

// --- System Report ---------------------------------------------------------------------------

// One system of a recognised score: its page (1-based) and its number of parts (staves).
struct SystemParts {
    int page = 0;
    int parts = 0;
};

struct SystemReportCounts {
    int systemsFound = 0, pagesFound = 0;
    int largestParts = 0, largestCount = 0, largestPage = 0;
    int smallestParts = 0, smallestCount = 0, smallestPage = 0;
};
SystemReportCounts countSystemReport(std::span<const SystemParts> systems, int pages);
QString systemReportText(const SystemReportCounts& counts);

enum class SystemReportChoice { OpenEnf = 1, Cancel = 2, OpenImageEditor = 3, OpenSuperSystem = 4 };
// Whether the reports stay switched on after the dialog: "do not show" counts only with Open ENF.
bool systemReportsStayOn(SystemReportChoice choice, bool dontShowTicked);

// --- Rotate, Thresholding, Part Name ---------------------------------------------------------

struct RotateChoice {
    double angle = 45.0;
    int mode = 1;  // 0 clip, 1 expand
};

enum class ThresholdAnswer { Ok = 1, Cancel = 2, Preview = 2012 };
// The Thresholding dialog's state across a Preview: the threshold and where the window stood.
struct ThresholdState {
    int threshold = 128;
    bool showExplanation = true;
    QRect window;  // empty until a Preview ended the dialog
};
// Runs the dialog through `run` (which shows it with the state and answers how it ended, leaving
// the slider's value in the state) and answers the chosen threshold: the slider's value after
// OK, the given value after Cancel or Preview.
int AskThreshold(int value, const std::function<ThresholdAnswer(ThresholdState&)>& run);

// The longest part name the dialog accepts.
inline constexpr int kMaxPartNameChars = 64;
inline bool partNameAccepted(const QString& name) { return name.size() <= kMaxPartNameChars; }

}  // namespace recognition::score
