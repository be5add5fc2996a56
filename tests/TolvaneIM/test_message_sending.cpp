// Sending and resending through the message manager against the loopback
// IM server: the body, the store row and its status, the conversation.
#include "tests/TolvaneIM/im_test_support.h"

#include <QUuid>

namespace imtest {
namespace {

using toolstest::settle;

// What a send callback delivered: the message it concerns and its error, which is empty on
// success. Tests collect these in a list, so a callback that comes twice shows up as well.
struct Outcome {
    std::shared_ptr<TLMessage> message;
    std::optional<os::Error> error;
};

// Builds the smallest receiver a send needs. The id becomes the target and the nickname the name
// stored in the message and conversation rows.
std::shared_ptr<TLUserData> user(const QString& id, const QString& nickname) {
    auto u = std::make_shared<TLUserData>();
    u->userIdentifier = id;
    u->nickname = nickname;
    return u;
}

// The frame carries the body as JSON text in "msg", so it needs a second parse. Text that is not a
// JSON object gives an empty object, and the field checks then fail without a crash.
QJsonObject bodyOfFrame(const QJsonObject& frame) {
    return QJsonDocument::fromJson(frame.value(QStringLiteral("msg")).toString().toUtf8()).object();
}

// Follows one text through the returned message, the callback, the frame and both tables. The full
// text has to reach the server, while the conversation keeps only the shortened preview.
TEST_F(ImSessionTest, ALongTextIsSentWholeAndPreviewedShort) {
    TLMessageManager* manager = connected();
    // Makes the server confirm sends by itself. Without a confirmation the success callback would
    // not come.
    im_.setConfirmsSends(true);
    // 120 characters, 20 over the preview limit, with the cut falling inside the run of x: 60 + 40
    // characters are kept.
    const QString text = QStringLiteral("长").repeated(60) + QStringLiteral("x").repeated(60);
    QList<Outcome> outcomes;
    const auto sent = manager->sendMessageType(QStringLiteral("text"), text, user("5", "林老师"),
                                               QStringLiteral("conv-3-5"), std::nullopt,
                                               [&](auto message, auto error) { outcomes.append({message, error}); });
    ASSERT_TRUE(sent);
    // Stored and filed before the outcome.
    EXPECT_EQ(storeRows(QStringLiteral("select status from im_message;")), QStringList{QStringLiteral("0")});
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 1; }, 10000));
    // The callback gets the very object that was returned, not a copy, so a caller can hold on to
    // it and watch its status change.
    EXPECT_EQ(outcomes.at(0).message, sent);
    EXPECT_FALSE(outcomes.at(0).error.has_value());
    EXPECT_EQ(sent->status, TLMessage::Sent);

    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(str(frames.at(0).value("toId").toString()), "5");
    EXPECT_EQ(str(frames.at(0).value("convNo").toString()), "conv-3-5");
    const QJsonObject body = bodyOfFrame(frames.at(0));
    EXPECT_EQ(str(body.value("t").toString()), "text");
    // Compared with the whole text, since the preview limit must not touch what is sent.
    EXPECT_EQ(body.value("b").toString(), text);
    EXPECT_EQ(str(body.value("v").toString()), "1");
    EXPECT_EQ(body.value("i").toString(), sent->uId);
    // Parsing gives a null id when the text is not a valid UUID, so this checks the format of the
    // generated uid.
    EXPECT_FALSE(QUuid::fromString(sent->uId).isNull());
    bool isNumber = false;
    // The value is sent as a string. The flag, not the returned number, tells whether it parses.
    body.value("c").toString().toDouble(&isNumber);
    EXPECT_TRUE(isNumber);
    EXPECT_EQ(str(body.value("s").toObject().value("id").toString()), "3");
    EXPECT_EQ(str(body.value("s").toObject().value("type").toString()), "user");
    EXPECT_EQ(str(body.value("d").toObject().value("id").toString()), "5");

    // Status 0 is TLMessage::Sent, and the row already holds it before the confirmation. Only a
    // failure changes it, to 1.
    EXPECT_EQ(storeRows(QStringLiteral("select uid, fromId, fromName, toId, toName, status from im_message;")),
              QStringList{sent->uId + QStringLiteral("|3|小周|5|林老师|0")});
    // Own messages add no unread, unlike received ones.
    EXPECT_EQ(storeRows(QStringLiteral("select convNo, type, targetId, targetName, laterMsg, unRead from im_conv;")),
              QStringList{QStringLiteral("conv-3-5|user|5|林老师|") + text.left(100) + QStringLiteral("...|0")});
}

