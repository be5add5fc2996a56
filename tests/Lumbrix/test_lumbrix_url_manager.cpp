/*
 * Checks the page addresses LumbrixUrlManager builds and the cache keys it derives from them. The
 * manager is used through static functions that remember things between calls: whose turn it is
 * among the page hosts, the last token, and the next compatible form. The order of calls inside a
 * test is therefore part of what is tested, and initArgs() puts everything back to the start.
 * Hosts and the play page name come from UserDefaults, which the fixture fills before that reset.
 */
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/TempDataRoot.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

const QString kPrimary = "127.0.0.1:4431";
const QString kSecondary = "127.0.0.2:4431";
const QString kPlayName = "0123456789abcdef";

class LumbrixUrlManagerTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        os::UserDefaults::standard().setValue("LumbrixPageHosts", QStringList{kPrimary, kSecondary});
        os::UserDefaults::standard().setValue("LumbrixPlayPageName", kPlayName);
        LumbrixUrlManager::initArgs();
    }
    // The remembered state outlives the fixture. Without this reset, a later test could begin on
    // the second host or with a token from here.
    void TearDown() override { LumbrixUrlManager::initArgs(); }

    // Joins the token in unescaped, so it gives the right expectation only for plain tokens such
    // as tok or t2.
    static QString playback(const QString& host, const QString& token) {
        return "https://" + host + "/playback.php?access_token=" + token + "&encode=true&sdkmode=2&sdkVersion=2.5";
    }
};

TEST_F(LumbrixUrlManagerTest, PageHostsAlternateFromAReset) {
    const QString live = "https://%1/room.php?access_token=tok&encode=true&v=mobile&sdkmode=2&sdkVersion=2.5";
    EXPECT_EQ(LumbrixUrlManager::getLiveApi("tok"), live.arg(kPrimary));
    // A call without a token reuses the last one given, while the host still moves on.
    EXPECT_EQ(LumbrixUrlManager::getLiveApi(), live.arg(kSecondary));
    EXPECT_EQ(LumbrixUrlManager::getLiveApi(), live.arg(kPrimary));
    // Room and playback pages share one turn: three room calls used primary, secondary, primary,
    // so this one gets the secondary.
    EXPECT_EQ(LumbrixUrlManager::getPlaybackApi("t2"), playback(kSecondary, "t2"));
    EXPECT_EQ(LumbrixUrlManager::getPlaybackApi(), playback(kPrimary, "t2"));
    LumbrixUrlManager::initArgs();
    // getDomain() takes a turn as well, which is why the playback page after it is on the
    // secondary host. Its token is empty because the reset forgot t2.
    EXPECT_EQ(LumbrixUrlManager::getDomain(), kPrimary);
    EXPECT_EQ(LumbrixUrlManager::getPlaybackApi(), playback(kSecondary, ""));
}

TEST_F(LumbrixUrlManagerTest, AccessKeyPageIsHttpsOnThePrimaryHost) {
    EXPECT_EQ(LumbrixUrlManager::getAccessKeyUrl(), "https://" + kPrimary + "/apps/access.php");
}

TEST_F(LumbrixUrlManagerTest, SchemeChangesOnlyAtTheStart) {
    struct Row {
        QString url, http, https;
    };
    for (const Row& row : {
             Row{"https://a/x?u=https://b", "http://a/x?u=http://b", "https://a/x?u=https://b"},
             Row{"http://a/x?u=http://b", "http://a/x?u=http://b", "https://a/x?u=https://b"},
             Row{"ftp://a/?u=https://b", "ftp://a/?u=https://b", "ftp://a/?u=https://b"},
         }) {
        EXPECT_EQ(LumbrixUrlManager::getHttpUrl(row.url), row.http) << row.url.toStdString();
        EXPECT_EQ(LumbrixUrlManager::getHttpsUrl(row.url), row.https) << row.url.toStdString();
    }
}

TEST_F(LumbrixUrlManagerTest, SaveKeysTable) {
    const QString page = playback(kPrimary, "tok");
    const QString pageWithoutVersion = "https://" + kPrimary + "/playback.php?access_token=tok&encode=true&sdkmode=2";
    struct Row {
        QString url, key;
    };
    // A page address loses its sdkVersion, but one with "&_=" items loses only those and keeps the
    // version, as the first two rows show. Every "&_=" item goes, wherever it stands. An image
    // drops its whole query, while another .php address keeps it. The preLoad page has an empty
    // key over https and stays unchanged over http.
    for (const Row& row : {
             Row{page, pageWithoutVersion},
             Row{page + "&_=1700000", page},
             Row{"https://c.test/api.php?a=1&_=17&b=2&_=18", "https://c.test/api.php?a=1&b=2"},
             Row{"https://c.test/slide/1.png?v=3", "https://c.test/slide/1.png"},
             Row{"https://c.test/slide/1.png", "https://c.test/slide/1.png"},
             Row{"https://c.test/x.php?a=1", "https://c.test/x.php?a=1"},
             Row{"https://" + kPrimary + "/live/preLoad.php?id=1", ""},
             Row{"http://" + kPrimary + "/live/preLoad.php?id=1", "http://" + kPrimary + "/live/preLoad.php?id=1"},
         })
        EXPECT_EQ(LumbrixUrlManager::getSaveUrl(row.url), row.key) << row.url.toStdString();
}

