// The recognition file list, its page source, and the Begin Recognition model: rows from image
// files and PDFs, the buttons, moving rows, handing the rows to the document's list, and merging
// every listed page into one TIFF file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "../../support/fakes.h"
#include "imaging/bilevel_page.h"
#include "imaging/io/tiff_file.h"
#include "imaging/pdf/pdf_to_tiff.h"
#include "imaging/raster_image_list.h"
#include "platform/strings.h"
#include "recognition/score/begin_recognition.h"
#include "recognition/score/page_source.h"
#include "recognition/score/recog_file_list.h"
#include "recognition/score/ui/begin_recognition_dialog.h"
#include "resources/blobs.h"

namespace recognition::score {
namespace {

namespace fs = std::filesystem;

// A small black-and-white page whose ink marks it: a bar `mark` pixels wide on row 2.
imaging::RasterImage markedPage(int mark, int dpi = 300) {
    // The caller must keep `mark` within the page width, since the loop that draws the bar has no
    // bound of its own and markOf() stops counting at the width.
    imaging::RasterImage image = imaging::NewBilevelImage(40, 64);
    imaging::SetBilevelPolarity(image, imaging::PagePolarity::BlackIsOne);
    // The whole stride is cleared, padding included, so that with 1 as black the page is white
    // everywhere before the bar is drawn.
    for (int y = 0; y < image.GetHeight(); ++y) std::fill_n(image.GetRow(y), image.GetStride(), std::uint8_t(0));
    // The leftmost pixel is the top bit of its byte: x = 9 falls in byte 1 with mask 0x80 >> 1 =
    // 0x40.
    for (int x = 0; x < mark; ++x) image.GetRow(2)[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    image.SetXDpi(dpi);
    image.SetYDpi(dpi);
    return image;
}

// The mark of a page read back: the length of the bar on row 2.
int markOf(const imaging::RasterImage& image) {
    // Counting stops at the first 0 bit. A mark of 6 gives a first byte of 0xFC: bits 0 to 5 are
    // set, bit 6 is clear, and 6 is returned. A blank row gives 0, and so does a page held with 0
    // as black, because its bar then starts with a 0 bit.
    int n = 0;
    while (n < image.GetWidth() && (image.GetRow(2)[n >> 3] >> (7 - (n & 7)) & 1)) ++n;
    return n;
}

// Owns a folder of its own for as long as it lives and deletes it with everything inside, so paths
// taken from it must not be used after it goes out of scope.
class TempFolder {
public:
    TempFolder() {
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // apart several folders made by one program.
        m_dir = fs::temp_directory_path() / ("qv-begin-recog-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count));
        fs::create_directories(m_dir);
    }
    ~TempFolder() {
        // The calls that take an error code report failure through it instead of throwing, which a
        // destructor must not do.
        std::error_code ec;
        // A test may have taken the write permission away from the folder. Without it the entries
        // inside could not be deleted, so the owner's rights come back first.
        fs::permissions(m_dir, fs::perms::owner_all, ec);
        fs::remove_all(m_dir, ec);
    }
    fs::path operator/(const std::string& name) const { return m_dir / name; }
    const fs::path& path() const { return m_dir; }

private:
    fs::path m_dir;
    static inline int s_count = 0;
};

// A TIFF file of pages marked 1, 2, ... `pages`, marks starting at `firstMark`.
QString writeTiff(const fs::path& path, int pages, int firstMark = 1, int dpi = 300) {
    imaging::RasterImageList list;
    // With two pages and a first mark of 5 the marks are 5 and 6, so a mark tells both which page
    // was read and, where the ranges differ, which file it came from.
    for (int i = 0; i < pages; ++i) list.AddImage(markedPage(firstMark + i, dpi));
    // EXPECT rather than ASSERT: an ASSERT returns without a value, which a function returning a
    // QString cannot do.
    EXPECT_EQ(imaging::io::SaveTIFFList(path, list, imaging::io::TiffCompression::Group4), 0);
    return QString::fromStdString(path.string());
}

std::vector<int> marksOfFile(const fs::path& path) {
    std::vector<int> marks;
    // Pages are counted from 0 here, and the loop ends only when a load reports a non-zero result.
    // The end of the file and an unreadable page therefore look the same, and a missing file gives
    // an empty list.
    for (int i = 0;; ++i) {
        imaging::BilevelPage p = imaging::LoadBilevelPage(path, i);
        if (p.result != 0) break;
        marks.push_back(markOf(p.image));
    }
    return marks;
}

// A page's paper class follows its longer side, in the classes new scores use (1 Letter, 2 A4,
// 3 Legal, 4 larger), and its orientation which side that is.
TEST(RecognitionPageRecord, PaperClassAndOrientationFollowTheLongerSide) {
    // The class depends on inches, not pixels: 4200 / 300 and 1008 / 72 are both 14 inches, so
    // both rows expect class 3. Orientation 1 goes with a taller page and 2 with a wider one.
    const struct {
        int width, height, dpi;
        int paperClass, orientation;
    } cases[] = {
        {2550, 3300, 300, 1, 1},  // Letter
        {2480, 3508, 300, 2, 1},  // A4
        {2550, 4200, 300, 3, 1},  // Legal
        {4200, 2550, 300, 3, 2},  // Legal, landscape
        {612, 1008, 72, 3, 1},    // Legal at 72 dpi
        {3300, 5100, 300, 4, 1},  // tabloid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.dpi);
        recognition::score::RecognitionPageRecord r;
        // CreateImage() takes the height before the width, the reverse of the table. Swapping them
        // would turn each portrait row into a landscape one.
        ASSERT_EQ(imaging::CreateImage(r.image, c.height, c.width, imaging::RasterType::Bilevel), imaging::kImageOk);
        r.image.SetXDpi(c.dpi);
        r.image.SetYDpi(c.dpi);
        // The size and resolution have to be on the image before this call, because the paper
        // class is worked out from both.
        recognition::score::setRecordPaper(r);
        EXPECT_EQ(r.paperClass, c.paperClass);
        EXPECT_EQ(r.orientation, c.orientation);
    }
}

TEST(RecogFileList, IteratesOwnsAndHandsOverItsEntries) {
    CRecogFileList list;
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Current(), nullptr);
    list.Append(RecognitionPage::Title("Part"));
    list.Append(std::make_unique<RecognitionPage>("a.tif", 1));
    list.Append(std::make_unique<RecognitionPage>("a.tif", 2));
    // First() also places the list's cursor, which is why Current() returns the same entry just
    // after it and Next() goes on from there.
    RecognitionPage* first = list.First();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isTitle());
    EXPECT_EQ(first->name(), "Part");
    EXPECT_EQ(list.Current(), first);
    EXPECT_EQ(list.Next()->page(), 1);
    EXPECT_EQ(list.Next()->page(), 2);
    // Running off the end clears the cursor, so Current() is null too and not still the last
    // entry.
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_EQ(list.Current(), nullptr);

    CRecogFileList other;
    // The entries change owner here instead of being copied: `list` ends up empty and `other`
    // holds all three.
    other.AppendAll(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(other.size(), 3u);
    other.DeleteAll();
    EXPECT_EQ(other.First(), nullptr);
}

TEST(RecogFileList, AnEntryLoadsItsPageOnFirstUseAndAMissingFileLeavesThePaneEmpty) {
    TempFolder dir;
    writeTiff(dir / "two.tif", 2, 5);
    // Entries count pages from 1, so this is the page marked 6 and not the one marked 5.
    RecognitionPage second(dir / "two.tif", 2);
    ASSERT_TRUE(second.GetImage().HasImage());
    // The pane shows the page (a 0 bit is black); recognition gets it back with a 1 bit as black.
    imaging::BilevelPage forRecognition = second.LoadForRecognition();
    ASSERT_EQ(forRecognition.result, 0);
    EXPECT_EQ(markOf(forRecognition.image), 6);

    // Building an entry for a file that does not exist succeeds. The failure shows only when the
    // page is asked for, as an empty image for the pane and a non-zero result for recognition.
    RecognitionPage missing(dir / "none.tif", 1);
    EXPECT_FALSE(missing.GetImage().HasImage());
    EXPECT_NE(missing.LoadForRecognition().result, 0);
}

TEST(RecogFileListPageSource, ReadsTheTitleThenEveryPageInOrderTitleListsFlattened) {
    TempFolder dir;
    writeTiff(dir / "a.tif", 2, 1);
    writeTiff(dir / "b.tif", 1, 10);
    CRecogFileList list;
    auto grouped = std::make_unique<CRecogFileList>();
    AppendImageFilePages(*grouped, dir / "b.tif");
    list.Append(RecognitionPage::Title("Score"));
    AppendImageFilePages(list, dir / "a.tif");
    // This title carries its pages in a list of its own, while the pages of \"Score\" simply
    // follow it in the outer list. The source must deliver both kinds the same way.
    list.Append(RecognitionPage::Title("Second", std::move(grouped)));

    RecogFileListPageSource source(list);
    RecognitionPageRecord r;
    // The first call delivers the title and no page: its text arrives in the record's path and
    // there is no image. The pages start with GetNextRecognitionPage().
    EXPECT_EQ(source.GetFirstRecognitionPage(r), 1);
    EXPECT_EQ(r.path, fs::path("Score"));
    EXPECT_FALSE(r.hasImage);
    std::vector<std::pair<int, int>> pages;  // page number, mark
    while (source.GetNextRecognitionPage(r) == kRecognitionPageReady) {
        ASSERT_TRUE(r.hasImage) << r.loadError;
        pages.emplace_back(r.pageNumber, markOf(r.image));
        // The pages are tiny, 64 pixels or about 0.2 inch at 300 dpi on their longer side, so they
        // fall into the smallest class.
        EXPECT_EQ(r.paperClass, 1);
    }
    // Page numbers are those within each file, so the page from b.tif is number 1 again, and its
    // mark of 10 shows where it came from.
    EXPECT_EQ(pages, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {1, 10}}));
}

TEST(RecogFileListPageSource, AnImplausibleResolutionIsQuestionedAndTheAnswerUsed) {
    TempFolder dir;
    writeTiff(dir / "low.tif", 1, 3, 50);
    writeTiff(dir / "ok.tif", 1, 3, 300);
    CRecogFileList list;
    list.Append(RecognitionPage::Title("t"));
    AppendImageFilePages(list, dir / "low.tif");
    AppendImageFilePages(list, dir / "ok.tif");
    std::vector<fs::path> asked;
    // The question receives the two resolutions by reference, and returning true makes the source
    // use what was written into them. The lambda holds `asked` by reference, so `asked` is
    // declared before the source.
    RecogFileListPageSource source(list, [&](const fs::path& path, int, int& x, int& y) {
        asked.push_back(path.filename());
        x = y = 400;
        return true;
    });
    RecognitionPageRecord r;
    source.GetFirstRecognitionPage(r);
    ASSERT_EQ(source.GetNextRecognitionPage(r), kRecognitionPageReady);
    EXPECT_EQ(r.image.GetXDpi(), 400);
    EXPECT_EQ(r.image.GetYDpi(), 400);
    ASSERT_EQ(source.GetNextRecognitionPage(r), kRecognitionPageReady);
    EXPECT_EQ(r.image.GetXDpi(), 300);
    // Only the 50 dpi page is questioned. The page at 300 keeps its own resolution, which would
    // read 400 had the question been put for it as well.
    EXPECT_EQ(asked, std::vector<fs::path>{"low.tif"});
}

// A retry after a drifting page levels the page the record still holds: the page a retry that
// reads the file again gets, turned once only by a source that turns its pages, and the file is not
// read again.
TEST(RecogFileListPageSource, ARetryLevelsThePageTheRecordHolds) {
    // Only the bytes that hold pixels are compared, (width + 7) / 8 of them per row, because the
    // padding up to the stride carries no picture and may differ between equal pages.
    auto rowsOf = [](const imaging::RasterImage& image) {
        std::vector<std::vector<std::uint8_t>> rows;
        for (int y = 0; y < image.GetHeight(); ++y)
            rows.emplace_back(image.GetRow(y), image.GetRow(y) + (image.GetWidth() + 7) / 8);
        return rows;
    };
    // At 0 degrees a second turn would go unnoticed. At 90 it would change the rows, so that round
    // shows that the held page is not turned again.
    for (const int degrees : {0, 90}) {
        SCOPED_TRACE(degrees);
        TempFolder dir;
        const fs::path file = dir / "page.tif";
        writeTiff(file, 1, 50);
        // Two sources over the same file: `reread` is made to load the page again, while `held`
        // has to work from the image in its record.
        TurnedPageSource reread({file}, degrees), held({file}, degrees);
        RecognitionPageRecord fromFile, kept;
        reread.GetFirstRecognitionPage(fromFile);
        held.GetFirstRecognitionPage(kept);
        ASSERT_EQ(reread.GetNextRecognitionPage(fromFile), kRecognitionPageReady);
        ASSERT_EQ(held.GetNextRecognitionPage(kept), kRecognitionPageReady);
        const auto asLoaded = rowsOf(kept.image);
        // Emptying both the image and its flag leaves the record nothing to level, which forces
        // this source back to the file.
        fromFile.image = {};
        fromFile.hasImage = false;
        ASSERT_EQ(reread.DeskewRecognitionPage(fromFile, 7), kRecognitionPageReady);
        ASSERT_TRUE(fromFile.hasImage);

        // The file may go only now that `reread` has finished with it. From here on a source that
        // tried to read it again would fail.
        fs::remove(file);
        ASSERT_EQ(held.DeskewRecognitionPage(kept, 7), kRecognitionPageReady);
        ASSERT_TRUE(kept.hasImage) << kept.loadError;
        EXPECT_FALSE(kept.deskewAllowed);
        EXPECT_EQ(kept.paperClass, fromFile.paperClass);
        EXPECT_EQ(rowsOf(kept.image), rowsOf(fromFile.image));
        // Guards the comparison above: two pages left unlevelled would be equal as well, so the
        // pixels must differ from those first loaded.
        EXPECT_NE(rowsOf(kept.image), asLoaded);
    }
}

class BeginRecognition : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the model goes first, while the services and the
    // folder it worked with still exist.
    testing_support::FakeServices services;
    TempFolder dir;
    BeginRecognitionModel model;

