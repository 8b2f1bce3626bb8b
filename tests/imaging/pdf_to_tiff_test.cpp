// PDF to TIFF: real conversions of PDFs drawn in the test, names that mean something to the
// interpreter, an existing TIFF file, and the interpreter's results.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <fstream>

#include "image_fixtures.h"
#include "imaging/io/image_files.h"
#include "imaging/io/tiff_file.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace imaging::pdf {
namespace {
namespace fs = std::filesystem;

// A Letter PDF of `pages` pages; page k holds k + 1 black bars across its top.
// Written by its bytes: the name need not be UTF-8.
void writePdf(const fs::path& path, int pages) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, since locals are destroyed
        // in reverse order. Only then is the PDF complete in `pdf`; saving the bytes inside the
        // block would store an unfinished file.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dpi one painter unit is one point, and with zero margins the origin is the corner
        // of the sheet. A rectangle at 72 therefore starts exactly one inch in, which the pixel
        // checks rely on.
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int p = 0; p < pages; ++p) {
            if (p > 0) writer.newPage();
            // Bars start 36 points apart and are 18 high, so white of the same height separates
            // them and each one is a run of its own.
            for (int k = 0; k <= p; ++k) painter.fillRect(QRect(72, 72 + 36 * k, 400, 18), Qt::black);
        }
    }
    std::ofstream(path, std::ios::binary).write(pdf.constData(), pdf.size());
}

// Black pixels in column x of a Bilevel page, as runs "start-end" (end exclusive).
std::string runsInColumn(const RasterImage& page, int x) {
    std::string out;
    int start = -1;
    // The loop goes one row past the bottom, where `black` is false, so a run that touches the
    // lower edge is closed too. The bound is tested first, so that extra row is never read.
    for (int y = 0; y <= page.GetHeight(); ++y) {
        const bool black = y < page.GetHeight() && testing::pixelAt(page, x, y);
        if (black && start < 0) start = y;
        if (!black && start >= 0) {
            // Black rows 3 and 4 give "3-5 ". The blank follows the last run as well, so expected
            // strings end in one.
            out += std::to_string(start) + "-" + std::to_string(y) + " ";
            start = -1;
        }
    }
    return out;
}

// Answers with a preset choice and logs the callbacks in order. Only file names are logged, so
// expectations do not depend on the temporary folder.
class RecordingUi : public PdfConversionUi {
public:
    ExistingTiff answer = ExistingTiff::Convert;
    std::vector<std::string> calls;
    ExistingTiff askExistingTiff(const fs::path& tiff) override {
        calls.push_back("ask " + tiff.filename().string());
        return answer;
    }
    void showProgress(const fs::path& pdf, const fs::path& tiff) override {
        calls.push_back("show " + pdf.filename().string() + " -> " + tiff.filename().string());
    }
    void hideProgress() override { calls.push_back("hide"); }
};

TEST(PdfToTiff, TwoPagesBecomeTwoGroup4PagesAt350Dpi) {
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir();
    writePdf(dir / "score.pdf", 2);
    RecordingUi ui;
    ASSERT_TRUE(ConvertPdfToTiff(dir / "score.pdf", dir / "score.tif", &ui));
    // No "ask" appears because no score.tif existed beforehand; the question belongs to an
    // existing file only.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"show score.pdf -> score.tif", "hide"}));
    EXPECT_TRUE(services.boxes.shown.empty());

    io::ImageFormat format = 0;
    auto pages = io::LoadImageList(dir / "score.tif", &format);
    ASSERT_TRUE(pages);
    EXPECT_EQ(format, io::kFormatTiffG4);
    ASSERT_EQ(pages->GetImageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const RasterImage& page = pages->GetListImage(p);
        EXPECT_EQ(page.GetImageType(), RasterType::Bilevel);
        EXPECT_EQ(page.GetWidth(), 2975) << "8.5 in at 350 dpi";
        EXPECT_EQ(page.GetHeight(), 3850) << "11 in at 350 dpi";
        EXPECT_EQ(page.GetXDpi(), 350);
        EXPECT_EQ(page.GetYDpi(), 350);
    }
    // Bars of 18 pt at 1 in, 1.5 in: 350 / 72 px per point.
    EXPECT_EQ(runsInColumn(pages->GetListImage(0), 1000), "350-438 ");
    // Column 1000 crosses the bars, which span 72 to 472 pt, about 350 to 2294 px. A height of 18
    // pt is 87.5 px, so the first bar ends at 437.5 and its half-covered last row counts as black:
    // 438. The second starts at 108 pt, which is 525 px, and ends at 612.5, hence 613.
    EXPECT_EQ(runsInColumn(pages->GetListImage(1), 1000), "350-438 525-613 ");
    // Nothing but the TIFF was added to the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(PdfToTiff, NamesWithSpacesPercentAndNonAsciiLetters) {
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir() / "Noten 100% fertig";
    fs::create_directories(dir);
    // The last name is Latin-1, not UTF-8: the interpreter's arguments are UTF-8 and never carry it.
    for (const char* name : {"Sonate in d %d.pdf", "Étude n°3 – Chopin.pdf", "-dNOSAFER.pdf", "@args.pdf", "\xC9tude.pdf"}) {
        // Each name could be misread on its way to the interpreter: "%d" in an output name is a
        // page number pattern, a leading dash marks an option and a leading "@" a file of
        // arguments. The folder's own percent sign has to survive as well.
        SCOPED_TRACE(name);
        const fs::path pdf = dir / name;
        writePdf(pdf, 1);
        fs::path tiff = pdf;
        tiff.replace_extension(".tif");
        ASSERT_TRUE(ConvertPdfToTiff(pdf, tiff));
        auto pages = io::LoadImageList(tiff, nullptr);
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->GetImageCount(), 1);
    }
    EXPECT_TRUE(services.boxes.shown.empty());
    // Names the interpreter reads as a pipe or a device are refused, before it runs.
    for (const char* name : {"|echo.pdf", "%stdout.pdf"}) {
        const fs::path pdf = dir / name;
        // The PDF really exists and is whole, so the refusal can only come from its name.
        writePdf(pdf, 1);
        EXPECT_FALSE(ConvertPdfToTiff(pdf, dir / "out.tif")) << name;
        // The same name is now tried as the output, with a PDF that converted well above.
        EXPECT_FALSE(ConvertPdfToTiff(dir / "Sonate in d %d.pdf", dir / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "out.tif"));
    // Two names, each refused once as PDF and once as TIFF, give four boxes; the successes before
    // them gave none.
    EXPECT_EQ(services.boxes.shown.size(), 4u);
}

