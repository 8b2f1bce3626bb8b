// The plain message and log lines the engines write: the same texts as the Qt-facing calls, through
// the installed service or, without one, on standard error.
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "support/fakes.h"

namespace platform {
namespace {

// Both places replaced in one pass (an argument holding a place is left alone), in UTF-8, and the
// widgets' formatString gives the same text.
TEST(Messages, FormatReplacesThePlacesInOnePass) {
    struct Case {
        const char* a1;
        const char* a2;
        const char* expected;
    };
    const Case cases[] = {
        {"x.enf", "detail", "Cannot open the file \"x.enf\":\ndetail"},
        {"%2", "second", "Cannot open the file \"%2\":\nsecond"},
        {"caf\xC3\xA9", "", "Cannot open the file \"caf\xC3\xA9\":\n"},
        {"", "%1", "Cannot open the file \"\":\n%1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMessage(24830, c.a1, c.a2), c.expected) << c.a1;
        EXPECT_EQ(formatString(24830, QString::fromUtf8(c.a1), QString::fromUtf8(c.a2)), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(formatMessage(kAppTitleStringId, "x", "y"), loadString(kAppTitleStringId));
}

TEST(Messages, ReachTheInstalledServiceElseStandardError) {
    {
        testing_support::ScriptedMessageBoxes boxes;
        boxes.answers = {kIdNo};
        const ScopedMessageBoxes scoped(boxes);
        EXPECT_EQ(showMessage("caf\xC3\xA9 %1", MessageIcon::Warning, MessageButtons::YesNo, 24830), kIdNo);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, QString::fromUtf8("caf\xC3\xA9 %1"));
        EXPECT_EQ(boxes.shown[0].caption, loadQString(24830));
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::YesNo);
    }
    // The service is gone with its guard: the headless answer, the first button.
    testing::internal::CaptureStderr();
    EXPECT_EQ(showMessage("lost", MessageIcon::Error, MessageButtons::RetryCancel), kIdRetry);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[" + loadString(kAppTitleStringId) + "] lost\n");
}

std::vector<std::string> g_lines;

TEST(Log, LinesGoToTheSinkElseStandardErrorWithTheirCategory) {
    const LogCategory category{"qv.test"};
    testing::internal::CaptureStderr();
    writeLog(category, LogLevel::Warning, "staff block header is inconsistent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qv.test: staff block header is inconsistent\n");

    const LogSink previous = installLogSink([](const LogCategory& c, LogLevel level, std::string_view text) {
        g_lines.push_back(std::string(c.name) + (level == LogLevel::Info ? " info " : " warning ") + std::string(text));
    });
    writeLog(category, LogLevel::Info, "read");
    installLogSink(previous);
    EXPECT_EQ(g_lines, std::vector<std::string>{"qv.test info read"});
}

}  // namespace
}  // namespace platform
