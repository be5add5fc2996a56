// Recorded classes downloaded from the provider through the download manager.
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDownloadManager.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/net/DownloadSession.h"
#include "os/net/Reachability.h"
#include "os/store/Database.h"
#include "Lumbrix/LumbrixDBManager.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages and files stored for the downloaded class `key`.
struct ClassStore : LumbrixSaveData {
    explicit ClassStore(const QString& key) {
        setModelName("LumbrixModel");
        setKey(key);
        setDownload(true);
    }
};

struct Event {
    QString name;
    QVariantMap payload;
};

class LumbrixDownloadsTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        tltest::LumbrixProvider::applySettings();
        ASSERT_TRUE(media_.isValid());
        for (const char* name : {"a.mp4", "b.mp4", "notes.json", "class_s.jpg"}) {
            QByteArray bytes;
            const int size = QByteArray(name).endsWith(".mp4") ? 400 * 1024 : 3000;
            for (int i = 0; i < size; ++i) bytes += char((i * 31 + name[0]) % 253);
            QFile file(media_.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            sources_[name] = bytes;
        }
        provider().setMediaFolder(media_.path().toStdString());
        provider().clearRequests();
        provider().faults().clear();
        LumbrixDownloadManager::reset();
        manager().on("download:status", [this](const QVariantMap& p) { events_.push_back({"download:status", p}); });
        manager().on("download:progress", [this](const QVariantMap& p) { events_.push_back({"download:progress", p}); });
        finishes_ = os::NotificationCenter::defaultCenter().addObserver(
            LBFinishDownload, [this](const os::Notification& n) { finished_.push_back(n.userInfo.value("downloadKey").toString()); });
        errors_ = os::NotificationCenter::defaultCenter().addObserver(
            "LumbrixErrorNotification", [this](const os::Notification& n) { errorCodes_.push_back(n.userInfo.value("code").toInt()); });
    }
    void TearDown() override {
        LumbrixDownloadManager::reset();
        // A run's end is announced behind its writes: one that ended here is
        // heard here, not in the next test.
        tltest::drainEvents();
        os::NotificationCenter::defaultCenter().removeObserver(finishes_);
        os::NotificationCenter::defaultCenter().removeObserver(errors_);
        provider().releaseHeld();
        provider().faults().clear();
        provider().setMediaFolder("");
        EXPECT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    }

    static LumbrixDownloadManager& manager() { return LumbrixDownloadManager::shareManager(); }

    QString mediaUrl(const char* name) const { return QString::fromStdString(provider().mediaBase() + "/media/") + name; }

    // The class description the provider answers for every class.
    QJsonObject description(const QJsonArray& video) const {
        return QJsonObject{
            {"code", 0},
            {"thumb", mediaUrl("class_s.jpg")},
            {"info", QJsonObject{{"filesize", double(2 * 400 * 1024 + 6000)}, {"totalDuration", "61.5"}, {"title", "Class"}}},
            {"data", QJsonArray{mediaUrl("notes.json")}},
            {"video", video},
        };
    }
    void describe(const QJsonObject& reply, int count = 20) {
        provider().faults().replyNext("/live/preLoad.php",
                                      demo::Reply::json(200, QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString()),
                                      count);
    }

    // The description with a.mp4 and `pages` as its page files, answered for
    // every class.
    QJsonObject describeWithPages(const QJsonArray& pages) {
        QJsonObject reply = description(QJsonArray{mediaUrl("a.mp4")});
        reply.insert("data", pages);
        describe(reply);
        return reply;
    }

    // `count` page files beside the media, each of its own bytes.
    QJsonArray writePages(int count) {
        QJsonArray pages;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("page%1.js").arg(i);
            QFile file(media_.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pageBytes(i));
            pages.append(mediaUrl(qPrintable(name)));
        }
        return pages;
    }
    static QByteArray pageBytes(int i) { return QByteArray(2000 + i, char('a' + i)); }

    static QString offline() { return LumbrixTools::stringWithDirectory(0); }
    static QString mediaPath(const QString& id, const QString& url) {
        return LumbrixOfflineCopy::mediaFilePath(offline(), id, url, LumbrixConfig::domain());
    }
    std::optional<LumbrixDownloadListModel> record(const QString& id) {
        LumbrixSaveData store;
        store.setKey("downloadData");
        store.setModelName("LumbrixDownloadModel");
        return store.getDownloadListModelWithPlaybackID(id);
    }
    int storedStatus(const QString& id) { return record(id) ? record(id)->downloadStatus.value_or(-1) : -1; }
    QList<int> statuses(const QString& id) const {
        QList<int> list;
        for (const Event& e : events_)
            if (e.name == "download:status" && e.payload.value("playbackID").toString() == id)
                list.push_back(e.payload.value("downloadStatus").toInt());
        return list;
    }

    QTemporaryDir media_;
    std::map<std::string, QByteArray> sources_;
    std::vector<Event> events_;
    QStringList finished_;
    QList<int> errorCodes_;
    os::NotificationCenter::Token finishes_ = 0;
    os::NotificationCenter::Token errors_ = 0;
};

