/*
 * Checks where the requests of a web view get their answers: from the stored files of a downloaded
 * class, from the network when the address is permitted, or as a failure. The fixture makes a
 * download by entering the class in the download list, fetching the files its description names
 * and storing each answer under the playback id. A view is then opened for that id, and scripts
 * run inside the page tell what loaded. The list entry has to exist before the page opens, because
 * it decides whether answers are kept.
 */
#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "tests/Lumbrix/lumbrix_web_test_support.h"
#include "tests/support/EventLoop.h"
#include "tests/support/Programs.h"

#include <QJsonObject>

#include <memory>
#include <optional>

namespace {

using lumbrixtest::compact;

const QString kClass = "offline-class";

class LumbrixURLProtocolTest : public lumbrixtest::LumbrixWebViewTest {
protected:
    // Unregisters before the base fixture is torn down, so that the protocol does not carry over
    // into the next test.
    void TearDown() override {
        LumbrixURLProtocol::unregisterClass();
        lumbrixtest::LumbrixWebViewTest::TearDown();
    }

    // Points the app at another provider by copying its settings into the user defaults, where
    // they replace earlier values of the same keys.
    static void applySettingsOf(const demo::LumbrixProvider& peer) {
        const QJsonObject settings = QJsonDocument::fromJson(QByteArray::fromStdString(peer.appSettings())).object();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            os::UserDefaults::standard().setValue(it.key(), it.value().toVariant());
    }

    // Writes the row that makes a class count as downloaded. The id doubles as the access token. A
    // failing ASSERT returns from this helper alone, so the calling test goes on.
    static void list(const QString& playbackID) {
        LumbrixSaveData lists;
        lists.setSql(LumbrixDBManager::kDownloadListSql);
        lists.setKey(LumbrixDBManager::kListStoreKey);
        LumbrixDownloadListModel row;
        row.playbackID = playbackID;
        row.access_token = playbackID;
        row.downloadStatus = 4;
        ASSERT_TRUE(lists.saveDownloadListModel(row, playbackID));
    }

    // What a finished download of the class keeps: its row in the download
    // list and, in its store, the page files its description lists.
    static void download(const demo::LumbrixProvider& peer, const QString& playbackID) {
        list(playbackID);
        const QString ca = QString::fromStdString(peer.caFile());
        const QString host = "https://" + QString::fromStdString(peer.primaryHost());
        const tltest::CurlReply described = tltest::curl(
            host + "/live/preLoad.php?access_token=" + playbackID + "&sdkVersion=2.5", {"--cacert", ca, "-X", "POST"});
        // In the description thumb is a single address, while data, ppt and static are arrays of
        // addresses.
        const QJsonObject description = QJsonDocument::fromJson(described.body).object();
        // The playback page is added by hand, with the same query parameters the view sends when
        // it opens that page.
        QStringList files{description.value("thumb").toString(),
                          host + "/playback.php?access_token=" + playbackID + "&encode=true&sdkmode=2&sdkVersion=2.5"};
        for (const char* kind : {"data", "ppt", "static"})
            for (const QJsonValue& address : description.value(kind).toArray())
                files << address.toString();
        for (const QString& address : files) {
            const tltest::CurlReply reply = tltest::curl(address, {"--cacert", ca});
            ASSERT_EQ(reply.status, 200) << address.toStdString();
            os::net::Response response;
            response.url = QUrl(address);
            response.status = reply.status;
            // The header fields are stored along with the body; the page cannot read its XHR from
            // the store without them.
            for (auto it = reply.headers.begin(); it != reply.headers.end(); ++it)
                response.headers.append({it.key(), it.value()});
            response.body = reply.body;
            LumbrixSaveData store;
            store.setModelName("LumbrixModel");
            store.setKey(playbackID);
            store.setDownload(true);
            store.setMutableData(reply.body);
            store.setResponse(response);
            store.saveModelWithUrlString(address);
            // Reads the entry back at once, so a file the store did not take is named here and
            // does not surface later as a page that fails to run.
            ASSERT_TRUE(LumbrixURLProtocol::cachedResponse(playbackID, address).has_value()) << address.toStdString();
        }
    }