    QString file(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
};

TEST_F(BeginRecognition, RowsNameTheFileAndThePageOfManyPageFiles) {
    // The result is the number of rows added, one for each page of the file.
    EXPECT_EQ(model.AddImageFile(writeTiff(dir / "three.tif", 3)), 3);
    EXPECT_EQ(model.AddImageFile(writeTiff(dir / "one.tif", 1)), 1);
    EXPECT_EQ(model.rowTexts(), (QStringList{"three.tif p  1", "three.tif p  2", "three.tif p  3", "one.tif"}));
    EXPECT_EQ(model.rowEntry(2).page(), 3);
    // The page number is padded to two characters, giving \"p  1\" but \"p 12\", so the rows of
    // one file line up.
    EXPECT_EQ(BeginRecognitionModel::pageRowText("x.tif", 12, 20), "x.tif p 12");
}

// An image the user has open is offered as its window holds it: a page edited since it was saved
// is recognised as edited, and Add Files looks for more pages in the image's folder.
TEST_F(BeginRecognition, AnOpenImageIsOfferedAsItsWindowHoldsIt) {
    const QString path = writeTiff(dir / "waltz.tif", 2, 3);  // saved with marks 3 and 4
    std::vector<imaging::RasterImage> open;
    // A mark of 9 occurs nowhere in the saved file, so reading 9 later proves that the page came
    // from the window, where the file would give 3.
    open.push_back(markedPage(9));  // page 1 edited since
    open.push_back(markedPage(4));
    // With no image added yet the folder passed in comes straight back. Once the open image is
    // listed, its own folder takes precedence.
    EXPECT_EQ(model.addFilesFolder(QStringLiteral("/elsewhere")), QStringLiteral("/elsewhere"));
    EXPECT_EQ(model.AddOpenImage(path, std::move(open)), 2);
    EXPECT_EQ(model.rowTexts(), (QStringList{"waltz.tif p  1", "waltz.tif p  2"}));
    EXPECT_EQ(model.addFilesFolder(QStringLiteral("/elsewhere")), QString::fromStdString(dir.path().string()));

    CRecogFileList list;
    ASSERT_TRUE(model.Begin(list, false, {}));
    RecogFileListPageSource pages(list);
    RecognitionPageRecord record;
    pages.GetFirstRecognitionPage(record);
    std::vector<int> marks;
    while (pages.GetNextRecognitionPage(record) == kRecognitionPageReady) {
        EXPECT_EQ(record.path, dir / "waltz.tif");
        // A page without an image is recorded as -1, a length no bar can have, so it shows up in
        // the comparison instead of being skipped.
        marks.push_back(record.hasImage ? markOf(record.image) : -1);
    }
    EXPECT_EQ(marks, (std::vector<int>{9, 4}));
}

TEST_F(BeginRecognition, FilesThatCannotBeRecognisedAddNothingAndSayWhy) {
    // A run-length compressed BMP: the header says compression 1.
    {
        // The enclosing block closes the stream, so the bytes are on disk before the model opens
        // the file.
        std::ofstream bmp(dir / "rle.bmp", std::ios::binary);
        std::uint8_t h[70] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 8, 0, 1};
        bmp.write(reinterpret_cast<const char*>(h), sizeof h);
    }
    QImage colour(32, 16, QImage::Format_RGB888);
    colour.fill(QColor(200, 30, 30));
    ASSERT_TRUE(colour.save(file("colour.bmp"), "BMP"));

