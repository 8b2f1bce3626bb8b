/*
 * Reads and writes page images as TIFF through a libtiff that is loaded at first use. Each Open
 * function loads the library, installs the message handlers and returns a handle that later calls
 * pass on. Reading alternates LoadTIFF, which decodes the current directory and normalises its
 * polarity, with NextTIFFImage, which moves on. Writing fills a directory with CompressTIFF and
 * must end in CloseTIFF, because only that call puts the temporary file in the target's place.
 * Errors travel through a flag in the handle, which the operations clear at their start and test
 * after libtiff calls.
 */
#include "imaging/io/tiff_file.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "imaging/diagnostics.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/threshold.h"
#include "platform/file_reading.h"
#include "platform/services.h"
#include "platform/shared_library.h"
#include "platform/temp_files.h"

namespace imaging::io {

namespace {

// The TIFF library is opened when a TIFF file is first read or written, not when the program
// starts: it brings seven image and compression libraries that a start-up would load for nothing.
#define QV_TIFF_FUNCTIONS(X) \
    X(TIFFClientOpenExt) X(TIFFClose) X(TIFFComputeStrip) X(TIFFFdOpenExt) X(TIFFGetField) \
    X(TIFFGetFieldDefaulted) X(TIFFIsTiled) X(TIFFNumberOfDirectories) X(TIFFOpenExt) X(TIFFOpenOptionsAlloc) \
    X(TIFFOpenOptionsFree) X(TIFFOpenOptionsSetErrorHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFReadDirectory) X(TIFFReadEncodedStrip) X(TIFFScanlineSize64) \
    X(TIFFSetDirectory) X(TIFFSetErrorHandler) X(TIFFSetField) X(TIFFSetWarningHandler) X(TIFFWriteDirectory)       \
    X(TIFFWriteScanline)

// One pointer per name in QV_TIFF_FUNCTIONS. decltype takes each type from tiffio.h without
// referring to the symbol itself, so the program needs the header but no link to the library. A
// new libtiff call needs its name in the list first.
struct TiffApi {
#define QV_TIFF_POINTER(name) decltype(&::name) name = nullptr;
    QV_TIFF_FUNCTIONS(QV_TIFF_POINTER)
#undef QV_TIFF_POINTER
};

// Filled in one assignment inside openTiff and only read afterwards, so readers take no lock.
TiffApi g_tiff;
std::string g_tiffFailure;  // written once, before openTiff's first answer

// Opens the library once; false when it or one of its functions is missing (g_tiffFailure says why).
bool openTiff() {
    // The static initialiser runs once even when several threads arrive together; the others wait
    // for its answer. A failure is remembered too, so a later call does not try again.
    static const bool opened = [] {
        // Never closed: handles may be open until the program ends.
        platform::SharedLibrary lib(QV_TIFF_SONAME, "the TIFF library");
        // Lookups go into a local table, which is copied to g_tiff only when every name was found.
        // g_tiff is therefore either all null or complete.
        TiffApi api;
#define QV_TIFF_LOOKUP(name) lib.resolve(api.name, #name) &&
        // Expands to one resolve call per name joined by &&, with the last true closing the chain.
        // The first name that cannot be resolved stops the rest.
        const bool found = QV_TIFF_FUNCTIONS(QV_TIFF_LOOKUP) true;
#undef QV_TIFF_LOOKUP
        if (!found) {
            g_tiffFailure = lib.failure();
            return false;
        }
        g_tiff = api;
        return true;
    }();
    return opened;
}

// Only reached through a handle, which openTiff's success made.
const TiffApi& libtiff() { return g_tiff; }

}  // namespace

// State behind one open TIFF. libtiff's callbacks keep its address as their user pointer, so the
// object must stay at one heap address until TIFFClose has returned; TIFFHandlePtr moves the
// pointer, not the object.
class TIFFHandle {
public:
    ~TIFFHandle() {
        // Closing here only releases: a write handle that did not reach CloseTIFF leaves its
        // temporary file to AtomicFile, which removes it.
        if (tiff) libtiff().TIFFClose(tiff);
    }

