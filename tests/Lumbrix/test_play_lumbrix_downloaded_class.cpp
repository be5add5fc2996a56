// A recorded class downloaded by the download manager, joined later with
// another token while its provider is gone: the stored token, the stored
// page and the downloaded media.
#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "os/net/DownloadSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include "tests/Lumbrix/lumbrix_session_test_support.h"

namespace lumbrix_downloaded_class_test {
namespace {

using lumbrixtest::compact;
using lumbrixtest::PlayClips;
using lumbrixtest::SessionTestBase;

const QString kClass = "offline-class";

class DownloadedClassTest : public SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        LumbrixDownloadManager::reset();
        // Downloads record the app's version (older ones open another page).
        savedVersion_ = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion("2.5.0");
    }
    void TearDown() override {
        QCoreApplication::setApplicationVersion(savedVersion_);
        SessionTestBase::TearDown();
        LumbrixDownloadManager::reset();
        EXPECT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    }
    static void applySettingsOf(const demo::LumbrixProvider& peer) {
        const QJsonObject settings = QJsonDocument::fromJson(QByteArray::fromStdString(peer.appSettings())).object();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            os::UserDefaults::standard().setValue(it.key(), it.value().toVariant());
    }
    // What the page sends the SDK, from the page itself.
    void pageSendsFromDisk(LumbrixWebView* view, const QString& method, const QJsonObject& message) {
        const QString address = "qzsdk://" + QString(QUrl::toPercentEncoding(QString(method).replace(':', '.'))) + "#" +
                                QString(QUrl::toPercentEncoding(compact(message)));
        view->runScript("window.location.href = " + compact(QJsonValue(address)) + ";");
    }
    QString savedVersion_;
};

TEST_F(DownloadedClassTest, AClassOnDiskPlaysWithItsStoredTokenWhileTheProviderIsGone) {
    demo::LumbrixProvider peer;
    ASSERT_GT(peer.start(), 0) << peer.lastError();
    peer.setMediaFolder(PlayClips::shared().folder().toStdString());
    applySettingsOf(peer);
    LumbrixUrlManager::initArgs();
    const QString video = QString::fromStdString(peer.mediaBase()) + "/media/cam3.mp4";
    const QString host = "https://" + QString::fromStdString(peer.primaryHost());
    const QJsonObject description{
        {"code", 0},
        {"thumb", host + "/thumbs/offline-class_s.jpg"},
        {"info", QJsonObject{{"totalDuration", 3}, {"title", "Offline recorded class"}}},
        {"data", QJsonArray{}},
        {"video", QJsonArray{video}},
    };
    peer.faults().replyNext("/live/preLoad.php",
                            demo::Reply::json(200, QJsonDocument(description).toJson(QJsonDocument::Compact).toStdString()), 5);
    LumbrixDownloadManager& manager = LumbrixDownloadManager::shareManager();
    manager.appendDownloadWithAccessToken(kClass, kClass, "Offline recorded class");
    manager.startDownload(kClass);
    ASSERT_TRUE(tltest::waitUntil([&] { return manager.getInfoWithPlaybackID(kClass).value("downloadStatus").toInt() == 4; },
                                  30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager.runningPlaybackIDs().isEmpty(); }));
    const QString onDisk = LumbrixOfflineCopy::mediaFilePath(LumbrixTools::stringWithDirectory(0), kClass, video,
                                                             LumbrixConfig::domain());
    ASSERT_TRUE(QFileInfo::exists(onDisk)) << onDisk.toStdString() << " "
        << QDir(QFileInfo(onDisk).absolutePath()).entryList().join(",").toStdString() << " "
        << compact(QJsonObject::fromVariantMap(manager.getInfoWithPlaybackID(kClass))).toStdString();
    peer.stop();
    peer.clearRequests();

    LumbrixSDK* session = joinPlayback("another-token", {{LumbrixOfflineKey, kClass}});
    // The address carries the token the class was downloaded with.
    EXPECT_EQ(session->access_token(), kClass);
    EXPECT_EQ(session->apiServer().playbackID(), kClass);
    const QString address = session->messageDict().value("apiAddress").toString();
    EXPECT_TRUE(address.startsWith(host + "/playback.php?access_token=offline-class&")) << address.toStdString();
    EXPECT_FALSE(address.contains("another-token"));
    // The page comes from the store.
    ASSERT_TRUE(pageReady(page(session)));
    pageSendsFromDisk(page(session), "live:info", {{"duration", 3}});
    pageSendsFromDisk(page(session), "live:video:sections",
                      {{"videoList", QJsonArray{QJsonObject{{"st", 0}, {"et", 3}, {"duration", 3}, {"name", "video"},
                                                            {"allUrl", QJsonArray{video}}}}}});
    // A last message tells when the page's earlier ones have been handled.
    bool probed = false;
    page(session)->on("probe", [&probed](const QJsonValue&) { probed = true; });
    pageSendsFromDisk(page(session), "probe", {});
    ASSERT_TRUE(tltest::waitUntil([&] { return probed; }, 10000));
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000))
        << (player(session)->existingPlayer() ? player(session)->existingPlayer()->address().toStdString() : "no player");
    // The media comes from the class's folder on disk.
    EXPECT_EQ(player(session)->existingPlayer()->address(), onDisk);
    EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
}  // namespace lumbrix_downloaded_class_test