    // Opens the playback page of `playbackID` as the recorded-class driver does.
    LumbrixWebView& openPlayback(const QString& playbackID) {
        LumbrixWebView& view = makeView(true);
        // Set before start, so that the very first request of the page already belongs to the
        // class.
        view.setPlaybackID(playbackID);
        view.start(LumbrixUrlManager::getPlaybackApi(playbackID));
        return view;
    }

    // The value of `expression` in the page once it is defined.
    QJsonValue pageValue(const QString& expression) {
        QJsonValue value = QJsonValue::Undefined;
        const bool defined = tltest::waitUntil([&] {
            // Shared with the script's callback, so an answer that comes after
            // a wait gave up still has somewhere to go.
            auto answer = std::make_shared<std::optional<QJsonValue>>();
            // The expression is wrapped in an array because JSON.stringify writes an undefined
            // element as null: [undefined] arrives as [null]. A genuine null therefore also reads
            // as not yet defined and is asked for again until the wait ends.
            view_->page()->runJavaScript(
                "JSON.stringify([" + expression + "])", os::web::ScriptWorld::Main, [answer](const QVariant& result) {
                    // An empty or unparsable result gives an empty array, which is taken as
                    // undefined as well.
                    const QJsonArray wrapped = QJsonDocument::fromJson(result.toString().toUtf8()).array();
                    *answer = !wrapped.isEmpty() && !wrapped.at(0).isNull() ? wrapped.at(0)
                                                                            : QJsonValue(QJsonValue::Undefined);
                });
            // If this one answer stays out, the try counts as failed and the outer wait decides
            // whether to ask again.
            if (!tltest::waitUntil([&] { return answer->has_value(); }))
                return false;
            value = **answer;
            return !value.isUndefined();
        });
        return defined ? value : QJsonValue(QJsonValue::Undefined);
    }

    // Adds a script element for `address`; window.loaded[name] becomes "load" or "error".
    void addScript(const QString& name, const QString& address) {
        // Both arguments are pasted into single-quoted script text, so neither may contain a quote
        // or a backslash.
        view_->runScript("window.loaded = window.loaded || {};"
                         "(function () { var s = document.createElement('script');"
                         "s.onload = function () { window.loaded['" + name + "'] = 'load'; };"
                         "s.onerror = function () { window.loaded['" + name + "'] = 'error'; };"
                         "s.src = '" + address + "'; document.head.appendChild(s); })();");
    }
    // Waits until one of the two handlers has run. If neither does in time, the undefined value
    // turns into an empty string, which matches neither outcome.
    QString scriptOutcome(const QString& name) {
        return pageValue("(window.loaded || {})['" + name + "']").toString();
    }
};

TEST_F(LumbrixURLProtocolTest, ADownloadedClassPageRunsWithTheProviderStopped) {
    // Uses a provider of its own because the test stops it, while the shared one has to go on
    // serving other tests.
    demo::LumbrixProvider peer;
    ASSERT_GT(peer.start(), 0) << peer.lastError();
    applySettingsOf(peer);
    // Has to come before stop(), since the files are fetched from the running peer.
    download(peer, kClass);
    const QString origin = "https://" + QString::fromStdString(peer.primaryHost());
    peer.stop();

    QJsonValue files = QJsonValue::Undefined;
    LumbrixWebView& view = makeView(true);
    // Registered before start, so the page's report cannot arrive before there is a handler for
    // it.
    view.on("page:files", [&files](const QJsonValue& data) { files = data; });
    view.setPlaybackID(kClass);
    view.start(LumbrixUrlManager::getPlaybackApi(kClass));
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ > 0; }, 20000));
    EXPECT_TRUE(lastVerification_);
    // The page keeps the provider's origin.
    EXPECT_EQ(pageValue("location.origin").toString().toStdString(), origin.toStdString());
    // The report is a separate message from the verification, so it gets a wait of its own.
    ASSERT_TRUE(tltest::waitUntil([&] { return !files.isUndefined(); }, 20000));
    const QJsonObject got = files.toObject();
    EXPECT_EQ(compact(got.value("questions")), R"([{"content":"What is a JSONP script?","nickname":"student","qid":1,"time":12}])");
    EXPECT_EQ(got.value("thumbWidth").toInt(), 48);
    // The XHR too, with the stored fields the page needs to read it.
    EXPECT_EQ(compact(got.value("notes")), R"({"notes":["第一页","second page"]})");
    // The provider is stopped, so a main page that was not served from the store would have
    // counted as a failed load.
    EXPECT_EQ(failed_, 0);
}