TEST_F(LumbrixDownloadsTest, ClassesDownloadOneSlotAtATimeIntoMD5Names) {
    // The second video has moved: its file is kept under the listed address.
    const QString moved = QString::fromStdString(provider().movedMediaAddress("b.mp4"));
    describe(description(QJsonArray{mediaUrl("a.mp4"), QJsonArray{moved}}));
    manager().appendDownloadWithAccessToken("token-A", "A", "it's A");
    manager().appendDownloadWithAccessToken("token-B", "B", "");
    EXPECT_TRUE(manager().containsPlaybackID("A"));
    manager().startDownload("A");
    manager().startDownload("B");
    EXPECT_EQ(manager().runningPlaybackIDs(), QStringList{"A"});
    EXPECT_EQ(manager().waitingPlaybackIDs(), QStringList{"B"});
    EXPECT_EQ(manager().getInfoWithPlaybackID("B").value("downloadStatus").toInt(), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("A") == 4 && storedStatus("B") == 4; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));

    for (const QString id : {"A", "B"}) {
        SCOPED_TRACE(id.toStdString());
        for (const auto& [url, name] : {std::pair{mediaUrl("a.mp4"), "a.mp4"}, std::pair{moved, "b.mp4"}}) {
            const QString path = mediaPath(id, url);
            const QString key = LumbrixOfflineCopy::fileKey(url, LumbrixConfig::domain());
            const QString md5 = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
            EXPECT_EQ(QFileInfo(path).fileName(), md5 + ".mp4");
            EXPECT_EQ(fileBytes(path), sources_[name]);
            EXPECT_FALSE(QFileInfo::exists(os::net::DownloadSession::partPath(path)));
        }
        ClassStore pages(id);
        EXPECT_TRUE(pages.getModelWithUrlString(mediaUrl("notes.json")).has_value());
        EXPECT_TRUE(pages.getModelWithUrlString(mediaUrl("class_s.jpg")).has_value());
        const QVariantMap info = manager().getInfoWithPlaybackID(id);
        EXPECT_EQ(info.value("downloadStatus").toInt(), 4);
        EXPECT_EQ(info.value("downloadedSize").toDouble(), info.value("totalSize").toDouble());
        // B asked again when its turn came.
        EXPECT_EQ(statuses(id), id == "A" ? (QList<int>{0, 1, 2, 4}) : (QList<int>{0, 1, 1, 2, 4}));
    }
    EXPECT_EQ(manager().getInfoWithPlaybackID("A").value("title").toString(), "it's A");
    EXPECT_EQ(manager().getInfoWithPlaybackID("B").value("title").toString(), "Class");
    EXPECT_EQ(finished_, (QStringList{"A", "B"}));
    EXPECT_TRUE(errorCodes_.isEmpty());
    // Progress counts the bytes on disk and never passes the whole.
    double last = 0;
    for (const Event& e : events_) {
        if (e.name != "download:progress") continue;
        EXPECT_LE(e.payload.value("downloadedSize").toDouble(), e.payload.value("totalSize").toDouble());
        if (e.payload.value("playbackID") == "A") {
            EXPECT_GE(e.payload.value("downloadedSize").toDouble(), last);
            last = e.payload.value("downloadedSize").toDouble();
        }
    }
    EXPECT_GT(last, 0);
    // Both moved files were asked for at the listed address, then at the file.
    EXPECT_EQ(provider().requestsTo("GET", "/moved/media/b.mp4").size(), 2u);
}

