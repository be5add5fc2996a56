// The loopback server of a downloaded class's stored answers: what it
// serves, with which fields, and everything it refuses.
#include "tests/Lumbrix/lumbrix_store_test_support.h"

#include "Lumbrix/LumbrixOfflineServer.h"
#include "Lumbrix/LumbrixUrlManager.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace lumbrixstore;
using tltest::curl;
using tltest::CurlReply;

// Addresses as the store keys them: never reached, so a name that cannot
// resolve (RFC 2606) rather than a port someone else may bind.
const QString kPageOrigin = "https://provider.invalid";
// This address and the next differ only in the token, so a lookup that ignored the query would mix
// up the two classes.
const QString kNotes = kPageOrigin + "/live/notes.php?access_token=mine";
const QString kOthers = kPageOrigin + "/live/notes.php?access_token=theirs";

class LumbrixOfflineServerTest : public StoreTest {
protected:
    // The server stops before the base fixture takes down its own part, so no request is answered
    // in between.
    void TearDown() override {
        server_.stop();
        StoreTest::TearDown();
    }
    // Saves one answer under a class key and reads it back. The length 999 and the gzip encoding
    // do not fit the plain body on purpose: a server that replayed them would give the client a
    // reply it cannot read.
    static void store(const QString& key, const QString& url, const QByteArray& body) {
        LumbrixSaveData facade;
        facade.setKey(key);
        facade.setModelName("LumbrixModel");
        facade.setDownload(true);
        os::net::Response response;
        response.status = 200;
        response.headers = {{"Content-Type", "application/json"}, {"Set-Cookie", "session=1"},
                            {"Content-Length", "999"}, {"Content-Encoding", "gzip"}, {"X-Page", "notes"}};
        facade.setMutableData(body);
        facade.setResponse(response);
        facade.saveModelWithUrlString(url);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(facade.getModelWithUrlString(url).has_value());
    }
    LumbrixOfflineServer server_;
};

TEST_F(LumbrixOfflineServerTest, ServesOnlyTheStoredAnswersOfItsClass) {
    store("mine", kNotes, R"({"notes":["one","two"]})");
    store("theirs", kOthers, R"({"notes":["theirs"]})");
    server_.serveClass("mine");
    // Addresses are looked up in the index of the served class, so the test waits for it before
    // asking.
    server_.waitForIndex();
    const QUrl mine = server_.addressFor(QUrl(kNotes));
    ASSERT_FALSE(mine.isEmpty());
    const QString base = server_.address();
    EXPECT_TRUE(mine.toString().startsWith(base));
    // The secret is the run's: 32 hexadecimal digits.
    EXPECT_TRUE(QRegularExpression("^http://127\\.0\\.0\\.1:\\d+/[0-9a-f]{32}/$").match(base).hasMatch()) << base.toStdString();

    const CurlReply whole = curl(mine.toString(), {"-H", "Origin: " + kPageOrigin});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, R"({"notes":["one","two"]})");
    EXPECT_EQ(whole.header("content-type"), "application/json");
    EXPECT_EQ(whole.header("x-page"), "notes");
    EXPECT_EQ(whole.header("content-length"), QByteArray::number(whole.body.size()));
    EXPECT_EQ(whole.header("content-encoding"), "");
    EXPECT_EQ(whole.header("set-cookie"), "");
    EXPECT_EQ(whole.header("access-control-allow-origin"), kPageOrigin.toUtf8());
    // Both ends count: byte 0 is the brace and byte 1 the quote, so bytes 2 to 6 are the five
    // letters of notes.
    const CurlReply range = curl(mine.toString(), {"-r", "2-6"});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, "notes");

    // Not the class's: another class's stored name, an address it never
    // stored, a path that climbs out, no secret or another one.
    const QString theirName = LumbrixTools::MD5Hash(LumbrixUrlManager::getSaveUrl(kOthers));
    const QString myName = mine.path().section('/', -1);
    // Split at the slashes, the base has "http:", nothing, host with port, and the secret as part
    // 3; parts 0 to 2 joined again are the origin.
    const QString secret = base.section('/', 3, 3);
    const QString origin = base.section('/', 0, 2);
    EXPECT_TRUE(server_.addressFor(QUrl(kOthers)).isEmpty());
    EXPECT_TRUE(server_.addressFor(QUrl(kPageOrigin + "/live/other.php")).isEmpty());
    // The last entry changes just the first digit of the secret, so its length and alphabet are
    // still right.
    const QStringList refused{
        base + theirName,
        base + "offline.sqlite",
        base + "../mine/" + myName,
        base + "%2E%2E/" + secret + "/" + myName,
        base + myName + "/x",
        origin + "/" + myName,
        origin + "/mine/" + myName,
        origin + "/" + QString(secret).replace(0, 1, secret.startsWith('0') ? "1" : "0") + "/" + myName,
    };
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        // Without this option curl would resolve the ../ itself and the server would not see the
        // climbing path.
        const CurlReply reply = curl(address, {"--path-as-is"});
        // curl ends with 0 on a 404 too, so this tells a refusal by the server from a failed
        // connection.
        ASSERT_EQ(reply.exitCode, 0) << reply.error.toStdString();
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(reply.body.isEmpty());
    }

    // Another class served: the first one's names are gone; stopped, nothing listens.
    server_.serveClass("theirs");
    server_.waitForIndex();
    EXPECT_EQ(curl(mine.toString()).status, 404);
    // The old base still works, so changing the class keeps both port and secret.
    EXPECT_EQ(curl(base + theirName).status, 200);
    server_.stop();
    EXPECT_TRUE(server_.address().isEmpty());
    EXPECT_NE(curl(base + theirName).exitCode, 0);
}

// The stored header text is filtered before it is replayed. Cookies, Vary and the stored
// cross-origin permission are dropped; so are names that are empty or hold a space or line break,
// values that hold a line break, which would start a header of their own, and values that are not
// text. Text that is no JSON object yields no fields.
TEST_F(LumbrixOfflineServerTest, ServesOnlyFieldsThatAreSafeToReplay) {
    struct Case {
        QByteArray header;
        QStringList names;
    };
    const Case cases[] = {
        {R"({"Content-Type":"text/css","ETag":"\"1\"","Set-Cookie":"a=1","Vary":"Accept","Access-Control-Allow-Origin":"*"})",
         {"Content-Type", "ETag"}},
        {R"({"Bad Name":"x","Evil\r\nX":"1","X-Split":"a\r\nInjected: 1","X-Number":5,"":"e"})", {}},
        {"not json", {}},
        {"[1,2]", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header.toStdString());
        QStringList names;
        for (const auto& [name, value] : LumbrixOfflineServer::servedFields(c.header))
            names << QString::fromLatin1(name);
        // Both sides are sorted, so the order of the fields is left open.
        names.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(names, expected);
    }
}

}  // namespace
