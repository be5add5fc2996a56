#include "os/foundation/UrlOpener.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlOpenerTest, RecordingOpenerIsInstalledForItsLifetime) {
    os::UrlOpener* desktop = &os::UrlOpener::shared();
    EXPECT_NE(dynamic_cast<os::DesktopUrlOpener*>(desktop), nullptr);
    {
        os::RecordingUrlOpener outer;
        EXPECT_EQ(&os::UrlOpener::shared(), &outer);
        {
            os::RecordingUrlOpener inner;
            EXPECT_TRUE(os::UrlOpener::shared().openURL(QUrl(QStringLiteral("http://127.0.0.1/a"))));
            EXPECT_EQ(inner.openedURLs(), QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1/a"))});
        }
        EXPECT_EQ(&os::UrlOpener::shared(), &outer);
        EXPECT_TRUE(outer.openedURLs().isEmpty());
    }
    EXPECT_EQ(&os::UrlOpener::shared(), desktop);
}

TEST(UrlOpenerTest, DesktopOpenerRefusesAddressesWithoutAScheme) {
    os::DesktopUrlOpener opener;
    for (const char* text : {"", "download/tolvane", "//127.0.0.1/x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(opener.openURL(QUrl(QString::fromLatin1(text))));
    }
    EXPECT_FALSE(opener.openURL(QUrl()));
}

}  // namespace