TEST_F(LumbrixDownloadsTest, APauseKeepsThePartAndTheNextRunResumesWithRangeAndIfRange) {
    tltest::ManualClockScope clock;
    describe(description(QJsonArray{mediaUrl("a.mp4")}));
    provider().faults().holdAfter("/media/a.mp4", 100000);
    manager().appendDownloadWithAccessToken("token-P", "P", "P");
    manager().startDownload("P");
    const QString path = mediaPath("P", mediaUrl("a.mp4"));
    const QString part = os::net::DownloadSession::partPath(path);
    ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo(part).size() == 100000; }, 30000));

    // Two requests 0.2 s apart: one pause, 0.5 s after the second.
    manager().pauseDownload("P");
    clock.advance(std::chrono::milliseconds(200));
    manager().pauseDownload("P");
    clock.advance(std::chrono::milliseconds(400));
    tltest::drainEvents();
    EXPECT_EQ(storedStatus("P"), 2);
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("P") == 3 && finished_.size() == 1; }))
        << storedStatus("P") << " " << finished_.size() << " " << statuses("P").size();
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    tltest::drainEvents();
    EXPECT_EQ(statuses("P"), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(finished_, QStringList{"P"});
    EXPECT_TRUE(errorCodes_.isEmpty());  // a pause is no failure
    EXPECT_EQ(QFileInfo(part).size(), 100000);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(manager().getInfoWithPlaybackID("P").value("downloadStatus").toInt(), 3);

    provider().clearRequests();
    manager().startDownload("P");
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("P") == 4; }, 30000));
    EXPECT_EQ(fileBytes(path), sources_["a.mp4"]);
    EXPECT_FALSE(QFileInfo::exists(part));
    const auto asked = provider().requestsTo("GET", "/media/a.mp4");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().header("Range"), "bytes=100000-");
    EXPECT_FALSE(asked.front().header("If-Range").empty());
    // Page files were stored before the pause: not asked for again.
    EXPECT_TRUE(provider().requestsTo("GET", "/media/notes.json").empty());
}

// Each landed file moves the class's record once (a media file twice: at its
// start, for its part, and at its end), and every page arrives whole.
TEST_F(LumbrixDownloadsTest, EachFileOfAClassWritesItsRecordOnceAndLandsWhole) {
    constexpr int kPages = 6;
    const QJsonArray pages = writePages(kPages);
    describeWithPages(pages);
    manager().appendDownloadWithAccessToken("token-R", "R", "R");
    // Every write of the record's position is counted beside it, by the store itself.
    const auto list = os::store::Database::open(LumbrixOfflineCopy::classDatabasePath(offline(), "downloadData"));
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->execute("CREATE TABLE positionWrites (n INTEGER)").has_value());
    ASSERT_FALSE(list->execute("CREATE TRIGGER countPositionWrites AFTER UPDATE OF downloadingNum ON LumbrixDownloadList "
                               "BEGIN INSERT INTO positionWrites VALUES (1); END")
                     .has_value());
    manager().startDownload("R");
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("R") == 4; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    const auto writes = list->query("SELECT count(*) AS n FROM positionWrites");
    ASSERT_TRUE(writes && !writes.value->isEmpty());
    // The thumbnail and the room page are page files too; one more write ends the class.
    constexpr int kFiles = kPages + 3;
    EXPECT_EQ(writes.value->first().integer("n"), (kFiles - 1) + 2 + 1);
    list->execute("DROP TRIGGER countPositionWrites");

    ClassStore stored("R");
    for (int i = 0; i < kPages; ++i) {
        const auto page = stored.getModelWithUrlString(pages.at(i).toString());
        ASSERT_TRUE(page.has_value()) << i;
        EXPECT_EQ(page->data, pageBytes(i));
        EXPECT_TRUE(stored.hasLandedModelWithUrlString(pages.at(i).toString()));
    }
    EXPECT_EQ(fileBytes(mediaPath("R", mediaUrl("a.mp4"))), sources_["a.mp4"]);
    const auto done = record("R");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->totalFile.value_or(0), kFiles);
    EXPECT_EQ(done->downloadingNum.value_or(0), kFiles);
    // A body gone from the disk is no landed file, whatever its row says.
    const QString body = stored.bodyPathForUrlString(pages.at(0).toString());
    ASSERT_TRUE(QFile::remove(body));
    EXPECT_FALSE(stored.hasLandedModelWithUrlString(pages.at(0).toString()));
    EXPECT_TRUE(errorCodes_.isEmpty());
}

