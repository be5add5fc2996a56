// A recorded class downloaded by the download manager, joined later with
// another token while its provider is gone: the stored token, the stored
// page and the downloaded media.
#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "Lumbrix/LumbrixUrlManager.h"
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

// Serves in the first test as both the playback ID and the access token the class is downloaded
// with, which lets that test tell the stored token from the one used to join.
const QString kClass = "offline-class";

// Each test starts a LumbrixProvider of its own, apart from the fixture's provider(), so that it
// can be stopped once the download is done.
class DownloadedClassTest : public SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        // The manager is reached through a shared instance, so each test begins and ends with a
        // reset and no class is carried from one test to the next.
        LumbrixDownloadManager::reset();
        // Downloads record the app's version (older ones open another page).
        savedVersion_ = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion("2.5.0");
    }
    void TearDown() override {
        // The version is global to the application: left at 2.5.0 it would reach the tests that
        // run afterwards in this process.
        QCoreApplication::setApplicationVersion(savedVersion_);
        SessionTestBase::TearDown();
        LumbrixDownloadManager::reset();
        // Resetting the manager does not by itself show that the transfers have ended. Waiting for
        // zero tasks keeps a late one from running into the next test.
        EXPECT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    }
    // Copies each key of the provider's settings JSON into the standard user defaults. Both tests
    // call it once the provider has started and before LumbrixUrlManager::initArgs(); keep that
    // order.
    static void applySettingsOf(const demo::LumbrixProvider& peer) {
        const QJsonObject settings = QJsonDocument::fromJson(QByteArray::fromStdString(peer.appSettings())).object();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            os::UserDefaults::standard().setValue(it.key(), it.value().toVariant());
    }
    // What the page sends the SDK, from the page itself.
    void pageSendsFromDisk(LumbrixWebView* view, const QString& method, const QJsonObject& message) {
        const QString address = "qzsdk://" + QString(QUrl::toPercentEncoding(QString(method).replace(':', '.'))) + "#" +
                                QString(QUrl::toPercentEncoding(compact(message)));
        // Compact JSON of a string is also a quoted and escaped script literal, so the address can
        // be pasted into the assignment as it is.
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
    // A class with no page data and a single video, so the download has one media file to fetch
    // and the test one path to look for.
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
    // The class has to be appended under its playback ID before it can be started by that ID.
    manager.startDownload(kClass);
    // Status 4 is the state awaited here as the end of the download.
    ASSERT_TRUE(tltest::waitUntil([&] { return manager.getInfoWithPlaybackID(kClass).value("downloadStatus").toInt() == 4; },
                                  30000));
    // The status alone is not enough to stop the provider: the manager must also count the class
    // as no longer running.
    ASSERT_TRUE(tltest::waitUntil([&] { return manager.runningPlaybackIDs().isEmpty(); }));
    // The path is worked out from the remote address of the media, the class and the domain. It is
    // compared with the player's address at the end, which proves where the picture comes from.
    const QString onDisk = LumbrixOfflineCopy::mediaFilePath(LumbrixTools::stringWithDirectory(0), kClass, video,
                                                             LumbrixConfig::domain());
    ASSERT_TRUE(QFileInfo::exists(onDisk)) << onDisk.toStdString() << " "
        << QDir(QFileInfo(onDisk).absolutePath()).entryList().join(",").toStdString() << " "
        << compact(QJsonObject::fromVariantMap(manager.getInfoWithPlaybackID(kClass))).toStdString();
    // Stopped first and cleared second, so the requests of the download are forgotten and the
    // empty list at the end speaks for the playback alone.
    peer.stop();
    peer.clearRequests();

    // The offline key names the class on disk, and the token given here differs on purpose: the
    // checks below expect the stored one to replace it.
    LumbrixSDK* session = joinPlayback("another-token", {{LumbrixOfflineKey, kClass}});
    // The address carries the token the class was downloaded with.
    EXPECT_EQ(session->access_token(), kClass);
    EXPECT_EQ(session->apiServer().playbackID(), kClass);
    const QString address = session->messageDict().value("apiAddress").toString();
    // The closing "&" belongs to the check: without it a longer token that merely begins with
    // "offline-class" would match as well.
    EXPECT_TRUE(address.startsWith(host + "/playback.php?access_token=offline-class&")) << address.toStdString();
    EXPECT_FALSE(address.contains("another-token"));
    // The page comes from the store.
    ASSERT_TRUE(pageReady(page(session)));
    pageSendsFromDisk(page(session), "live:info", {{"duration", 3}});
    // One section from 0 to 3 seconds, given with the remote address as a page would give it.
    // Finding the file on disk for it is left to the SDK.
    pageSendsFromDisk(page(session), "live:video:sections",
                      {{"videoList", QJsonArray{QJsonObject{{"st", 0}, {"et", 3}, {"duration", 3}, {"name", "video"},
                                                            {"allUrl", QJsonArray{video}}}}}});
    // A last message tells when the page's earlier ones have been handled.
    bool probed = false;
    page(session)->on("probe", [&probed](const QJsonValue&) { probed = true; });
    pageSendsFromDisk(page(session), "probe", {});
    ASSERT_TRUE(tltest::waitUntil([&] { return probed; }, 10000));
    // The sections are only handed over by the message; the tick is what starts the first one on
    // the manual clock.
    ticks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return playing(player(session)); }, 30000))
        << (player(session)->existingPlayer() ? player(session)->existingPlayer()->address().toStdString() : "no player");
    // The media comes from the class's folder on disk.
    EXPECT_EQ(player(session)->existingPlayer()->address(), onDisk);
    EXPECT_TRUE(peer.requests().empty());
}

