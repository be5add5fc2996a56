// A download run killed (SIGKILL) in the middle of a media file: the next run
// continues the file from its ".part" and ends with the provider's bytes.
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/net/DownloadSession.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/TempDataRoot.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }

// A file that cannot be opened reads as no bytes, so the comparison with the non-empty source
// below fails for a missing result as well as for a wrong one.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LumbrixDownloadKillTest : public tltest::DataRootTest {};

TEST_F(LumbrixDownloadKillTest, AKilledRunIsFinishedByTheNextFromItsPart) {
    tltest::LumbrixProvider::applySettings();
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    QByteArray source;
    // 614400 bytes in a pattern that repeats every 251. The cut at 200000 falls 204 bytes into a
    // period, so a second run that appended the file from its start would not match.
    for (int i = 0; i < 600 * 1024; ++i) source += char(i * 17 % 251);
    QFile file(media.filePath("k.mp4"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(source);
    file.close();
    provider().setMediaFolder(media.path().toStdString());
    const QString url = QString::fromStdString(provider().mediaBase() + "/media/k.mp4");
    const QJsonObject description{{"code", 0},
                                  {"info", QJsonObject{{"filesize", double(source.size())}, {"title", "K"}}},
                                  {"video", QJsonArray{url}}};
    provider().faults().replyNext(
        "/live/preLoad.php", demo::Reply::json(200, QJsonDocument(description).toJson(QJsonDocument::Compact).toStdString()),
        10);
    // The part is expected to stand at exactly this size until the kill, which makes the later
    // Range header a fixed value.
    provider().faults().holdAfter("/media/k.mp4", 200000);
    provider().clearRequests();

    const QString offline = LumbrixTools::stringWithDirectory(0);
    const QString path = LumbrixOfflineCopy::mediaFilePath(offline, "K", url, LumbrixConfig::domain());
    const QString part = os::net::DownloadSession::partPath(path);
    // Both runs get the same arguments, the data root included, so the second finds what the first
    // left on disk.
    const QStringList args{dataRoot_.path(), QString::fromStdString(provider().appSettings()), "K", "token-K"};
    {
        QProcess run;
        run.start(QStringLiteral(LUMBRIX_DOWNLOAD_CHILD), args);
        ASSERT_TRUE(run.waitForStarted());
        // Killed once the file's validators are recorded beside its part.
        const QString record = LumbrixOfflineCopy::resumeRecordPath(offline, "K", url, LumbrixConfig::domain());
        // A new QFileInfo at each poll keeps the size from being a cached one, and a missing part
        // counts as size 0. On a timeout the child's own output goes into the failure message.
        ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo(part).size() == 200000 && QFileInfo::exists(record); }, 60000))
            << run.readAllStandardOutput().toStdString() << run.readAllStandardError().right(3000).toStdString();
        run.kill();  // SIGKILL
        ASSERT_TRUE(run.waitForFinished(30000));
        // QProcess reports a process ended by a signal as CrashExit; a normal exit would mean the
        // child was done before the kill.
        EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
    }
    provider().releaseHeld();
    EXPECT_FALSE(QFileInfo::exists(path));
    // Drops the first run's requests, so the single GET counted below is the second run's.
    provider().clearRequests();

    QProcess again;
    again.start(QStringLiteral(LUMBRIX_DOWNLOAD_CHILD), args);
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(again.readAllStandardOutput()).contains("status 4"));
    EXPECT_EQ(fileBytes(path), source);
    QDirIterator parts(LumbrixOfflineCopy::classFolder(offline, "K"), {"*.part"}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(parts.hasNext());
    const auto asked = provider().requestsTo("GET", "/media/k.mp4");
    ASSERT_EQ(asked.size(), 1u);
    // The part holds bytes 0 to 199999, so the request starts at index 200000 for the remaining
    // 414400. If-Range makes the server send the whole file instead when its validator no longer
    // matches.
    EXPECT_EQ(asked.front().header("Range"), "bytes=200000-");
    EXPECT_FALSE(asked.front().header("If-Range").empty());
    // Looks the item up in this process, in the list the child stored; the key and model name
    // select that list and are set before the lookup.
    LumbrixSaveData list;
    list.setKey("downloadData");
    list.setModelName("LumbrixDownloadModel");
    const auto record = list.getDownloadListModelWithPlaybackID("K");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->downloadStatus.value_or(-1), 4);
    // The provider is shared, so the faults and the media folder set here are taken back for the
    // tests that follow.
    provider().faults().clear();
    provider().setMediaFolder("");
}

}  // namespace