// The class store's writes for a landed page never hold up the next file:
// while that store is busy, every page is still asked for, and each row
// lands once it is free.
TEST_F(LumbrixDownloadsTest, PagesKeepComingWhileTheClassStoreIsBusy) {
    constexpr int kPages = 6;
    const QJsonArray pages = writePages(kPages);
    describeWithPages(pages);
    manager().appendDownloadWithAccessToken("token-W", "W", "W");
    const auto pagesAskedFor = [] {
        int asked = 0;
        for (int i = 0; i < kPages; ++i)
            asked += provider().requestsTo("GET", "/media/page" + std::to_string(i) + ".js").empty() ? 0 : 1;
        return asked;
    };
    manager().startDownload("W");
    ASSERT_TRUE(tltest::waitUntil([&] { return pagesAskedFor() > 0; }, 30000));
    const auto store = os::store::Database::open(LumbrixOfflineCopy::classDatabasePath(offline(), "W"));
    ASSERT_TRUE(store);
    // The store's queue is busy until every page was asked for (or a bound
    // long past it): a run that waits for its rows asks for no more meanwhile.
    const auto everyPageAsked = [](const std::vector<demo::RecordedRequest>& log) {
        std::set<std::string> asked;
        for (const demo::RecordedRequest& r : log)
            if (r.method == "GET" && r.path.rfind("/media/page", 0) == 0)
                asked.insert(r.path);
        return int(asked.size()) >= kPages;
    };
    auto askedWhileBusy = std::make_shared<std::atomic<int>>(-1);
    store->async([pagesAskedFor, everyPageAsked, askedWhileBusy](os::store::Database&) {
        provider().waitForMediaRequests(everyPageAsked, std::chrono::seconds(20));
        askedWhileBusy->store(pagesAskedFor());
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("W") == 4; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    EXPECT_EQ(askedWhileBusy->load(), kPages);
    ClassStore stored("W");
    for (int i = 0; i < kPages; ++i) {
        const auto page = stored.getModelWithUrlString(pages.at(i).toString());
        ASSERT_TRUE(page.has_value()) << i;
        EXPECT_EQ(page->data, pageBytes(i));
    }
    EXPECT_EQ(fileBytes(mediaPath("W", mediaUrl("a.mp4"))), sources_["a.mp4"]);
    EXPECT_TRUE(errorCodes_.isEmpty());
}

// A media file starting while the landed pages' rows still wait for the
// class store keeps the main thread free: its progress reaches the screen
// while the store is busy.
TEST_F(LumbrixDownloadsTest, AMediaFileStartingBehindQueuedRowsLeavesTheMainThreadFree) {
    constexpr int kPages = 6;
    describeWithPages(writePages(kPages));
    provider().faults().holdNext("/media/page0.js");
    manager().appendDownloadWithAccessToken("token-M", "M", "M");
    auto progressed = std::make_shared<std::atomic<bool>>(false);
    manager().on("download:progress", [progressed](const QVariantMap&) { progressed->store(true); });
    manager().startDownload("M");
    // No row has landed yet: every page's row waits for the store below.
    ASSERT_TRUE(tltest::waitUntil([] { return provider().heldCount() == 1; }, 30000));
    const auto store = os::store::Database::open(LumbrixOfflineCopy::classDatabasePath(offline(), "M"));
    ASSERT_TRUE(store);
    // The store stays busy until the media file's progress was shown (or a
    // bound long past it): a main thread waiting for the rows shows none.
    auto shownWhileBusy = std::make_shared<std::atomic<int>>(-1);
    store->async([progressed, shownWhileBusy](os::store::Database&) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!progressed->load() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        shownWhileBusy->store(progressed->load() ? 1 : 0);
    });
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return shownWhileBusy->load() >= 0; }, 30000));
    EXPECT_EQ(shownWhileBusy->load(), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("M") == 4; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    const auto record = manager().getDownloadListModelWithPlaybackID("M");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->downloadingNum.value_or(0), record->totalFile.value_or(-1));
    EXPECT_EQ(fileBytes(mediaPath("M", mediaUrl("a.mp4"))), sources_["a.mp4"]);
    EXPECT_TRUE(errorCodes_.isEmpty());
}