    // The good file comes last on purpose: a refused file must not stop the ones after it, and the
    // result counts only the rows really added.
    EXPECT_EQ(model.AddImageFiles({file("rle.bmp"), file("colour.bmp"), writeTiff(dir / "fine.tif", 1)}), 1);
    EXPECT_EQ(model.rowTexts(), QStringList{"fine.tif"});
    ASSERT_EQ(services.boxes.shown.size(), 2u);
    EXPECT_EQ(services.boxes.shown[0].text, platform::loadQString(kCompressedBmpStringId));
    EXPECT_EQ(services.boxes.shown[0].caption, file("rle.bmp"));
    EXPECT_EQ(services.boxes.shown[1].text, platform::loadQString(kColourImageStringId));
    EXPECT_EQ(services.boxes.shown[1].icon, platform::MessageIcon::Warning);
}

// The interpreter, played: renders a two-page TIFF wherever it is told to.
struct PlayedInterpreter {
    // Only its address matters: it gives the caller a non-null handle for the interpreter.
    static inline int instance = 0;
    // The entries are matched by position, so their order must follow the struct. Lambdas without
    // captures convert to the plain function pointers it holds.
    static constexpr imaging::pdf::GhostscriptEntryPoints kEntryPoints = {
        [](void** i, void*) {
            *i = &instance;
            return 0;
        },
        [](void*, int) { return 0; },
        [](void*, int (*)(void*, char*, int), int (*)(void*, const char*, int), int (*)(void*, const char*, int),
           void*) { return 0; },
        [](void*, int argc, char** argv) {
            for (int i = 0; i < argc; ++i) {
                const std::string a = argv[i];
                // rfind() with position 0 tests for a prefix. \"-sOutputFile=\" is 13 characters
                // long, so substr(13) leaves just the path, and a two-page file marked 7 and 8 is
                // written there.
                if (a.rfind("-sOutputFile=", 0) == 0) writeTiff(a.substr(13), 2, 7);
            }
            return 0;
        },
        [](void*) { return 0; },
        [](void*) {},
    };
};