// The class as the provider serves it (page, page data, its own messages,
// the media), downloaded, then played with the provider gone: every page
// request is answered by the store, XHRs included.
TEST_F(DownloadedClassTest, ADownloadedClassPlaysSeeksAndShowsItsPageDataFromTheStoreAlone) {
    const QString id = "offline-playback";
    demo::LumbrixProvider peer;
    ASSERT_GT(peer.start(), 0) << peer.lastError();
    ASSERT_TRUE(PlayClips::shared().ok()) << PlayClips::shared().error().toStdString();
    peer.setMediaFolder(PlayClips::shared().folder().toStdString());
    applySettingsOf(peer);
    LumbrixUrlManager::initArgs();
    // Errors posted during the download are gathered here only to explain a failed wait for status
    // 4.
    QStringList failures;
    const auto failureToken = os::NotificationCenter::defaultCenter().addObserver(
        LumbrixErrorNotification, [&failures](const os::Notification& n) {
            failures << n.userInfo.value("request").toString() + " " + n.userInfo.value("error").toString();
        });
    // A shared_ptr runs its deleter even for a null pointer, so this removes the observer on every
    // way out, a failed ASSERT included. It is declared after `failures` and so destroyed before
    // it, which keeps the observer from writing to a dead list.
    const std::shared_ptr<void> forget(nullptr, [failureToken](void*) {
        os::NotificationCenter::defaultCenter().removeObserver(failureToken);
    });
    LumbrixDownloadManager& manager = LumbrixDownloadManager::shareManager();
    manager.appendDownloadWithAccessToken(id, id, "Offline playback class");
    manager.startDownload(id);
    ASSERT_TRUE(tltest::waitUntil([&] { return manager.getInfoWithPlaybackID(id).value("downloadStatus").toInt() == 4; },
                                  30000))
        << failures.join("; ").toStdString();
    ASSERT_TRUE(tltest::waitUntil([&] { return manager.runningPlaybackIDs().isEmpty(); }));
    const QString video = QString::fromStdString(peer.mediaBase()) + "/media/cam3.mp4";
    const QString onDisk = LumbrixOfflineCopy::mediaFilePath(LumbrixTools::stringWithDirectory(0), id, video,
                                                             LumbrixConfig::domain());
    ASSERT_TRUE(QFileInfo::exists(onDisk));
    peer.stop();

    LumbrixSDK* session = joinPlayback(id.toStdString(), {{LumbrixOfflineKey, id}});
    // Undefined stands for "not received yet", which an empty or null answer could not be told
    // from. The waits below rely on it.
    QJsonValue files = QJsonValue::Undefined;
    QJsonValue chapters = QJsonValue::Undefined;
    QJsonValue chat = QJsonValue::Undefined;
    // The handlers are set before waiting for the page, because the page sends these messages by
    // itself and an early one would be missed.
    page(session)->on("page:files", [&files](const QJsonValue& data) { files = data; });
    session->on("live:chapter:list", [&chapters](const QVariant& v) { chapters = QJsonValue::fromVariant(v); });
    session->on("live:message:append", [&chat](const QVariant& v) { chat = QJsonValue::fromVariant(v); });
    ASSERT_TRUE(pageReady(page(session)));

    // The notes come by XHR, the questions by JSONP, the picture as an image.
    ASSERT_TRUE(tltest::waitUntil([&] { return !files.isUndefined(); }, 20000));
    EXPECT_EQ(compact(files.toObject().value("notes")), R"({"notes":["离线第一页","offline second page"]})");
    EXPECT_EQ(compact(files.toObject().value("questions")),
              R"([{"content":"Where does an offline class come from?","nickname":"student","qid":1,"time":1}])");
    EXPECT_EQ(files.toObject().value("thumbWidth").toInt(), 48);
    // Its messages by XHR too: chapters, chat and the sections that play.
    ASSERT_TRUE(tltest::waitUntil([&] { return !chapters.isUndefined() && !chat.isUndefined(); }, 20000));
    EXPECT_EQ(chapters.toObject().value("list").toArray().size(), 2);
    EXPECT_EQ(chapters.toObject().value("list").toArray().at(1).toObject().value("course").toString(), "Second chapter");
    EXPECT_EQ(chat.toObject().value("list").toArray().at(0).toObject().value("message").toString(), "离线也能看");
    // Ticking inside the wait matters: the sections arrive at an unknown moment, and a single tick
    // before them would start nothing.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            ticks(1);
            return playing(player(session));
        },
        30000));
    EXPECT_EQ(player(session)->existingPlayer()->address(), onDisk);

    // A seek lands in the file on disk.
    session->vodPlay()->seek(2);
    ticks(1);
    // The bound is 1.9 and not 2 to leave room for a seek that lands slightly early.
    ASSERT_TRUE(tltest::waitUntil([&] { return player(session)->position() >= 1.9 && playing(player(session)); }, 30000))
        << player(session)->position();
    EXPECT_EQ(player(session)->existingPlayer()->address(), onDisk);
    // Covers the whole run: no error was collected from joining to the seek, although the provider
    // was gone.
    EXPECT_EQ(errors_, QStringList());
}

}  // namespace
}  // namespace lumbrix_downloaded_class_test