// The run's end reads the record and announces itself behind the run's
// writes: with the class store busy, the last file's completion returns to
// the main thread at once, and LBFinishDownload follows the writes.
TEST_F(LumbrixDownloadsTest, TheRunsEndWaitsForItsWritesWithoutHoldingTheMainThread) {
    constexpr int kPages = 6;
    const QJsonArray pages = writePages(kPages);
    describeWithPages(pages);
    provider().faults().holdNext("/media/page0.js");
    // The thumbnail is copied for the image cache where its folder exists.
    const QString thumbnailCopy = LumbrixOfflineCopy::thumbnailCopyPath(os::paths::cachesDir(), mediaUrl("class_s.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(thumbnailCopy).absolutePath()));
    auto announced = std::make_shared<std::atomic<bool>>(false);
    const auto watch = os::NotificationCenter::defaultCenter().addObserver(
        LBFinishDownload, [announced](const os::Notification&) { announced->store(true); });
    manager().appendDownloadWithAccessToken("token-E", "E", "E");
    manager().startDownload("E");
    ASSERT_TRUE(tltest::waitUntil([] { return provider().heldCount() == 1; }, 30000));
    const auto store = os::store::Database::open(LumbrixOfflineCopy::classDatabasePath(offline(), "E"));
    ASSERT_TRUE(store);
    // Busy until every file's completion has run on the main thread (or a
    // bound long past it): a main thread waiting for the rows runs none.
    auto doneWhileBusy = std::make_shared<std::atomic<int>>(-1);
    auto announcedWhileBusy = std::make_shared<std::atomic<bool>>(true);
    store->async([doneWhileBusy, announcedWhileBusy, announced](os::store::Database&) {
        const auto allDone = [] {
            return os::net::DownloadSession::tasksInFlight() == 0 && !provider().requestsTo("GET", "/media/a.mp4").empty();
        };
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!allDone() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        doneWhileBusy->store(allDone() ? 1 : 0);
        announcedWhileBusy->store(announced->load());
    });
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return doneWhileBusy->load() >= 0; }, 30000));
    EXPECT_EQ(doneWhileBusy->load(), 1);
    EXPECT_FALSE(announcedWhileBusy->load());
    ASSERT_TRUE(tltest::waitUntil([&] { return finished_.size() == 1; }, 30000));
    os::NotificationCenter::defaultCenter().removeObserver(watch);
    // Whoever reads after the notice sees every write of the run.
    EXPECT_EQ(storedStatus("E"), 4);
    const auto done = record("E");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->downloadingNum.value_or(0), done->totalFile.value_or(-1));
    ClassStore stored("E");
    for (int i = 0; i < kPages; ++i)
        EXPECT_TRUE(stored.hasLandedModelWithUrlString(pages.at(i).toString())) << i;
    EXPECT_EQ(fileBytes(thumbnailCopy), sources_["class_s.jpg"]);
    EXPECT_EQ(statuses("E"), (QList<int>{0, 1, 2, 4}));
    EXPECT_EQ(finished_, QStringList{"E"});
    EXPECT_TRUE(errorCodes_.isEmpty());
}