TEST_F(BeginRecognition, APdfInCapitalsIsConvertedBesideItAndItsPagesListed) {
    // The entry points are shared by the whole program, so the previous ones are kept and put back
    // before later tests run.
    const imaging::pdf::GhostscriptEntryPoints* previous =
        imaging::pdf::SetGhostscriptEntryPoints(&PlayedInterpreter::kEntryPoints);
    { std::ofstream(dir / "Score.PDF") << "%PDF-1.4\n"; }
    // An EXPECT lets the test go on after a failure. An ASSERT would leave before the entry points
    // are restored.
    EXPECT_EQ(model.AddImageFile(file("Score.PDF")), 2);
    imaging::pdf::SetGhostscriptEntryPoints(previous);
    EXPECT_TRUE(fs::exists(dir / "Score.tif"));
    EXPECT_EQ(model.rowTexts(), (QStringList{"Score.tif p  1", "Score.tif p  2"}));
}

TEST_F(BeginRecognition, ButtonsFollowTheRowsAndTheSelection) {
    // The returned states are a snapshot, so they are fetched again after each change to the rows
    // or the selection.
    BeginRecognitionButtons b = model.buttons();
    EXPECT_FALSE(b.begin);
    EXPECT_FALSE(b.saveAs);
    EXPECT_FALSE(b.remove);

    model.AddImageFile(writeTiff(dir / "p.tif", 4));
    b = model.buttons();
    EXPECT_TRUE(b.begin);
    EXPECT_TRUE(b.saveAs);
    EXPECT_FALSE(b.moveUp);

    model.setSelection({0});
    b = model.buttons();
    EXPECT_TRUE(b.remove);
    EXPECT_FALSE(b.moveUp);
    EXPECT_TRUE(b.moveDown);
    EXPECT_TRUE(b.group);
    model.MoveUp();  // the first row stays where it is
    EXPECT_EQ(model.rowText(0), "p.tif p  1");
    EXPECT_EQ(model.selection(), std::set<int>{0});

    // A part row beside page rows: Begin cannot tell what the pages belong to.
    model.setSelection({2, 3});
    // The two selected rows collapse into a single part row in their place, which leaves two page
    // rows with a part after them.
    ASSERT_TRUE(model.GroupSelected("Flute"));
    EXPECT_EQ(model.rowTexts(), (QStringList{"p.tif p  1", "p.tif p  2", "PART: Flute"}));
    EXPECT_EQ(model.ClassifyAll(), 3);
    EXPECT_FALSE(model.buttons().begin);
    // A part cannot be put into another part, and as the last row it has nowhere further down to
    // go.
    model.setSelection({2});
    EXPECT_FALSE(model.buttons().group);
    EXPECT_FALSE(model.buttons().moveDown);
}

