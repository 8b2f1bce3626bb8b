// The five bar layouts of the main window: defaults, switching, the print-preview exception,
// forgetting, and keeping them across runs.
#include "app/bar_contexts.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/settings.h"
#include "support/golden.h"

namespace app {
namespace {

// Bars as letters, upper case when shown: Navigator Main Score Text Image miniConsole Status Preview.
class FakeHost : public BarHost {
public:
    std::array<bool, kBarCount> visible{};
    int dockedRight = 0;
    QByteArray saveDockState() override {
        QByteArray s;
        for (bool v : visible) s += v ? '1' : '0';
        return s;
    }
    void restoreDockState(const QByteArray& state) override {
        for (int i = 0; i < kBarCount; ++i) visible[std::size_t(i)] = state.at(i) == '1';
    }
    void showBar(Bar bar, bool v) override { visible[std::size_t(bar)] = v; }
    void dockTextRightOfScore() override { ++dockedRight; }
    std::string shown() const {
        const char* letters = "NMSTICRP";
        std::string s;
        for (int i = 0; i < kBarCount; ++i) s += visible[std::size_t(i)] ? letters[i] : char(letters[i] + 32);
        return s;
    }
};

class BarContextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        platform::useSettingsFile(QString::fromStdString((dir / "bars.ini").string()));
        contexts.load();
        contexts.start();
    }
    void TearDown() override { platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string())); }
    std::filesystem::path dir;
    FakeHost host;
    BarContexts contexts{host};
};

TEST_F(BarContextsTest, EachContextStartsWithItsDefaults) {
    EXPECT_EQ(host.shown(), "NMStiCRp");
    struct Case {
        unsigned docKind;
        int context;
        const char* shown;
    } cases[] = {
        {1, 1, "NMSTiCRp"},
        {2, 2, "NMStiCRp"},
        {4, 3, "nMstIcRp"},
        {8, 3, "nMstIcRp"},  // not a document kind: nothing changes
    };
    for (const Case& c : cases) {
        contexts.SetDocType(c.docKind);
        EXPECT_EQ(contexts.current(), c.context);
        EXPECT_EQ(host.shown(), c.shown) << c.docKind;
    }
    EXPECT_EQ(host.dockedRight, 1);
    contexts.SwitchBarContext(4, false);
    EXPECT_EQ(host.shown(), "nmsticRP");
}

TEST_F(BarContextsTest, SwitchingKeepsEachContextsOwnLayout) {
    contexts.SetDocType(1);
    host.showBar(Bar::Navigator, false);  // the user hides the navigator for scores
    contexts.SetDocType(4);
    EXPECT_EQ(host.shown(), "nMstIcRp");
    host.showBar(Bar::Image, false);
    contexts.SetDocType(1);
    EXPECT_EQ(host.shown(), "nMSTiCRp");
    contexts.SetDocType(4);
    EXPECT_EQ(host.shown(), "nMstIcRp");  // the image bar comes back in the image context in any case
    contexts.lastDocumentClosed();
    EXPECT_EQ(contexts.current(), 0);
    EXPECT_EQ(host.shown(), "NMStiCRp");
}

TEST_F(BarContextsTest, ScoreViewUnderThePrintPreviewLeavesItsBars) {
    contexts.SwitchBarContext(4, false);
    contexts.SetDocType(1);
    EXPECT_EQ(contexts.current(), 4);
    EXPECT_EQ(host.shown(), "nmsticRP");
    contexts.SwitchBarContext(1, true);
    EXPECT_EQ(contexts.current(), 1);
    contexts.SwitchBarContext(9, false);  // no such context: the present one is saved and stays
    EXPECT_EQ(contexts.current(), 1);
}

TEST_F(BarContextsTest, ForgettingShowsDefaultsEverywhere) {
    contexts.SetDocType(1);
    host.showBar(Bar::Main, false);
    contexts.SetDocType(2);
    host.showBar(Bar::Score, false);
    contexts.forgetAll();
    EXPECT_EQ(contexts.current(), 2);
    EXPECT_EQ(host.shown(), "NMStiCRp");
    contexts.SetDocType(1);
    EXPECT_EQ(host.shown(), "NMSTiCRp");
}

TEST_F(BarContextsTest, LayoutsLastAcrossRuns) {
    contexts.SetDocType(1);
    host.showBar(Bar::MiniConsole, false);
    contexts.save();
    EXPECT_EQ(platform::GetSettingInt(1013), 1);  // IsToolBarENF
    EXPECT_EQ(platform::GetSettingInt(1017), 0);  // the image context was never entered

    FakeHost next;
    BarContexts again(next);
    again.load();
    again.start();
    EXPECT_TRUE(again.isSaved(1));
    again.SetDocType(1);
    EXPECT_EQ(next.shown(), "NMSTicRp");
}

}  // namespace
}  // namespace app
