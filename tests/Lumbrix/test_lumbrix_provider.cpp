/*
 * Drives a local HTTPS page server through curl and checks its replies: TLS on two loopback hosts,
 * the access key exchange, scripted faults, class descriptions and the files they name, and the
 * network line lists. Most tests share one long-lived provider, so what one of them sets on it,
 * such as addresses and fault counts, outlasts the test; the request log is emptied before each.
 * Requests go through a helper that trusts the provider's own CA, and the replies are then
 * compared as parsed JSON or raw bytes. The last test starts and stops a provider of its own,
 * because stopping removes the certificates.
 */
#include "tests/support/LumbrixProvider.h"
#include "tests/support/Programs.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class LumbrixProviderTest : public ::testing::Test {
protected:
    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }
    // Fetches a page path, query included, from the primary host or, with secondary set, the other
    // one. The CA option comes first and args follow it, so a test can add a body or a method
    // without losing trust in the certificate.
    static tltest::CurlReply call(const QString& path, const QStringList& args = {}, bool secondary = false) {
        return tltest::curl(tltest::LumbrixProvider::pageUrl(path, secondary),
                            QStringList{"--cacert", QString::fromStdString(provider().caFile())} + args);
    }
    // The provider outlives each test, so exact request counts hold only from a log emptied here.
    // Fault counts and configured addresses are not reset by this.
    void SetUp() override { provider().clearRequests(); }
};

TEST_F(LumbrixProviderTest, BothPageHostsServeHttpsWithItsCaOnOnePort) {
    // The two hosts differ only in their loopback address; one port serves both.
    EXPECT_EQ(provider().primaryHost(), "127.0.0.1:" + std::to_string(provider().pagePort()));
    EXPECT_EQ(provider().secondaryHost(), "127.0.0.2:" + std::to_string(provider().pagePort()));
    for (bool secondary : {false, true}) {
        const tltest::CurlReply page = call("/room.php?access_token=t&sdkVersion=2.5", {}, secondary);
        EXPECT_EQ(page.exitCode, 0) << page.error.constData();
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.body.contains("room.js"));
    }
    // Without the provider's CA the handshake fails (curl 60: peer certificate).
    const tltest::CurlReply untrusted = tltest::curl(tltest::LumbrixProvider::pageUrl("/room.php"));
    EXPECT_EQ(untrusted.exitCode, 60);
    // One request came from each host in the loop. The curl run without the CA failed in the
    // handshake, before it could send a request, so the count is 2 and not 3.
    ASSERT_EQ(provider().requestsTo("GET", "/room.php").size(), 2u);
    EXPECT_EQ(provider().requestsTo("GET", "/room.php").front().queryValue("access_token"), "t");
}

TEST_F(LumbrixProviderTest, AccessPageExchangesKnownKeysOnly) {
    struct Row {
        const char* form;
        const char* reply;
    };
    for (const Row& row : {
             Row{"act=getAccessToken&accessAuth=demo-access-key-1", R"({"code":0,"data":{"access_token":"demo-access-token-1"}})"},
             Row{"act=getAccessToken&accessAuth=nope", R"({"code":1,"msg":"invalid access key"})"},
             Row{"act=other&accessAuth=demo-access-key-1", R"({"code":2,"msg":"unknown act"})"},
         }) {
        // Passing --data makes curl send a POST. Both sides are parsed first, so key order and
        // spacing in the reply don't matter.
        const tltest::CurlReply reply = call("/apps/access.php", {"--data", row.form});
        EXPECT_EQ(QJsonDocument::fromJson(reply.body).object(), QJsonDocument::fromJson(row.reply).object()) << row.form;
    }
}

TEST_F(LumbrixProviderTest, FaultScriptsPlayOnEveryHost) {
    const int playedBefore = provider().faults().played("/app/logger.php");  // the program shares its provider
    // Three replies are queued for one path and used up in the order they were added, one per
    // request; the fourth request below finds the queue empty and gets the normal reply.
    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::badGatewayPage());
    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::notJson());
    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::redirect("/elsewhere"));
    // This request goes to the secondary host and the next ones to the primary, which shows that
    // both draw on the same queue.
    const tltest::CurlReply gateway = call("/app/logger.php", {"--data", "queueList=[]"}, true);
    EXPECT_EQ(gateway.status, 502);
    EXPECT_TRUE(gateway.body.contains("502 Bad Gateway"));
    const tltest::CurlReply text = call("/app/logger.php", {"--data", "queueList=[]"});
    EXPECT_EQ(text.status, 200);
    EXPECT_EQ(text.body, "not json\n");
    // The redirect itself is what gets checked: curl hands back the 302 and its location header
    // instead of the page at /elsewhere.
    const tltest::CurlReply moved = call("/app/logger.php", {"--data", "queueList=[]"});
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("location"), "/elsewhere");
    const tltest::CurlReply normal = call("/app/logger.php", {"--data", "queueList=[]"});
    EXPECT_EQ(normal.body, R"({"code":0})");
    // Four requests were made, but the normal reply is not counted as a played fault, so the
    // difference is 3.
    EXPECT_EQ(provider().faults().played("/app/logger.php") - playedBefore, 3);
}

