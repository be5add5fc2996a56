#include "os/foundation/UsageStatistics.h"

#include "os/foundation/Paths.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A statistics instance of its own that writes the log like the default one.
class LogStatistics : public os::UsageStatistics {};

QList<QJsonObject> logLines() {
    QList<QJsonObject> lines;
    QFile file(os::UsageStatistics::logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

class UsageStatisticsLog : public tltest::DataRootTest {};

TEST_F(UsageStatisticsLog, WritesOneLinePerCallWithoutTheAppKey) {
    LogStatistics statistics;
    os::ScopedCurrentInstance<os::UsageStatistics> scope(statistics);
    const QString secretKey = QStringLiteral("5a1b2c3d4e5f-secret-app-key");
    os::UsageStatistics::current().configure(secretKey, QStringLiteral("App Store"), true, QStringLiteral("3.2.1"));
    os::UsageStatistics::current().start();
    os::UsageStatistics::current().event(QStringLiteral("enter_school"));
    os::UsageStatistics::current().event(QStringLiteral("share"), {{QStringLiteral("platform"), QStringLiteral("wechat")}});

    EXPECT_TRUE(statistics.isConfigured());
    EXPECT_TRUE(statistics.isStarted());
    EXPECT_EQ(statistics.channel(), QStringLiteral("App Store"));
    EXPECT_EQ(statistics.appVersion(), QStringLiteral("3.2.1"));
    EXPECT_TRUE(statistics.crashReportEnabled());

    const QList<QJsonObject> lines = logLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].value("call").toString(), QStringLiteral("configure"));
    EXPECT_TRUE(lines[0].value("appKeyGiven").toBool());
    EXPECT_EQ(lines[0].value("channel").toString(), QStringLiteral("App Store"));
    EXPECT_EQ(lines[1].value("call").toString(), QStringLiteral("start"));
    EXPECT_EQ(lines[2].value("name").toString(), QStringLiteral("enter_school"));
    EXPECT_FALSE(lines[2].contains("attributes"));
    EXPECT_EQ(lines[3].value("attributes").toObject().value("platform").toString(), QStringLiteral("wechat"));
    for (const QJsonObject& line : lines)
        EXPECT_FALSE(line.value("time").toString().isEmpty());

    QFile file(os::UsageStatistics::logFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(secretKey.toUtf8()));
    // In the caches of the private data root, readable by the user only.
    EXPECT_TRUE(os::UsageStatistics::logFilePath().startsWith(os::paths::cachesDir()));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(UsageStatisticsLog, TheDefaultInstanceIsUsedWhenNoneIsInstalled) {
    os::UsageStatistics& fallback = os::UsageStatistics::current();
    {
        os::RecordingUsageStatistics recording;
        os::ScopedCurrentInstance<os::UsageStatistics> scope(recording);
        EXPECT_EQ(&os::UsageStatistics::current(), &recording);
    }
    EXPECT_EQ(&os::UsageStatistics::current(), &fallback);
    fallback.event(QStringLiteral("opened"));
    ASSERT_FALSE(logLines().isEmpty());
    EXPECT_EQ(logLines().last().value("name").toString(), QStringLiteral("opened"));
}

TEST(UsageStatisticsRecording, KeepsEveryCallInMemory) {
    os::RecordingUsageStatistics recording;
    os::ScopedCurrentInstance<os::UsageStatistics> scope(recording);
    os::UsageStatistics::current().configure(QStringLiteral("key"), QStringLiteral("demo"), false, QStringLiteral("1.0"));
    os::UsageStatistics::current().start();
    os::UsageStatistics::current().event(QStringLiteral("a"));
    os::UsageStatistics::current().event(QStringLiteral("b"), {{QStringLiteral("k"), 1}});
    EXPECT_EQ(recording.appKey(), QStringLiteral("key"));
    EXPECT_EQ(recording.channel(), QStringLiteral("demo"));
    EXPECT_FALSE(recording.crashReportEnabled());
    EXPECT_EQ(recording.startCount(), 1);
    EXPECT_EQ(recording.eventNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(recording.events().at(1).attributes.value(QStringLiteral("k")).toInt(), 1);
}

}  // namespace