TEST(PdfToTiff, RelativeNamesAreMadeAbsoluteButPipeAndDeviceNamesAreRefused) {
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir();
    writePdf(dir / "a.pdf", 1);
    // The working directory belongs to the whole process. The three calls therefore only store
    // their results, and the checks wait until the old directory is back.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const bool relative = ConvertPdfToTiff("a.pdf", "a.tif");
    const bool pipe = ConvertPdfToTiff("a.pdf", "|cat > a.tif");
    const bool device = ConvertPdfToTiff("%stdin", "b.tif");
    fs::current_path(before);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(fs::exists(dir / "a.tif"));
    EXPECT_FALSE(pipe);
    EXPECT_FALSE(device);
    ASSERT_EQ(services.boxes.shown.size(), 2u);
    // The pipe case ran before the device case, so its box is the first. It quotes the name as the
    // caller gave it, not an absolute form.
    EXPECT_EQ(services.boxes.shown[0].text,
              "PDF to Tiff conversion failed.\n|cat > a.tif: the name would reach a pipe or a device, not a file");
    EXPECT_EQ(services.boxes.shown[0].icon, platform::MessageIcon::Error);
}

// A TIFF that cannot be written beside its PDF (a folder that is none here; a read-only folder
// alike) is named with the reason under the failure message, and nothing is rendered.
TEST(PdfToTiff, AFolderTheTiffCannotGoIntoIsNamedWithTheReason) {
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir();
    writePdf(dir / "s.pdf", 1);
    // A plain file stands where the folder should be, so creating s.tif below it fails whatever
    // the user's permissions are.
    testing::writeFile(dir / "plain", std::vector<std::uint8_t>{'x'});
    EXPECT_FALSE(ConvertPdfToTiff(dir / "s.pdf", dir / "plain" / "s.tif"));
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    const std::string text = services.boxes.shown[0].text.toStdString();
    const std::string head = "PDF to Tiff conversion failed.\n" + (dir / "plain" / "s.tif").string() + ": ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // The reason's wording is left open; the test only asks that some text follows the path.
    EXPECT_GT(text.size(), head.size()) << "the reason";
}

TEST(PdfToTiff, ArgumentsKeepSaferAndDoublePercentInTheOutputOnly) {
    // The interpreter treats the output name as a pattern in which "%%" stands for one percent
    // sign, while the input name is taken literally and must stay as it is. The first element
    // fills the place of the program name, as in argv.
    EXPECT_EQ(GhostscriptArguments("/m/50%.pdf", "/m/.50%.tif.ABCDEF"),
              (std::vector<std::string>{"Quintavera", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r350",
                                        "-sOutputFile=/m/.50%%.tif.ABCDEF", "/m/50%.pdf"}));
}