TEST_F(BeginRecognition, MovedRowsStaySelectedAndRemovalSelectsTheRowInTheirPlace) {
    model.AddImageFile(writeTiff(dir / "p.tif", 4));
    model.setSelection({1, 2});
    model.MoveUp();
    EXPECT_EQ(model.rowTexts(), (QStringList{"p.tif p  2", "p.tif p  3", "p.tif p  1", "p.tif p  4"}));
    EXPECT_EQ(model.selection(), (std::set<int>{0, 1}));
    // The selected rows travel as a block. Pages 2 and 3 start in rows 0 and 1, stand in rows 1
    // and 2 after the first move and in rows 2 and 3 after the second, so page 1 and then page 4
    // pass above them.
    model.MoveDown();
    model.MoveDown();
    EXPECT_EQ(model.rowTexts(), (QStringList{"p.tif p  1", "p.tif p  4", "p.tif p  2", "p.tif p  3"}));
    EXPECT_EQ(model.selection(), (std::set<int>{2, 3}));
    // The entry is checked as well as the text, since the two must move together.
    EXPECT_EQ(model.rowEntry(3).page(), 3);

    // Rows 2 and 3 go and no row takes their place, so the selection falls back to the last one
    // left, row 1.
    model.RemoveSelected();
    EXPECT_EQ(model.rowTexts(), (QStringList{"p.tif p  1", "p.tif p  4"}));
    EXPECT_EQ(model.selection(), std::set<int>{1});
}

