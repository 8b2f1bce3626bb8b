// What a link label opens: web and mail addresses only, whatever its text or target holds.
#include <gtest/gtest.h>

#include "app/hyperlink_label.h"

namespace app {
namespace {

TEST(HyperlinkLabel, OpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* target;
        const char* text;
        const char* opened;  // empty: nothing is opened
    };
    const Case cases[] = {
        {"", "https://example.org/help", "https://example.org/help"},
        {"", "http://example.org", "http://example.org"},
        {"", "support@example.org", "mailto:support@example.org"},
        {"https://example.org/downloads", "Downloads", "https://example.org/downloads"},
        {"", "@example.org", ""},                   // '@' first: not an address
        {"", "file:///etc/passwd", ""},
        {"", "/usr/bin/xterm", ""},
        {"javascript:alert(1)", "Help", ""},
        {"", "ftp://example.org/x", ""},
        {"", "https://", ""},
        {"smb://server/share", "Share", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkTargetUrl(QString::fromLatin1(c.target), QString::fromLatin1(c.text)).toString(),
                  QString::fromLatin1(c.opened))
            << c.target << " | " << c.text;
}

}  // namespace
}  // namespace app
