#include "tests/support/LumbrixProvider.h"
#include "tests/support/Programs.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

class LumbrixProviderTest : public ::testing::Test {
protected:
    static demo::LumbrixProvider& provider() { return tltest::LumbrixProvider::shared(); }
    static tltest::CurlReply call(const QString& path, const QStringList& args = {}, bool secondary = false) {
        return tltest::curl(tltest::LumbrixProvider::pageUrl(path, secondary),
                            QStringList{"--cacert", QString::fromStdString(provider().caFile())} + args);
    }
    void SetUp() override { provider().clearRequests(); }
};

TEST_F(LumbrixProviderTest, BothPageHostsServeHttpsWithItsCaOnOnePort) {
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
        const tltest::CurlReply reply = call("/apps/access.php", {"--data", row.form});
        EXPECT_EQ(QJsonDocument::fromJson(reply.body).object(), QJsonDocument::fromJson(row.reply).object()) << row.form;
    }
}

TEST_F(LumbrixProviderTest, FaultScriptsPlayOnEveryHost) {
    const int playedBefore = provider().faults().played("/app/logger.php");  // the program shares its provider
    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::badGatewayPage());
    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::notJson());
    provider().faults().replyNext("/app/logger.php", demo::LumbrixProvider::redirect("/elsewhere"));
    const tltest::CurlReply gateway = call("/app/logger.php", {"--data", "queueList=[]"}, true);
    EXPECT_EQ(gateway.status, 502);
    EXPECT_TRUE(gateway.body.contains("502 Bad Gateway"));
    const tltest::CurlReply text = call("/app/logger.php", {"--data", "queueList=[]"});
    EXPECT_EQ(text.status, 200);
    EXPECT_EQ(text.body, "not json\n");
    const tltest::CurlReply moved = call("/app/logger.php", {"--data", "queueList=[]"});
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("location"), "/elsewhere");
    const tltest::CurlReply normal = call("/app/logger.php", {"--data", "queueList=[]"});
    EXPECT_EQ(normal.body, R"({"code":0})");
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
