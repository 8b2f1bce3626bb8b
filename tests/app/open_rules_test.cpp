// Which template opens a file, and which open documents close first.
#include <gtest/gtest.h>

#include "app/score_app.h"
#include "app_fakes.h"
#include "document/formats/standard_formats.h"
#include "platform/app_settings.h"
#include "platform/strings.h"
#include "support/fakes.h"

namespace app {
namespace {

using namespace app_testing;
using framework::Document;
using framework::kImageKind;
using framework::kMidiKind;
using framework::kScoreKind;

// Letter case is ignored and only the last dot of the file name counts, so "a.b.enf" is a score. A
// name that merely starts with a dot, such as ".enf", has no extension, nor does a dot in a
// folder's name give one. Whatever is not recognised falls to the image kind.
TEST(DocumentKind, ByTheExtensionOfTheFileName) {
    struct Case {
        const char* path;
        unsigned kind;
    } cases[] = {
        {"/music/song.enf", kScoreKind}, {"/music/SONG.ENF", kScoreKind}, {"a.b.enf", kScoreKind},
        {"/music/song.MID", kMidiKind},  {"/music/song.rmi", kMidiKind},  {"/scans/page.tif", kImageKind},
        {"/music/noext", kImageKind},    {".enf", kImageKind},            {"/music/.mid", kImageKind},
        {"/my.folder/noext", kImageKind},
    };
    const document::FileFormats formats = document::formats::standardFormats();
    for (const Case& c : cases) EXPECT_EQ(DocumentKindOfPath(formats, c.path), c.kind) << c.path;
}

class OpenRulesTest : public ::testing::Test, protected AppHarness {
protected:
    void SetUp() override {
        // Set anew for each test because the settings are shared by the whole program and one test
        // turns kAskCloseDocuments off; the tests that expect a question need it on.
        platform::programSettings().application.setOptionBits(0x067DFDB7);
        app.RegisterDocTemplates();
        // The registered templates keep their kinds but now make PathDocument objects, so the
        // templates have to be registered first.
        for (unsigned kind : {kScoreKind, kMidiKind, kImageKind})
            app.GetDocTemplate(kind)->setFactories([] { return std::make_unique<PathDocument>(); }, {});
    }
    void TearDown() override {
        for (unsigned kind : {kScoreKind, kMidiKind, kImageKind}) app.GetDocTemplate(kind)->closeAllDocuments();
    }
    Document* open(const char* path) { return app.OpenDocumentFile(path); }
    int count(unsigned kind) { return app.CountDocuments(kind); }

};

TEST_F(OpenRulesTest, MidiFileClosesEveryOtherDocumentAfterAsking) {
    open("/music/a.enf");
    open("/scans/p.tif");
    Document* midi = open("/music/b.MID");
    ASSERT_NE(midi, nullptr);
    // One question covers both the score and the image, not one for each document or kind.
    ASSERT_EQ(checkBoxes.seen.size(), 1u);
    EXPECT_EQ(checkBoxes.seen[0].text, platform::formatString(27, "MIDI"));
    EXPECT_EQ(checkBoxes.seen[0].buttonSet(), platform::kMbOkCancel);
    EXPECT_FALSE(checkBoxes.seen[0].checked);
    EXPECT_EQ(count(kScoreKind), 0);
    EXPECT_EQ(count(kImageKind), 0);
    EXPECT_EQ(count(kMidiKind), 1);

    // A second MIDI file replaces the first.
    open("/music/c.mid");
    // The list was not cleared, so 2 means that the second MIDI file asked once more.
    EXPECT_EQ(checkBoxes.seen.size(), 2u);
    EXPECT_EQ(count(kMidiKind), 1);
}

TEST_F(OpenRulesTest, CancelKeepsEverythingAndOpensNothing) {
    open("/music/a.enf");
    checkBoxes.answer = platform::kIdCancel;
    EXPECT_EQ(open("/music/b.mid"), nullptr);  // no active view to fall back on
    EXPECT_EQ(count(kScoreKind), 1);
    EXPECT_EQ(count(kMidiKind), 0);
}

TEST_F(OpenRulesTest, ScoreOrImageClosesMidiDocumentsOnly) {
    struct Case {
        const char* name;
        bool midiOpen;
        // MIDI documents reported by the subsystems rather than held by the MIDI template; one of
        // them is enough to raise the question.
        int freeMidi;
        const char* path;
        bool asked;
    } cases[] = {
        {"score with a MIDI document open", true, 0, "/music/s.enf", true},
        {"score beside another score", false, 0, "/music/t.enf", false},
        {"image with a free MIDI document", false, 1, "/scans/p.tif", true},
        {"image with nothing to close", false, 0, "/scans/q.tif", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.midiOpen ? "/music/m.mid" : "/music/first.enf");
        // Questions raised by the preparing open above do not count for this row; it ran with
        // whatever freeMidiDocs the previous row left.
        checkBoxes.seen.clear();
        subsystems.freeMidiDocs = c.freeMidi;
        ASSERT_NE(open(c.path), nullptr);
        ASSERT_EQ(checkBoxes.seen.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(checkBoxes.seen[0].text, platform::formatString(28, "MIDI"));
        }
        EXPECT_EQ(count(kMidiKind), 0);
        // Called by hand because the framework does so only after the last row. Otherwise
        // first.enf, which three rows open, would already be open in the later ones.
        TearDown();
    }
}

TEST_F(OpenRulesTest, AlreadyOpenDocumentIsActivatedOrReloaded) {
    Document* a = open("/music/a.enf");
    // The path is reduced to /music/a.enf before the comparison, so the same document comes back.
    // It is unmodified, so no box appears, which the count of one box below confirms.
    EXPECT_EQ(open("/music/../music/a.enf"), a);
    EXPECT_EQ(count(kScoreKind), 1);
    // Names differ by case on this system: another file.
    EXPECT_NE(open("/music/A.enf"), a);
    EXPECT_EQ(count(kScoreKind), 2);

    a->setModifiedFlag(true);
    // Only a modified document raises the reload question; No keeps it, changes included.
    services.boxes.answers = {platform::kIdNo};
    EXPECT_EQ(open("/music/a.enf"), a);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, platform::formatString(26, "a.enf"));