// A group send is addressed to "all" in the frame, and the real target survives only in the body's
// destination and in the conversation row.
TEST_F(ImSessionTest, ACourseGroupIsSentToAll) {
    TLMessageManager* manager = connected();
    im_.setConfirmsSends(true);
    auto room = std::make_shared<TLChatRoomData>();
    room->chatRoomIdentifier = QStringLiteral("1");
    room->type = QStringLiteral("course");
    room->title = QStringLiteral("摄影入门");
    int calls = 0;
    manager->sendMessageType(QStringLiteral("image"), QStringLiteral("http://127.0.0.1/p.jpg"), room,
                             QStringLiteral("g1"), std::nullopt, [&](auto, auto) { ++calls; });
    ASSERT_TRUE(tltest::waitUntil([&] { return calls == 1; }, 10000));
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(str(frames.at(0).value("toId").toString()), "all");
    EXPECT_EQ(str(bodyOfFrame(frames.at(0)).value("d").toObject().value("type").toString()), "course");
    // The message row keeps "all" as the receiver id but the room's title as its name, while the
    // conversation below keeps the room id 1.
    EXPECT_EQ(storeRows(QStringLiteral("select toId, toName from im_message;")),
              QStringList{QStringLiteral("all|摄影入门")});
    EXPECT_EQ(storeRows(QStringLiteral("select convNo, type, targetId, laterMsg, unRead from im_conv;")),
              QStringList{QStringLiteral("g1|course|1|[图片]|0")});
}

// Passing an upload error skips the network: the message is stored as failed and the error goes
// back to the caller as it was given.
TEST_F(ImSessionTest, AnUploadErrorStoresAFailureAndSendsNothing) {
    TLMessageManager* manager = connected();
    const os::Error uploadError(QStringLiteral("TLCloudUploadErrorDomain"), 5);
    QList<Outcome> outcomes;
    const auto sent = manager->sendMessageType(QStringLiteral("image"), QStringLiteral("/tmp/local.jpg"),
                                               user("5", "林老师"), QStringLiteral("conv-3-5"), uploadError,
                                               [&](auto message, auto error) { outcomes.append({message, error}); });
    // Checked without waiting, because here the callback runs before sendMessageType returns.
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.at(0).error, uploadError);
    EXPECT_EQ(sent->status, TLMessage::Failed);
    EXPECT_EQ(storeRows(QStringLiteral("select status from im_message;")), QStringList{QStringLiteral("1")});
    // Gives a frame sent by mistake time to reach the server. Without it the empty list would
    // prove nothing.
    settle();
    EXPECT_TRUE(im_.commands(QStringLiteral("send")).isEmpty());
}

// A resend must reuse the uid and the row of the first attempt. The test fails a send without a
// connection, connects, and sends the same object again.
TEST_F(ImSessionTest, AFailedSendResentKeepsItsMessage) {
    TLMessageManager* manager = firstUse();
    QList<Outcome> outcomes;
    // No socket yet: the send fails at once.
    const auto sent = manager->sendMessageType(QStringLiteral("text"), QStringLiteral("hi"), user("5", "林老师"),
                                               QStringLiteral("conv-3-5"), std::nullopt,
                                               [&](auto message, auto error) { outcomes.append({message, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 1; }, 10000));
    ASSERT_TRUE(outcomes.at(0).error.has_value());
    EXPECT_EQ(storeRows(QStringLiteral("select uid, status from im_message;")), QStringList{sent->uId + "|1"});

    // Connects the manager that already holds the failed message, and waits for both the
    // completion and the server's confirmation before resending.
    manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !completions_.isEmpty() && manager->serverConnected(); }, 10000));
    im_.setConfirmsSends(true);
    QList<std::optional<os::Error>> resent;
    manager->resendMessage(sent, QStringLiteral("conv-3-5"), [&](auto error) { resent.append(error); });
    ASSERT_TRUE(tltest::waitUntil([&] { return resent.size() == 1; }, 10000));
    EXPECT_FALSE(resent.at(0).has_value());
    // Still one row with the same uid, its status turned from 1 to 0. A resend that inserted a new
    // row would show two here.
    EXPECT_EQ(storeRows(QStringLiteral("select uid, status from im_message;")), QStringList{sent->uId + "|0"});
    const auto frames = im_.commands(QStringLiteral("send"));
    ASSERT_EQ(frames.size(), 1);
    // The server sees the original uid too, so both sides treat it as the same message.
    EXPECT_EQ(bodyOfFrame(frames.at(0)).value("i").toString(), sent->uId);
}

