// The order and uniqueness of filing against the loopback IM server and
// the user's real store: a number the store holds is never filed or
// announced again, whatever the client's seen numbers forgot; rows follow
// arrival, an offline batch's own rows by time; and what a session leaves
// under the data root is private.
#include "tests/TolvaneIM/im_test_support.h"
#include "os/foundation/Paths.h"
#include "tests/support/TempDataRoot.h"

#include <QFileInfo>

namespace imtest {
namespace {

using toolstest::settle;

// Lines as one text, so that a failure prints them.
std::string joined(const QStringList& lines) { return str(lines.join(QLatin1Char(' '))); }

QStringList pushedMessageNumbers(const toolstest::PostedNotifications& pushes) {
    QStringList numbers;
    for (const os::Notification& n : pushes.posted)
        numbers.append(n.object.value<std::shared_ptr<TLMessage>>()->msgNo);
    return numbers;
}

class FilingOrder : public ImSessionTest {
protected:
    // Asks for the offline messages; the block's calls are counted.
    void fetchOffline(TLMessageManager* manager) {
        const qsizetype asked = im_.commands(QStringLiteral("offlineMsg")).size();
        manager->checkOfflineMessages([this](bool, bool) { ++offlineDone_; });
        ASSERT_TRUE(tltest::waitUntil(
            [&] { return im_.commands(QStringLiteral("offlineMsg")).size() == asked + 1; }, 10000));
    }
    // `count` texts numbered "<prefix>0".. in conversation `convNo`, at the
    // times 1600000000 + `timeOf(i)`.
    static QJsonArray backlog(const QString& prefix, int count, const QString& convNo,
                              const std::function<int(int)>& timeOf = [](int i) { return i; }) {
        QJsonArray messages;
        for (int i = 0; i < count; ++i) {
            const QString msgNo = prefix + QString::number(i);
            messages.append(message(msgNo,
                                    body(QStringLiteral("text"), msgNo, target(QStringLiteral("0"), QStringLiteral("user")),
                                         target(QStringLiteral("3"), QStringLiteral("user")), QStringLiteral("B-") + msgNo),
                                    QStringLiteral("0"), convNo, QString::number(1600000000 + timeOf(i))));
        }
        return messages;
    }
    // The server has every live message acknowledged `acks` times in all.
    void waitForAcks(int acks) {
        ASSERT_TRUE(tltest::waitUntil(
            [&] { return im_.commands(QStringLiteral("ack")).size() == acks && im_.unacknowledged().isEmpty(); }, 10000));
    }
    // Messages written straight into the store, as an earlier run left them.
    static void storeMessages(const QStringList& numbers) {
        TLIMDBManager::sharedManager()->setDatabasePath(TLIMDBManager::sharedManager()->databaseFilePathInDocuments());
        ASSERT_TRUE(TLIMDBManager::sharedManager()->inTransaction([&](TLIMDBManager& store) {
            for (const QString& number : numbers) {
                TLMessage m;
                m.msgNo = number;
                m.uId = QStringLiteral("B-") + number;
                m.convNo = QStringLiteral("c1");
                m.status = TLMessage::Received;
                if (!store.insertMessage(m))
                    return false;
            }
            return true;
        }));
    }

    int offlineDone_ = 0;
};

TEST_F(FilingOrder, ALiveMessageResentAfterALargeBacklogIsFiledAndAnnouncedOnce) {
    TLMessageManager* manager = connected();
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("L1"), QStringLiteral("live"))));
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes.posted.size() == 1; }, 10000));

    // More numbers than the client keeps come in behind it.
    fetchOffline(manager);
    ASSERT_TRUE(im_.sendOfflineBatch(backlog(QStringLiteral("o"), 1100, QStringLiteral("c2")), QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return offlineDone_ == 1; }, 20000));
    EXPECT_FALSE(TLIMClient::sharedClient()->latestMsgNoList().contains(QStringLiteral("L1")));

    // Its acknowledgement was lost: the server sends it again.
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("L1"), QStringLiteral("live"))));
    waitForAcks(2);
    settle();
    EXPECT_EQ(pushes.posted.size(), 1u);
    EXPECT_EQ(joined(storeRows(QStringLiteral("select count(*) from im_message where msgNo='L1';"))), "1");
    EXPECT_EQ(joined(storeRows(QStringLiteral("select convNo, unRead from im_conv order by convNo;"))), "c1|1 c2|1100");
}

TEST_F(FilingOrder, ALiveMessageInsideTheBacklogBeingSortedIsFiledOnce) {
    TLMessageManager* manager = connected();
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    fetchOffline(manager);
    const QJsonArray messages = backlog(QStringLiteral("o"), 1100, QStringLiteral("c1"));
    // The server sends one message of the backlog live right behind it.
    ASSERT_TRUE(im_.sendOfflineBatch(messages, QStringLiteral("finished")));
    ASSERT_TRUE(im_.sendMessage(messages.at(1099).toObject()));
    waitForAcks(1);
    ASSERT_TRUE(tltest::waitUntil([&] { return offlineDone_ == 1; }, 20000));
    settle();
    EXPECT_EQ(joined(storeRows(QStringLiteral("select count(*), count(distinct msgNo) from im_message;"))), "1100|1100");
    EXPECT_EQ(joined(storeRows(QStringLiteral("select unRead from im_conv;"))), "1100");
    EXPECT_TRUE(pushes.posted.empty());
}