TEST_F(LumbrixURLProtocolTest, PermittedAddressesAreFetchedRefusedOnesFail) {
    // The secondary page host is no host of the provider here.
    os::UserDefaults::standard().setValue(
        "LumbrixPageHosts", QStringList{QString::fromStdString(provider().primaryHost()), "127.0.0.9:9"});
    // Opened after the host list was changed, so the page runs under the narrowed settings.
    ASSERT_TRUE(open("protocol-live", false));
    const QString primary = "https://" + QString::fromStdString(provider().primaryHost());
    const QString secondary = "https://" + QString::fromStdString(provider().secondaryHost());
    provider().clearRequests();
    addScript("permitted", primary + "/room.js?probe=1");
    addScript("refused", secondary + "/room.js?x=127.0.0.1");
    addScript("refusedPath", secondary + "/127.0.0.1/room.js");
    // A permitted address can fail too, so the error event alone does not show a refusal; the
    // provider's log below tells the two apart.
    addScript("missing", primary + "/no-such-script.js");
    EXPECT_EQ(scriptOutcome("permitted"), "load");
    EXPECT_EQ(scriptOutcome("refused"), "error");
    EXPECT_EQ(scriptOutcome("refusedPath"), "error");
    EXPECT_EQ(scriptOutcome("missing"), "error");
    int probes = 0;
    // Goes through every request for the script but counts those with probe=1, so other loads of
    // /room.js do not disturb the result. An x in the query would mean that the refused address
    // got out.
    for (const demo::RecordedRequest& r : provider().requestsTo("GET", "/room.js")) {
        EXPECT_EQ(r.queryValue("x"), "") << "a refused address reached the network";
        probes += r.queryValue("probe") == "1";
    }
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(provider().requestsTo("GET", "/127.0.0.1/room.js").empty());
}