TEST_F(LumbrixUrlManagerTest, OldVersionKeysTable) {
    const QString http = "http://" + kPrimary;
    struct Row {
        QString url, key;
    };
    // Here the preLoad page has an empty key over http. The play page moves to https and loses its
    // query but keeps the "?". Callback pages keep only callback and access_token, so &_=9&z=1 is
    // cut off; without a token, or for an unrelated address, the text comes back as it was.
    for (const Row& row : {
             Row{http + "/playback.html?access_token=t", http + "/playback.html?access_token=t"},
             Row{http + "/live/preLoad.php?id=1", ""},
             Row{http + "/play/" + kPlayName + ".html?x=1&y=2", "https://" + kPrimary + "/play/" + kPlayName + ".html?"},
             Row{http + "/live/playback.php?callback=vodCallback&access_token=tk&_=9&z=1",
                 http + "/live/playback.php?callback=vodCallback&access_token=tk"},
             Row{http + "/live/questions.php?callback=liveQuestionCallback&access_token=q1",
                 http + "/live/questions.php?callback=liveQuestionCallback&access_token=q1"},
             Row{http + "/live/playback.php?callback=vodCallback", http + "/live/playback.php?callback=vodCallback"},
             Row{"https://c.test/other", "https://c.test/other"},
         })
        EXPECT_EQ(LumbrixUrlManager::getOldVersionSaveString(row.url), row.key) << row.url.toStdString();
}

TEST_F(LumbrixUrlManagerTest, CompatibleFormsTakeTurnsFromAReset) {
    const QString page = playback(kPrimary, "tok");
    const QString httpPage = "http://" + kPrimary + "/playback.php?access_token=tok&encode=true&sdkmode=2&sdkVersion=2.5";
    const QString httpHtml = "http://" + kPrimary + "/playback.html?access_token=tok&encode=true&sdkmode=2&sdkVersion=2.5";
    // Five forms follow one another for the same page, varying scheme, page ending and SDK
    // version, and the sixth call starts again with the first. Each is derived from the page
    // passed in, not from the form before it.
    const QStringList expected = {
        httpPage,
        httpHtml,
        QString(page).replace("sdkVersion=2.5", "sdkVersion=2.4"),
        QString(httpHtml).replace("sdkVersion=2.5", "sdkVersion=2.3"),
        QString(page).replace("playback.php", "playback.html"),
        httpPage,
    };
    for (const QString& form : expected)
        EXPECT_EQ(LumbrixUrlManager::getCompatibleString(page), form);
}

TEST_F(LumbrixUrlManagerTest, EveryAddressHoldsItsTokenAsOneValue) {
    using Items = QList<QPair<QString, QString>>;
    // Each special character would do its own damage if left bare: "&sdkmode=9" would add a second
    // sdkmode item, "#" would cut the address off as a fragment, and "+" could be read as a space.
    const QString token = "T-join&sdkmode=9#frag+a b/é";
    struct Row {
        const char* name;
        QString address;
        Items items;
    };
    // Has to come before the table, because the rows call the address functions while they are
    // being initialised.
    os::UserDefaults::standard().setValue("LumbrixOpenPlatformHost", kPrimary);
    const Row rows[] = {
        {"room page", LumbrixUrlManager::getLiveApi(token),
         {{"access_token", token}, {"encode", "true"}, {"v", "mobile"}, {"sdkmode", "2"}, {"sdkVersion", "2.5"}}},
        {"playback page", LumbrixUrlManager::getPlaybackApi(token),
         {{"access_token", token}, {"encode", "true"}, {"sdkmode", "2"}, {"sdkVersion", "2.5"}}},
        {"playback page of a download", LumbrixUrlManager::playbackPageAt(kPrimary, token),
         {{"access_token", token}, {"encode", "true"}, {"sdkmode", "2"}, {"sdkVersion", "2.5"}}},
        {"class description", LumbrixUrlManager::descriptionAddress(token), {{"access_token", token}, {"sdkVersion", "2.5"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Strict parsing rejects characters that the default tolerant mode would quietly repair,
        // so a badly escaped token shows up as an invalid address.
        const QUrl url(row.address, QUrl::StrictMode);
        ASSERT_TRUE(url.isValid()) << row.address.toStdString();
        EXPECT_FALSE(url.hasFragment()) << row.address.toStdString();
        // "+" stands for a space in a form-encoded query: it must be escaped too.
        EXPECT_FALSE(url.query(QUrl::FullyEncoded).contains('+')) << row.address.toStdString();
        // Comparing whole lists also pins the order and number of items. QUrlQuery does not turn
        // "+" into a space, so this line alone would not notice a bare one.
        EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded), row.items) << row.address.toStdString();
    }
    // The cache key still drops only the SDK version.
    EXPECT_EQ(LumbrixUrlManager::getSaveUrl(LumbrixUrlManager::playbackPageAt(kPrimary, token)),
              LumbrixUrlManager::playbackPageAt(kPrimary, token).section("&sdkVersion=", 0, 0));
}

}  // namespace
