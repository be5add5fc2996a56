// The addresses of the live lines the network page lists and of the
// operator servers it answers.
#include "Lumbrix/LumbrixNetwork.h"
#include "tests/Lumbrix/RecordingStreamMedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace lumbrix_network_lines_test {
namespace {

// Text that does not parse, or whose top level is no object, becomes an empty object without any
// complaint, so a typo in a reply would look like a reply with no lines.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(LumbrixNetworkLines, LineAddresses) {
    struct Row {
        const char* name;
        const char* reply;
        qint64 index;
        const char* address;  // "" for none
    };
    const Row rows[] = {
        {"host and domain run together", R"({"data":[{"stream":{"hosts":{"rtmp":"H"},"domain":"D","app":"A","path":"P","query":""}}]})", 0,
         "rtmp://HD/A/P"},
        {"a query follows the path", R"({"data":[{"stream":{"hosts":{"rtmp":"H"},"domain":"D","app":"A","path":"P","query":"q=1"}}]})", 0,
         "rtmp://HD/A/P?q=1"},
        {"no query at all", R"({"data":[{"stream":{"hosts":{"rtmp":"127.0.0.1:1935"},"domain":"","app":"live","path":"room-3"}}]})", 0,
         "rtmp://127.0.0.1:1935/live/room-3"},
        {"the second line", R"({"data":[{"stream":{}},{"stream":{"hosts":{"rtmp":"h2"},"domain":"","app":"a","path":"p"}}]})", 1,
         "rtmp://h2/a/p"},
        {"past the end", R"({"data":[{"stream":{"hosts":{"rtmp":"H"},"domain":"D","app":"A","path":"P"}}]})", 1, ""},
        {"below the start", R"({"data":[{"stream":{"hosts":{"rtmp":"H"},"domain":"D","app":"A","path":"P"}}]})", -1, ""},
        {"no path", R"({"data":[{"stream":{"hosts":{"rtmp":"H"},"domain":"D","app":"A"}}]})", 0, ""},
        {"no host at all", R"({"data":[{"stream":{"hosts":{"rtmp":""},"domain":"","app":"A","path":"P"}}]})", 0, ""},
        {"no list", R"({"code":-101,"msg":"访问网络失败"})", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // QString compares null and empty as equal, so "" in a row accepts either form of no
        // address.
        EXPECT_EQ(LumbrixNetwork::lineAddress(json(row.reply), row.index), QString(row.address));
    }
}

TEST(LumbrixNetworkLines, OperatorPacketsMoveThePlayerEvenToItsOwnAddress) {
    const QJsonObject lines =
        json(R"({"data":[{"host":"H","stream":{"app":"A","path":"P","query":"q=1"}},{"host":"H2","stream":{"app":"A2","path":"P2"}}]})");
    struct Row {
        const char* name;
        const char* packet;
        qint64 index;
        const char* address;  // "" when the player stays
    };
    const Row rows[] = {
        {"first server, no query", R"({"data":["I","J"]})", 0, "rtmp://I/H/A/P"},
        {"second line", R"({"data":["I:1935"]})", 1, "rtmp://I:1935/H2/A2/P2"},
        {"no server", R"({"code":1,"data":[]})", 0, ""},
        {"a failed request", R"({"code":-101,"msg":"访问网络失败"})", 0, ""},
        {"a line past the list", R"({"data":["I"]})", 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto media = std::make_shared<RecordingStreamMedia>();
        // The player starts on the very address the first row yields and is already reconnecting,
        // so that row shows that neither fact holds the move back.
        media->currentPath = "rtmp://I/H/A/P";
        media->reconnecting = true;
        LumbrixNetwork network;
        network.setMedia(media);
        network.setPacket(json(row.packet), lines, row.index);
        // An empty string begins with its terminating zero, so this asks whether the row expects a
        // move.
        if (*row.address) {
            EXPECT_EQ(media->paths, QStringList{row.address});
            EXPECT_EQ(media->events, QStringList{"reconnect"});
        } else {
            EXPECT_TRUE(media->paths.isEmpty());
            EXPECT_TRUE(media->events.isEmpty());
        }
    }
}

}  // namespace
}  // namespace lumbrix_network_lines_test