// Four scripts fail, yet three announcements and two records are expected. The first and third
// share one address, so it is announced twice and recorded once; the second adds a record of its
// own, and the heartbeat leaves neither.
TEST_F(LumbrixURLProtocolTest, FailuresOfADownloadedClassAreRecordedOnceAndAnnouncedEachTime) {
    // Nothing listens on port 1 of loopback: the connection is refused.
    const QString primary = "https://127.0.0.1:1";
    // The page's own files go the same way and, on a loaded machine, may
    // fail too: only the announcements and records of the addresses below
    // are this test's.
    const auto ours = [&primary](const QString& address) { return address.startsWith(primary + "/"); };
    QStringList announced, ownAnnounced;
    const os::NotificationCenter::Token watch = os::NotificationCenter::defaultCenter().addObserver(
        LumbrixErrorNotification, [&](const os::Notification& n) {
            const QString request = n.userInfo.value("request").toString();
            announced << request + " (" + n.userInfo.value("error").toString() + ")";
            if (ours(request))
                ownAnnounced << n.userInfo.value("message").toString();
        });
    // Removes the observer on every way out, including an ASSERT that returns early, because its
    // lambda refers to locals of this test.
    struct Unwatch {
        os::NotificationCenter::Token token;
        ~Unwatch() { os::NotificationCenter::defaultCenter().removeObserver(token); }
    } unwatch{watch};

    list(kClass);
    openPlayback(kClass);
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ > 0; }, 20000));
    addScript("lost1", primary + "/live/lost.php?n=1");
    EXPECT_EQ(scriptOutcome("lost1"), "error");
    // The added &again makes this a different address, so it gets its own record: the query counts
    // when records are compared.
    addScript("lost2", primary + "/live/lost.php?n=1&again");
    EXPECT_EQ(scriptOutcome("lost2"), "error");
    addScript("lost3", primary + "/live/lost.php?n=1");
    EXPECT_EQ(scriptOutcome("lost3"), "error");
    addScript("heartbeat", primary + "/live/heartbeat.php");
    EXPECT_EQ(scriptOutcome("heartbeat"), "error");
    // Waits for at least three; the exact comparison comes after everything is quiet, so a fourth
    // announcement would still be caught.
    ASSERT_TRUE(tltest::waitUntil([&] { return ownAnnounced.size() >= 3; }, 10000)) << announced.join(", ").toStdString();
    // The store records on its own queue, after the announcement.
    const auto ownMissing = [&] {
        // Reads the list afresh on each call, since the records appear while the test waits. A
        // class without any list yet counts as having an empty one.
        LumbrixSaveData lists;
        lists.setSql(LumbrixDBManager::kDeficiencyListSql);
        lists.setKey(LumbrixDBManager::kListStoreKey);
        QStringList own;
        for (const QString& address : lists.getDeficiencyListWithPlaybackID(kClass).value_or(QStringList()))
            if (ours(address))
                own << address;
        return own;
    };
    const QStringList expected{primary + "/live/lost.php?n=1", primary + "/live/lost.php?n=1&again"};
    EXPECT_TRUE(tltest::waitUntil([&] { return ownMissing().size() >= expected.size(); }, 10000));
    // Whatever else was on its way has landed: nothing more may come.
    tltest::quiet();
    EXPECT_EQ(ownAnnounced, QStringList({"数据请求失败", "数据请求失败", "数据请求失败"})) << announced.join(", ").toStdString();
    EXPECT_EQ(ownMissing(), expected) << announced.join(", ").toStdString();
}

// Both passes take the same steps and differ only in the entry in the download list, so the kept
// answer can be put down to that entry.
TEST_F(LumbrixURLProtocolTest, OnlyAListedClassKeepsItsPageAnswers) {
    const QString script = "https://" + QString::fromStdString(provider().primaryHost()) + "/room.js";
    for (const bool listed : {false, true}) {
        const QString id = listed ? QString("listed-class") : QString("unlisted-class");
        if (listed)
            list(id);
        verifications_ = 0;
        LumbrixUrlManager::initArgs();  // on the primary host
        openPlayback(id);
        ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ > 0; }, 20000));
        if (listed)
            EXPECT_TRUE(tltest::waitUntil([&] { return LumbrixURLProtocol::cachedResponse(id, script).has_value(); }, 10000));
        else
            EXPECT_FALSE(LumbrixURLProtocol::cachedResponse(id, script).has_value());
        // Replaces the container used in this pass, so the next one starts with an empty view.
        container_ = std::make_unique<os::View>(os::Rect{0, 0, 400, 300});
    }
    // Looked up again after the loop, when the container of the listed class is already gone: the
    // answer lives in the store, not in the view.
    const std::optional<LumbrixUrlCacheModel> kept =
        LumbrixURLProtocol::cachedResponse("listed-class", script);
    ASSERT_TRUE(kept.has_value());
    // The stored header gives back the full content type, charset included.
    EXPECT_EQ(LumbrixURLProtocol::contentTypeOf(kept->header), "application/javascript; charset=utf-8");
    // Shows that the body is the script itself and not merely an entry under its address.
    EXPECT_TRUE(kept->data.contains("window.SDK"));
}

}  // namespace