    // Null until an Open function succeeds and again after CloseTIFF, which keeps the destructor
    // from closing twice.
    TIFF* tiff = nullptr;
    bool writeMode = false;
    // Set by the error handler; each operation clears it when it starts (ErrorScope).
    bool errorSeen = false;
    // Bytes of a memory read handle.
    std::span<const std::uint8_t> memory;
    // Next byte memoryRead delivers. It may lie past the end of memory after a seek, and reads
    // then give 0 bytes.
    toff_t memoryPos = 0;
    // The temporary file of a write handle.
    std::unique_ptr<platform::AtomicFile> output;
};

// Defined here because the header only declares TIFFHandle, and delete needs the complete type to
// run its destructor.
void TIFFHandleDeleter::operator()(TIFFHandle* handle) const { delete handle; }

namespace {

// libtiff calls this in the middle of an operation, so it only logs and raises the flag; the
// operation notices through ErrorScope or errorSeen once libtiff returns. The result 1 marks the
// message as handled, which keeps libtiff from passing it to the global handler as well.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    if (user) static_cast<TIFFHandle*>(user)->errorSeen = true;
    LibMessageV(module, 1, format, args);
    return 1;
}

// Leaves errorSeen alone, so a warning never makes an operation fail.
int onWarning(TIFF*, void*, const char* module, const char* format, va_list args) {
    LibMessageV(module, 2, format, args);
    return 1;
}

// Messages libtiff raises where no handle is known yet still belong in our log, not on stderr.
void globalError(const char* module, const char* format, va_list args) { LibMessageV(module, 1, format, args); }
void globalWarning(const char* module, const char* format, va_list args) { LibMessageV(module, 2, format, args); }

// Needs a successful openTiff first, since it calls through g_tiff. The handlers belong to the
// whole process, hence the single installation.
void installGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        libtiff().TIFFSetErrorHandler(&globalError);
        libtiff().TIFFSetWarningHandler(&globalWarning);
    });
}

// Clears the error flag for one operation and answers whether libtiff reported an error since.
class ErrorScope {
public:
    // The flag is shared by all scopes on a handle: a second scope opened while another is in use
    // would wipe the error the first one is waiting for. WriteTIFFPage therefore creates its scope
    // after CompressTIFF has returned.
    explicit ErrorScope(TIFFHandle& h) : m_handle(h) { h.errorSeen = false; }
    bool failed() const { return m_handle.errorSeen; }

private:
    TIFFHandle& m_handle;
};

// Options for one open call, freed at the end of the Open function. The opened TIFF keeps its own
// copy of the handlers and of the handle pointer.
struct OpenOptions {
    OpenOptions(TIFFHandle* handle) : options(libtiff().TIFFOpenOptionsAlloc()) {
        libtiff().TIFFOpenOptionsSetErrorHandlerExtR(options, &onError, handle);
        libtiff().TIFFOpenOptionsSetWarningHandlerExtR(options, &onWarning, handle);
        const std::size_t limit = GetImageByteLimit();
        // Caps a single allocation inside libtiff, so a damaged size field ends in an error and
        // not in a huge request. tmsize_t is signed, and the bound of SIZE_MAX / 2 keeps the cast
        // from turning negative.
        libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<std::size_t>(limit, SIZE_MAX / 2)));
    }
    ~OpenOptions() { libtiff().TIFFOpenOptionsFree(options); }
    TIFFOpenOptions* options;
};

// Delivers at most what is left: with 10 bytes in memory and memoryPos at 8, a request for 4
// copies 2 and returns 2. The position test comes before the subtraction, which would wrap if
// memoryPos were past the end.
tmsize_t memoryRead(thandle_t h, void* buffer, tmsize_t size) {
    auto* handle = static_cast<TIFFHandle*>(h);
    if (size <= 0 || handle->memoryPos >= handle->memory.size()) return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), handle->memory.size() - handle->memoryPos);
    std::memcpy(buffer, handle->memory.data() + handle->memoryPos, n);
    handle->memoryPos += n;
    return tmsize_t(n);
}

// Memory handles are opened with "r" only; the callback exists because TIFFClientOpenExt expects
// one, and it stores nothing.
tmsize_t memoryWrite(thandle_t, void*, tmsize_t) { return 0; }

// SEEK_SET keeps base at 0. Moving past the end is accepted, but a sum that would overflow 64 bits
// returns -1 and leaves the position unchanged: with base 100, an offset of UINT64_MAX - 50 is
// refused.
toff_t memorySeek(thandle_t h, toff_t offset, int whence) {
    auto* handle = static_cast<TIFFHandle*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = handle->memoryPos;
    else if (whence == SEEK_END) base = handle->memory.size();
    if (offset > UINT64_MAX - base) return toff_t(-1);
    handle->memoryPos = base + offset;
    return handle->memoryPos;
}

