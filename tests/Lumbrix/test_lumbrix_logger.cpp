/*
 * Prints lines through the one shared logger and checks what comes out at the console, in a file
 * and in uploads to a provider. The fixture resets that logger around each test, because its
 * switch, class levels and handler would otherwise carry over. The server tests add a hand-driven
 * clock and a fixed device identity: they print lines, move the time, wait for the POST and decode
 * its form body with Python. There the logger is configured after the reset, which would undo an
 * earlier configuration.
 */
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixLoggerHandler.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Paths.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The gap between the message and the function name, the same in console and file lines.
const QString kSpaces(16, ' ');

class LumbrixLoggerTest : public tltest::DataRootTest {
protected:
    void SetUp() override { LumbrixLogger::resetShared(); }
    void TearDown() override { LumbrixLogger::resetShared(); }
    static LumbrixLogger& logger() { return LumbrixLogger::shared(); }
};

TEST_F(LumbrixLoggerTest, LevelNames) {
    // Numbers outside the named range fall to its ends: 1 and anything lower is LOG, 7 and
    // anything higher is ALL.
    const std::pair<int, const char*> rows[] = {{-3, "LOG"}, {0, "LOG"},   {1, "LOG"},   {2, "INFO"}, {3, "DEBUG"},
                                                {4, "WARN"}, {5, "ERROR"}, {6, "FATAL"}, {7, "ALL"},  {99, "ALL"}};
    for (const auto& [level, name] : rows)
        EXPECT_EQ(LumbrixLogger::levelName(level), name) << level;
}

// A line passes two filters: the switch must be exactly 1, and the line's level must not be below
// the one set for its class. A class with no level set reads 0, so its level 1 lines pass.
TEST_F(LumbrixLoggerTest, ConsoleLinesPassTheFilters) {
    tltest::LogCapture capture;
    // Printed before any setEnable call: a reset logger starts switched off.
    logger().print("LumbrixDownloadManager", 1, "-[LumbrixDownloadManager start]", 12, "off");
    logger().setEnable(2);
    logger().print("LumbrixDownloadManager", 1, "-[LumbrixDownloadManager start]", 13, "two is not on");
    logger().setEnable(1);
    logger().print("LumbrixDownloadManager", 1, "-[LumbrixDownloadManager start]", 14, "shown");
    // With the class at 2, its level 1 line (15) is held back while its level 5 line (17) passes;
    // LumbrixPlayer is not affected.
    logger().setLevel("LumbrixDownloadManager", 2);
    EXPECT_EQ(logger().getLevel("LumbrixDownloadManager"), 2);
    EXPECT_EQ(logger().getLevel("LumbrixPlayer"), 0);
    logger().print("LumbrixDownloadManager", 1, "-[LumbrixDownloadManager start]", 15, "hidden by its level");
    logger().print("LumbrixPlayer", 1, "-[LumbrixPlayer play]", 16, "others still shown");
    logger().print("LumbrixDownloadManager", 5, "-[LumbrixDownloadManager start]", 17, "error");
    EXPECT_EQ(capture.captured(),
              (QStringList{"LumbrixLogger (LOG) LumbrixDownloadManager: shown" + kSpaces +
                               "-[LumbrixDownloadManager start] (Line 14)",
                           "LumbrixLogger (LOG) LumbrixPlayer: others still shown" + kSpaces + "-[LumbrixPlayer play] (Line 16)",
                           "LumbrixLogger (ERROR) LumbrixDownloadManager: error" + kSpaces +
                               "-[LumbrixDownloadManager start] (Line 17)"}));
}