// A media file's resume record is written behind the rows queued before it
// (never on the main thread), and goes once the file is whole.
TEST_F(LumbrixDownloadsTest, AMediaFilesResumeRecordIsWrittenBehindTheRunsEarlierWrites) {
    constexpr int kPages = 4;
    describeWithPages(writePages(kPages));
    provider().faults().holdNext("/media/page0.js");
    provider().faults().holdAfter("/media/a.mp4", 100000);
    auto progressed = std::make_shared<std::atomic<bool>>(false);
    manager().on("download:progress", [progressed](const QVariantMap&) { progressed->store(true); });
    manager().appendDownloadWithAccessToken("token-V", "V", "V");
    manager().startDownload("V");
    ASSERT_TRUE(tltest::waitUntil([] { return provider().heldCount() == 1; }, 30000));
    const auto store = os::store::Database::open(LumbrixOfflineCopy::classDatabasePath(offline(), "V"));
    ASSERT_TRUE(store);
    const QString url = mediaUrl("a.mp4");
    const QString recordPath = LumbrixOfflineCopy::resumeRecordPath(offline(), "V", url, LumbrixConfig::domain());
    // Busy until the media file's progress was shown (or a bound long past it).
    auto recordWhileBusy = std::make_shared<std::atomic<int>>(-1);
    store->async([progressed, recordWhileBusy, recordPath](os::store::Database&) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!progressed->load() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        recordWhileBusy->store(!progressed->load() ? 2 : QFileInfo::exists(recordPath) ? 1 : 0);
    });
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return recordWhileBusy->load() >= 0; }, 30000));
    EXPECT_EQ(recordWhileBusy->load(), 0);  // shown, and the record still behind the rows
    // Once the rows are in, the record follows, whole, while the file is held.
    const QString part = os::net::DownloadSession::partPath(mediaPath("V", url));
    ASSERT_TRUE(tltest::waitUntil([&] { return QFileInfo::exists(recordPath) && QFileInfo(part).size() == 100000; }, 30000));
    const auto written = LumbrixDownload::ResumeRecord::read(recordPath);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->address, url);
    EXPECT_FALSE(written->validator().isEmpty());
    // The held body is cut: the run fails, and the next one continues the
    // part under the record's validators, then drops the record.
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return finished_.size() == 1; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    EXPECT_EQ(storedStatus("V"), 5);
    EXPECT_TRUE(QFileInfo::exists(recordPath));
    provider().faults().clear();
    describeWithPages(writePages(kPages));
    provider().clearRequests();
    manager().startDownload("V");
    ASSERT_TRUE(tltest::waitUntil([&] { return finished_.size() == 2; }, 30000));
    EXPECT_EQ(storedStatus("V"), 4);
    EXPECT_EQ(fileBytes(mediaPath("V", url)), sources_["a.mp4"]);
    const auto asked = provider().requestsTo("GET", "/media/a.mp4");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().header("Range"), "bytes=100000-");
    EXPECT_FALSE(QFileInfo::exists(recordPath));
}

// A class whose store exists already has its stored rows read before its
// pages are asked for: the store is opened and read on the run's queue, so
// a busy store never holds the main thread, even inside startDownload.
TEST_F(LumbrixDownloadsTest, AClassStoreMadeBeforeIsOpenedAndReadOffTheMainThread) {
    constexpr int kPages = 4;
    const QJsonArray pages = writePages(kPages);
    const QJsonObject reply = describeWithPages(pages);
    // Described before: the run's scan starts inside startDownload.
    QFile cached(LumbrixOfflineCopy::descriptionCacheFile(offline(), "O"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(QJsonDocument(reply).toJson());
    cached.close();
    ASSERT_TRUE(QDir().mkpath(LumbrixOfflineCopy::classFolder(offline(), "O")));
    const auto store = os::store::Database::open(LumbrixOfflineCopy::classDatabasePath(offline(), "O"));
    ASSERT_TRUE(store);
    manager().appendDownloadWithAccessToken("token-O", "O", "O");
    // Busy until startDownload has returned (or a bound long past it).
    auto returned = std::make_shared<std::atomic<bool>>(false);
    auto returnedWhileBusy = std::make_shared<std::atomic<int>>(-1);
    store->async([returned, returnedWhileBusy](os::store::Database&) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned->load() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        returnedWhileBusy->store(returned->load() ? 1 : 0);
    });
    manager().startDownload("O");
    returned->store(true);
    ASSERT_TRUE(tltest::waitUntil([&] { return returnedWhileBusy->load() >= 0; }, 30000));
    EXPECT_EQ(returnedWhileBusy->load(), 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return finished_.size() == 1; }, 30000));
    EXPECT_EQ(storedStatus("O"), 4);
    ClassStore stored("O");
    for (int i = 0; i < kPages; ++i) {
        const auto page = stored.getModelWithUrlString(pages.at(i).toString());
        ASSERT_TRUE(page.has_value()) << i;
        EXPECT_EQ(page->data, pageBytes(i));
    }
    EXPECT_EQ(fileBytes(mediaPath("O", mediaUrl("a.mp4"))), sources_["a.mp4"]);
    EXPECT_TRUE(errorCodes_.isEmpty());
}