// The bytes belong to the caller, so closing and unmapping release nothing.
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t h) { return static_cast<TIFFHandle*>(h)->memory.size(); }

int memoryMap(thandle_t h, void** base, toff_t* size) {
    auto* handle = static_cast<TIFFHandle*>(h);
    // libtiff only reads through the map of a handle opened for reading.
    *base = const_cast<std::uint8_t*>(handle->memory.data());
    *size = handle->memory.size();
    // A nonzero answer tells libtiff that the map is valid, so it can read the caller's bytes
    // directly without going through memoryRead.
    return 1;
}

void memoryUnmap(thandle_t, void*, toff_t) {}

// Guards g_softwareName, which may be set while another thread is writing a file.
std::mutex g_nameMutex;
std::string g_softwareName;

// A resolution worth keeping: positive, finite and below a million; else 0 ("unknown").
double usableResolution(double value) { return std::isfinite(value) && value > 0 && value < 1e6 ? value : 0.0; }

int toDpi(double value) {
    value = usableResolution(value);
    return value > 0 ? int(std::lround(value)) : kDefaultDpi;
}

// Absent tags leave xr and yr at 0, which counts as unknown. Each axis falls back to the default
// by itself, except with RESUNIT_NONE, where one missing value discards both. Without a unit tag
// the values are taken as dpi.
void readResolution(TIFF* t, std::uint32_t width, RasterImage& image) {
    float xr = 0, yr = 0;
    libtiff().TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr);
    libtiff().TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr);
    double x = usableResolution(xr), y = usableResolution(yr);
    std::uint16_t unit = 0;
    if (libtiff().TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit)) {
        if (unit == RESUNIT_NONE) {
            // No unit: the values give only the aspect ratio; the page is taken as four inches
            // wide. Without both values there is no ratio, and both count as unknown.
            if (x > 0 && y > 0) {
                // Integer division: a width of 1728 gives q = 432, and values of 204 by 98 become
                // x = 204 * 432 / 98, rounded to 899, and y = 432. A width below 4 gives q = 0, so
                // both axes end at the default.
                const double q = double(width / 4);
                x = x * q / y;
                y = q;
            } else {
                x = y = 0;
            }
        } else if (unit == RESUNIT_CENTIMETER) {
            // 118 dots per centimetre become 299.72 dpi, stored as 300. An unknown 0 stays 0.
            x *= 2.54;
            y *= 2.54;
        }
    }
    image.SetXDpi(toDpi(x));
    image.SetYDpi(toDpi(y));
}