TEST_F(LumbrixProviderTest, AppSettingsNameItsHostsAndCa) {
    const QJsonObject settings = QJsonDocument::fromJson(QByteArray::fromStdString(provider().appSettings())).object();
    EXPECT_EQ(settings.value("LumbrixPageHosts").toArray().size(), 2);
    EXPECT_EQ(settings.value("LumbrixPageHosts").toArray().at(1).toString().toStdString(), provider().secondaryHost());
    EXPECT_EQ(settings.value("CAFiles").toArray().at(0).toString().toStdString(), provider().caFile());
    EXPECT_GT(provider().mediaPort(), 0);
}

}  // namespace

namespace {

TEST_F(LumbrixProviderTest, DescriptionListsThePageFilesItServes) {
    const tltest::CurlReply described = call("/live/preLoad.php?access_token=offline-class&sdkVersion=2.5", {"-X", "POST"});
    ASSERT_EQ(described.status, 200);
    const QJsonObject description = QJsonDocument::fromJson(described.body).object();
    // The -1 default keeps a reply without a code from passing as 0, the success value.
    EXPECT_EQ(description.value("code").toInt(-1), 0);
    EXPECT_EQ(description.value("info").toObject().value("title").toString(), "Offline recorded class");
    // The order of collection matters: the thumb is at index 0, then come the entries of data, ppt
    // and static. The checks by index further down (1 for the questions, 2 for the notes) rely on
    // it.
    QStringList files{description.value("thumb").toString()};
    for (const char* list : {"data", "ppt", "static"})
        for (const QJsonValue& address : description.value(list).toArray())
            files << address.toString();
    // A fatal check, since the at() calls below need these entries to exist.
    ASSERT_EQ(files.size(), 4);
    const QString page = "https://" + QString::fromStdString(provider().primaryHost());
    for (const QString& file : files) {
        // The addresses are absolute. Once the prefix is confirmed, cutting page.size() characters
        // leaves a path that starts with a slash, the form call() takes.
        ASSERT_TRUE(file.startsWith(page + "/")) << file.toStdString();
        const tltest::CurlReply reply = call(file.mid(page.size()));
        EXPECT_EQ(reply.status, 200) << file.toStdString();
        EXPECT_FALSE(reply.body.isEmpty()) << file.toStdString();
    }
    const tltest::CurlReply questions = call(files.at(1).mid(page.size()));
    // The questions come as a script that passes a JSON array to the named callback, so they are
    // matched as text and not parsed as JSON.
    EXPECT_TRUE(questions.body.startsWith("liveQuestionCallback([{")) << questions.body.constData();
    EXPECT_TRUE(questions.body.endsWith("]);"));
    EXPECT_EQ(questions.headers.value("content-type"), "application/javascript; charset=utf-8");
    const tltest::CurlReply thumb = call(files.at(0).mid(page.size()));
    EXPECT_EQ(thumb.headers.value("content-type"), "image/jpeg");
    // A JPEG file begins with the bytes FF D8, so this looks at the content as well as the
    // declared type.
    EXPECT_TRUE(thumb.body.startsWith("\xff\xd8"));
    const tltest::CurlReply notes = call(files.at(2).mid(page.size()));
    EXPECT_EQ(QJsonDocument::fromJson(notes.body).object().value("notes").toArray().size(), 2);
}

TEST_F(LumbrixProviderTest, PageDataOfUnknownClassesIsRefused) {
    const QJsonObject refused = QJsonDocument::fromJson(
        call("/live/preLoad.php?access_token=no-such-class&sdkVersion=2.5", {"-X", "POST"}).body).object();
    // An unknown class is refused inside the JSON body with code 1, while the question, note and
    // thumb pages below answer with HTTP status 404.
    EXPECT_EQ(refused.value("code").toInt(), 1);
    EXPECT_EQ(call("/live/questions.php?callback=liveQuestionCallback&access_token=demo-playback").status, 404);
    EXPECT_EQ(call("/live/questions.php?callback=alert(1)//&access_token=offline-class").status, 404);
    EXPECT_EQ(call("/live/notes.php?access_token=../keys").status, 404);
    EXPECT_EQ(call("/thumbs/demo-playback_s.jpg").status, 404);
}

TEST_F(LumbrixProviderTest, NetworkPageListsTheStreamsLinesAndNamesTheOperator) {
    // Both addresses stay on the shared provider until they are set again, so they are emptied
    // later in this test.
    provider().setRtmpAddress("rtmp://127.0.0.1:19350/live/cam?k=1");
    provider().setOperatorAddress("127.0.0.1:19351");
    const QJsonObject list = QJsonDocument::fromJson(
        call("/live/network.php?access_token=t&act=list&pullUrl=x&version=2").body).object();
    EXPECT_EQ(list.value("code").toInt(), 0);
    const QJsonArray lines = list.value("data").toArray();
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject line = lines.at(1).toObject();
    EXPECT_EQ(line.value("key").toString(), "unicom");
    EXPECT_EQ(line.value("sourceName").toString(), "lbdemo-unicom");
    EXPECT_FALSE(line.value("name").toString().isEmpty());
    EXPECT_EQ(line.value("host").toString(), "lbdemo-op");
    EXPECT_EQ(line.value("stream").toObject(),
              (QJsonObject{{"hosts", QJsonObject{{"rtmp", "127.0.0.1:19350"}}}, {"domain", ""}, {"app", "live"},
                           {"path", "cam"}, {"query", "k=1"}}));

    struct Row {
        const char* query;
        const char* reply;
    };
    // The first row gets the operator address set above; the others are an unknown type, a missing
    // access token and an unknown act, each with its own code.
    for (const Row& row : {
             Row{"access_token=t&act=get&type=telecom&sourceName=lbdemo-telecom", R"({"code":0,"data":["127.0.0.1:19351"]})"},
             Row{"access_token=t&act=get&type=other", R"({"code":1,"msg":"no such operator"})"},
             Row{"act=list&pullUrl=x", R"({"code":401,"msg":"no access token"})"},
             Row{"access_token=t&act=what", R"({"code":2,"msg":"unknown act"})"},
         }) {
        EXPECT_EQ(QJsonDocument::fromJson(call(QString("/live/network.php?") + row.query).body).object(),
                  QJsonDocument::fromJson(row.reply).object())
            << row.query;
    }
    // Without a test address the lines follow the stream being played.
    provider().setRtmpAddress("");
    const QJsonArray pulled = QJsonDocument::fromJson(
        call("/live/network.php?access_token=t&act=list&pullUrl=rtmp%3A%2F%2F127.0.0.1%2Fapp%2Fs&version=2").body)
                                  .object().value("data").toArray();
    ASSERT_EQ(pulled.size(), 2);
    EXPECT_EQ(pulled.at(0).toObject().value("stream").toObject().value("hosts").toObject().value("rtmp").toString(), "127.0.0.1");
    // An http address ending in .m3u8 is answered with code 1: no lines can be derived from it.
    EXPECT_EQ(QJsonDocument::fromJson(call("/live/network.php?access_token=t&act=list&pullUrl=http%3A%2F%2Fh%2Fa.m3u8").body)
                  .object().value("code").toInt(), 1);
    provider().setOperatorAddress("");
}

// A provider kept for a whole program is never destroyed: its stop takes
// its keys and certificates away, and a new start makes new ones.
TEST(LumbrixProviderKeys, AStoppedProviderLeavesNoCertificateFolderAndAStartMakesANewOne) {
    // A separate instance, because stopping the shared one would take the server away from the
    // other tests in the program.
    demo::LumbrixProvider own;
    ASSERT_GE(own.start(0), 0) << own.lastError();
    // The folder has to be noted while the provider runs: after stop() caFile() is empty and no
    // longer leads to it.
    const QString first = QFileInfo(QString::fromStdString(own.caFile())).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(first + "/ca.key"));
    own.stop();
    EXPECT_FALSE(QFileInfo::exists(first)) << first.toStdString();
    EXPECT_TRUE(own.caFile().empty());
    // The same object is started a second time, so start() has to work after a stop() and give
    // caFile() a file that exists again.
    ASSERT_GE(own.start(0), 0) << own.lastError();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(own.caFile())));
    own.stop();
}

}  // namespace
