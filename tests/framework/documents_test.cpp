// Documents, their templates and views: making, opening, saving on request and closing.
#include <gtest/gtest.h>

#include "framework/doc_template.h"
#include "framework/recent_file_list.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace framework {
namespace {

using platform::kIdCancel;
using platform::kIdNo;
using platform::kIdYes;

// Drives templates, documents and views against fake services, which record each message box and
// supply a scripted answer in place of a user. A template's factory makes a TestDocument, which
// opens or refuses according to a flag and counts its saves instead of writing a file. Its static
// count of live instances shows whether a closed or refused document was really destroyed, since a
// pointer to it can't be used afterwards. The last test covers the list of recent files, which
// goes through a settings file of its own.
class TestDocument : public Document {
public:
    static inline int alive = 0;
    bool readable = true;
    int saves = 0;
    TestDocument() { ++alive; }
    ~TestDocument() override { --alive; }
    bool onOpenDocument(const QString&) override { return readable; }
    bool doSave(const QString&, bool) override { return ++saves, true; }
};

class TestView : public DocumentView {
public:
    int framesClosed = 0;
    int viewKind() const override { return kScoreView; }
    void closeFrame() override { ++framesClosed; }
};

class DocumentsTest : public ::testing::Test {
protected:
    testing_support::FakeServices services;
};

TEST_F(DocumentsTest, TemplateWithoutADocumentClassOpensNothingAndSaysSo) {
    DocTemplate t(kImageKind, 130);
    EXPECT_EQ(t.openDocumentFile("/tmp/page.tif"), nullptr);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, platform::formatString(46001, "Image"));
    EXPECT_EQ(t.documentCount(), 0);
}

TEST_F(DocumentsTest, OpenNewAndFailedDocuments) {
    bool readable = true;
    // Captures the local flag by reference, so setting it to false further down makes the
    // documents created after that refuse to open.
    DocTemplate t(kScoreKind, 129, [&] {
        auto d = std::make_unique<TestDocument>();
        d->readable = readable;
        return d;
    });
    EXPECT_EQ(t.part(DocTemplate::Part::RegFileTypeId), "enffile");

    // An empty path asks for a new, untitled document rather than a file.
    Document* fresh = t.openDocumentFile({});
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->title(), "ENF1");
    EXPECT_EQ(fresh->kind(), kScoreKind);

    Document* opened = t.openDocumentFile("/music/song.enf");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->pathName(), "/music/song.enf");
    EXPECT_EQ(opened->title(), "song.enf");

    readable = false;
    // The refused document is neither listed nor leaked: the two opened before it stay, so both
    // counts are 2 and not 3.
    EXPECT_EQ(t.openDocumentFile("/music/broken.enf"), nullptr);
    EXPECT_EQ(t.documentCount(), 2);
    EXPECT_EQ(TestDocument::alive, 2);

    t.closeAllDocuments();
    EXPECT_EQ(TestDocument::alive, 0);
}

TEST_F(DocumentsTest, SavingOnRequest) {
    struct Case {
        bool modified;
        int answer;
        bool result;
        int saves;
    } cases[] = {
        {false, kIdYes, true, 0},  // nothing asked
        {true, kIdYes, true, 1},
        {true, kIdNo, true, 0},
        {true, kIdCancel, false, 0},
    };
    for (const Case& c : cases) {
        TestDocument d;
        d.setPathName("/music/a b.enf", false);
        d.setModifiedFlag(c.modified);
        services.boxes.shown.clear();
        services.boxes.answers = {c.answer};
        EXPECT_EQ(d.saveModified(), c.result);
        EXPECT_EQ(d.saves, c.saves);
        // An unmodified document must not ask, so its queued answer goes unused and the box list
        // stays empty.
        EXPECT_EQ(services.boxes.shown.size(), c.modified ? 1u : 0u);
        if (c.modified) {
            EXPECT_EQ(services.boxes.shown[0].text, "Save changes to a b.enf?");
        }
    }
}

TEST_F(DocumentsTest, ClosingCloseFramesAndTheLastViewClosesTheDocument) {
    DocTemplate t(kScoreKind, 129, [] { return std::make_unique<TestDocument>(); });
    Document* d = t.openDocumentFile({});
    // The views live on the stack and only register with the document, whose lifetime the template
    // manages.
    TestView a, b;
    d->addView(&a);
    d->addView(&b);
    d->removeView(&a);
    EXPECT_EQ(t.documentCount(), 1);
    d->removeView(&b);  // the last view: the document goes
    EXPECT_EQ(t.documentCount(), 0);
    EXPECT_EQ(a.document(), nullptr);

    Document* e = t.openDocumentFile({});
    TestView c;
    e->addView(&c);
    // closeFrame of the test view only counts, so it can't detach the view; the null document
    // afterwards shows that closing the document does that itself.
    e->onCloseDocument();
    EXPECT_EQ(c.framesClosed, 1);
    EXPECT_EQ(c.document(), nullptr);
    EXPECT_EQ(t.documentCount(), 0);
}

TEST(RecentFileList, NewestFirstWithoutDuplicatesAndKeptInTheSettings) {
    const auto dir = testing_support::testTempDir();
    platform::useSettingsFile(QString::fromStdString((dir / "s.ini").string()));
    RecentFileList list(46000, 4);
    // With room for four, adding /a.enf again moves it to the front (a, c, b), /d.enf gives d, a,
    // c, b, and /e.enf pushes out /b.enf.
    for (const char* p : {"/a.enf", "/b.enf", "/c.enf", "/a.enf", "/d.enf", "/e.enf"}) list.add(p);
    EXPECT_EQ(list.entries(), QStringList({"/e.enf", "/d.enf", "/a.enf", "/c.enf"}));
    list.save();
    RecentFileList again(46000, 4);
    again.load();
    EXPECT_EQ(again.entries(), list.entries());
    // The index is zero-based, so this drops /d.enf, the second entry.
    again.remove(1);
    EXPECT_EQ(again.entries(), QStringList({"/e.enf", "/a.enf", "/c.enf"}));
    platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string()));
}

}  // namespace
}  // namespace framework