// Brings the page to the library's convention: a 1 bit is black, grey 0 is black.
void normalisePolarity(TIFF* t, std::uint16_t photometric, int bitsPerSample, RasterImage& image) {
    // Bilevel pages need 1 for black and grey pages 0 for black, so the two depths are inverted
    // for opposite photometric values.
    if (photometric == PHOTOMETRIC_MINISBLACK && bitsPerSample == 1) {
        ops::Invert(image);
    } else if (photometric == PHOTOMETRIC_MINISWHITE && bitsPerSample == 8) {
        ops::Invert(image);
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // Without a complete colour map the page keeps its raw indices and loading still succeeds.
        if (!libtiff().TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return;
        const int entries = 1 << bitsPerSample;
        if (bitsPerSample == 1) {
            // A 1 bit must be the darker colour.
            const int light0 = ops::Luminance(red[0] >> 8, green[0] >> 8, blue[0] >> 8);
            const int light1 = ops::Luminance(red[1] >> 8, green[1] >> 8, blue[1] >> 8);
            // With entry 0 black and entry 1 white, a 1 bit is the lighter colour and the page is
            // inverted. Equal luminances leave it alone.
            if (light1 > light0) ops::Invert(image);
            return;
        }
        // Four bytes per entry in the order blue, green, red, with the fourth left at 0. Colour
        // map values have 16 bits and the shift keeps the high byte, so 65535 becomes 255. Entry 3
        // fills bytes 12 to 14.
        std::vector<std::uint8_t> table(std::size_t(entries) * 4);
        for (int i = 0; i < entries; ++i) {
            table[std::size_t(i) * 4 + 0] = std::uint8_t(blue[i] >> 8);
            table[std::size_t(i) * 4 + 1] = std::uint8_t(green[i] >> 8);
            table[std::size_t(i) * 4 + 2] = std::uint8_t(red[i] >> 8);
        }
        ops::MapThroughLuminance(image, table);
    }
}

// Local time in the fixed 19-character form of the DateTime tag. tm_year counts from 1900 and
// tm_mon from 0, hence the two additions.
std::string dateTimeNow() {
    const std::time_t now = std::time_t(platform::clock().unixTime());
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

TIFFHandlePtr OpenTIFFRead(const std::filesystem::path& path) {
    if (!openTiff()) {
        LibMessage("OpenTIFFRead", 1, "%s", g_tiffFailure.c_str());
        return nullptr;
    }
    installGlobalHandlers();
    platform::FileLoadFailure failure;
    platform::FileDescriptor fd = platform::openRegularFile(path, failure);
    if (!fd.isOpen()) {
        LibMessage("OpenTIFFRead", 1, "%s: %s", path.c_str(), failure.detail.c_str());
        return nullptr;
    }
    TIFFHandlePtr handle(new TIFFHandle);
    OpenOptions options(handle.get());
    handle->tiff = libtiff().TIFFFdOpenExt(fd.get(), path.c_str(), "r", options.options);
    // Ownership of the descriptor passes to libtiff only when the open succeeded; otherwise fd
    // still closes it on return.
    if (handle->tiff) fd.release();  // TIFFClose closes it
    // libtiff can return an open TIFF and still have reported an error. The handle is then dropped
    // here and its destructor closes the file.
    if (!handle->tiff || handle->errorSeen) return nullptr;
    return handle;
}

TIFFHandlePtr OpenTIFFReadMemory(std::span<const std::uint8_t> data) {
    if (!openTiff()) {
        LibMessage("OpenTIFFReadMemory", 1, "%s", g_tiffFailure.c_str());
        return nullptr;
    }
    installGlobalHandlers();
    TIFFHandlePtr handle(new TIFFHandle);
    // Set before the open call, which already reads the header through the callbacks. Only the
    // span is kept, not a copy of the bytes.
    handle->memory = data;
    OpenOptions options(handle.get());
    handle->tiff = libtiff().TIFFClientOpenExt("memory", "r", handle.get(), &memoryRead, &memoryWrite, &memorySeek,
                                     &memoryClose, &memorySize, &memoryMap, &memoryUnmap, options.options);
    if (!handle->tiff || handle->errorSeen) return nullptr;
    return handle;
}

TIFFHandlePtr OpenTIFFWrite(const std::filesystem::path& path) {
    if (!openTiff()) {
        LibMessage("OpenTIFFWrite", 1, "%s", g_tiffFailure.c_str());
        return nullptr;
    }
    installGlobalHandlers();
    TIFFHandlePtr handle(new TIFFHandle);
    handle->writeMode = true;
    handle->output = std::make_unique<platform::AtomicFile>(path);
    if (!handle->output->open()) {
        LibMessage("OpenTIFFWrite", 1, "%s: %s", path.c_str(), handle->output->error().c_str());
        return nullptr;
    }
    OpenOptions options(handle.get());
    // libtiff writes to the temporary path, so the target is untouched until CloseTIFF commits.
    handle->tiff = libtiff().TIFFOpenExt(handle->output->tempPath().c_str(), "w", options.options);
    if (!handle->tiff || handle->errorSeen) return nullptr;
    return handle;
}

int CloseTIFF(TIFFHandlePtr handle) {
    if (!handle) return kImageOk;
    ErrorScope scope(*handle);
    // For a write handle this flushes buffered data and a directory still pending, so errors can
    // appear here for the first time. It has to come before commit, or an incomplete file could
    // replace the target.
    libtiff().TIFFClose(handle->tiff);
    handle->tiff = nullptr;
    if (scope.failed()) return kImageTiffError;
    if (handle->output && !handle->output->commit()) {
        LibMessage("CloseTIFF", 1, "%s", handle->output->error().c_str());
        return kImageTiffError;
    }
    return kImageOk;
}

int NextTIFFImage(TIFFHandle& handle) {
    if (handle.writeMode) {
        LibMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
        return kImageUnsupported;
    }
    ErrorScope scope(handle);
    // TIFFReadDirectory answers 0 both after the last page and on an error; the flag tells the two
    // apart.
    const int more = libtiff().TIFFReadDirectory(handle.tiff);
    if (scope.failed()) return kImageTiffError;
    return more ? 1 : 0;
}

bool GetTIFFCompression(TIFFHandle& handle, std::uint16_t& value) {
    // Read into a local so that the caller's value survives a missing tag.
    std::uint16_t v = 0;
    if (!libtiff().TIFFGetField(handle.tiff, TIFFTAG_COMPRESSION, &v)) return false;
    value = v;
    return true;
}

int CountTIFFPages(TIFFHandle& handle) {
    ErrorScope scope(handle);
    const tdir_t n = libtiff().TIFFNumberOfDirectories(handle.tiff);
    // The count is limited to INT_MAX so that it cannot become negative and look like an error
    // code.
    return scope.failed() ? kImageTiffError : int(std::min<tdir_t>(n, INT_MAX));
}

int SetTIFFPage(TIFFHandle& handle, int index) {
    // Tested before the cast to the unsigned tdir_t, which would turn -1 into a very large page
    // number.
    if (index < 0) return kImageUnsupported;
    ErrorScope scope(handle);
    const int ok = libtiff().TIFFSetDirectory(handle.tiff, tdir_t(index));
    return ok && !scope.failed() ? kImageOk : kImageTiffError;
}

bool GetTIFFPageSize(TIFFHandle& handle, std::uint32_t& width, std::uint32_t& height) {
    // When only the length is missing, width has already been overwritten although the answer is
    // false.
    return libtiff().TIFFGetField(handle.tiff, TIFFTAG_IMAGEWIDTH, &width) &&
           libtiff().TIFFGetField(handle.tiff, TIFFTAG_IMAGELENGTH, &height);
}

namespace {

// Decodes the page strip by strip (some codecs, JBIG among them, decode whole strips only) and
// places file row i at image row i, or at height - 1 - i when the file's rows run bottom-up.
int readRows(TIFFHandle& handle, RasterImage& image, bool bottomUp, std::size_t rowBytes) {
    TIFF* t = handle.tiff;
    if (libtiff().TIFFIsTiled(t)) {
        LibMessage("LoadTIFF", 1, "tiled pages are not read");
        return kImageTiffError;
    }
    const std::uint32_t height = std::uint32_t(image.GetHeight());
    std::uint32_t rowsPerStrip = height;
    libtiff().TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A file without the tag gets libtiff's default of the largest 32-bit value, meaning one strip
    // for the page. Limiting it to height keeps the buffer to the page's size and the loop's
    // addition from overflowing.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    std::vector<std::uint8_t> strip;
    try {
        strip.resize(std::size_t(rowsPerStrip) * rowBytes);
    } catch (const std::bad_alloc&) {
        return kImageNoMemory;
    }
    // A height of 2500 with 1000 rows per strip gives strips starting at 0, 1000 and 2000, the
    // last with 500 rows.
    for (std::uint32_t first = 0; first < height; first += rowsPerStrip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - first);
        const tmsize_t want = tmsize_t(std::size_t(rows) * rowBytes);
        if (libtiff().TIFFReadEncodedStrip(t, libtiff().TIFFComputeStrip(t, first, 0), strip.data(), want) < 0 || handle.errorSeen)
            return kImageTiffError;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t i = first + r;
            // Strip rows are packed rowBytes apart, while image rows are reached through GetRow.
            // Bottom-up with height 100, file row 0 goes to image row 99. The caller has checked
            // that rowBytes fits the image's stride.
            std::memcpy(image.GetRow(int(bottomUp ? height - 1 - i : i)), strip.data() + std::size_t(r) * rowBytes, rowBytes);
        }
    }
    return kImageOk;
}

}  // namespace

