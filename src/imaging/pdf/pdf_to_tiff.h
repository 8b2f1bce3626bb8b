// PDF pages to a multi-page Group 4 TIFF file at 350 dpi, rendered by the Ghostscript
// interpreter library, which the program loads on its first conversion (no shell, no other
// process).
//
// Only a regular PDF file is read (a FIFO would hold the interpreter for ever). Both files reach
// the interpreter through descriptors this process holds open (/proc/self/fd/N), so a name that
// is not UTF-8 is read as well and the file read is the one checked; without /proc, by their
// absolute canonical names, with '%' doubled in the output name (the interpreter reads '%d'
// there as a page number). Names of which any part begins with '|' or '%' (a pipe or a device to
// the interpreter) are refused. -dSAFER stays on. The interpreter writes to a temporary file
// beside the TIFF, which takes the TIFF's name only when the conversion succeeded and rendered at
// least one page. Failures are logged with the PDF's name and the reason in words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imaging::pdf {

inline constexpr std::uint32_t kPdfConversionFailedStringId = 63044;
inline constexpr int kConversionDpi = 350;

// What to do when the TIFF file is already there.
enum class ExistingTiff {
    Convert,      // delete it and convert the PDF again
    UseExisting,  // keep it and convert nothing
    Cancel,
};

// The user's side of a conversion: the question about an existing TIFF file and the small
// progress window shown while the interpreter runs.
class PdfConversionUi {
public:
    virtual ~PdfConversionUi() = default;
    virtual ExistingTiff askExistingTiff(const std::filesystem::path& tiff) = 0;
    virtual void showProgress(const std::filesystem::path& pdf, const std::filesystem::path& tiff) = 0;
    virtual void hideProgress() = 0;
};

// The four entry points of the interpreter, and its argument encoding and output hooks; tests
// replace them to play the interpreter's results.
struct GhostscriptEntryPoints {
    int (*newInstance)(void** instance, void* callerHandle);
    int (*setArgEncoding)(void* instance, int encoding);
    int (*setStdio)(void* instance, int (*in)(void*, char*, int), int (*out)(void*, const char*, int),
                    int (*err)(void*, const char*, int), void* callerHandle);
    int (*initWithArgs)(void* instance, int argc, char** argv);
    int (*exit)(void* instance);
    void (*deleteInstance)(void* instance);
};
// Installs entry points (not owned; null restores the library's) and answers the previous ones
// (null: the library's).
const GhostscriptEntryPoints* SetGhostscriptEntryPoints(const GhostscriptEntryPoints* entryPoints);

// True when the file is a regular file that can be opened for reading.
bool FileExists(const std::filesystem::path& path);

// The interpreter's arguments for rendering `pdf` into `output` (both absolute).
std::vector<std::string> GhostscriptArguments(const std::filesystem::path& pdf, const std::filesystem::path& output);

// Converts `pdf` into the TIFF file `tiff`. An existing TIFF file is first put to `ui` (without
// one it is converted again, the question's first answer). True when the TIFF file is ready
// (converted now or kept); false when the user cancelled or the conversion failed, in which case
// the message "PDF to Tiff conversion failed." was shown and no TIFF file is left.
bool ConvertPdfToTiff(const std::filesystem::path& pdf, const std::filesystem::path& tiff, PdfConversionUi* ui = nullptr);

}  // namespace imaging::pdf
