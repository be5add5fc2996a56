// Missing files of downloaded classes, fetched from the provider when the
// network comes back over Wi-Fi.
#include "tests/Lumbrix/lumbrix_store_test_support.h"

#include "Lumbrix/LumbrixDeficiencyDownloads.h"
#include "os/net/Reachability.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LumbrixProvider.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace lumbrixstore;
using os::net::Reachability;

// Lists missing files in the download list's store and lets the provider serve them. What was
// fetched is read from the stores, what was asked for from the provider's request log.
class LumbrixDeficiencyTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(media_.isValid());
        // Each body names its own file, so content stored under the wrong address would be
        // noticed.
        for (const char* name : {"p1-a.js", "p1-b.js", "p2-a.js", "p2-b.js", "p3-a.js", "p3-b.js", "p4-a.js", "p4-b.js"}) {
            QFile file(media_.path() + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("body of ") + name);
        }
        provider().setMediaFolder(media_.path().toStdString());
        provider().faults().clear();
        provider().clearRequests();
        // Wi-Fi is set and its events drained before a test creates its downloads, so this change
        // is not taken for the network coming back.
        Reachability::shared().setOverride(Reachability::Status::ReachableViaWiFi);
        tltest::drainEvents();
        listStore_.setKey(LumbrixDBManager::kListStoreKey);
        listStore_.setSql(LumbrixDBManager::kDeficiencyListSql);
    }
    void TearDown() override {
        // Held answers are let go first, so that running transfers can finish before the override
        // and the stores are reset.
        provider().releaseHeld();
        tltest::runUntilIdle();
        Reachability::shared().setOverride(std::nullopt);
        tltest::drainEvents();
        StoreTest::TearDown();
    }
    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }
    static QString url(const QString& name) {
        return QString::fromStdString(provider().mediaBase()) + "/media/" + name;
    }
    static int requests(const QString& name) {
        return int(provider().requestsTo("GET", "/media/" + name.toStdString()).size());
    }
    static void networkComesBack() {
        Reachability::shared().setOverride(Reachability::Status::NotReachable);
        // The loss is delivered on its own before Wi-Fi returns. The return itself is handled once
        // the caller runs the event loop.
        tltest::drainEvents();
        Reachability::shared().setOverride(Reachability::Status::ReachableViaWiFi);
    }
    // Looks the address up in the class's own store through a new object; empty when the file was
    // not stored.
    static std::optional<LumbrixUrlCacheModel> stored(const QString& key, const QString& name) {
        LumbrixSaveData store;
        store.setKey(key);
        store.setDownload(true);
        return store.getModelWithUrlString(url(name));
    }
    QString rows() { return sqlite3("downloadData", "select playbackID from LumbrixDeficiencyList order by playbackID"); }

    QTemporaryDir media_;
    LumbrixSaveData listStore_;
};

TEST_F(LumbrixDeficiencyTest, ThreeClassesAtOnceAndEachRowGoesWhenItsFilesAreIn) {
    for (const QString id : {"p1", "p2", "p3", "p4"}) {
        ASSERT_TRUE(listStore_.saveUrlString(url(id + "-a.js"), id));
        ASSERT_TRUE(listStore_.saveUrlString(url(id + "-b.js"), id));
        // Holding the first file of each class keeps every started class under way, so the limit
        // on simultaneous classes can be seen.
        provider().faults().holdNext(("/media/" + id + "-a.js").toStdString());
    }
    ASSERT_TRUE(listStore_.saveUrlString(url("absent.js"), "p4"));  // a 404: skipped, not kept

    LumbrixDeficiencyDownloads downloads;
    downloads.Networkcheck();
    // Wi-Fi all along: nothing to fetch yet.
    ASSERT_TRUE(tltest::runUntilIdle());
    EXPECT_TRUE(downloads.lbDeficiencyDownloadDict().isEmpty());

    networkComesBack();
    // Four classes are listed but three requests arrive: p4 waits in the queue and has asked for
    // nothing.
    ASSERT_TRUE(tltest::waitUntil([&] { return provider().heldCount() == 3; }));
    EXPECT_EQ(downloads.lbDeficiencyDownloadDict().keys(), (QStringList{"p1", "p2", "p3"}));
    EXPECT_EQ(downloads.lbDeficiencyQueueDict().keys(), (QStringList{"p4"}));
    EXPECT_EQ(requests("p4-a.js"), 0);

    ASSERT_TRUE(tltest::waitUntil([&] {
        // Released on each turn of the wait, because p4-a.js is requested, and held, only after
        // one of the first three classes has ended.
        provider().releaseHeld();
        return downloads.lbDeficiencyDownloadDict().isEmpty() && downloads.lbDeficiencyQueueDict().isEmpty();
    }));
    ASSERT_TRUE(tltest::runUntilIdle());
    // p4's row goes too: a 404 is an answer, so absent.js does not hold the row back. It is asked
    // for once and nothing is stored for it.
    EXPECT_EQ(rows(), "");
    for (const QString id : {"p1", "p2", "p3", "p4"}) {
        for (const QString part : {"-a.js", "-b.js"}) {
            const auto model = stored(id, id + part);
            ASSERT_TRUE(model) << (id + part).toStdString();
            EXPECT_EQ(model->data, "body of " + (id + part).toUtf8());
        }
    }
    EXPECT_FALSE(stored("p4", "absent.js"));
    EXPECT_EQ(requests("absent.js"), 1);
}