int LoadTIFF(TIFFHandle& handle, RasterImage& image) {
    image.FreeImageData();
    ErrorScope scope(handle);
    TIFF* t = handle.tiff;
    std::uint32_t length = 0, width = 0;
    // Stays 0 when the tag is absent, which equals PHOTOMETRIC_MINISWHITE: a 1-bit page is then
    // kept as read and an 8-bit page inverted. TIFFGetField writes through untyped pointers, so
    // each variable must have exactly the width libtiff uses for its tag.
    std::uint16_t photometric = 0;
    libtiff().TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
    libtiff().TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    libtiff().TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    std::uint16_t bitsPerSample = 1;
    if (libtiff().TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) && bitsPerSample != 1 && bitsPerSample != 8) {
        LibMessage("LoadTIFF", 1, "Image N&B et 256 niveaux de gris seulement\n");
        return kImageUnsupported;
    }
    std::uint16_t samplesPerPixel = 1;
    libtiff().TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    if (samplesPerPixel != 1) {
        LibMessage("LoadTIFF", 1, "Image N&B et 256 niveaux de gris seulement\n");
        return kImageUnsupported;
    }
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    libtiff().TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    if (scope.failed()) return kImageTiffError;
    // RasterImage takes int dimensions; a larger value would turn negative in the casts below.
    if (width > std::uint32_t(INT_MAX) || length > std::uint32_t(INT_MAX)) return kImageUnsupported;

    const RasterType type = bitsPerSample == 1 ? RasterType::Bilevel : RasterType::Grey8;
    // CreateImage takes the height before the width.
    if (int r = CreateImage(image, int(length), int(width), type); r != kImageOk) return r;
    readResolution(t, width, image);
    const std::uint64_t rowBytes = libtiff().TIFFScanlineSize64(t);
    // readRows copies rowBytes into every image row, so a longer scanline would write past the
    // row. A 1-bit page 1001 pixels wide has 126 bytes per scanline.
    if (rowBytes == 0 || rowBytes > std::uint64_t(image.GetStride())) {
        image.FreeImageData();
        return kImageUnsupported;
    }

    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
        LibMessage("LoadTiff", 2, "Orientation non geree: %d", orientation);
    // Rows already decoded are dropped on failure, so a caller never receives half a page. Every
    // failure of readRows is answered as kImageTiffError.
    if (readRows(handle, image, orientation == ORIENTATION_BOTLEFT, std::size_t(rowBytes)) != kImageOk || scope.failed()) {
        image.FreeImageData();
        return kImageTiffError;
    }
    normalisePolarity(t, photometric, bitsPerSample, image);
    return kImageOk;
}

