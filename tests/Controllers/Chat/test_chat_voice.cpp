// Playing voice messages in turn (the store records each as played) and
// resending failed own messages of every kind.
#include "chat_test_support.h"
#include "demo/ImCloudService.h"
#include "demo/ImService.h"
#include "os/net/MediaDownload.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "os/audio/FakeAudioRecorder.h"
#include "os/ui/ImageView.h"
#include "os/ui/Permissions.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace chattest {
namespace {

const QString kVoiceConv = QStringLiteral("conv-3-7");

// Adds stored voice files, status lookups and the resend dialog to the chat fixture. The tests
// play the part of the audio player by calling the page's begin and stop callbacks themselves.
// player() is one shared instance, so a playlist left running would carry over into the next test.
class ChatVoiceTest : public ChatTest {
protected:
    // A received voice message whose file is in the voice folder already
    // (the scripted players do not read it).
    std::shared_ptr<TLMessage> storeVoice(int n, int status) {
        const QString address = server_.urlString(QStringLiteral("files/im/v%1.mp3").arg(n));
        // The path comes from the same function that maps media addresses to cache files, so the
        // page finds the voice in place without a download.
        const QString path = os::net::cachedMediaPath(os::net::MediaFolder::Audio, address);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // EXPECT is used because an ASSERT can only stand in a function that returns void, and
        // this one returns the message.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3 voice");
        // The body is JSON in a string: f is the file's address and d the length in milliseconds,
        // also as a string. "300" is therefore 0.3 seconds; the upload test shows the scale, where
        // a voice of "2.5" is sent as "2500".
        const QString body = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"f", address}, {"d", "300"}}).toJson(QJsonDocument::Compact));
        auto m = stored(kVoiceConv, QString::number(n), "7", "audio", body, status);
        EXPECT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*m));
        return m;
    }
    // Reads the status from the database, not from the page's objects, so a change that was not
    // saved is noticed. "2" is a received message and "0" the value of TLMessage::Sent, which a
    // received voice also takes once it has been played. A number without a row gives an empty
    // string.
    QString statusOf(const QString& msgNo) {
        const QStringList rows = storeRows("select status from im_message where msgNo = '" + msgNo + "';");
        return rows.value(0);
    }
    // Returns false when the socket is not up within ten seconds, so callers wrap it in an ASSERT.
    // Tests that want a send to fail simply put off this call.
    bool connect() {
        manager_->connectToIMServer({});
        return tltest::waitUntil([&] { return manager_->serverConnected(); }, 10000);
    }
    // Taps the row's bubble and answers the resend question with "重发".
    void resendRow(TLChatViewController* page, int row) {
        page->messageDidTappedOnMessage(page->messages().at(row), os::IndexPath::forRow(row, 0), nullptr);
        toolstest::drainEvents();
        auto* alert = qobject_cast<os::AlertController*>(presentedOver(page));
        // An ASSERT in a helper leaves the helper and not the test that called it, but it keeps
        // the lines below from using a null alert.
        ASSERT_TRUE(alert);
        EXPECT_EQ(str(alert->message()), "重发该消息？");
        alert->tapAction(1);
        toolstest::drainEvents();
    }
    QVAudioPlayerHelper* player() const { return QVAudioPlayerHelper::shareInstance(); }
};

TEST_F(ChatVoiceTest, AnUnplayedVoicePlaysOnThroughTheLaterUnplayedOnes) {
    for (int i = 0; i < 10; ++i) {
        // The numbers match the row positions, so voices 4, 7 and 9 are also rows 4, 7 and 9, with
        // texts in all the others.
        if (i == 4 || i == 7 || i == 9)
            storeVoice(i, TLMessage::Received);
        else
            storeText(kVoiceConv, i);
    }
    auto* page = open(new TLChatViewController(conversation("teacher", kVoiceConv)));
    ASSERT_EQ(page->unReadMessageDatas().size(), 3);
    // The tap is on the middle voice. The playlist must run forward from it, giving 7 and 9, while
    // voice 4 above it is left out although it is unplayed too.
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(7), os::IndexPath::forRow(7, 0), nullptr);
    EXPECT_EQ(player()->fileNames(), (QStringList{page->messages().at(7)->voicePath(), page->messages().at(9)->voicePath()}));
    // The player reports each message's start and end (the kit's own tests
    // cover when it does).
    page->didAudioPlayerBeginPlay(nullptr, page->messages().at(7));
    // A voice is saved as played when its own playback begins. Voice 9 is already in the playlist
    // at this point and still has its received status.
    EXPECT_EQ(statusOf("7"), "0");
    EXPECT_EQ(statusOf("9"), "2");
    page->didAudioPlayerStopPlay(nullptr, page->messages().at(7));
    page->didAudioPlayerBeginPlay(nullptr, page->messages().at(9));
    EXPECT_EQ(statusOf("9"), "0");
    EXPECT_EQ(statusOf("4"), "2");
    EXPECT_TRUE(page->messages().at(7)->isRead());
    EXPECT_FALSE(page->messages().at(4)->isRead());
    // The unread list shrinks along with the saved status: of the three voices, only the skipped
    // one remains.
    EXPECT_EQ(page->unReadMessageDatas(), QList<QVMessagePtr>{page->messages().at(4)});
    // The shared player still holds this playlist, so it is stopped before the page and its
    // messages go away.
    player()->stopAudio();
    tltest::settle();
}

