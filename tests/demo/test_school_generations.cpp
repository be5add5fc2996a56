// The demo school serves a school of either screen generation: its reported
// server version can be set, and the route set under /v9/ is a school whose
// version selects the older screens while sharing the same API.
#include "demo/SchoolServer.h"
#include "tests/support/DemoServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using tltest::DemoServer;

QJsonObject getObject(const demo::SchoolServer& server, const std::string& target) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(5, 0);
    auto res = client.Get(target);
    EXPECT_TRUE(res) << target;
    if (!res)
        return {};
    EXPECT_EQ(res->status, 200) << target;
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
}

using tltest::baseAddress;

TEST(DemoSchoolGenerations, ReportedVersionReplacesOnlyTheSystemInfoVersion) {
    DemoServer server;
    const QJsonObject fixture = getObject(server, "/systeminfo?version=2");
    EXPECT_EQ(fixture["version"].toString(), "8.3.12");
    EXPECT_TRUE(server.serverVersion().empty());

    struct Case {
        const char* version;
        const char* reported;
    };
    const Case cases[] = {{"8.0.13", "8.0.13"}, {"7.9.99", "7.9.99"}, {"10.0", "10.0"}, {"", "8.3.12"}};
    for (const Case& c : cases) {
        server.setServerVersion(c.version);
        const QJsonObject info = getObject(server, "/systeminfo?version=2");
        EXPECT_EQ(info["version"].toString(), c.reported) << c.version;
        // Everything else stays the fixture's, with the address filled in.
        QJsonObject rest = info;
        rest.remove("version");
        QJsonObject expected = fixture;
        expected.remove("version");
        EXPECT_EQ(rest, expected) << c.version;
        EXPECT_EQ(info["mobileApiUrl"].toString().toStdString(), baseAddress(server) + "/mapi_v2");
    }
}

TEST(DemoSchoolGenerations, ReportedVersionLeavesOtherRoutesAlone) {
    DemoServer server;
    server.setServerVersion("8.0.13");
    // A programmed reply is sent as given.
    server.setReply("GET", "/systeminfo", 200, R"({"version": "9.9.9"})");
    EXPECT_EQ(getObject(server, "/systeminfo")["version"].toString(), "9.9.9");
    server.clearReplies();
    // The second generation's own route set keeps its own version.
    EXPECT_EQ(getObject(server, "/v9/systeminfo")["version"].toString(), "8.0.13");
    server.setServerVersion("8.1");
    EXPECT_EQ(getObject(server, "/v9/systeminfo")["version"].toString(), "8.0.13");
}

TEST(DemoSchoolGenerations, SecondGenerationSchoolUsesTheSameApi) {
    DemoServer server;
    const QJsonObject info = getObject(server, "/v9/systeminfo?version=2");
    EXPECT_EQ(info["version"].toString(), "8.0.13");
    EXPECT_EQ(info["mobileApiVersion"].toString(), "3.5");
    const std::string mobileApi = info["mobileApiUrl"].toString().toStdString();
    ASSERT_EQ(mobileApi, baseAddress(server) + "/v9/mapi_v2");

    httplib::Client client("127.0.0.1", server.port());
    auto site = client.Post("/v9/mapi_v2/School/getSchoolSite", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(site);
    ASSERT_EQ(site->status, 200);
    const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(site->body)).object()["site"].toObject();
    // Its API is the school's own, so every other request finds its route.
    EXPECT_EQ(record["url"].toString().toStdString(), baseAddress(server) + "/mapi_v2");
    EXPECT_EQ(record["host"].toString().toStdString(), baseAddress(server));
    EXPECT_NE(record["name"].toString(), QString());
    EXPECT_EQ(record["apiVersionRange"].toObject()["min"].toString(), "3.0");
    EXPECT_EQ(record["apiVersionRange"].toObject()["max"].toString(), "4.0");
    // No splash pages: the older tab bar shows them over itself when given.
    EXPECT_TRUE(record["splashs"].isArray());
    EXPECT_TRUE(record["splashs"].toArray().isEmpty());
}

}  // namespace