TEST(PdfToTiff, BrokenPdfFailsAndLeavesNoTiff) {
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir();
    // A PDF header followed by a string that is never closed: a regular file, but without a single
    // page.
    testing::writeFile(dir / "broken.pdf", std::vector<std::uint8_t>{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '(', '\n'});
    EXPECT_FALSE(ConvertPdfToTiff(dir / "broken.pdf", dir / "broken.tif"));
    EXPECT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "broken.tif"));
    // Only broken.pdf is left, so the temporary output is gone as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_FALSE(ConvertPdfToTiff(dir / "missing.pdf", dir / "missing.tif"));
}

// What is no regular PDF fails at once with a line that names the PDF and says what is wrong;
// nothing names the interpreter's temporary output.
TEST(PdfToTiff, FailuresNameThePdfAndSayWhy) {
    testing_support::FakeServices services;
    const fs::path dir = testing_support::testTempDir();
    writePdf(dir / "whole.pdf", 2);
    const std::vector<std::uint8_t> whole = testing::readFile(dir / "whole.pdf");
    // A PDF keeps its cross-reference table and trailer at the end, so the first third of the file
    // lacks both.
    testing::writeFile(dir / "cut.pdf", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3)));
    // Opening a pipe for reading normally blocks until a writer comes. The file type has to be
    // checked before the PDF is opened, or this case would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.pdf");
    struct Case {
        const char* name;
        const char* why;
    };
    for (const Case c : {Case{"pipe.pdf", "not a regular file"}, Case{"folder.pdf", "not a regular file"},
                         Case{"cut.pdf", "damaged"}}) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the log is searched for this file's messages only.
        const testing::CapturedMessages messages;
        EXPECT_FALSE(ConvertPdfToTiff(dir / c.name, dir / "out.tif"));
        const std::string log = messages.text();
        EXPECT_NE(log.find((dir / c.name).string() + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(log.find(".qvsave"), std::string::npos) << log;
    }
    EXPECT_FALSE(fs::exists(dir / "out.tif"));
}

// Plays the interpreter: scripted results, a record of the calls, and a one-page TIFF written
// to the output file unless `rendersNothing`.
struct FakeInterpreter {
    // The entry points are plain function pointers and cannot carry an object, so script and
    // record are static. They outlive a test: whatever one test sets, the next one finds unless it
    // is reset.
    static inline int newResult = 0, initResult = 0, exitResult = 0;
    static inline bool rendersNothing = false;

    static void writeOutput(int argc, char** argv) {
        for (int i = 0; i < argc; ++i) {
            std::string a = argv[i];
            if (a.rfind("-sOutputFile=", 0) != 0) continue;
            std::string path;
            // The prefix "-sOutputFile=" is 13 characters long, so the path starts at index 13.
            // Skipping the second of two percent signs turns "/m/.50%%.tif" back into
            // "/m/.50%.tif".
            for (std::size_t k = 13; k < a.size(); ++k) {
                path += a[k];
                if (a[k] == '%') ++k;  // "%%" is one '%'
            }
            io::SaveTIFFG4(path, NewBilevelImage(8, 8));
        }
    }

    static inline std::vector<std::string> calls;
    // Runs inside init before any output is written, so a test can look at the folder as the
    // converter left it.
    static inline std::function<void()> duringInit;
    // Only its address matters, as a handle that is not null; the other entry points ignore it.
    static inline int instance = 0;
    // The two setup calls, for encoding and standard streams, are not recorded, so expected lists
    // hold only new, init, exit and delete. Of the encodings, only 1 is accepted.
    static constexpr GhostscriptEntryPoints kEntryPoints = {
        [](void** i, void*) {
            calls.push_back("new");
            *i = newResult < 0 ? nullptr : &instance;
            return newResult;
        },
        [](void*, int encoding) { return encoding == 1 ? 0 : -1; },
        [](void*, int (*)(void*, char*, int), int (*)(void*, const char*, int), int (*)(void*, const char*, int), void*) {
            return 0;
        },
        [](void*, int argc, char** argv) {
            calls.push_back("init");
            if (duringInit) duringInit();
            // The output is written even when `initResult` reports a failure, so failing cases
            // also show that the converter discards a file already rendered.
            if (!rendersNothing) writeOutput(argc, argv);
            return initResult;
        },
        [](void*) {
            calls.push_back("exit");
            return exitResult;
        },
        [](void*) { calls.push_back("delete"); },
    };
};

// Puts the fake interpreter in place for each test and restores the earlier entry points
// afterwards; without that, later tests in the same process would not reach the real one.
class PdfToTiffResults : public ::testing::Test {
protected:
    // The three result codes are not reset here, so each test has to set them itself.
    void SetUp() override {
        FakeInterpreter::calls.clear();
        FakeInterpreter::duringInit = nullptr;
        FakeInterpreter::rendersNothing = false;
        m_previous = SetGhostscriptEntryPoints(&FakeInterpreter::kEntryPoints);
        dir = testing_support::testTempDir();
        // Four bytes are enough, since the fake never reads its input.
        testing::writeFile(dir / "s.pdf", std::vector<std::uint8_t>{'%', 'P', 'D', 'F'});
    }
    void TearDown() override { SetGhostscriptEntryPoints(m_previous); }
    fs::path dir;
    testing_support::FakeServices services;

private:
    const GhostscriptEntryPoints* m_previous = nullptr;
};

