// The IM message store on real files, checked with the sqlite3 program:
// the schema, the conversation order, the row updates, contacts, deletes,
// the latest message numbers and concurrent moves to the top.
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "os/foundation/Paths.h"
#include "tests/support/Programs.h"
#include "tests/support/QtText.h"
#include "tests/support/TempDataRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <thread>
#include <vector>

namespace {

using tltest::str;

// Tests write through the manager and mostly read back through a separate sqlite3 process on the
// same file. A mistake that the manager's writing and reading code share therefore cannot hide
// itself.
class IMStoreTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        // The reset comes before sharedManager(), so store_ points at the instance in force for
        // this test. A test that resets again has to fetch the pointer again and set the path
        // again.
        TLIMDBManager::resetManager();
        store_ = TLIMDBManager::sharedManager();
        path_ = QDir(dataRoot_.path()).filePath(QStringLiteral("store.sqlite"));
        store_->setDatabasePath(path_);
    }
    void TearDown() override { TLIMDBManager::resetManager(); }

    // What the sqlite3 program prints for `sql` on the store file.
    QString sqlite(const QString& sql) {
        // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
        // value. After a failing program the test goes on with whatever was printed.
        const auto out = tltest::runProgram(QStringLiteral("sqlite3"), {path_, sql});
        EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
        // trimmed() takes off the newline that ends the program's output, so expectations are
        // written without it. Blanks at either end of a stored value would be lost too.
        return QString::fromUtf8(out.out).trimmed();
    }

    // Every conversation made here shares targetId 7 and type user, so convNo is what tells them
    // apart. Tests that look up by target set their own targetId. The times are older than the
    // 1600000000 of message(), which makes an update visible.
    static TLConversation conversation(const QString& convNo, const QString& name, qint64 unRead = 0) {
        TLConversation c;
        c.uid = QStringLiteral("U-") + convNo;
        c.convNo = convNo;
        c.targetId = QStringLiteral("7");
        c.targetName = name;
        c.type = QStringLiteral("user");
        c.laterMsg = QStringLiteral("hello");
        c.unRead = unRead;
        c.createdTime = QStringLiteral("1500000000");
        c.updatedTime = QStringLiteral("1500000000");
        return c;
    }
    // Without a msgNo the argument is a null string, not an empty one, and the uId ends in a bare
    // dash: message("c1", 0) has the uId "UID-c1-", message("c1", 2, "77") has "UID-c1-77". Two
    // unnumbered messages of one conversation thus share a uId.
    static TLMessage message(const QString& convNo, int status, const QString& msgNo = {}) {
        TLMessage m;
        m.uId = QStringLiteral("UID-%1-%2").arg(convNo, msgNo);
        m.convNo = convNo;
        m.msgNo = msgNo;
        m.fromId = QStringLiteral("9");
        m.fromName = QStringLiteral("小周");
        m.toId = QStringLiteral("3");
        m.toName = QStringLiteral("老王");
        m.time = QStringLiteral("1600000000");
        // The body holds an apostrophe, a semicolon and escaped double quotes, the characters that
        // would break a statement put together by pasting values into SQL text.
        m.msg = QStringLiteral("{\"t\":\"text\",\"b\":\"it's; \\\"ok\\\"\"}");
        m.status = status;
        m.content = QStringLiteral("preview");
        m.avatar = QStringLiteral("http://127.0.0.1/a.png");
        return m;
    }
    // "convNo:id" of every conversation, in list order.
    QString order() { return sqlite(QStringLiteral("select group_concat(convNo || ':' || id, ' ') from (select * from im_conv order by id)")); }
    // Gives the order as the manager itself lists it, to set beside order(), which reads the ids
    // from the file.
    QStringList listedConvNos() {
        QStringList convNos;
        const auto conversations = store_->selectConversations();
        EXPECT_TRUE(conversations);
        // A failed select is reported above and then read as an empty list, so the caller fails on
        // its comparison and no empty optional is dereferenced.
        for (const auto& c : conversations.value_or(TLIMDBManager::Conversations()))
            convNos.append(c->convNo);
        return convNos;
    }

    // Borrowed from sharedManager() and not deleted here. It goes stale with resetManager(), so a
    // test that resets must assign it anew or use a local pointer.
    TLIMDBManager* store_ = nullptr;
    // The one file that both the manager and the sqlite3 program open.
    QString path_;
};