TEST_F(BeginRecognition, BeginHandsTheRowsOverUnderAPartNamedAfterTheFile) {
    // The extra dot shows that only the last extension is dropped for the part name:
    // \"Etude.op10\" and not \"Etude\".
    model.AddImageFile(writeTiff(dir / "Etude.op10.tif", 2));
    CRecogFileList target;
    ASSERT_TRUE(model.Begin(target, false, {}));
    EXPECT_EQ(model.rowCount(), 0);
    // Three entries: the part title made by Begin() and the two pages after it.
    ASSERT_EQ(target.size(), 3u);
    EXPECT_TRUE(target.at(0).isTitle());
    EXPECT_EQ(target.at(0).name(), "Etude.op10");
    EXPECT_EQ(target.at(2).page(), 2);
}

TEST_F(BeginRecognition, ThePartNameQuestionMayRenameOrKeepTheDialogOpen) {
    model.AddImageFile(writeTiff(dir / "one.tif", 1));
    CRecogFileList target;
    QString proposed;
    // Returning false calls the whole step off: nothing reaches the target and the rows stay,
    // which is what lets Begin() be called again below.
    EXPECT_FALSE(model.Begin(target, true, [&](QString& name) {
        proposed = name;
        return false;
    }));
    EXPECT_EQ(proposed, "one");
    EXPECT_TRUE(target.empty());
    EXPECT_EQ(model.rowCount(), 1);

    ASSERT_TRUE(model.Begin(target, true, [](QString& name) {
        name = "Violin I";
        return true;
    }));
    EXPECT_EQ(target.at(0).name(), "Violin I");
}