TEST_F(PdfToTiffResults, QuitCodeCountsAsSuccessOnlyWithACleanExit) {
    struct Case {
        int newResult, initResult, exitResult;
        bool ok;
        std::vector<std::string> calls;
    };
    // An init result of 0 or -101, the quit code, succeeds only if exit returns 0; -100 fails even
    // with a clean exit. When creation fails there is no instance, so neither exit nor delete may
    // follow.
    const Case cases[] = {
        {0, 0, 0, true, {"new", "init", "exit", "delete"}},
        {0, -101, 0, true, {"new", "init", "exit", "delete"}},
        {0, -101, -1, false, {"new", "init", "exit", "delete"}},
        {0, 0, -1, false, {"new", "init", "exit", "delete"}},
        {0, -100, 0, false, {"new", "init", "exit", "delete"}},
        {-1, 0, 0, false, {"new"}},
    };
    for (const Case& c : cases) {
        FakeInterpreter::newResult = c.newResult;
        FakeInterpreter::initResult = c.initResult;
        FakeInterpreter::exitResult = c.exitResult;
        FakeInterpreter::calls.clear();
        services.boxes.shown.clear();
        // Successful rows leave s.tif behind. Without removing it, the next row would start with
        // an existing file and its check could mistake the old output for a new one.
        fs::remove(dir / "s.tif");
        EXPECT_EQ(ConvertPdfToTiff(dir / "s.pdf", dir / "s.tif"), c.ok) << c.initResult << " " << c.exitResult;
        EXPECT_EQ(FakeInterpreter::calls, c.calls);
        EXPECT_EQ(fs::exists(dir / "s.tif"), c.ok);
        EXPECT_EQ(services.boxes.shown.size(), c.ok ? 0u : 1u);
    }
}

TEST_F(PdfToTiffResults, SuccessWithoutAnyPageIsAFailure) {
    FakeInterpreter::newResult = FakeInterpreter::initResult = FakeInterpreter::exitResult = 0;
    // All three results say success, so only a look at the output itself can reveal the failure.
    FakeInterpreter::rendersNothing = true;
    EXPECT_FALSE(ConvertPdfToTiff(dir / "s.pdf", dir / "s.tif"));
    EXPECT_FALSE(fs::exists(dir / "s.tif"));
    EXPECT_EQ(services.boxes.shown.size(), 1u);
}

TEST_F(PdfToTiffResults, ExistingTiffIsKeptReplacedOrTheAdditionCancelled) {
    FakeInterpreter::newResult = FakeInterpreter::initResult = FakeInterpreter::exitResult = 0;
    RecordingUi ui;
    // These bytes are no TIFF, yet keeping the file counts as success: it is neither checked nor
    // changed.
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    testing::writeFile(dir / "s.tif", old);

    ui.answer = ExistingTiff::UseExisting;
    EXPECT_TRUE(ConvertPdfToTiff(dir / "s.pdf", dir / "s.tif", &ui));
    EXPECT_TRUE(FakeInterpreter::calls.empty()) << "no interpreter is created";
    EXPECT_EQ(testing::readFile(dir / "s.tif"), old);

    ui.answer = ExistingTiff::Cancel;
    EXPECT_FALSE(ConvertPdfToTiff(dir / "s.pdf", dir / "s.tif", &ui));
    EXPECT_TRUE(FakeInterpreter::calls.empty());
    EXPECT_TRUE(services.boxes.shown.empty()) << "cancelling is not a failure";

    // Converting again deletes the old file before the interpreter runs, so a failure leaves none.
    ui.answer = ExistingTiff::Convert;
    FakeInterpreter::initResult = -100;
    // Starts as true, so the check below also fails if the hook never runs.
    bool existedDuringInit = true;
    FakeInterpreter::duringInit = [&] { existedDuringInit = fs::exists(dir / "s.tif"); };
    EXPECT_FALSE(ConvertPdfToTiff(dir / "s.pdf", dir / "s.tif", &ui));
    EXPECT_FALSE(existedDuringInit);
    EXPECT_FALSE(fs::exists(dir / "s.tif"));
    // One recorder serves all three rounds: each asks once, and only the third gets as far as
    // showing progress, which is hidden again although the conversion fails.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"ask s.tif", "ask s.tif", "ask s.tif", "show s.pdf -> s.tif", "hide"}));
}

}  // namespace
}  // namespace imaging::pdf