TEST_F(LumbrixLoggerTest, SecretsAreMaskedInEveryLine) {
    struct Row {
        const char* text;
        const char* shown;
    };
    // The key and its separator stay and only the value is replaced, up to the next "&", quote or
    // space. In the fourth row getAccessToken is itself a value, and in the last the word secret
    // has no ":" or "=" after it, so both stay readable.
    for (const Row& row : {
             Row{"accesstoken:abc123", "accesstoken:<redacted>"},
             Row{"api:https://h/room.php?access_token=tk1&encode=true,x", "api:https://h/room.php?access_token=<redacted>&encode=true,x"},
             Row{R"(reply {"access_token":"tk2","code":0})", R"(reply {"access_token":"<redacted>","code":0})"},
             Row{"accessAuth=key-1&act=getAccessToken", "accessAuth=<redacted>&act=getAccessToken"},
             Row{"sign=00ff secret: s3 password=p", "sign=<redacted> secret: <redacted> password=<redacted>"},
             Row{"plain text with no secret item", "plain text with no secret item"},
         })
        EXPECT_EQ(LumbrixLogger::redacted(row.text), row.shown) << row.text;
    tltest::LogCapture capture;
    logger().setEnable(1);
    // The same masking has to happen on the way through print, not only when redacted is called
    // directly.
    logger().print("LumbrixSDKHttpServer", 1, "f", 1, "accesstoken:abc123");
    ASSERT_EQ(capture.captured().size(), 1);
    EXPECT_FALSE(capture.captured().first().contains("abc123"));
}

TEST_F(LumbrixLoggerTest, FileLinesFollowEachOtherOnlyWhenTheFileExisted) {
    logger().config({{"enable", 1}, {"handler", 2}});
    logger().print("A", 1, "-[A a]", 1, "not written: no file");
    const QString file = os::paths::cachesDir() + "/logger.log";
    EXPECT_FALSE(QFile::exists(file));

    // The file handler appends to a log that exists but does not create one, so an empty file has
    // to be in place before the lines below can land.
    ASSERT_TRUE(os::paths::writePrivateFile(file, {}));
    LumbrixLogger::resetShared();
    logger().config({{"enable", 1}, {"handler", 2}, {"handlerConfig", QVariantMap{{"file", "/elsewhere.log"}}}});
    // The handler keeps the configured path and returns it, yet the lines go to logger.log in the
    // caches folder; both are checked.
    EXPECT_EQ(LumbrixLoggerHandlerFile::shared().config().value("file").toString(), "/elsewhere.log");
    logger().print("A", 1, "-[A a]", 1, "one");
    logger().print("B", 4, "-[B b]_block_invoke", 22, "two");
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    // No line break is written after a line, so the second starts right behind the first one's
    // closing bracket.
    EXPECT_EQ(QString::fromUtf8(read.readAll()), "LumbrixLogger File (LOG) A: one" + kSpaces + "-[A a] (Line 1)" +
                                                     "LumbrixLogger File (WARN) B: two" + kSpaces +
                                                     "-[B b]_block_invoke (Line 22)");
    EXPECT_FALSE(QFile::exists("/elsewhere.log"));
}