TEST_F(ImSessionTest, AMessageReadBackFromTheStoreIsResentWithoutBlankingItsConversation) {
    TLMessageManager* manager = firstUse();
    const QString avatar = QStringLiteral("http://127.0.0.1/a5.png");
    // Gives the conversation an avatar from the start, so that the check at the end can tell a
    // kept avatar from one that was never there.
    manager->updateContact(TLContact{"5", "林老师", "user", "", avatar, ""});
    QList<Outcome> outcomes;
    // No socket yet: the send fails.
    manager->sendMessageType(QStringLiteral("text"), QStringLiteral("see you"), user("5", "林老师"),
                             QStringLiteral("conv-3-5"), std::nullopt,
                             [&](auto message, auto error) { outcomes.append({message, error}); });
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 1; }, 10000));
    ASSERT_TRUE(outcomes.at(0).error.has_value());
    // The starting point: preview and avatar are both filled although the send failed.
    EXPECT_EQ(storeRows(QStringLiteral("select laterMsg, avatar from im_conv;")),
              QStringList{QStringLiteral("see you|") + avatar});

    manager->connectToIMServer([this](std::optional<os::Error> error) { completions_.append(error); });
    ASSERT_TRUE(tltest::waitUntil([&] { return !completions_.isEmpty() && manager->serverConnected(); }, 10000));
    im_.setConfirmsSends(true);
    // The chat screen resends the record it read from the store: no
    // preview, no avatar.
    const auto stored = TLIMDBManager::sharedManager()->selectMessagesByConversationNo(QStringLiteral("conv-3-5"));
    ASSERT_TRUE(stored && stored->size() == 1);
    const std::shared_ptr<TLMessage> again = stored->first();
    // A precondition of the test. If the store returned a preview, the resend would have nothing
    // missing and the final check would pass without testing anything.
    ASSERT_TRUE(again->content.isNull());
    QList<std::optional<os::Error>> resent;
    manager->resendMessage(again, QStringLiteral("conv-3-5"), [&](auto error) { resent.append(error); });
    ASSERT_TRUE(tltest::waitUntil([&] { return resent.size() == 1; }, 10000));
    EXPECT_FALSE(resent.at(0).has_value());
    EXPECT_EQ(storeRows(QStringLiteral("select status from im_message;")), QStringList{QStringLiteral("0")});
    // Empty fields in the resent record must not overwrite the conversation: the preview and the
    // avatar are the same as before the resend.
    EXPECT_EQ(storeRows(QStringLiteral("select laterMsg, avatar, unRead from im_conv;")),
              QStringList{QStringLiteral("see you|") + avatar + QStringLiteral("|0")});
}

// Automatic confirmation stays off here, so both sends remain open until the test decides their
// fate one by one.
TEST_F(ImSessionTest, OverlappingSendsKeepTheirOwnOutcomes) {
    TLMessageManager* manager = connected();
    // Keyed by the message text, so each outcome can be traced to its send whatever order they
    // arrive in.
    QMap<QString, std::optional<os::Error>> outcomes;
    auto record = [&](std::shared_ptr<TLMessage> message, std::optional<os::Error> error) {
        outcomes.insert(message->content, error);
    };
    const auto first = manager->sendMessageType(QStringLiteral("text"), QStringLiteral("first"), user("5", "林老师"),
                                                QStringLiteral("conv-3-5"), std::nullopt, record);
    const auto second = manager->sendMessageType(QStringLiteral("text"), QStringLiteral("second"),
                                                 user("5", "林老师"), QStringLiteral("conv-3-5"), std::nullopt, record);
    // Both frames must have arrived before the confirmation, which repeats the second frame's
    // "msg" to say which send it means.
    ASSERT_TRUE(tltest::waitUntil([&] { return im_.commands(QStringLiteral("send")).size() == 2; }, 10000));
    // The server confirms the second one only, then the connection goes.
    ASSERT_TRUE(im_.sendSuccess(im_.commands(QStringLiteral("send")).at(1).value("msg").toString()));
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.contains(QStringLiteral("second")); }, 10000));
    // Confirming out of order must not complete the oldest open send. The first one is still
    // waiting.
    EXPECT_FALSE(outcomes.contains(QStringLiteral("first")));
    im_.abortAll();
    // Losing the connection fails what is still open. The second send was already settled and
    // keeps its success.
    ASSERT_TRUE(tltest::waitUntil([&] { return outcomes.size() == 2; }, 10000));
    EXPECT_TRUE(outcomes.value(QStringLiteral("first")).has_value());
    EXPECT_FALSE(outcomes.value(QStringLiteral("second")).has_value());
    // The store agrees with the callbacks: 1 for the send that was lost, 0 for the confirmed one.
    EXPECT_EQ(storeRows(QStringLiteral("select uid, status from im_message order by id;")),
              (QStringList{first->uId + "|1", second->uId + "|0"}));
}

}  // namespace
}  // namespace imtest