TEST_F(ChatVoiceTest, APlayedVoicePlaysAloneAndTappingThePlayingCellStopsIt) {
    // The Sent status marks this voice as already played. It therefore plays alone, even though an
    // unplayed voice follows it directly.
    storeVoice(1, TLMessage::Sent);
    storeVoice(2, TLMessage::Received);
    auto* page = open(new TLChatViewController(conversation("teacher", kVoiceConv)));
    // The table has cells to hand out only after a layout pass. Without it the lookup below could
    // return null.
    page->messageTableView()->layoutIfNeeded();
    auto* cell = qobject_cast<QVMessageTableViewCell*>(page->messageTableView()->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0), cell);
    EXPECT_EQ(player()->fileNames(), QStringList{page->messages().at(0)->voicePath()});
    // The tap fills the playlist, and this callback stands in for the player reporting the start.
    // After it the page must have recorded the cell and its voice image must be moving.
    page->didAudioPlayerBeginPlay(nullptr, page->messages().at(0));
    EXPECT_EQ(page->currentSelectedCell(), cell);
    EXPECT_TRUE(cell->messageBubbleView()->animationVoiceImageView()->isAnimating());
    // The same tap on the same cell now has to take the other way: the cell is forgotten, the
    // animation ends and the player stops.
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0), cell);
    EXPECT_FALSE(page->currentSelectedCell());
    EXPECT_FALSE(cell->messageBubbleView()->animationVoiceImageView()->isAnimating());
    EXPECT_FALSE(player()->isPlaying());
    tltest::settle();
    // Stopping by hand must not carry on to the next voice, so voice 2 is still saved as received.
    EXPECT_EQ(statusOf("2"), "2");
}

TEST_F(ChatVoiceTest, StartingARecordingPausesThePlayingVoice) {
    // A recorder double: the program's one real take is the journey's.
    auto control = std::make_shared<os::FakeAudioRecorder::Control>();
    // The factory is a global setting and is cleared again in the last line. Until then every
    // recorder the page asks for is the double.
    os::setAudioRecorderFactory(os::FakeAudioRecorder::factory(control));
    os::FakePermissions permissions;
    // Permission is granted beforehand, so recording can start without a question to the user.
    permissions.setStatus(os::PermissionKind::Microphone, os::AuthorizationStatus::Authorized);
    os::PermissionsOverride usePermissions(permissions);
    storeVoice(1, TLMessage::Received);
    auto* page = open(new TLChatViewController(conversation("teacher", kVoiceConv)));
    page->messageTableView()->layoutIfNeeded();
    auto* cell = qobject_cast<QVMessageTableViewCell*>(page->messageTableView()->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(cell);
    page->multiMediaMessageDidSelectedOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0), cell);
    page->didAudioPlayerBeginPlay(nullptr, page->messages().at(0));
    ASSERT_TRUE(players_.lastPlayer());
    // The count is taken just before the recording starts and compared as a difference, so pauses
    // made earlier do not matter.
    const int pauses = players_.lastPlayer()->pauseCalls();
    page->didStartRecordingVoiceAction();
    EXPECT_EQ(players_.lastPlayer()->pauseCalls(), pauses + 1);
    EXPECT_FALSE(cell->messageBubbleView()->animationVoiceImageView()->isAnimating());
    // The cell stays recorded: the voice is paused, not over.
    EXPECT_EQ(page->currentSelectedCell(), cell);
    // The take is ended and pending work is run down while the recorder double is still installed.
    page->didCancelRecordingVoiceAction();
    tltest::settle();
    os::setAudioRecorderFactory({});
}