TEST_F(BeginRecognition, PartRowsHandOverTheirPagesAfterThem) {
    model.AddImageFile(writeTiff(dir / "a.tif", 2));
    model.setSelection({0, 1});
    model.GroupSelected("Horn");
    CRecogFileList target;
    ASSERT_TRUE(model.Begin(target, false, {}));
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target.at(0).name(), "Horn");
    // The pages now follow the title in the target itself. Left in the title's own list too, they
    // would be listed twice.
    EXPECT_EQ(target.at(0).titleList()->size(), 0u);
    EXPECT_EQ(target.at(1).page(), 1);
}

TEST_F(BeginRecognition, SaveAsOntoAListedFileKeepsEveryPageInOrder) {
    model.AddImageFile(writeTiff(dir / "a.tif", 2, 1));
    model.AddImageFile(writeTiff(dir / "b.tif", 1, 20));
    model.setSelection({2});
    model.MoveUp();  // a1, b, a2
    // An empty result means success. The target is also the source of two of the pages, so it must
    // not be overwritten before they have been read.
    ASSERT_FALSE(model.SaveAs(file("a.tif"), imaging::io::kFormatPackedG4));
    EXPECT_EQ(marksOfFile(dir / "a.tif"), (std::vector<int>{1, 20, 2}));
    // After saving, the rows point at the merged file and number its pages afresh, so the former
    // b.tif row is now page 2 of a.tif.
    EXPECT_EQ(model.rowTexts(), (QStringList{"a.tif p  1", "a.tif p  2", "a.tif p  3"}));
    // No temporary file is left beside it.
    int files = 0;
    // Each regular file adds 1, and the two expected are a.tif and b.tif.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(BeginRecognition, SaveAsGivesTheTiffExtensionButKeepsATypedOne) {
    EXPECT_EQ(BeginRecognitionModel::saveAsTarget("/d/out.tif"), "/d/out.tif");
    // The extension is compared without regard to case and left as typed. Any other one is
    // replaced.
    EXPECT_EQ(BeginRecognitionModel::saveAsTarget("/d/out.TiF"), "/d/out.TiF");
    EXPECT_EQ(BeginRecognitionModel::saveAsTarget("/d/out.png"), "/d/out.TIF");
    // The dot belongs to the folder name, so the file counts as having no extension and one is
    // added at the end.
    EXPECT_EQ(BeginRecognitionModel::saveAsTarget("/d.x/out"), "/d.x/out.TIF");
}