namespace {

// Starts at the current page without rewinding. One failing page discards those already loaded, so
// a returned list has no gaps.
std::optional<RasterImageList> loadPages(TIFFHandle& handle, bool bilevel, const AskThresholdFn& ask) {
    RasterImageList list;
    for (;;) {
        RasterImage page;
        if (LoadTIFF(handle, page) != kImageOk) return std::nullopt;
        if (bilevel) {
            switch (page.GetImageType()) {
                case RasterType::Bilevel: break;
                case RasterType::Grey8: {
                    int threshold = ops::OtsuThreshold(page);
                    // The callback sees the page while it is still grey; the conversion after it
                    // replaces the pixels in place.
                    if (ask) threshold = ask(page, threshold);
                    if (ops::ThresholdToBilevel(page, page, threshold) != kImageOk) return std::nullopt;
                    break;
                }
                default: return std::nullopt;
            }
        }
        list.AddImage(std::move(page));
        const int next = NextTIFFImage(handle);
        if (next < 0) return std::nullopt;
        if (next == 0) return list;
    }
}

}  // namespace

std::optional<RasterImageList> LoadTIFFPages(TIFFHandle& handle) { return loadPages(handle, false, {}); }

std::optional<RasterImageList> LoadTIFFPagesBilevel(TIFFHandle& handle, const AskThresholdFn& ask) {
    return loadPages(handle, true, ask);
}

std::optional<RasterImageList> LoadTIFFListBilevel(const std::filesystem::path& path, const AskThresholdFn& ask) {
    TIFFHandlePtr handle = OpenTIFFRead(path);
    if (!handle) return std::nullopt;
    auto list = LoadTIFFPagesBilevel(*handle, ask);
    // The handle is closed whether or not the pages loaded, and a failing close also discards a
    // loaded list.
    if (CloseTIFF(std::move(handle)) != kImageOk) return std::nullopt;
    return list;
}

