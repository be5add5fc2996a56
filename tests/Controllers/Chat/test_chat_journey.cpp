// The chat's journey against the demo school's IM service: the history
// comes in the offline batch, the teacher's conversation opens on it, a
// text, a picture and a voice go out through the socket and the cloud, and
// the teacher's answers arrive as rows.
#include "Helpers/TLNetAPIClient.h"
#include "chat_test_support.h"
#include "demo/ImSocketServer.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/MediaDownload.h"
#include "ChatKit/QVVoiceCommonHelper.h"
#include "os/ui/Permissions.h"
#include "tests/support/PulseAudioDaemon.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace chattest {
namespace {

// The tone the voice is recorded from: one daemon for the program, started
// before Qt Multimedia's first use (it reads its devices once; no other
// test of the program records through it).
tltest::PulseAudioDaemon& pulseAudio() {
    static tltest::PulseAudioDaemon daemon(true);
    return daemon;
}

class ChatJourneyTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        socket_ = &server_.installImSocket();
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(TLNetAPIClient::kPushCloudBaseURLKey, server_.urlString(QStringLiteral("v2/")));
        defaults.synchronize();
        TLNetAPIClient::resetPushCloudClient();
        TLConfig::sharedConfig()->setSchoolAPIToken(QStringLiteral("demo-cloud-token"));
    }
    // The texts of the rows from `from` on.
    static QStringList textsFrom(TLChatViewController* page, int from) { return rowTexts(page).mid(from); }

    demo::ImSocketServer* socket_ = nullptr;
};

TEST_F(ChatJourneyTest, TheHistoryOpensAndTextPictureAndVoiceAreAnswered) {
    bool connected = false;
    manager_->connectToIMServer([&](std::optional<os::Error> error) { connected = !error; });
    ASSERT_TRUE(tltest::waitUntil([&] { return connected && manager_->serverConnected(); }, 20000));
    bool finished = false;
    manager_->checkOfflineMessages([&](bool done, bool) { finished = done; });
    ASSERT_TRUE(tltest::waitUntil([&] { return finished; }, 20000));

    const auto stored = TLIMDBManager::sharedManager()->selectConversationByNo(QStringLiteral("conv-3-7"));
    ASSERT_TRUE(stored && !stored->isEmpty());
    auto* page = open(new TLChatViewController(stored->first()));
    const int history = static_cast<int>(page->messages().size());
    ASSERT_GT(history, 2);
    QList<QVMessageMediaType> kinds;
    for (const auto& row : page->messages())
        kinds.append(row->messageMediaType());
    EXPECT_TRUE(kinds.contains(QVMessageMediaTypePhoto));
    EXPECT_TRUE(kinds.contains(QVMessageMediaTypeVoice));
    EXPECT_TRUE(kinds.contains(QVMessageMediaTypeMultiMedia));
    // The history's photo comes from the school.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            for (const auto& row : page->messages())
                if (row->messageMediaType() == QVMessageMediaTypePhoto && row->photo().pixels().width() > 60)
                    return true;
            return false;
        },
        20000));

    page->didSendText(QStringLiteral("老师好"), page->messageSender(), QDateTime::currentDateTime());
    ASSERT_TRUE(tltest::waitUntil([&] { return rowTexts(page).contains(QStringLiteral("收到：老师好")); }, 20000));

    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    page->didSendPhoto(os::Image(picture), page->messageSender(), QDateTime::currentDateTime());
    ASSERT_TRUE(tltest::waitUntil([&] { return rowTexts(page).contains(QStringLiteral("收到图片")); }, 20000));

    // A voice held on the talk button, recorded from the daemon's tone.
    ASSERT_TRUE(pulseAudio().start()) << pulseAudio().error().toStdString();
    os::FakePermissions permissions;
    permissions.setStatus(os::PermissionKind::Microphone, os::AuthorizationStatus::Authorized);
    os::PermissionsOverride usePermissions(permissions);
    QVMessageInputView* bar = page->messageInputView();
    bar->holdDownButtonTouchDown();
    ASSERT_TRUE(tltest::waitUntil([&] { return bar->isRecording(); }, 15000));
    // 1.5 s of the tone on disk: wait for bytes, not for time.
    const QString takes = QVVoiceCommonHelper::getCacheDirectory();
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            const auto waves = QDir(takes).entryInfoList({"*.wav"});
            return !waves.isEmpty() && waves.first().size() >= 44 + 8000 * 4 * 1.5;
        },
        20000));
    bar->holdDownButtonTouchUpInside();
    ASSERT_TRUE(tltest::waitUntil([&] { return rowTexts(page).contains(QStringLiteral("收到语音")); }, 20000));

    // Every own row got its message, none failed, and the socket saw the three.
    ASSERT_TRUE(tltest::waitUntil(
        [&] {
            for (int row = history; row < page->messages().size(); ++row)
                if (!page->messageOfRow(row))
                    return false;
            return true;
        },
        20000));
    for (int row = history; row < page->messages().size(); ++row)
        EXPECT_FALSE(page->messages().at(row)->isFail()) << row;
    QStringList sent;
    for (const auto& frame : socket_->commands(QStringLiteral("send")))
        sent.append(QJsonDocument::fromJson(frame.value("msg").toString().toUtf8()).object().value("t").toString());
    EXPECT_EQ(sent, (QStringList{"text", "image", "audio"}));
    EXPECT_EQ(storeRows("select count(*) from im_message where convNo = 'conv-3-7' and status = 1;"),
              QStringList{"0"});
}

}  // namespace
}  // namespace chattest