// Pages after the one whose turn it is are on the wire meanwhile (a few at
// a time); each still lands in its turn.
TEST_F(LumbrixDownloadsTest, APageHeldByTheServerDoesNotHoldTheNextPages) {
    constexpr int kPages = 8;
    const QJsonArray pages = writePages(kPages);
    describeWithPages(pages);
    provider().faults().holdNext("/media/page1.js");
    const auto askedFor = [](int page) {
        return !provider().requestsTo("GET", "/media/page" + std::to_string(page) + ".js").empty();
    };
    manager().appendDownloadWithAccessToken("token-H", "H", "H");
    manager().startDownload("H");
    ASSERT_TRUE(tltest::waitUntil([&] { return provider().heldCount() == 1; }, 30000));
    EXPECT_TRUE(tltest::waitUntil([&] { return askedFor(2) && askedFor(3); }, 10000));
    // No more than a few at once.
    EXPECT_FALSE(askedFor(kPages - 1));
    ClassStore stored("H");
    EXPECT_FALSE(stored.hasLandedModelWithUrlString(pages.at(2).toString()));
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("H") == 4; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        const auto page = stored.getModelWithUrlString(pages.at(i).toString());
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->data, pageBytes(i));
        EXPECT_EQ(provider().requestsTo("GET", "/media/page" + std::to_string(i) + ".js").size(), 1u);
    }
    EXPECT_TRUE(errorCodes_.isEmpty());
}

// A page cut short fails the run, and the next run fetches just the pages
// that did not land, each whole.
TEST_F(LumbrixDownloadsTest, APageCutShortFailsTheRunAndTheNextGetsEveryPage) {
    constexpr int kPages = 12;
    const QJsonArray pages = writePages(kPages);
    const QJsonObject reply = describeWithPages(pages);
    provider().faults().dropAfter("/media/page5.js", 100);
    manager().appendDownloadWithAccessToken("token-F", "F", "F");
    manager().startDownload("F");
    ASSERT_TRUE(tltest::waitUntil([&] { return finished_.size() == 1; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([] { return os::net::DownloadSession::tasksInFlight() == 0; }));
    // The manager lets the run go before a start can begin another.
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    EXPECT_EQ(storedStatus("F"), 5);
    EXPECT_FALSE(errorCodes_.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(mediaPath("F", mediaUrl("a.mp4"))));
    ClassStore stored("F");
    EXPECT_FALSE(stored.hasLandedModelWithUrlString(pages.at(5).toString()));
    QStringList landed;
    for (int i = 0; i < kPages; ++i)
        if (stored.hasLandedModelWithUrlString(pages.at(i).toString()))
            landed << pages.at(i).toString();

    provider().faults().clear();
    describe(reply);
    provider().clearRequests();
    manager().startDownload("F");
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("F") == 4; }, 30000));
    ASSERT_TRUE(tltest::waitUntil([&] { return manager().runningPlaybackIDs().isEmpty(); }));
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        const QString url = pages.at(i).toString();
        const auto page = stored.getModelWithUrlString(url);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->data, pageBytes(i));
        const std::string path = "/media/page" + std::to_string(i) + ".js";
        EXPECT_EQ(provider().requestsTo("GET", path).size(), landed.contains(url) ? 0u : 1u);
    }
    EXPECT_EQ(fileBytes(mediaPath("F", mediaUrl("a.mp4"))), sources_["a.mp4"]);
    QDirIterator parts(LumbrixOfflineCopy::classFolder(offline(), "F"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (parts.hasNext()) {
        const QString name = QFileInfo(parts.next()).fileName();
        EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
    }
}

TEST_F(LumbrixDownloadsTest, ARefusedDescriptionFailsTheClassAndTheQueueMovesOn) {
    provider().faults().replyNext("/live/preLoad.php", demo::Reply::json(200, R"({"code":1,"msg":"no"})"), 20);
    // S was described before; R never is.
    QFile cached(LumbrixOfflineCopy::descriptionCacheFile(offline(), "S"));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(QJsonDocument(description(QJsonArray{mediaUrl("a.mp4")})).toJson());
    cached.close();
    manager().appendDownloadWithAccessToken("token-R", "R", "R");
    manager().appendDownloadWithAccessToken("token-S", "S", "S");
    manager().startDownload("R");
    manager().startDownload("S");
    // The end of a run is announced once its writes have landed.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return storedStatus("R") == 5 && storedStatus("S") == 4 && finished_.size() >= 2; }, 30000));
    EXPECT_EQ(statuses("R"), (QList<int>{0, 1, 2, 5}));
    EXPECT_EQ(finished_, (QStringList{"R", "S"}));
    // A refusal is never kept as a class's description.
    ASSERT_TRUE(tltest::waitUntil([&] { return provider().faults().played("/live/preLoad.php") >= 2; }));
    tltest::drainEvents();
    EXPECT_FALSE(QFileInfo::exists(LumbrixOfflineCopy::descriptionCacheFile(offline(), "R")));
    EXPECT_EQ(fileBytes(LumbrixOfflineCopy::descriptionCacheFile(offline(), "S")),
              QJsonDocument(description(QJsonArray{mediaUrl("a.mp4")})).toJson());
    EXPECT_EQ(manager().getInfoWithPlaybackID("R").value("downloadStatus").toInt(), 5);
}

TEST_F(LumbrixDownloadsTest, ClassesAreDeletedStartedOrNot) {
    describe(description(QJsonArray{mediaUrl("a.mp4")}));
    manager().appendDownloadWithAccessToken("token-N", "N", "N");
    QVariantMap result;
    manager().deleteDownload("N", [&](const QVariantMap& r) { result = r; });
    EXPECT_EQ(result.value("success").toInt(), 1);
    EXPECT_FALSE(manager().containsPlaybackID("N"));
    // The description's reply, arriving later, brings nothing back.
    ASSERT_TRUE(tltest::waitUntil([&] { return provider().requestsTo("POST", "/live/preLoad.php").size() == 1; }));
    tltest::drainEvents();
    EXPECT_FALSE(manager().containsPlaybackID("N"));

    manager().appendDownloadWithAccessToken("token-D", "D", "D");
    manager().startDownload("D");
    ASSERT_TRUE(tltest::waitUntil([&] { return storedStatus("D") == 4; }, 30000));
    manager().deleteDownload("D", [&](const QVariantMap& r) { result = r; });
    EXPECT_EQ(result.value("success").toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(LumbrixOfflineCopy::classFolder(offline(), "D")));
    EXPECT_FALSE(QFileInfo::exists(LumbrixOfflineCopy::descriptionCacheFile(offline(), "D")));
    EXPECT_TRUE(manager().getInfoWithPlaybackID("D").isEmpty());
    // Ids that are no single name are refused.
    manager().appendDownloadWithAccessToken("token-X", "../x", "x");
    EXPECT_FALSE(manager().containsPlaybackID("../x"));
}

}  // namespace

