#include "os/foundation/UrlOpener.h"
#include "tests/support/LogCapture.h"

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

TEST(UrlOpenerTest, WebAddressesFromOutsideOpenOnlyWithHttpOrHttps) {
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"http://127.0.0.1:18080/download/tolvane", true},
        {"https://school.example/app.apk?from=update", true},
        {"HTTPS://School.Example/app", true},  // schemes compare without case
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://127.0.0.1/app", false},
        {"smb://127.0.0.1/share", false},
        {"data:text/html,<script>1</script>", false},
        {"app-settings:", false},
        {"http:///no-host", false},
        {"download/tolvane", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        os::RecordingUrlOpener opener;
        tltest::LogCapture log;
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(os::UrlOpener::shared().openWebURL(url), c.opens);
        EXPECT_EQ(opener.openedURLs(), c.opens ? QList<QUrl>{url} : QList<QUrl>{});
        // A refusal leaves one log line saying why; an opened address none.
        const QStringList lines = log.captured();
        ASSERT_EQ(lines.size(), c.opens ? 0 : 1) << lines.join('\n').toStdString();
        if (!c.opens) {
            EXPECT_TRUE(lines.front().contains(QStringLiteral("not http(s)")));
        }
    }
}

TEST(UrlOpenerTest, RefusedAddressesAreLoggedWithoutTheirSecrets) {
    os::RecordingUrlOpener opener;
    tltest::LogCapture log;
    EXPECT_FALSE(os::UrlOpener::shared().openWebURL(QUrl(QStringLiteral("ftp://user:secret@127.0.0.1/a?token=t0k"))));
    const QString line = log.captured().join('\n');
    EXPECT_TRUE(line.contains(QStringLiteral("ftp://127.0.0.1/a"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("secret")));
    EXPECT_FALSE(line.contains(QStringLiteral("t0k")));
    EXPECT_TRUE(opener.openedURLs().isEmpty());
}

}  // namespace