    // The counter is static and runs on across tests, so only its difference means anything. It
    // also stands in for comparing pointers: after the reload the old document is gone, and a new
    // one could get the same address.
    const int destroyedBefore = PathDocument::destroyed;
    services.boxes.answers = {platform::kIdYes};
    Document* reloaded = open("/music/a.enf");
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(PathDocument::destroyed, destroyedBefore + 1);
    EXPECT_FALSE(reloaded->isModified());
    EXPECT_EQ(count(kScoreKind), 2);
}

TEST_F(OpenRulesTest, TickingDoNotDisplayStopsTheQuestion) {
    open("/music/a.enf");
    checkBoxes.tick = true;
    open("/music/b.mid");
    EXPECT_FALSE(platform::programSettings().application.option(platform::option_bits::kAskCloseDocuments));
    // Closes b.mid, and the next line closes c.enf, both silently: one option governs the question
    // in both directions, so the count stays at the first one.
    open("/music/c.enf");
    open("/music/d.mid");
    EXPECT_EQ(checkBoxes.seen.size(), 1u);
    EXPECT_EQ(count(kScoreKind), 0);  // closed without asking
}

TEST_F(OpenRulesTest, RefusedSaveStopsTheClosing) {
    Document* score = open("/music/a.enf");
    score->setModifiedFlag(true);
    open("/scans/p.tif");
    services.boxes.answers = {platform::kIdCancel};  // "Save changes to a.enf?"
    EXPECT_EQ(open("/music/b.mid"), nullptr);
    EXPECT_EQ(count(kScoreKind), 1);
    // The image has no unsaved changes, yet it stays too: a refused save leaves every document
    // open, not just the one refused.
    EXPECT_EQ(count(kImageKind), 1);
    EXPECT_EQ(count(kMidiKind), 0);
    // Leaves TearDown no unsaved changes to deal with when it closes the score.
    score->setModifiedFlag(false);
}

TEST_F(OpenRulesTest, TemplateWithoutDocumentsOpensNothing) {
    // With an empty document factory the template cannot make a document, so opening returns null
    // and one box names the template's kind.
    app.GetDocTemplate(kImageKind)->setFactories({}, {});
    EXPECT_EQ(open("/scans/p.tif"), nullptr);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, platform::formatString(46001, "Image"));
}

}  // namespace
}  // namespace app
