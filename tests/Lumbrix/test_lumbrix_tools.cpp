/*
 * Checks the small helpers around the player: hashing, percent-encoding, the date string, the
 * offline folders, the two shared instances and the error notification. Hashes and encodings are
 * compared with the output of md5sum and Python rather than with stored values. LumbrixTools and
 * LumbrixShareData keep process-wide state, so the tests that change it end by dropping the
 * instance with destroy() or shutdown().
 */
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/NotificationCenter.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/TimeZoneScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString md5sumOf(const QByteArray& bytes) {
    QTemporaryDir dir;
    QFile file(dir.filePath("text"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes to disk; md5sum runs as another process and would otherwise read a
    // short file.
    file.close();
    const tltest::ProgramOutput out = tltest::runProgram("md5sum", {file.fileName()});
    EXPECT_EQ(out.exitCode, 0);
    // md5sum prints 32 lower-case hex digits and then the file name, so the line is cut and raised
    // to upper case.
    return QString::fromLatin1(out.out.left(32)).toUpper();
}

QString pythonQuote(const QString& text) {
    // The text travels as an argument, not inside the script, so quotes and line breaks in it need
    // no escaping. safe='' makes Python escape "/" too, and write() adds no newline.
    const tltest::ProgramOutput out = tltest::runProgram(
        "/usr/bin/python3",
        {"-c", "import sys, urllib.parse; sys.stdout.write(urllib.parse.quote(sys.argv[1], safe=''))", text});
    EXPECT_EQ(out.exitCode, 0) << out.err.constData();
    return QString::fromUtf8(out.out);
}

const QStringList kTexts = {
    "",  "a", "a&b c", "/", "!*'();:@&=+$,/?%#[]\" ", "中文 课堂", "emoji 😀", "-._~", "tab\tnew\nline",
};

TEST(LumbrixTools, MD5HashMatchesMd5sumInUpperCase) {
    for (const QString& text : kTexts) {
        const QString hash = LumbrixTools::MD5Hash(text);
        EXPECT_EQ(hash, md5sumOf(text.toUtf8())) << text.toStdString();
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(hash).hasMatch());
    }
}

TEST(LumbrixTools, UrlencodeMatchesPythonQuoteWithNothingSafe) {
    for (const QString& text : kTexts)
        EXPECT_EQ(LumbrixTools::urlencode(text), pythonQuote(text)) << text.toStdString();
    EXPECT_EQ(LumbrixTools::urlencode("a&b c"), "a%26b%20c");
    EXPECT_EQ(LumbrixTools::urlencode("/"), "%2F");
}

TEST(LumbrixTools, DateStringAddsTheZoneOffsetToUtcSeconds) {
    tltest::ManualClockScope clock;
    // The extra 750 ms must be dropped, not rounded up: Shanghai expects 1700000000 + 28800 =
    // 1700028800.
    const auto wall = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(750);
    os::clock::setWallTime(wall);
    struct Row {
        const char* zone;
        qint64 offset;
    };
    for (const Row& row : {Row{"Asia/Shanghai", 28800}, Row{"UTC", 0}, Row{"America/Sao_Paulo", -10800}}) {
        tltest::TimeZoneScope zone(row.zone);
        EXPECT_EQ(LumbrixTools::getCurrentDateString(), QString::number(1700000000 + row.offset)) << row.zone;
    }
}

TEST(LumbrixTools, SharedInstanceKeepsItsFlagsUntilDestroyed) {
    LumbrixTools::shareTools().isPlayback = true;
    LumbrixTools::shareTools().permissibleUrls = {"a.example"};
    EXPECT_TRUE(LumbrixTools::shareTools().isPlayback);
    EXPECT_EQ(LumbrixTools::shareTools().getPermissibleUrls(), QStringList{"a.example"});
    // The next shareTools() call builds a new instance with default values, so the flags set above
    // do not reach later tests.
    LumbrixTools::destroy();
    EXPECT_FALSE(LumbrixTools::shareTools().isPlayback);
    EXPECT_TRUE(LumbrixTools::shareTools().getPermissibleUrls().isEmpty());
}

TEST(LumbrixTools, OfflineFolderIsMadePrivatelyPerChoice) {
    tltest::TempDataRoot root;
    struct Row {
        int choice;
        QString below;
    };
    for (const Row& row : {Row{0, "/Documents/LumbrixOffline"}, Row{1, "/Library/Caches/LumbrixOffline"}, Row{2, "/tmp"}}) {
        // The call creates the folder as well as naming it.
        const QString folder = LumbrixTools::stringWithDirectory(row.choice);
        EXPECT_EQ(folder, root.path() + row.below);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // Choices outside 0 to 2 give an empty string instead of falling back to a default folder.
    EXPECT_TRUE(LumbrixTools::stringWithDirectory(3).isEmpty());
    EXPECT_TRUE(LumbrixTools::stringWithDirectory(-1).isEmpty());
    EXPECT_TRUE(tltest::entriesNotPrivate(root.path()).isEmpty()) << tltest::entriesNotPrivate(root.path()).join(", ").toStdString();
}

TEST(LumbrixShareData, ChoiceStartsAtDocumentsAndResetsOnShutdown) {
    // Holds only if no earlier test in the process left another choice behind.
    EXPECT_EQ(LumbrixShareData::share().cachePath(), 0);
    LumbrixShareData::share().setCachePath(1);
    EXPECT_EQ(LumbrixShareData::share().cachePath(), 1);
    LumbrixShareData::shutdown();
    EXPECT_EQ(LumbrixShareData::share().cachePath(), 0);
}

TEST(LumbrixErrorNotification, PostsCodeMessageAndExtrasOnMain) {
    QVariantMap got;
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        LumbrixErrorNotification, [&](const os::Notification& n) { got = n.userInfo; });
    // The result is read straight after this call with no event loop turn between, so the observer
    // must run before the post returns.
    postLumbrixError(LumbrixErrorRoomOrAccess, "网络连接失败", {{"url", "https://h/room.php"}});
    // The observer writes to the local map by reference and has to be gone before the map is.
    os::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(got.value("code").toInt(), 10000);
    EXPECT_EQ(got.value("message").toString(), "网络连接失败");
    // Extras arrive in the same map as code and message, under their own keys.
    EXPECT_EQ(got.value("url").toString(), "https://h/room.php");
}

}  // namespace