TEST_F(BeginRecognition, AFailedSaveAsLeavesTheFileAndTheRowsAsTheyWere) {
    model.AddImageFile(writeTiff(dir / "a.tif", 3, 1));
    writeTiff(dir / "target.tif", 1, 30);
    // The fault strikes one page of a three-page save, so the write breaks off with the target
    // already existing under its one page marked 30.
    model.injectPageWriteFault([](int page) { return page == 1; });
    const std::optional<SaveAsFailure> failure = model.SaveAs(file("target.tif"), imaging::io::kFormatPackedNone);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, file("target.tif"));
    EXPECT_FALSE(failure->reason.isEmpty());
    EXPECT_EQ(marksOfFile(dir / "target.tif"), std::vector<int>{30});
    EXPECT_EQ(model.rowCount(), 3);
    // The fault is cleared so that the next refusal can come only from the folder.
    model.injectPageWriteFault({});

    // A folder that cannot be written to.
    TempFolder locked;
    // Read and search rights stay but writing is refused. The destructor of TempFolder gives the
    // rights back so that the folder can be deleted.
    fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // With rights over every folder (root) only the injected fault above can be shown.
    if (::access(locked.path().c_str(), W_OK) == 0) return;
    const auto refused = model.SaveAs(QString::fromStdString((locked / "x.tif").string()), imaging::io::kFormatPackedG4);
    ASSERT_TRUE(refused);
    EXPECT_EQ(model.rowCount(), 3);
    // The listed file itself must come through both failed saves with its pages unchanged.
    EXPECT_EQ(marksOfFile(dir / "a.tif"), (std::vector<int>{1, 2, 3}));
}

// The text must match exactly, including the & that marks the shortcut key. Without a match the
// result is null, so callers check it before use.
QPushButton* buttonOf(QWidget& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST_F(BeginRecognition, TheDialogMirrorsTheModelAndHandsOverOnBegin) {
    // The settings and the target are declared before the dialog, which is given both, so they
    // outlive it.
    platform::EnfDocumentSettings blob;
    CRecogFileList target;
    CBeginRecognitionDlg dialog(target, blob);
    QPushButton* begin = buttonOf(dialog, "&Begin Recognition");
    QPushButton* up = buttonOf(dialog, "Move &Up");
    ASSERT_TRUE(begin && up);
    EXPECT_FALSE(begin->isEnabled());
    EXPECT_EQ(dialog.findChild<QTabWidget*>()->currentIndex(), 1) << "opens on the options";

    dialog.addFiles({writeTiff(dir / "three.tif", 3)});
    auto* list = dialog.findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(begin->isEnabled());
    // Selecting rows in the widget has to reach the model, since that is what enables Move Up on
    // the next lines.
    list->item(1)->setSelected(true);
    list->item(2)->setSelected(true);
    ASSERT_TRUE(up->isEnabled());
    // click() runs the connected handlers before it returns, so the list can be checked at once.
    up->click();
    EXPECT_EQ(list->item(0)->text(), "three.tif p  2");
    EXPECT_TRUE(list->item(0)->isSelected() && list->item(1)->isSelected() && !list->item(2)->isSelected());
    // The selected block now starts at row 0 and can go no higher.
    EXPECT_FALSE(up->isEnabled());

    // The dialog was never run with exec(), so the outcome is read from result() after the click.
    begin->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(target.size(), 4u);
    EXPECT_EQ(target.at(0).name(), "three");
    // The first page handed over is page 2, so the target receives the order the user made and not
    // the order of the file.
    EXPECT_EQ(target.at(1).page(), 2);
}

}  // namespace
}  // namespace recognition::score
