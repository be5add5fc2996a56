// The storage facade: cached responses saved and found by their keys.
#include "tests/Lumbrix/lumbrix_store_test_support.h"

#include "Lumbrix/LumbrixUrlManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace lumbrixstore;

const QString kHost = "127.0.0.1:4431";

// The repeated Set-Cookie header is deliberate input: the store must keep both values, joined as
// "a=1, b=2".
os::net::Response ok(int status = 200) {
    os::net::Response response;
    response.status = status;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
    return response;
}

// The scheme, page name and sdkVersion are parameters because these are the parts in which the
// stored forms of one playback page differ in the tests below.
QString playbackPage(const QString& scheme, const QString& page, const QString& token, const QString& sdk) {
    return scheme + "://" + kHost + "/" + page + "?access_token=" + token + "&encode=true&sdkmode=2&sdkVersion=" + sdk;
}

// Saves and lookups here go through newly made facades, so a response that is found can't simply
// be left over in the object that saved it.
class LumbrixSaveDataTest : public StoreTest {
protected:
    // The download side's facade of class `key`.
    static std::unique_ptr<LumbrixSaveData> downloader(const QString& key) {
        auto store = std::make_unique<LumbrixSaveData>();
        store->setKey(key);
        store->setModelName("LumbrixModel");
        // This flag is the difference between the two sides. With it set, a lookup tries neither
        // the plain http copy of an https address nor the older forms of a playback page.
        store->setDownload(true);
        return store;
    }
    // The page's facade of class `key`, one per request.
    static std::unique_ptr<LumbrixSaveData> page(const QString& key) {
        auto store = std::make_unique<LumbrixSaveData>();
        store->setKey(key);
        store->setModelName("LumbrixModel");
        return store;
    }
    static void save(LumbrixSaveData& store, const QString& url, const QByteArray& body, int status = 200) {
        // Body and response go in first, because the save call receives only the address and takes
        // the rest from the facade.
        store.setMutableData(body);
        store.setResponse(ok(status));
        store.saveModelWithUrlString(url);
    }
    // A response as an older app version stored it: under its older key.
    static void saveOlder(const QString& key, const QString& url, const QByteArray& body) {
        // Row and body file are written by hand, since saveModelWithUrlString would store them
        // under the current key.
        auto store = downloader(key);
        LumbrixUrlCacheModel model;
        model.url = LumbrixTools::MD5Hash(LumbrixUrlManager::getOldVersionSaveString(url));
        model.statusCode = 200;
        model.header = "{}";
        ASSERT_TRUE(store->dbManager().saveUrlCacheModel(model));
        // The body lies in the class folder under the same hash that the row holds as its url; a
        // lookup needs both.
        QFile file(offlineFolder() + "/" + key + "/" + model.url);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }
    // Asks the database directly, so it also counts rows that a lookup would not return.
    static QString rowCount(const QString& key) {
        return sqlite3(key, "select count(*) from LumbrixCachedURLResponse");
    }
};

TEST_F(LumbrixSaveDataTest, ASavedResponseIsFoundByItsKeyWithItsBody) {
    const QString url = "http://" + kHost + "/static/app.js?v=3";
    // The length is given because the text would otherwise end at the NUL: 4 bytes, the NUL and 8
    // more make 13.
    const QByteArray body("body\0with NUL", 13);
    save(*downloader("c1"), url, body);
    // The key drops the query: another query of the same file finds it.
    auto found = page("c1")->getModelWithUrlString("http://" + kHost + "/static/app.js?v=9");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, body);
    EXPECT_EQ(found->statusCode, 200);
    EXPECT_EQ(found->url, LumbrixTools::MD5Hash("http://" + kHost + "/static/app.js"));
    // Rules out an unset time of 0; the value is in seconds, not a small counter.
    EXPECT_GT(found->timestamp, 1.6e9);
    const QJsonObject header = QJsonDocument::fromJson(found->header).object();
    EXPECT_EQ(header.value("Content-Type").toString(), "text/html; charset=utf-8");
    EXPECT_EQ(header.value("Set-Cookie").toString(), "a=1, b=2");
    EXPECT_TRUE(QFile::exists(offlineFolder() + "/c1/" + found->url));
    // The same address under another class finds nothing, as each class has its own store. An
    // empty address finds nothing either.
    EXPECT_FALSE(page("c2")->getModelWithUrlString(url));
    EXPECT_FALSE(page("c1")->getModelWithUrlString(""));
    // The column's DATE affinity keeps a whole-second time as an integer:
    // the stored number, not its SQLite type, is what readers rely on.
    EXPECT_EQ(sqlite3("c1", "select statusCode, printf('%.3f', timeStamps), url from LumbrixCachedURLResponse"),
              "200|" + QString::asprintf("%.3f", found->timestamp) + "|" + found->url);
}

TEST_F(LumbrixSaveDataTest, AnHttpsAddressFindsItsPlainHttpCopyOnThePageSideOnly) {
    // Only the http form is saved, so the page's https lookup can succeed only by falling back to
    // it.
    save(*downloader("c1"), "http://" + kHost + "/data/q.json", "plain");
    const QString https = "https://" + kHost + "/data/q.json";
    auto found = page("c1")->getModelWithUrlString(https);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, "plain");
    EXPECT_FALSE(downloader("c1")->getModelWithUrlString(https));
}