namespace {

// The manager watches the network from its start: a class's missing files
// arrive when the network comes back over Wi-Fi, and its row goes.
TEST_F(LumbrixDownloadsTest, TheManagerFetchesMissingFilesWhenWiFiReturns) {
    using os::net::Reachability;
    Reachability::shared().setOverride(Reachability::Status::ReachableViaWiFi);
    tltest::drainEvents();
    LumbrixSaveData list;
    list.setKey(LumbrixDBManager::kListStoreKey);
    list.setSql(LumbrixDBManager::kDeficiencyListSql);
    ASSERT_TRUE(list.saveUrlString(mediaUrl("notes.json"), "missing-1"));
    LumbrixDownloadManager::reset();
    LumbrixDownloadManager& fresh = manager();

    Reachability::shared().setOverride(Reachability::Status::NotReachable);
    tltest::drainEvents();
    Reachability::shared().setOverride(Reachability::Status::ReachableViaWiFi);
    ASSERT_TRUE(tltest::waitUntil([&] {
        return provider().requestsTo("GET", "/media/notes.json").size() == 1 &&
               fresh.deficiencyDownloads().lbDeficiencyDownloadDict().isEmpty() &&
               fresh.deficiencyDownloads().lbDeficiencyQueueDict().isEmpty();
    }));
    LumbrixSaveData stored;
    stored.setKey("missing-1");
    stored.setDownload(true);
    ASSERT_TRUE(tltest::waitUntil([&] { return stored.getModelWithUrlString(mediaUrl("notes.json")).has_value(); }));
    EXPECT_EQ(stored.getModelWithUrlString(mediaUrl("notes.json"))->data, sources_["notes.json"]);
    Reachability::shared().setOverride(std::nullopt);
    tltest::drainEvents();
}

}  // namespace