TEST_F(ChatVoiceTest, AFailedTextMovesToTheBottomAndIsSentAgain) {
    storeText(kVoiceConv, 1);
    auto* page = open(new TLChatViewController(conversation("teacher", kVoiceConv)));
    // There is no connection yet, so this send fails, and the row gets its fail flag.
    page->didSendText(QStringLiteral("again"), page->messageSender(), QDateTime::currentDateTime());
    // messageOfRow() gives null while an own message is still being sent. A value therefore means
    // that the send has ended, in success or in failure.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messageOfRow(1) != nullptr; }, 10000));
    EXPECT_TRUE(page->messages().at(1)->isFail());
    // A newer message is stored and the notification makes the page load it, which leaves the
    // failed text in the middle. Only then can the move to the bottom be seen.
    storeText(kVoiceConv, 2);
    post(TLMessageManager::kMessagePushNotification);
    waitLoaded(page);
    ASSERT_EQ(rowTexts(page), (QStringList{"m1", "again", "m2"}));
    // Taken before any resend, as the reference for both times checked at the end.
    const QDateTime firstSent = page->messages().at(1)->timestamp();

    // Still no socket: it fails again and stays at the bottom, flagged.
    resendRow(page, 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messages().last()->isFail(); }, 10000));
    EXPECT_EQ(rowTexts(page), (QStringList{"m1", "m2", "again"}));

    ASSERT_TRUE(connect());
    im_.setConfirmsSends(true);
    // The clock moves on by 30 seconds so that the resend gets a time clearly later than the first
    // attempt.
    clock_.advance(os::seconds(30));
    resendRow(page, 2);
    ASSERT_TRUE(tltest::waitUntil([&] { return !page->messages().last()->isFail(); }, 10000));
    EXPECT_EQ(rowTexts(page), (QStringList{"m1", "m2", "again"}));
    // Two times part ways here. The row keeps the time of the first attempt, while the stored
    // message, checked below, takes the time of the resend.
    EXPECT_EQ(page->messages().last()->timestamp(), firstSent);
    const auto frames = im_.commands(QStringLiteral("send"));
    // The text was tried three times, but the first two attempts had no socket, so a single frame
    // reached the server. Its msg field is a string that holds JSON of its own, with the text
    // under b.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(str(QJsonDocument::fromJson(frames.at(0).value("msg").toString().toUtf8()).object().value("b").toString()),
              "again");
    const auto own = page->messageOfRow(2);
    EXPECT_EQ(own->status, TLMessage::Sent);
    // toSecsSinceEpoch() drops the fraction, so an unchanged time of 100.9 would already be
    // greater than 100. The extra second rules that out.
    EXPECT_GT(own->time.toDouble(), firstSent.toSecsSinceEpoch() + 1);
    // The page keeps rows and stored messages in two lists that run in step, so the resend has to
    // move the entry in both.
    EXPECT_EQ(page->messageDatas().last(), own);
}

TEST_F(ChatVoiceTest, AReceivedOrSentMessageOffersNoResend) {
    storeText(kVoiceConv, 1);
    auto* page = open(new TLChatViewController(conversation("teacher", kVoiceConv)));
    // The flag is set by hand on a row that came from the store, not from a failed send. The tap
    // must still ask nothing, so the flag alone is not enough for the resend question.
    page->messages().at(0)->setIsFail(true);
    page->messageDidTappedOnMessage(page->messages().at(0), os::IndexPath::forRow(0, 0), nullptr);
    toolstest::drainEvents();
    EXPECT_FALSE(presentedOver(page));
}

