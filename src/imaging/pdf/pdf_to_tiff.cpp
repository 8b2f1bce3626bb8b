#include "imaging/pdf/pdf_to_tiff.h"

#include <dlfcn.h>
#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <atomic>
#include <string>
#include <type_traits>

#include "imaging/diagnostics.h"
#include "imaging/io/tiff_file.h"
#include "platform/file_reading.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "platform/temp_files.h"

namespace imaging::pdf {
namespace fs = std::filesystem;
namespace {

// The interpreter library is loaded on the first conversion, not with the program: it and the
// libraries it needs take longer to map and relocate than the rest of a command-line tool's start.
struct LoadedLibgs {
    GhostscriptEntryPoints entryPoints{};
    bool loaded = false;

    LoadedLibgs() {
        void* lib = ::dlopen(QV_LIBGS_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            LibMessage("ConvertPdfToTiff", 1, "cannot load the interpreter library: %s", ::dlerror());
            return;
        }
        loaded = bind(lib, entryPoints.newInstance, "gsapi_new_instance") &&
                 bind(lib, entryPoints.setArgEncoding, "gsapi_set_arg_encoding") &&
                 bind(lib, entryPoints.setStdio, "gsapi_set_stdio_with_handle") &&
                 bind(lib, entryPoints.initWithArgs, "gsapi_init_with_args") &&
                 bind(lib, entryPoints.exit, "gsapi_exit") && bind(lib, entryPoints.deleteInstance, "gsapi_delete_instance");
    }
    template <class Fn>
    static bool bind(void* lib, Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(::dlsym(lib, name));
        if (!fn) LibMessage("ConvertPdfToTiff", 1, "the interpreter library lacks %s", name);
        return fn != nullptr;
    }
};

// The entry points keep the types the library's header declares.
static_assert(std::is_same_v<decltype(&gsapi_new_instance), decltype(GhostscriptEntryPoints::newInstance)>);
static_assert(std::is_same_v<decltype(&gsapi_set_arg_encoding), decltype(GhostscriptEntryPoints::setArgEncoding)>);
static_assert(std::is_same_v<decltype(&gsapi_set_stdio_with_handle), decltype(GhostscriptEntryPoints::setStdio)>);
static_assert(std::is_same_v<decltype(&gsapi_init_with_args), decltype(GhostscriptEntryPoints::initWithArgs)>);
static_assert(std::is_same_v<decltype(&gsapi_exit), decltype(GhostscriptEntryPoints::exit)>);
static_assert(std::is_same_v<decltype(&gsapi_delete_instance), decltype(GhostscriptEntryPoints::deleteInstance)>);

// The loaded library's entry points, or null when it could not be loaded.
const GhostscriptEntryPoints* libgs() {
    static const LoadedLibgs library;
    return library.loaded ? &library.entryPoints : nullptr;
}

// Null: the library's, loaded when first needed.
std::atomic<const GhostscriptEntryPoints*> g_entryPoints{nullptr};

// The interpreter's console: nothing to read; what it prints goes to the log, its error
// stream at warning level.
int readNothing(void*, char*, int) { return 0; }

int printOutput(void*, const char* text, int length) {
    LibMessage("Ghostscript", 3, "%.*s", length, text);
    return length;
}

int printError(void*, const char* text, int length) {
    LibMessage("Ghostscript", 2, "%.*s", length, text);
    return length;
}

std::string doublePercent(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// A name the interpreter could take for a pipe or a device rather than a file: the text, or any
// of its parts, begins with '|' or '%'.
bool refusedName(const fs::path& p) {
    if (p.empty()) return true;
    for (const fs::path& part : fs::absolute(p)) {
        const std::string& s = part.native();
        if (!s.empty() && (s.front() == '|' || s.front() == '%')) return true;
    }
    const char first = p.native().front();
    return first == '|' || first == '%';
}

// The interpreter answers success for a PDF in which it found nothing to render; only a TIFF
// with at least one page counts. An empty output (a cut PDF) is no TIFF and is not opened as one.
bool holdsPages(const fs::path& tiff) {
    std::error_code ec;
    if (fs::file_size(tiff, ec) == 0 || ec) return false;
    io::TIFFHandlePtr handle = io::OpenTIFFRead(tiff);
    return handle && io::CountTIFFPages(*handle) > 0;
}

// The name by which the interpreter reaches a file this process holds open: its arguments are
// UTF-8 while a file's name need not be, and the file it reads is then the one checked here.
fs::path byDescriptor(int fd, const fs::path& name) {
    const fs::path link = "/proc/self/fd/" + std::to_string(fd);
    std::error_code ec;
    return fd >= 0 && fs::exists(link, ec) ? link : name;
}

// The interpreter's result codes in words.
std::string resultText(int code) {
    switch (code) {
        case gs_error_Fatal: return "a fatal error: the file is damaged or no PDF";
        case gs_error_undefinedfilename: return "the file was not found";
        case gs_error_invalidfileaccess: return "the file may not be read or written";
        case gs_error_ioerror: return "a read or write error";
        case gs_error_VMerror: return "not enough memory";
        case gs_error_syntaxerror: return "a syntax error in the file";
        case gs_error_limitcheck: return "a limit of the interpreter was passed";
        case gs_error_typecheck:
        case gs_error_rangecheck:
        case gs_error_undefined: return "the file holds something the interpreter cannot read";
        default: return "an error of the interpreter";
    }
}

// Runs the interpreter: 0 (or its quit code, which counts as success) is replaced by the
// result of shutting it down.
int runInterpreter(const GhostscriptEntryPoints& gs, std::vector<std::string> args, const fs::path& pdf) {
    void* instance = nullptr;
    int r = gs.newInstance(&instance, nullptr);
    if (r < 0) {
        LibMessage("ConvertPdfToTiff", 1, "no interpreter instance (%d)", r);
        return r;
    }
    gs.setStdio(instance, &readNothing, &printOutput, &printError, nullptr);
    r = gs.setArgEncoding(instance, GS_ARG_ENCODING_UTF8);
    if (r == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        r = gs.initWithArgs(instance, int(argv.size()), argv.data());
    }
    const int e = gs.exit(instance);
    if (r == 0 || r == gs_error_Quit) r = e;
    gs.deleteInstance(instance);
    if (r != 0) LibMessage("ConvertPdfToTiff", 3, "%s: interpreter result %d", pdf.c_str(), r);
    return r;
}

// Logs why and shows it under the failure message, so that the user learns what to change (a
// folder the TIFF cannot be written into, a PDF that cannot be read).
bool fail(const std::string& why) {
    LibMessage("ConvertPdfToTiff", 1, "%s", why.c_str());
    platform::MessageBoxText(platform::loadQString(kPdfConversionFailedStringId) + "\n" + QString::fromStdString(why),
                             platform::MessageIcon::Error);
    return false;
}

class HeadlessUi final : public PdfConversionUi {
public:
    ExistingTiff askExistingTiff(const fs::path&) override { return ExistingTiff::Convert; }
    void showProgress(const fs::path&, const fs::path&) override {}
    void hideProgress() override {}
};

}  // namespace

const GhostscriptEntryPoints* SetGhostscriptEntryPoints(const GhostscriptEntryPoints* entryPoints) {
    return g_entryPoints.exchange(entryPoints);
}

bool FileExists(const fs::path& path) {
    platform::FileLoadFailure failure;
    return platform::openRegularFile(path, failure).isOpen();
}

std::vector<std::string> GhostscriptArguments(const fs::path& pdf, const fs::path& output) {
    return {"Quintavera",     "-dNOPAUSE", "-dBATCH",
            "-dSAFER",        "-sDEVICE=tiffg4", "-r" + std::to_string(kConversionDpi),
            "-sOutputFile=" + doublePercent(output.native()), pdf.native()};
}

bool ConvertPdfToTiff(const fs::path& pdf, const fs::path& tiff, PdfConversionUi* ui) {
    HeadlessUi headless;
    if (!ui) ui = &headless;
    for (const fs::path& name : {pdf, tiff})
        if (refusedName(name)) return fail(name.string() + ": the name would reach a pipe or a device, not a file");
    std::error_code ec;
    const fs::path source = fs::canonical(pdf, ec);
    if (ec) return fail(pdf.string() + ": " + ec.message());
    // Only a regular file is read: the interpreter would wait for ever on a FIFO.
    platform::FileLoadFailure failure;
    const platform::FileDescriptor input = platform::openRegularFile(source, failure);
    if (!input.isOpen()) return fail(pdf.string() + ": " + failure.detail);
    const fs::path target = fs::weakly_canonical(fs::absolute(tiff, ec), ec);
    if (ec) return fail(tiff.string() + ": " + ec.message());

    if (FileExists(target)) {
        switch (ui->askExistingTiff(target)) {
            case ExistingTiff::Cancel: return false;
            case ExistingTiff::UseExisting: return true;
            case ExistingTiff::Convert: fs::remove(target, ec); break;
        }
    }
    platform::AtomicFile output(target);
    if (!output.open()) return fail(target.string() + ": " + output.error());
    const GhostscriptEntryPoints* gs = g_entryPoints.load();
    if (!gs) gs = libgs();
    if (!gs) return fail("the PDF interpreter library cannot be loaded");
    ui->showProgress(source, target);
    const int r = runInterpreter(*gs,
                                 GhostscriptArguments(byDescriptor(input.get(), source),
                                                      byDescriptor(output.descriptor(), output.tempPath())),
                                 source);
    ui->hideProgress();
    if (r != 0) return fail(source.string() + ": the PDF interpreter could not render it: " + resultText(r));
    if (!holdsPages(output.tempPath()))
        return fail(source.string() + ": no page could be rendered (the PDF is damaged, cut short or empty)");
    if (!output.commit()) return fail(target.string() + ": " + output.error());
    return true;
}

}  // namespace imaging::pdf