// Sets the tags and writes the rows but leaves the directory open. WriteTIFFPage closes it for
// files of several pages; for a single page TIFFClose does so.
int CompressTIFF(const RasterImage& image, TIFFHandle& handle, TiffCompression compression) {
    const RasterType type = image.GetImageType();
    if (type != RasterType::Bilevel && type != RasterType::Grey8) {
        LibMessage("CompressTIFF", 1, "Ne gere pas ce type d'image");
        return kImageUnsupported;
    }
    ErrorScope scope(handle);
    TIFF* t = handle.tiff;
    const int width = image.GetWidth(), height = image.GetHeight();
    const bool bilevel = type == RasterType::Bilevel;
    // TIFFSetField is variadic, so the compiler does not convert the values; the casts give each
    // tag the type libtiff reads. The layout tags must be set before the first scanline, when
    // libtiff fixes strip sizes and the codec.
    libtiff().TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    libtiff().TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    libtiff().TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(compression));
    libtiff().TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    libtiff().TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    libtiff().TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bilevel ? 1 : 8));
    // Mirrors normalisePolarity: pages written this way match the in-memory convention and load
    // again without inversion.
    libtiff().TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    libtiff().TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    libtiff().TIFFSetField(t, TIFFTAG_DATETIME, dateTimeNow().c_str());
    // The returned string lives until the end of this statement, and libtiff copies the text
    // before that.
    libtiff().TIFFSetField(t, TIFFTAG_SOFTWARE, GetSoftwareName().c_str());
    if (image.GetXDpi() != 0 && image.GetYDpi() != 0) {
        // No ResolutionUnit: readers take the default, inches.
        libtiff().TIFFSetField(t, TIFFTAG_XRESOLUTION, float(image.GetXDpi()));
        libtiff().TIFFSetField(t, TIFFTAG_YRESOLUTION, float(image.GetYDpi()));
    }
    if (scope.failed()) return kImageTiffError;
    // libtiff may change the buffer it encodes from, so each row goes through a copy.
    std::vector<std::uint8_t> row(std::size_t(image.GetStride()));
    for (int y = 0; y < height; ++y) {
        std::memcpy(row.data(), image.GetRow(y), row.size());
        if (libtiff().TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0 || scope.failed()) return kImageTiffError;
    }
    return kImageOk;
}

int WriteTIFFPage(TIFFHandle& handle, const RasterImage& image, TiffCompression compression) {
    if (int r = CompressTIFF(image, handle, compression); r != kImageOk) return r;
    // A fresh scope, so that only errors from writing the directory count here.
    ErrorScope scope(handle);
    if (!libtiff().TIFFWriteDirectory(handle.tiff) || scope.failed()) return kImageTiffError;
    return kImageOk;
}

int SaveTIFFList(const std::filesystem::path& path, const RasterImageList& list, TiffCompression compression) {
    TIFFHandlePtr handle = OpenTIFFWrite(path);
    if (!handle) return kImageNoMemory;
    // Returning early destroys the handle without CloseTIFF, which discards the temporary file and
    // the pages already in it.
    for (const RasterImage& page : list)
        if (int r = WriteTIFFPage(*handle, page, compression); r != kImageOk) return r;
    return CloseTIFF(std::move(handle));
}

namespace {

int saveOne(const std::filesystem::path& path, const RasterImage& image, TiffCompression compression) {
    TIFFHandlePtr handle = OpenTIFFWrite(path);
    if (!handle) return kImageTiffError;
    // No TIFFWriteDirectory is needed after this: CloseTIFF makes libtiff write the single pending
    // directory.
    if (int r = CompressTIFF(image, *handle, compression); r != kImageOk) return r;
    return CloseTIFF(std::move(handle));
}

}  // namespace

int SaveTIFFG4(const std::filesystem::path& path, const RasterImage& image) {
    return saveOne(path, image, TiffCompression::Group4);
}

int SaveTIFFNone(const std::filesystem::path& path, const RasterImage& image) {
    return saveOne(path, image, TiffCompression::None);
}

void SetSoftwareName(std::string_view name) {
    std::lock_guard lock(g_nameMutex);
    // substr stops at the end of a shorter name, and assign copies the text, so the caller's
    // buffer need not outlive the call.
    g_softwareName.assign(name.substr(0, 256));
}

// Returns a copy made under the lock, which stays valid when another thread sets a new name.
std::string GetSoftwareName() {
    std::lock_guard lock(g_nameMutex);
    return g_softwareName;
}

}  // namespace imaging::io