TEST_F(LumbrixDeficiencyTest, AFailedTransferKeepsTheRowAndTheNextReturnRetries) {
    // p2-a.js is listed under p1 on purpose, as a third file behind the one that will fail.
    for (const char* name : {"p1-a.js", "p1-b.js", "p2-a.js"})
        ASSERT_TRUE(listStore_.saveUrlString(url(name), "p1"));
    provider().faults().dropAfter("/media/p1-b.js", 3);  // the connection is lost mid-body

    LumbrixDeficiencyDownloads downloads;
    downloads.Networkcheck();
    networkComesBack();
    // The map is also empty before the run starts, so the request count is needed to know that it
    // took place.
    ASSERT_TRUE(tltest::waitUntil([&] { return requests("p1-b.js") == 1 && downloads.lbDeficiencyDownloadDict().isEmpty(); }));
    ASSERT_TRUE(tltest::runUntilIdle());
    // One failed file keeps the whole row, although p1-a.js was fetched and stored.
    EXPECT_EQ(rows(), "p1");
    EXPECT_TRUE(stored("p1", "p1-a.js"));
    EXPECT_FALSE(stored("p1", "p1-b.js"));
    EXPECT_EQ(requests("p2-a.js"), 0);  // the run stopped at the failure

    // Cellular is no return of the network.
    Reachability::shared().setOverride(Reachability::Status::NotReachable);
    tltest::drainEvents();
    Reachability::shared().setOverride(Reachability::Status::ReachableViaWWAN);
    ASSERT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(requests("p1-b.js"), 1);

    // Going from cellular to Wi-Fi counts as a return, without a loss in between.
    Reachability::shared().setOverride(Reachability::Status::ReachableViaWiFi);
    ASSERT_TRUE(tltest::waitUntil([&] { return downloads.lbDeficiencyDownloadDict().isEmpty() && requests("p2-a.js") == 1; }));
    // The row is deleted later than the run leaves the map, so it has a wait of its own.
    ASSERT_TRUE(tltest::waitUntil([&] { return rows().isEmpty(); }));
    EXPECT_EQ(requests("p1-a.js"), 1);  // stored already: not fetched again
    EXPECT_TRUE(stored("p1", "p1-b.js"));
}

TEST_F(LumbrixDeficiencyTest, AnAddressListedWhileItsClassRunsWaitsForTheNextRun) {
    ASSERT_TRUE(listStore_.saveUrlString(url("p1-a.js"), "p1"));
    // Keeps the run open with its list of one address already taken.
    provider().faults().holdNext("/media/p1-a.js");
    LumbrixDeficiencyDownloads downloads;
    downloads.Networkcheck();
    networkComesBack();
    ASSERT_TRUE(tltest::waitUntil([&] { return provider().heldCount() == 1; }));
    // The class's page misses another file while the run is under way.
    ASSERT_TRUE(listStore_.saveUrlString(url("p1-b.js"), "p1"));
    provider().releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return downloads.lbDeficiencyDownloadDict().isEmpty(); }));
    // The finished run's own address leaves the row (on the store's queue).
    const auto listed = [&] { return listStore_.getDeficiencyListWithPlaybackID("p1").value_or(QStringList{"none"}); };
    // Waits for the row to change from both addresses. A deleted row reads as "none", which also
    // ends the wait but fails the next check, so losing p1-b.js with the row would be caught.
    EXPECT_TRUE(tltest::waitUntil([&] { return listed() != QStringList{url("p1-a.js"), url("p1-b.js")}; }));
    EXPECT_EQ(listed(), QStringList{url("p1-b.js")});
    EXPECT_TRUE(stored("p1", "p1-a.js"));
    // The finished run removed only what it had fetched and did not pick up the later address.
    EXPECT_EQ(requests("p1-b.js"), 0);

    // The next run fetches it, and then the row goes.
    networkComesBack();
    ASSERT_TRUE(tltest::waitUntil([&] { return stored("p1", "p1-b.js").has_value(); }));
    EXPECT_TRUE(tltest::waitUntil([&] { return rows().isEmpty(); }));
    // p1-a.js had left the row, so the second run did not ask for it again.
    EXPECT_EQ(requests("p1-a.js"), 1);
}

TEST_F(LumbrixDeficiencyTest, ADownloaderOfNothingPostsNothing) {
    int finished = 0;
    const auto token = os::NotificationCenter::defaultCenter().addObserver(
        LBDeficiencyDownloadFinish, [&finished](const os::Notification&) { ++finished; });
    // Either an empty list or an empty id is enough to end without notice or request.
    auto empty = LumbrixDeficiencyDownload::create();
    empty->downloadUrlList({}, "p1");
    auto noId = LumbrixDeficiencyDownload::create();
    noId->downloadUrlList({url("p1-a.js")}, "");
    ASSERT_TRUE(tltest::runUntilIdle());
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(requests("p1-a.js"), 0);

    // All stored already: the notice at once, without a request.
    LumbrixSaveData store;
    store.setKey("p1");
    store.setDownload(true);
    // Puts the file into p1's store by hand, as body and a 200 response, so the downloader finds
    // nothing left to fetch.
    store.setMutableData("x");
    os::net::Response ok;
    ok.status = 200;
    store.setResponse(ok);
    store.saveModelWithUrlString(url("p1-a.js"));
    auto done = LumbrixDeficiencyDownload::create();
    QString key;
    // Registered with the test as owner instead of keeping a token.
    os::NotificationCenter::defaultCenter().addObserver(
        LBDeficiencyDownloadFinish, [&key](const os::Notification& n) { key = n.userInfo.value("downloadKey").toString(); },
        this);
    done->downloadUrlList({url("p1-a.js")}, "p1");
    ASSERT_TRUE(tltest::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(key, "p1");
    EXPECT_EQ(requests("p1-a.js"), 0);
    // Both observers refer to local variables, so they must be gone before the test returns.
    os::NotificationCenter::defaultCenter().removeObserver(token);
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

}  // namespace
