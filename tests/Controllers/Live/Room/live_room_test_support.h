#pragma once

// Shared set-up of the classroom tests: the live page fixture (demo school,
// navigation stack, manual clock, the orientation mask, a logged-in user
// "41"), the live service's replies on the demo school, the loopback IM
// server as the room chat (one per program), scripted players unless a test
// plays the RTMP room stream, and a fake device orientation.

#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Live/TLLiveChatViewController.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveMediaControl.h"
#include "Controllers/Live/TLLiveMessageManager.h"
#include "Controllers/Live/TLLivePlaceholderView.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "TolvaneIM/TLLiveIMClient.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/DeviceOrientation.h"
#include "tests/Controllers/Live/live_page_test_support.h"
#include "tests/support/ImServer.h"

#include <QJsonArray>

namespace roomtest {

using tltest::str;

// The room chat server of the program.
inline tltest::ImServer& chatServer() {
    static tltest::ImServer* server = [] {
        auto* s = new tltest::ImServer();
        s->setGreeting(true);
        return s;
    }();
    return *server;
}

// Scripted players that note whether an earlier player was still alive
// when the next one was made.
class RecordingFactory : public os::ScriptedMediaPlayerFactory {
public:
    std::unique_ptr<os::MediaPlayer> makePlayer() override {
        for (const auto& player : players())
            overlapped |= !player.isNull();
        return os::ScriptedMediaPlayerFactory::makePlayer();
    }
    bool overlapped = false;
};

class RoomTest : public livetest::LivePageTest {
protected:
    static constexpr const char* kRoom = "/live/rooms/9";

    void SetUp() override {
        livetest::LivePageTest::SetUp();
        TLLiveIMClient::resetClient();
        TLLiveMessageManager::resetManager();
        ASSERT_TRUE(chatServer().isListening());
        replySocketToken();
        reply("GET", std::string(kRoom) + "/clients/41", R"({"id":"1","clientId":"41","ban":"0"})");
        reply("GET", std::string(kRoom) + "/announcements/latest", R"({"content":"今天讲第三章"})");
    }
    void TearDown() override {
        navigation_->setViewControllers({new os::ViewController}, false);
        tltest::drainEvents();
        TLLiveMessageManager::resetManager();
        TLLiveIMClient::resetClient();
        tltest::drainEvents();
        livetest::LivePageTest::TearDown();
    }

    std::shared_ptr<TLLiveData> room(const QString& playUrl = QStringLiteral("rtmp://127.0.0.1:1/live")) const {
        auto data = std::make_shared<TLLiveData>();
        data->title = QStringLiteral("数据透视表实战");
        data->url = server_.urlString(QStringLiteral("live"));
        data->roomNo = QStringLiteral("9");
        data->token = QStringLiteral("room-token");
        data->convNo = QStringLiteral("room-conv");
        data->clientId = QStringLiteral("41");
        data->clientName = QStringLiteral("小林");
        data->role = QStringLiteral("student");
        data->playUrl = playUrl;
        data->playStream = QStringLiteral("room-3");
        return data;
    }
    void replyStatus(const char* status, bool ban = false) {
        reply("GET", std::string(kRoom) + "/status",
              std::string(R"({"status":")") + status + R"(","ban":)" + (ban ? "true" : "false") + "}");
    }
    void replySocketToken() {
        const QJsonObject tokens{{"servers", QJsonObject{{"a", QStringLiteral("ws://127.0.0.1:%1/live").arg(chatServer().port())}}},
                                 {"loginToken", "login&token"},
                                 {"joinToken", "join-token"}};
        reply("GET", std::string(kRoom) + "/socket_token", QJsonDocument(tokens).toJson(QJsonDocument::Compact).toStdString());
    }

    // Opens the classroom on a room and waits for its status reply and its chat's join.
    TLLiveViewController* openRoom(const char* status, std::shared_ptr<TLLiveData> data = {}) {
        replyStatus(status);
        const size_t statuses = requestCount("GET", std::string(kRoom) + "/status");
        const int joins = int(chatServer().commands("add").size());
        (void)statuses;
        auto* classroom = push(new TLLiveViewController(data ? data : room()));
        EXPECT_TRUE(waitForStatusReplies(classroom, 1));
        EXPECT_TRUE(tltest::waitUntil([&] { return int(chatServer().commands("add").size()) > joins; }));
        EXPECT_TRUE(tltest::waitUntil([&] { return classroom->chatViewController()->clientRecordAnswers() > 0; }));
        tltest::drainEvents();
        return classroom;
    }
    // Waits until the classroom handled `count` status replies in all.
    static bool waitForStatusReplies(TLLiveViewController* classroom, int count) {
        const bool came = tltest::waitUntil([&] { return classroom->statusRepliesHandled() >= count; });
        tltest::drainEvents();
        return came;
    }
    bool waitForStatus(size_t count) {
        const bool came = waitForRequests(server_, "GET", (std::string(kRoom) + "/status").c_str(), count);
        tltest::drainEvents();
        return came;
    }
    // A room message as the chat server sends it.
    static QJsonObject liveMessage(const QString& msgNo, const QString& type, const QJsonObject& data,
                                   const QString& clientId = QStringLiteral("7"),
                                   const QString& convNo = QStringLiteral("room-conv"),
                                   const QString& role = QStringLiteral("teacher"), const QString& time = QStringLiteral("1801789200")) {
        const QJsonObject body{{"convNo", convNo}, {"type", type},   {"clientId", clientId}, {"clientName", "王老师"},
                               {"role", role},     {"data", data},   {"time", "1801789200000"}};
        return {{"convNo", convNo},
                {"msgNo", msgNo},
                {"fromId", clientId},
                {"fromName", "王老师"},
                {"time", time},
                {"msg", QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))}};
    }
    // Sends a message on the chat and waits until the manager handed it on.
    void deliver(const QJsonObject& message) {
        const int before = pushes_;
        ASSERT_TRUE(chatServer().sendMessage(message));
        ASSERT_TRUE(tltest::waitUntil([&] { return pushes_ > before; }));
        tltest::drainEvents();
    }
    void deliverCommand(const QJsonObject& command) {
        const int before = pushes_;
        ASSERT_TRUE(chatServer().sendJson(command));
        ASSERT_TRUE(tltest::waitUntil([&] { return pushes_ > before; }));
        tltest::drainEvents();
    }

    RecordingFactory players_;
    os::MediaPlayerFactoryOverride playerScope_{players_};
    os::FakeDeviceOrientation device_;
    os::DeviceOrientationOverride deviceScope_{device_};
    int pushes_ = 0;
    os::NotificationCenter::Token pushToken_ = os::NotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::kLiveMessagePushNotification, [this](const os::Notification&) { ++pushes_; });
    struct RemoveObserver {
        os::NotificationCenter::Token token;
        ~RemoveObserver() { os::NotificationCenter::defaultCenter().removeObserver(token); }
    } removePush_{pushToken_};
};

}  // namespace roomtest
