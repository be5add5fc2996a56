// The readers of what the provider sends, on bytes: a room page's message
// address and the provider's reply bodies.
#include "Lumbrix/LumbrixBridgeMessage.h"
#include "Lumbrix/LumbrixProviderReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace lumbrix_provider_readers_test {
namespace {

// QJsonDocument takes only an array or object at the top, so the value is wrapped in a one-element
// array and the brackets are cut off again: the text t becomes ["t"] and then "t" with its quotes.
QString compact(const QJsonValue& value) {
    // Must come before the wrapping, because an undefined value put in a QJsonArray turns into
    // null and the two could not be told apart.
    if (value.isUndefined())
        return QStringLiteral("undefined");
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

TEST(LumbrixProviderReaders, BridgeMessagesAreObjectsOfUtf8Json) {
    struct Row {
        const char* name;
        QByteArray fragment;
        const char* object;  // compact JSON, "" for none
    };
    // Fragments come percent-encoded or plain, and both must give the same object. JSON that is
    // valid but not an object, such as [1] or 1, counts as no message, just like broken text.
    const Row rows[] = {
        {"an object", "%7B%22acks%22%3A1%7D", R"({"acks":1})"},
        {"text in UTF-8", "%7B%22msg%22%3A%22%E4%BD%A0%E5%A5%BD%22%7D", R"({"msg":"你好"})"},
        {"left unencoded", R"({"a":[1,2]})", R"({"a":[1,2]})"},
        {"bytes that are not UTF-8 stand as U+FFFD", "%7B%22m%22%3A%22%FF%22%7D", R"({"m":"\ufffd"})"},
        {"empty", "", ""},
        {"a list", "%5B1%5D", ""},
        {"a bare number", "1", ""},
        {"not JSON", "%7B%22a%22", ""},
        {"a lone percent sign", "%", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<QJsonObject> message = lumbrixBridgeMessage(row.fragment);
        if (!*row.object) {
            EXPECT_FALSE(message.has_value());
            continue;
        }
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, QJsonDocument::fromJson(QByteArray(row.object)).object());
    }
}

TEST(LumbrixProviderReaders, BridgeMethodsComeBackInTheirOwnSpelling) {
    struct Row {
        QByteArray host;
        const char* method;
    };
    // The name travels as a URL host, where letter case is not significant and a colon would start
    // a port. Dots therefore stand for colons, and known names get their capitals back:
    // "getoperators" and "CAMERASHOW" both return in camel case. The dot still becomes a colon in
    // an unknown name.
    const Row rows[] = {
        {"live.start", "live:start"},
        {"live.desktop.start", "live:desktop:start"},
        {"getoperators", "getOperators"},
        {"CAMERASHOW", "cameraShow"},
        {"room.init", "room:init"},  // not one the bridge knows: as written
        {"%E4%BD%A0", "你"},
        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(lumbrixBridgeMethod(row.host), QString::fromUtf8(row.method)) << row.host.toStdString();
}

TEST(LumbrixProviderReaders, ReplyBodies) {
    using namespace LumbrixProviderReplies;
    // The get and command columns differ only for bodies that are not JSON: getReply gives
    // undefined, while commandReply builds an object from the status and headers.
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        const char* get;      // getReply, compact
        const char* command;  // commandReply, compact
        std::optional<QString> token;
        std::optional<QString> letv;
    };
    // A token or address counts only when it is a string. {"access_token":7} gives no token, and
    // [1,"b"] gives no address, since the search does not move on to the second element. Expected
    // objects list their keys in alphabetical order, as QJsonObject writes them.
    const Row rows[] = {
        {"an access", 200, R"({"code":0,"data":{"access_token":"tok-1"}})", R"({"code":0,"data":{"access_token":"tok-1"}})",
         R"({"code":0,"data":{"access_token":"tok-1"}})", "tok-1", std::nullopt},
        {"a token that is a number", 200, R"({"data":{"access_token":7}})", R"({"data":{"access_token":7}})",
         R"({"data":{"access_token":7}})", std::nullopt, std::nullopt},
        {"two addresses", 200, R"({"data":["a","b"]})", R"({"data":["a","b"]})", R"({"data":["a","b"]})", std::nullopt, "a"},
        {"a first address that is not a text", 200, R"({"data":[1,"b"]})", R"({"data":[1,"b"]})", R"({"data":[1,"b"]})",
         std::nullopt, std::nullopt},
        {"a bare text", 200, R"("t")", R"("t")", R"("t")", std::nullopt, std::nullopt},
        {"a gateway's page", 502, "<html>Bad Gateway</html>", "undefined",
         R"({"code":502,"msg":"HTTP/1.1 502\r\nServer: gw"})", std::nullopt, std::nullopt},
        {"an empty body", 204, "", "undefined", R"({"code":204,"msg":"HTTP/1.1 204\r\nServer: gw"})", std::nullopt,
         std::nullopt},
    };
    // This one header is the source of "Server: gw" after the status line in the built messages.
    const Headers headers = {{"Server", "gw"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(compact(getReply(row.body)), QString::fromUtf8(row.get));
        const QJsonValue reply = commandReply(row.status, headers, row.body);
        EXPECT_EQ(compact(reply), QString::fromUtf8(row.command));
        // Both readers run on the command reply, so they are also tried on the object built for a
        // failed request, which holds neither a token nor data.
        EXPECT_EQ(accessToken(reply), row.token);
        EXPECT_EQ(firstLetvUrl(reply), row.letv);
    }
    // The line list is the reply's object, whatever else came.
    EXPECT_EQ(lineList(getReply(R"({"data":[]})")), QJsonDocument::fromJson(R"({"data":[]})").object());
    EXPECT_TRUE(lineList(getReply("[1]")).isEmpty());
    EXPECT_TRUE(lineList(getReply("not json")).isEmpty());
}

}  // namespace
}  // namespace lumbrix_provider_readers_test