// The schema is compared as text, so spacing, letter case and the order of creation all count.
// SQLite adds sqlite_sequence itself when the first AUTOINCREMENT table is made, which is why it
// follows im_message.
TEST_F(IMStoreTest, NewFileGetsTheThreeTablesAndTheConversationIndexOnce) {
    // Nothing has been inserted yet: setting the path in SetUp is enough to create the tables.
    const QString schema = sqlite(QStringLiteral(".schema"));
    const QString expected = QStringLiteral(
        "CREATE TABLE im_message ( id integer PRIMARY KEY AUTOINCREMENT, uid varchar(36), convNo varchar(64), fromId "
        "varchar(100), fromName varchar(100), toId varchar(100), toName varchar(100), msg text, msgNo varchar(64), "
        "time integer, status integer );\n"
        "CREATE TABLE sqlite_sequence(name,seq);\n"
        "CREATE INDEX im_message_convNo on im_message (convNo);\n"
        "CREATE TABLE im_conv ( id integer primary key AutoIncrement, uid integer, convNo varchar(64), targetId "
        "integer, targetName varchar(100), avatar varchar(255), laterMsg text, type varchar(64), unRead integer, "
        "createdTime integer, updatedTime integer );\n"
        "CREATE TABLE im_contacts ( id integer primary key AutoIncrement, uid integer, convNo varchar(64), about text, "
        "nickName varchar(100), avatar varchar(255), type varchar(64));");
    EXPECT_EQ(str(schema), str(expected));
    ASSERT_TRUE(store_->insertMessage(message(QStringLiteral("c1"), 2, QStringLiteral("1"))));
    // Setting the same path again on a filled store must neither fail on the existing tables nor
    // make them anew. The unchanged schema and the one remaining row show both.
    store_->setDatabasePath(path_);
    EXPECT_EQ(str(sqlite(QStringLiteral(".schema"))), str(expected));
    EXPECT_EQ(sqlite(QStringLiteral("select count(*) from im_message")), QStringLiteral("1"));
}