TEST_F(FilingOrder, NumbersTheStoreHoldsAreNeitherFiledNorAnnouncedWhateverTheListForgot) {
    // 1,500 stored, "s0" the oldest, "d" twice (a store from before keeps
    // its doubled row and still opens); the client remembers the newest 1,000.
    QStringList stored{QStringLiteral("d"), QStringLiteral("d")};
    for (int i = 0; i < 1500; ++i)
        stored.append(QStringLiteral("s") + QString::number(i));
    storeMessages(stored);
    TLMessageManager* manager = connected();
    ASSERT_FALSE(TLIMClient::sharedClient()->latestMsgNoList().contains(QStringLiteral("s0")));
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);

    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("s0"), QStringLiteral("old"))));
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("d"), QStringLiteral("doubled"))));
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("n1"), QStringLiteral("new"))));
    waitForAcks(3);
    fetchOffline(manager);
    ASSERT_TRUE(im_.sendOfflineBatch(QJsonArray{textMessage(QStringLiteral("s1"), QStringLiteral("old")),
                                                textMessage(QStringLiteral("n2"), QStringLiteral("new"))},
                                     QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return offlineDone_ == 1; }, 10000));
    settle();

    EXPECT_EQ(joined(pushedMessageNumbers(pushes)), "n1");
    EXPECT_EQ(joined(storeRows(QStringLiteral("select msgNo, count(*) from im_message where msgNo in ('s0', 's1', 'd', 'n1', "
                                       "'n2') group by msgNo order by msgNo;"))), "d|2 n1|1 n2|1 s0|1 s1|1");
    EXPECT_EQ(joined(storeRows(QStringLiteral("select convNo, unRead from im_conv;"))), "c1|2");
}

TEST_F(FilingOrder, RowsFollowArrivalAndAnOfflineBatchIsFiledByTime) {
    TLMessageManager* manager = connected();
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    fetchOffline(manager);
    // The batch comes newest first; two live messages right behind it.
    const int count = 600;
    ASSERT_TRUE(im_.sendOfflineBatch(backlog(QStringLiteral("o"), count, QStringLiteral("c1"),
                                             [](int i) { return count - i; }),
                                     QStringLiteral("finished")));
    QJsonObject first = textMessage(QStringLiteral("L1"), QStringLiteral("first live"));
    QJsonObject second = textMessage(QStringLiteral("L2"), QStringLiteral("second live"));
    first.insert(QStringLiteral("time"), QStringLiteral("1700000000"));
    second.insert(QStringLiteral("time"), QStringLiteral("1700000001"));
    ASSERT_TRUE(im_.sendMessage(first));
    ASSERT_TRUE(im_.sendMessage(second));
    ASSERT_TRUE(tltest::waitUntil([&] { return offlineDone_ == 1 && pushes.posted.size() == 2; }, 20000));
    settle();

    QStringList expected;
    for (int i = count - 1; i >= 0; --i)
        expected.append(QStringLiteral("o") + QString::number(i));
    expected << QStringLiteral("L1") << QStringLiteral("L2");
    EXPECT_EQ(joined(storeRows(QStringLiteral("select msgNo from im_message order by id;"))), joined(expected));
    EXPECT_EQ(joined(pushedMessageNumbers(pushes)), "L1 L2");
    EXPECT_EQ(joined(storeRows(QStringLiteral("select laterMsg, unRead from im_conv;"))), "second live|602");
}

TEST_F(FilingOrder, ASessionLeavesOnlyPrivateFoldersAndFilesUnderTheDataRoot) {
    TLMessageManager* manager = connected();
    toolstest::PostedNotifications pushes(TLMessageManager::kMessagePushNotification);
    ASSERT_TRUE(im_.sendMessage(textMessage(QStringLiteral("L1"), QStringLiteral("live"), QStringLiteral("1"))));
    ASSERT_TRUE(tltest::waitUntil([&] { return pushes.posted.size() == 1; }, 10000));
    fetchOffline(manager);
    ASSERT_TRUE(im_.sendOfflineBatch(backlog(QStringLiteral("o"), 10, QStringLiteral("c2")), QStringLiteral("finished")));
    ASSERT_TRUE(tltest::waitUntil([&] { return offlineDone_ == 1; }, 10000));
    settle();

    const QString caches = os::paths::cachesDir();
    EXPECT_TRUE(QFileInfo(caches + QStringLiteral("/Image")).isDir());
    EXPECT_TRUE(QFileInfo(caches + QStringLiteral("/Audio")).isDir());
    EXPECT_TRUE(QFileInfo::exists(TLIMDBManager::sharedManager()->databasePath()));
    EXPECT_EQ(joined(tltest::entriesNotPrivate(dataRoot_.path())), "");
}

}  // namespace
}  // namespace imtest