// The batch as the provider received it, decoded by Python's own form parser.
QJsonArray decodedQueueList(const std::string& body) {
    QTemporaryDir dir;
    QFile file(dir.filePath("body"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(body));
    file.close();
    // strict_parsing makes Python raise on a malformed form, and the assert accepts only one
    // queueList field with one value. Either failure gives a non-zero exit code, reported below
    // with the script's error output.
    const tltest::ProgramOutput out = tltest::runProgram(
        "/usr/bin/python3",
        {"-c",
         "import json, sys, urllib.parse\n"
         "form = urllib.parse.parse_qs(open(sys.argv[1], encoding='ascii').read(), strict_parsing=True)\n"
         "assert list(form) == ['queueList'] and len(form['queueList']) == 1\n"
         "sys.stdout.write(json.dumps(json.loads(form['queueList'][0])))",
         file.fileName()});
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. After a
    // failure the result is an empty array, which the callers' size checks catch.
    EXPECT_EQ(out.exitCode, 0) << out.err.constData();
    return QJsonDocument::fromJson(out.out).array();
}

class LumbrixLoggerServerTest : public LumbrixLoggerTest {
protected:
    void SetUp() override {
        tltest::LumbrixProvider::applySettings();
        tltest::LumbrixProvider::shared().clearRequests();
        // The base SetUp resets the logger, so it has to run before the server handler is
        // configured.
        LumbrixLoggerTest::SetUp();
        logger().config({{"enable", 1}, {"handler", 3}});
    }
    static std::vector<demo::RecordedRequest> uploads() {
        return tltest::LumbrixProvider::shared().requestsTo("POST", "/app/logger.php");
    }
    static bool waitForUploads(size_t count) {
        // Waits for at least the count, so a surplus upload does not block it; a caller that needs
        // an exact number checks the size itself. A timeout returns false.
        const bool arrived = tltest::waitUntil([&] { return uploads().size() >= count; });
        tltest::quiet();
        return arrived;
    }
    // As members, the clock and the identity are in place before SetUp runs and stay until after
    // TearDown.
    tltest::ManualClockScope clock_;
    os::FixedDeviceIdentity device_{"6F9619FF-8B86-D011-B42D-00C04FC964FF", "x86_64", "12"};
};

TEST_F(LumbrixLoggerServerTest, HundredLinesGoAsOneBatchTenSecondsAfterTheFirst) {
    // The text carries a space, "&", "=", "+" and a non-ASCII character, each of which would be
    // damaged if an encoding step were left out.
    for (int i = 0; i < 100; ++i)
        logger().print("LumbrixPlayer", 1, "-[LumbrixPlayer tick]", i, QString("line %1 & a=b+c 中").arg(i));
    // The clock stands still while the lines are printed, so 9.9 + 0.1 seconds is exactly ten
    // after the first. A hundred lines alone do not set off the upload.
    clock_.advanceSeconds(9.9);
    tltest::quiet();
    EXPECT_TRUE(uploads().empty());
    clock_.advanceSeconds(0.1);
    ASSERT_TRUE(waitForUploads(1));
    ASSERT_EQ(uploads().size(), 1u);
    const QJsonArray batch = decodedQueueList(uploads().front().body);
    ASSERT_EQ(batch.size(), 100);
    for (int i = 0; i < 100; ++i) {
        const QJsonObject entry = batch.at(i).toObject();
        // QJsonObject returns its keys sorted, hence the alphabetical list.
        EXPECT_EQ(entry.keys(), (QStringList{"channel", "class", "content", "func", "level", "line", "timestamp", "uuid"}));
        EXPECT_EQ(entry.value("channel"), "app");
        EXPECT_EQ(entry.value("level"), "LOG");
        EXPECT_EQ(entry.value("class"), "LumbrixPlayer");
        EXPECT_EQ(entry.value("func"), "-[LumbrixPlayer tick]");
        EXPECT_EQ(entry.value("line"), QString::number(i));
        // The form's encoding is already undone here and the content is still percent-encoded: it
        // is encoded once on its own, before it goes into the JSON.
        EXPECT_EQ(entry.value("content"), LumbrixTools::urlencode(QString("line %1 & a=b+c 中").arg(i)));
        EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{6}$").match(entry.value("timestamp").toString()).hasMatch());
        EXPECT_EQ(entry.value("uuid"), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    }
    // The next line opens a new batch with a timer of its own.
    logger().print("LumbrixPlayer", 1, "f", 1, "next");
    clock_.advanceSeconds(10);
    ASSERT_TRUE(waitForUploads(2));
    EXPECT_EQ(decodedQueueList(uploads().at(1).body).size(), 1);
}

TEST_F(LumbrixLoggerServerTest, TheLineThatFindsTheQueueFullOpensTheNextBatch) {
    logger().setHandlerConfig({{"queueSize", 3}, {"queueTime", 5}, {"channel", "sdk"}});
    for (int i = 0; i < 4; ++i)
        logger().print("C", 1, "f", i, QString::number(i));
    ASSERT_TRUE(waitForUploads(1));
    const QJsonArray first = decodedQueueList(uploads().front().body);
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first.at(0).toObject().value("channel"), "sdk");
    EXPECT_EQ(LumbrixLoggerHandlerServer::shared().queuedCount(), 1);
    clock_.advanceSeconds(5);
    ASSERT_TRUE(waitForUploads(2));
    const QJsonArray second = decodedQueueList(uploads().at(1).body);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.at(0).toObject().value("content"), "3");
}

}  // namespace