TEST_F(LumbrixSaveDataTest, OlderFormsOfAPlaybackPageAreFoundForThatClassOnly) {
    // An older app stored the page as playback.html over http.
    const QString older = playbackPage("http", "playback.html", "T", "2.5");
    // The page exists only in its older form, while a.json is saved under the current key in both
    // classes with different bodies. This lets the later checks tell which class an answer came
    // from.
    saveOlder("old", older, "<html>old</html>");
    save(*downloader("old"), "http://" + kHost + "/data/a.json", "a");
    save(*downloader("new"), "http://" + kHost + "/data/a.json", "a-new");

    auto found = page("old")->getModelWithUrlString(playbackPage("https", "playback.php", "T", "2.5"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, "<html>old</html>");
    // The hit above marks class "old", and the mark must not spread to "new".
    EXPECT_TRUE(LumbrixSaveData::usesOlderForms("old"));
    EXPECT_FALSE(LumbrixSaveData::usesOlderForms("new"));
    // Another class keeps the current keys.
    EXPECT_EQ(page("new")->getModelWithUrlString("http://" + kHost + "/data/a.json")->data, "a-new");
    // Asked after the class was marked, so this shows that a response under its current key is
    // still found once older forms are in use.
    EXPECT_EQ(page("old")->getModelWithUrlString("http://" + kHost + "/data/a.json")->data, "a");

    // A page stored in none of the forms: nothing, and no switch.
    EXPECT_FALSE(page("new")->getModelWithUrlString(playbackPage("https", "playback.php", "U", "2.5")));
    // A search that finds nothing must leave the mark unset; otherwise one missing page would
    // switch the whole class.
    EXPECT_FALSE(LumbrixSaveData::usesOlderForms("new"));
    // The download side never searches.
    EXPECT_FALSE(downloader("old")->getModelWithUrlString(playbackPage("https", "playback.php", "T", "2.5")));
}

TEST_F(LumbrixSaveDataTest, EachSearchTriesEveryFormWhateverTheTurnOfOthers) {
    const QString older = playbackPage("http", "playback.html", "T", "2.3");  // the last of the five forms
    saveOlder("old", older, "<html>2.3</html>");
    // The starting form is shared between searches, so five turns let the search begin at each of
    // the five forms. The stored page must be found from all of them.
    for (int turn = 0; turn < 5; ++turn) {
        // Clears the mark left by the hit of the previous turn, so that each turn starts from the
        // same state.
        LumbrixSaveData::resetOlderForms();
        LumbrixUrlManager::getCompatibleString("x");  // another search moved the turn
        auto found = page("old")->getModelWithUrlString(playbackPage("https", "playback.php", "T", "2.5"));
        ASSERT_TRUE(found) << turn;
        EXPECT_EQ(found->data, "<html>2.3</html>");
    }
}

TEST_F(LumbrixSaveDataTest, ARowWithoutItsBodyFileIsNotACachedResponse) {
    const QString url = "http://" + kHost + "/data/gone.json";
    save(*downloader("c1"), url, "x");
    ASSERT_TRUE(page("c1")->getModelWithUrlString(url));
    // This address has no query, so its plain hash is already the name of the body file.
    ASSERT_TRUE(QFile::remove(offlineFolder() + "/c1/" + LumbrixTools::MD5Hash(url)));
    EXPECT_FALSE(page("c1")->getModelWithUrlString(url));
    EXPECT_FALSE(downloader("c1")->getModelWithUrlString(url));
    // The lookups only report the response as absent. They leave the row in place, so the count is
    // still 1.
    EXPECT_EQ(rowCount("c1"), "1");
}

TEST_F(LumbrixSaveDataTest, OnlyA200AnswerIsWritten) {
    // Neither a body file nor a findable response may result, so an error page can't later be
    // served as the class's content. Each status gets its own address to keep the cases apart.
    for (int status : {404, 301, 500, 0}) {
        const QString url = "http://" + kHost + "/data/s" + QString::number(status) + ".json";
        save(*downloader("c1"), url, "error page", status);
        EXPECT_FALSE(QFile::exists(offlineFolder() + "/c1/" + LumbrixTools::MD5Hash(url))) << status;
        EXPECT_FALSE(page("c1")->getModelWithUrlString(url)) << status;
    }
}

TEST_F(LumbrixSaveDataTest, ModelNamesChooseTheirEntities) {
    LumbrixSaveData store;
    // This is the name both facade helpers set, and its entity is the table that the sqlite3
    // queries above read.
    store.setModelName("LumbrixModel");
    EXPECT_EQ(store.entityName(), "LumbrixCachedURLResponse");
    store.setModelName("LumbrixDownloadModel");
    EXPECT_EQ(store.entityName(), "LumbrixDownloadMessage");
    // A name that is neither of the two is expected to give the download entity as well.
    store.setModelName("Other");
    EXPECT_EQ(store.entityName(), "LumbrixDownloadMessage");
}

}  // namespace