TEST_F(ChatVoiceTest, FailedPicturesAndVoicesUploadTheirFileAgainAndSendTheNewAddress) {
    // No cloud yet: both uploads fail.
    TLConfig::sharedConfig()->setSchoolAPIToken(QStringLiteral("cloud-token-1"));
    auto* page = open(new TLChatViewController(conversation("teacher", kVoiceConv)));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    page->didSendPhoto(os::Image(image), page->messageSender(), QDateTime::currentDateTime());
    const QString voice = os::net::cachedMediaPath(os::net::MediaFolder::Audio, QStringLiteral("rec.mp3"));
    QDir().mkpath(QFileInfo(voice).absolutePath());
    QFile file(voice);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID3 bytes");
    // Closing writes out QFile's buffer, so the file is complete before the page is given its
    // path.
    file.close();
    page->didSendVoice(voice, QStringLiteral("2.5"), page->messageSender(), QDateTime::currentDateTime());
    // Both uploads have to end before the cloud is installed. Otherwise the first attempt might
    // still succeed and there would be nothing to resend.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messageOfRow(0) && page->messageOfRow(1); }, 10000));
    EXPECT_TRUE(page->messages().at(0)->isFail());
    EXPECT_TRUE(page->messages().at(1)->isFail());

    // The cloud works again, and so does the socket.
    auto cloud = demo::ImCloudService::install(pushCloudServer(), "3");
    ASSERT_TRUE(connect());
    im_.setConfirmsSends(true);
    resendRow(page, 0);  // the picture
    // Waiting for the first frame before the second resend fixes the order of the frames, picture
    // then voice, on which the checks by index below rely.
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == 1; }, 10000));
    resendRow(page, 0);  // the voice, now on top
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == 2; }, 10000));
    // A frame at the server is not yet a confirmed send, so the fail flags are waited for
    // separately.
    ASSERT_TRUE(tltest::waitUntil([&] { return !page->messages().at(0)->isFail() && !page->messages().at(1)->isFail(); },
                                  10000));
    const auto frames = im_.commands(QStringLiteral("send"));
    const QJsonObject picture = QJsonDocument::fromJson(frames.at(0).value("msg").toString().toUtf8()).object();
    EXPECT_EQ(str(picture.value("t").toString()), "image");
    EXPECT_TRUE(picture.value("b").toString().startsWith(pushCloudServer().urlString()));
    const QJsonObject audio = QJsonDocument::fromJson(frames.at(1).value("msg").toString().toUtf8()).object();
    // A voice is nested one level deeper than a picture: b is itself a JSON string with f and d,
    // while a picture's b is the plain address.
    const QJsonObject voiceBody = QJsonDocument::fromJson(audio.value("b").toString().toUtf8()).object();
    EXPECT_TRUE(voiceBody.value("f").toString().startsWith(pushCloudServer().urlString()));
    EXPECT_EQ(str(voiceBody.value("d").toString()), "2500");
    // Each row follows its renamed file.
    EXPECT_TRUE(QFileInfo::exists(page->messages().at(0)->sourcePath()));
    // The new address leads to a new cache name, so the voice's path must be the one worked out
    // from the address that was sent, not the old rec.mp3.
    EXPECT_EQ(page->messages().at(1)->voicePath(),
              os::net::cachedMediaPath(os::net::MediaFolder::Audio, voiceBody.value("f").toString()));
    EXPECT_EQ(cloud->storedFiles().size(), 2u);
    // Exactly two rows, both with the sent status: resending has not left a second row behind for
    // either message.
    EXPECT_EQ(storeRows("select status from im_message order by rowid;"), (QStringList{"0", "0"}));
}

TEST_F(ChatVoiceTest, AFailedCardIsSentAgain) {
    // The room is opened without a conversation number, and this reply supplies it. The page must
    // have the number before a card is sent.
    server_.setReply("POST", demo::ImService::kMembersPath, 200, R"({"convNo":"course-1"})");
    auto* page = open(new TLChatViewController(room("course", "1")));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->hasConversationNo() && !page->isLoading(); }, 10000));
    waitLoaded(page);
    page->sendQuestionWithParmars({{"threadId", "12"}, {"title", "题"}, {"content", "c"}}, 0, "小周",
                                  QDateTime::currentDateTime());
    // There is no socket yet, so the card fails, and the resend takes the same way as for a text.
    // Its frame must keep the type "multi" and not turn into plain text.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->messageOfRow(0) != nullptr; }, 10000));
    EXPECT_TRUE(page->messages().at(0)->isFail());
    ASSERT_TRUE(connect());
    im_.setConfirmsSends(true);
    resendRow(page, 0);
    ASSERT_TRUE(tltest::waitUntil([&] { return !page->messages().at(0)->isFail(); }, 10000));
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(str(QJsonDocument::fromJson(frames.at(0).value("msg").toString().toUtf8()).object().value("t").toString()),
              "multi");
}

}  // namespace
}  // namespace chattest