TEST_F(IMStoreTest, AnOlderStoreGainsTheConversationIndexAndReadsAConversationThroughIt) {
    // A file from before the index, holding a doubled row: it still opens.
    TLIMDBManager::resetManager();
    // With the file gone, the sqlite3 call below creates a new one that holds the old message
    // table alone.
    QFile::remove(path_);
    const QString made = sqlite(QStringLiteral(
        "create table im_message ( id integer PRIMARY KEY AUTOINCREMENT, uid varchar(36), convNo varchar(64), fromId "
        "varchar(100), fromName varchar(100), toId varchar(100), toName varchar(100), msg text, msgNo varchar(64), "
        "time integer, status integer ); insert into im_message (uid, convNo, msgNo) values ('u1', 'c1', '1'), "
        "('u2', 'c2', '2'), ('u1', 'c1', '1'), ('u3', 'c1', '3'); select count(*) from sqlite_master where type='index';"));
    // An integer primary key is the rowid itself and needs no index of its own, so the count is 0.
    // The index found further down can then only come from setDatabasePath().
    ASSERT_EQ(str(made), "0");
    store_ = TLIMDBManager::sharedManager();
    store_->setDatabasePath(path_);
    EXPECT_EQ(str(sqlite(QStringLiteral("select name from sqlite_master where type='index';"))), "im_message_convNo");
    // The plan must name the index with an equality on convNo, which means a lookup and not a scan
    // of the table. Only that part is matched, as the words around it differ between SQLite
    // versions.
    EXPECT_THAT(str(sqlite(QStringLiteral("explain query plan select * from im_message where convNo='c1' order by id;"))),
                ::testing::HasSubstr("USING INDEX im_message_convNo (convNo=?)"));
    const auto messages = store_->selectMessagesByConversationNo(QStringLiteral("c1"));
    ASSERT_TRUE(messages);
    QStringList numbers;
    for (const auto& m : *messages)
        numbers.append(m->msgNo);
    // The c1 rows have the ids 1, 3 and 4 and the numbers 1, 1 and 3; row 2 belongs to c2. Both
    // copies of the doubled row are returned, so the index must not be a unique one.
    EXPECT_EQ(str(numbers.join(QLatin1Char(' '))), "1 1 3");
    EXPECT_TRUE(store_->isMessageExists(QStringLiteral("3")));
    // The lookup spans conversations: 1 is in c1 and 2 in c2. Number 4 is not stored and drops
    // out, and the doubled 1 counts once in the set.
    EXPECT_EQ(store_->selectExistingMessageNumbers({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2")}),
              (QSet<QString>{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(store_->selectExistingMessageNumbers({}), QSet<QString>());
}

// The id of a conversation is its place in the list, with 1 at the top, not a lasting key.
// Inserting or moving one row renumbers others, so code must not hold on to an id across writes.
TEST_F(IMStoreTest, ConversationOrderAndUpdates) {
    ASSERT_TRUE(store_->insertConversation(conversation(QStringLiteral("A"), QStringLiteral("a"), 1)));
    ASSERT_TRUE(store_->insertConversation(conversation(QStringLiteral("B"), QStringLiteral("b"))));
    ASSERT_TRUE(store_->insertConversation(conversation(QStringLiteral("C"), QStringLiteral("c"))));
    // Each insert takes place 1 and pushes the rest down: A starts at 1, goes to 2 when B arrives
    // and to 3 when C does.
    EXPECT_EQ(order(), QStringLiteral("C:1 B:2 A:3"));
    EXPECT_EQ(listedConvNos(), (QStringList{"C", "B", "A"}));

    // The steps build on one another. A moves from 3 to 1, pushing C to 2 and B to 3, and its
    // unread count goes from 1 to 2. The next message for A finds it at the top, so no place
    // changes and the count becomes 3. Received messages show the sender's name; sent ones, failed
    // or not, show the receiver's and leave the count alone.
    const struct {
        const char* what;
        TLMessage message;
        bool isSent;
        const char* order;
        const char* name;
        const char* unRead;
    } steps[] = {
        {"received for A", message(QStringLiteral("A"), 2, QStringLiteral("10")), false, "A:1 C:2 B:3", "小周", "2"},
        {"again for A, at the top", message(QStringLiteral("A"), 2, QStringLiteral("11")), false, "A:1 C:2 B:3", "小周", "3"},
        {"sent to B", message(QStringLiteral("B"), 0), true, "B:1 A:2 C:3", "老王", "0"},
        {"failed to C", message(QStringLiteral("C"), 1), true, "C:1 B:2 A:3", "老王", "0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A fatal check, since the later steps expect the order this one leaves behind.
        ASSERT_TRUE(store_->updateConversationByMessage(step.message, step.isSent));
        EXPECT_EQ(str(order()), step.order);
        const auto row = store_->selectConversationByNo(step.message.convNo);
        ASSERT_TRUE(row && row->size() == 1);
        const auto& c = row->first();
        EXPECT_EQ(str(c->targetName), step.name);
        EXPECT_EQ(c->unRead, QString::fromUtf8(step.unRead).toLongLong());
        // The list shows the message's content, not its msg body.
        EXPECT_EQ(c->laterMsg, QStringLiteral("preview"));
        EXPECT_EQ(c->updatedTime, QStringLiteral("1600000000"));
        // The uid column is declared integer, yet SQLite keeps text that is no number as it is, so
        // a value such as "UID-A-10" comes back whole.
        EXPECT_EQ(c->uid, step.message.uId);
        EXPECT_EQ(c->avatar, step.message.avatar);
        // What the message does not name stays.
        EXPECT_EQ(c->targetId, QStringLiteral("7"));
        EXPECT_EQ(c->type, QStringLiteral("user"));
        EXPECT_EQ(c->createdTime, QStringLiteral("1500000000"));
    }

    // A second conversation with a stored convNo: refused, the row unchanged.
    EXPECT_FALSE(store_->insertConversation(conversation(QStringLiteral("A"), QStringLiteral("other"), 9)));
    // A refused insert must not leave the other rows pushed down to make room for it.
    EXPECT_EQ(order(), QStringLiteral("C:1 B:2 A:3"));
    EXPECT_EQ(sqlite(QStringLiteral("select targetName || ',' || unRead from im_conv where convNo='A'")), QString::fromUtf8("小周,3"));

    // The screen clears the unread count; the place stays.
    TLConversation cleared = *store_->selectConversationByNo(QStringLiteral("A"))->first();
    cleared.unRead = 0;
    // updateConversation() rewrites the row in place, unlike updateConversationByMessage(), so A
    // keeps place 3.
    ASSERT_TRUE(store_->updateConversation(cleared));
    EXPECT_EQ(sqlite(QStringLiteral("select unRead || ',' || id from im_conv where convNo='A'")), QStringLiteral("0,3"));
    // Without a convNo the target finds the row.
    TLConversation byTarget = conversation(QString(), QStringLiteral("by target"));
    // The other rows all have target 7, so 8 picks out this row alone.
    byTarget.targetId = QStringLiteral("8");
    ASSERT_TRUE(store_->insertConversation(byTarget));
    byTarget.targetName = QStringLiteral("renamed");
    ASSERT_TRUE(store_->updateConversation(byTarget));
    EXPECT_EQ(sqlite(QStringLiteral("select targetName || ',' || id from im_conv where targetId=8")), QStringLiteral("renamed,1"));
    // Moving a row without convNo down uses its target.
    ASSERT_TRUE(store_->updateConversationByMessage(message(QStringLiteral("B"), 2, QStringLiteral("12")), false));
    // The row without a convNo holds NULL there. Joining NULL with || gives NULL and group_concat
    // skips it, so ifnull puts the target in its place.
    EXPECT_EQ(sqlite(QStringLiteral("select group_concat(ifnull(convNo, targetId) || ':' || id, ' ') from (select * from im_conv order by id)")),
              QStringLiteral("B:1 8:2 C:3 A:4"));
}

// A message may carry just one of its two keys: the one sent here has a uId and no msgNo, the
// received one a msgNo and no uId. updateMessage() has to find the row by whichever is present.
TEST_F(IMStoreTest, MessagesAreFoundByUIdOrMsgNo) {
    TLMessage sent = message(QStringLiteral("c1"), 0);
    ASSERT_TRUE(store_->insertMessage(sent));
    TLMessage received = message(QStringLiteral("c1"), 2, QStringLiteral("77"));
    // Without a uId, the msgNo is the sole key left for the update below.
    received.uId = QString();
    ASSERT_TRUE(store_->insertMessage(received));
    EXPECT_TRUE(store_->isMessageExists(QStringLiteral("77")));
    EXPECT_FALSE(store_->isMessageExists(QStringLiteral("78")));

    // The send failed: found by its uId (it has no msgNo).
    sent.status = 1;
    ASSERT_TRUE(store_->updateMessage(sent));
    // The received one is rewritten through its msgNo.
    received.fromName = QStringLiteral("网校公告");
    // The update changes convNo as well, so the row moves to another conversation. The lookup
    // therefore cannot depend on convNo, and c1 is left with one message.
    received.convNo = QStringLiteral("global");
    ASSERT_TRUE(store_->updateMessage(received));

    const auto c1 = store_->selectMessagesByConversationNo(QStringLiteral("c1"));
    ASSERT_TRUE(c1);
    ASSERT_EQ(c1->size(), 1);
    EXPECT_EQ(c1->first()->status, 1);
    EXPECT_EQ(c1->first()->uId, sent.uId);
    // A missing number comes back as null, not as an empty string, which keeps unnumbered messages
    // apart from numbered ones.
    EXPECT_TRUE(c1->first()->msgNo.isNull());
    EXPECT_EQ(c1->first()->msg.toString(), sent.msg.toString());
    EXPECT_EQ(c1->first()->time, QStringLiteral("1600000000"));
    // Kept on the device only: never stored.
    EXPECT_TRUE(c1->first()->content.isNull());
    EXPECT_TRUE(c1->first()->avatar.isNull());
    const auto global = store_->selectMessagesByConversationNo(QStringLiteral("global"));
    ASSERT_TRUE(global && global->size() == 1);
    EXPECT_EQ(global->first()->fromName, QStringLiteral("网校公告"));
    EXPECT_EQ(global->first()->status, 2);
    // The time column holds a number, as its declared type says.
    EXPECT_EQ(sqlite(QStringLiteral("select typeof(time) from im_message limit 1")), QStringLiteral("integer"));

    // A body object from a server is stored as its JSON text.
    TLMessage objectBody = message(QStringLiteral("c2"), 2, QStringLiteral("80"));
    // msg can hold a JSON object as well as a string. Reading gives a string in both cases, here
    // the object in compact form.
    objectBody.msg = QJsonObject{{QStringLiteral("t"), QStringLiteral("push")}};
    ASSERT_TRUE(store_->insertMessage(objectBody));
    EXPECT_EQ(store_->selectMessagesByConversationNo(QStringLiteral("c2"))->first()->msg.toString(),
              QStringLiteral("{\"t\":\"push\"}"));
}

// Compares the manager's result with a query run by sqlite3, for a store below the limit of 1000,
// one above it, and one above it where every seventh message has no number.
TEST_F(IMStoreTest, LatestMessageNumbersMatchTheSqliteProgram) {
    const struct {
        int count;
        int unnumberedEvery;  // 0: all numbered
    } cases[] = {{10, 0}, {1500, 0}, {1500, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // One transaction holds the whole fill, because SQLite otherwise commits each insert by
        // itself, which is slow for 1500 rows. Deleting first leaves the table with just this
        // case's messages.
        ASSERT_TRUE(store_->inTransaction([&](TLIMDBManager& store) {
            store.deleteMessagesWithConvNo(QStringLiteral("n"));
            for (int i = 1; i <= c.count; ++i) {
                const bool numbered = c.unnumberedEvery == 0 || i % c.unnumberedEvery != 0;
                store.insertMessage(message(QStringLiteral("n"), 2, numbered ? QString::number(i) : QString()));
            }
            return true;
        }));
        const auto numbers = store_->selectLatestMessageNumbers();
        ASSERT_TRUE(numbers);
        // The limit is applied before the unnumbered rows are dropped, so fewer than 1000 numbers
        // can come back. In the last case the newest 1000 rows are 501 to 1500, of which 143 are
        // multiples of 7, leaving 857.
        const QString expected = sqlite(QStringLiteral(
            "select group_concat(msgNo, ' ') from (select * from (select * from im_message order by id desc limit "
            "1000) where msgNo is not null order by id)"));
        EXPECT_EQ(numbers->join(QLatin1Char(' ')), expected);
        if (c.unnumberedEvery == 0) {
            EXPECT_EQ(numbers->size(), qMin(c.count, 1000));
            // Numbers run from oldest to newest. With 1500 messages the first is 1500 - 999 = 501,
            // with 10 it is 1.
            EXPECT_EQ(numbers->first(), QString::number(c.count > 1000 ? c.count - 999 : 1));
            EXPECT_EQ(numbers->last(), QString::number(c.count));
        }
    }
}

// A contact is keyed by uid and type together, so course 5 and user 5 are two rows.
// updateContact() inserts a contact that is not stored and rewrites one that is.
TEST_F(IMStoreTest, ContactsAreTheirUidAndType) {
    TLContact groupCourse{QStringLiteral("5"), QStringLiteral("Course five"), QStringLiteral("course"), QStringLiteral("g5"), {}, {}};
    TLContact friendFive{QStringLiteral("5"), QStringLiteral("Friend five"), QStringLiteral("user"), {}, {}, QStringLiteral("hi")};
    TLContact friendSix{QStringLiteral("6"), QStringLiteral("Friend six"), QStringLiteral("user"), {}, {}, {}};
    // A null contact is refused with false.
    EXPECT_FALSE(store_->updateContact(nullptr));
    for (const TLContact* c : {&groupCourse, &friendFive, &friendSix})
        ASSERT_TRUE(store_->updateContact(c));
    friendFive.nickName = QStringLiteral("O'Five; \"renamed\"");
    ASSERT_TRUE(store_->updateContact(&friendFive));
    // The renamed friend is still second and there are still three rows, so the second update
    // changed the row and did not replace it or add another. The quotes and the semicolon come
    // back unchanged.
    EXPECT_EQ(sqlite(QStringLiteral("select group_concat(type || ':' || nickName, '|') from im_contacts order by id")),
              QStringLiteral("course:Course five|user:O'Five; \"renamed\"|user:Friend six"));
    EXPECT_TRUE(store_->isContactExists(groupCourse));
    // The uid is stored under two other types, which is not enough for a match.
    EXPECT_FALSE(store_->isContactExists(TLContact{QStringLiteral("5"), {}, QStringLiteral("chatroom"), {}, {}, {}}));

    // A null uid asks for all contacts of the type.
    const auto friends = store_->selectContactById(QString(), QStringLiteral("user"));
    ASSERT_TRUE(friends);
    ASSERT_EQ(friends->size(), 2);
    EXPECT_EQ(friends->at(0).about, QStringLiteral("hi"));
    const auto one = store_->selectContactById(QStringLiteral("5"), QStringLiteral("course"));
    ASSERT_TRUE(one && one->size() == 1);
    EXPECT_EQ(one->first().convNo, QStringLiteral("g5"));
    EXPECT_TRUE(one->first().about.isNull());
}

// The two deletes differ on purpose: by convNo just the list row goes and the history remains, by
// target and type the messages go as well.
TEST_F(IMStoreTest, DeletingAConversationByNumberKeepsItsMessagesAndByTargetTakesThem) {
    for (const char* convNo : {"A", "B"}) {
        ASSERT_TRUE(store_->insertConversation(conversation(QString::fromLatin1(convNo), QStringLiteral("x"))));
        ASSERT_TRUE(store_->insertMessage(message(QString::fromLatin1(convNo), 2, QStringLiteral("1") + QLatin1String(convNo))));
    }
    TLConversation group = conversation(QStringLiteral("G"), QStringLiteral("group"));
    group.targetId = QStringLiteral("44");
    group.type = QStringLiteral("classroom");
    ASSERT_TRUE(store_->insertConversation(group));
    ASSERT_TRUE(store_->insertMessage(message(QStringLiteral("G"), 2, QStringLiteral("1G"))));

    // The row goes, its messages stay; a later message brings the row back
    // with the history still there.
    ASSERT_TRUE(store_->deleteConversationByNo(QStringLiteral("A")));
    EXPECT_FALSE(store_->isConversationExists(QStringLiteral("A")));
    EXPECT_EQ(sqlite(QStringLiteral("select count(*) from im_message where convNo='A'")), QStringLiteral("1"));
    ASSERT_TRUE(store_->insertConversation(conversation(QStringLiteral("A"), QStringLiteral("x"))));
    const auto history = store_->selectMessagesByConversationNo(QStringLiteral("A"));
    ASSERT_TRUE(history);
    EXPECT_EQ(history->size(), 1);

    // Target 44 is stored as a classroom. With another type nothing matches, and that is reported
    // as false, not as a delete of zero rows that succeeded.
    EXPECT_FALSE(store_->deleteMessagesWithTargetId(QStringLiteral("44"), QStringLiteral("course")));
    // The messages of G have toId 3, not 44, so what ties them to the target is the convNo in the
    // conversation row. That row has to be read before it is deleted.
    ASSERT_TRUE(store_->deleteConversationById(QStringLiteral("44"), QStringLiteral("classroom")));
    EXPECT_EQ(sqlite(QStringLiteral("select group_concat(convNo) from (select convNo from im_message order by id)")), QStringLiteral("A,B"));
    EXPECT_EQ(sqlite(QStringLiteral("select group_concat(convNo) from (select convNo from im_conv order by id)")), QStringLiteral("A,B"));
}

// Moving a conversation to the top renumbers several rows and raises a count. If two moves could
// interleave, ids would collide or leave gaps and counts would be lost.
TEST_F(IMStoreTest, ConcurrentMovesLeaveIdsOneToN) {
    constexpr int kConversations = 12;
    for (int i = 0; i < kConversations; ++i)
        ASSERT_TRUE(store_->insertConversation(conversation(QString::number(i), QStringLiteral("x"))));
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([this, t] {
            for (int r = 0; r < 60; ++r) {
                // 5 and 12 have no common factor, so 12 rounds reach every conversation once and
                // 60 rounds reach each five times. The second thread starts 7 further on, so the
                // two work on different rows in the same round.
                const TLMessage m = message(QString::number((r * 5 + t * 7) % kConversations), 2, QString::number(r));
                EXPECT_TRUE(store_->updateConversationByMessage(m, false));
            }
        });
    }
    // Both threads must end before the file is read, or the query could see a state between two
    // moves.
    for (std::thread& thread : threads)
        thread.join();
    // The ids are distinct as the primary key, so 12 rows with a lowest id of 1 and a highest of
    // 12 leave no gap. The distinct count shows that no conversation was lost or doubled.
    EXPECT_EQ(sqlite(QStringLiteral("select count(*) || ',' || min(id) || ',' || max(id) || ',' || count(distinct convNo) from im_conv")),
              QStringLiteral("%1,1,%1,%1").arg(kConversations));
    // Every received message raised one unread count.
    EXPECT_EQ(sqlite(QStringLiteral("select sum(unRead) from im_conv")), QStringLiteral("120"));
}

// Covers a manager that was given no path and one whose path cannot be created. Writes must return
// false, and selects an empty optional, which callers can tell from a successful select with no
// rows.
TEST_F(IMStoreTest, NoFileMeansEveryOperationFails) {
    const QString paths[] = {QString(), QDir(dataRoot_.path()).filePath(QStringLiteral("a-file/under/it.sqlite"))};
    // A plain file takes the name that the second path needs as a directory, so the folders under
    // it cannot be made.
    QFile blocker(QDir(dataRoot_.path()).filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& path : paths) {
        SCOPED_TRACE(str(path));
        TLIMDBManager::resetManager();
        TLIMDBManager* store = TLIMDBManager::sharedManager();
        // The null path stands for a manager on which setDatabasePath() is not called at all.
        if (!path.isNull())
            store->setDatabasePath(path);
        EXPECT_FALSE(store->database());
        EXPECT_FALSE(store->insertMessage(message(QStringLiteral("c"), 2)));
        EXPECT_FALSE(store->insertConversation(conversation(QStringLiteral("c"), QStringLiteral("x"))));
        EXPECT_FALSE(store->updateConversationByMessage(message(QStringLiteral("c"), 2), false));
        EXPECT_FALSE(store->selectConversations());
        EXPECT_FALSE(store->selectLatestMessageNumbers());
        EXPECT_FALSE(store->selectContactById(QString(), QStringLiteral("user")));
    }
}

// User ids holding slashes or parent directory steps must still give a single plain file name, so
// the store stays directly in the documents directory.
TEST_F(IMStoreTest, StoreOfCraftedIdsIsOneFileInDocuments) {
    const char* users[] = {"../../escaped", "/etc/x", "..", "a/b"};
    for (const char* user : users) {
        SCOPED_TRACE(user);
        TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:18080/mapi_v2"));
        auto data = std::make_shared<TLUserData>();
        data->userIdentifier = QString::fromUtf8(user);
        TLConfig::sharedConfig()->setUserData(data);
        TLIMDBManager::resetManager();
        TLIMDBManager* store = TLIMDBManager::sharedManager();
        QDir documents(os::paths::documentsDir());
        // The directory keeps the files of earlier rounds, so each round compares against its own
        // listing from before. It may not exist yet in the first round, which counts as empty.
        const QStringList before = documents.exists() ? documents.entryList(QDir::AllEntries | QDir::NoDotAndDotDot) : QStringList();
        store->setDatabasePath(store->databaseFilePathInDocuments());
        ASSERT_TRUE(store->insertMessage(message(QStringLiteral("c"), 2)));
        QStringList added = documents.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString& entry : before)
            added.removeOne(entry);
        // Exactly one new entry per user also means that the four ids give four different names,
        // and that no journal file is left listed beside the store.
        EXPECT_EQ(added, QStringList{store->databaseFileName()});
        EXPECT_FALSE(store->databaseFileName().contains(QLatin1Char('/')));
    }
    // The shared config outlives this test, so the last user is taken out again for the tests that
    // follow.
    TLConfig::sharedConfig()->setUserData(nullptr);
}

}  // namespace
