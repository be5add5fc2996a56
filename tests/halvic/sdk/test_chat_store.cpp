/*
 * Exercises DBManager, the shared store that keeps chat messages and questions with their answers
 * in one SQLite file. Rows go in through the store and are read back both through its own queries
 * and by the separate sqlite3 program, which sees what really reached the file. The store object
 * outlives a single test, so the fixture deletes the file and creates both tables anew each time.
 * The later tests break something on purpose, such as a bad statement or a lock held by another
 * process, and check that the store works again afterwards.
 */
#include "halvic/sdk/live/chat/DBManager.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

// An id this large would come back changed if some step narrowed it to a signed 32-bit integer.
constexpr int64_t kMe = 3000000001;  // above 2^31
constexpr int64_t kOther = 42;

// What the sqlite3 program prints for `sql` on the store's file.
QString chatSql(const QString& sql)
{
    // Runs as another process with its own connection, so it sees committed rows and nothing still
    // pending in the store.
    const tltest::ProgramOutput out = tltest::runProgram("sqlite3", {DBManager::filePath(), sql});
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is
    // recorded and the test goes on with the output it has.
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    return QString::fromUtf8(out.out).trimmed();
}

// Texts and names are derived from the arguments, so calling this again with the same ones gives
// the message a stored row should equal. A target of 0 means nobody in particular and leaves the
// target's name null.
HVPChatMessage chat(int64_t time, int64_t sender = kOther, int64_t target = 0, int type = 0)
{
    HVPChatMessage m;
    m.senderUserID = sender;
    m.senderName = QString("user %1").arg(sender);
    m.targetUserID = target;
    m.targetUserName = target ? QString("user %1").arg(target) : QString();
    m.receiveTime = time;
    m.chatType = type;
    m.text = QString("text %1").arg(time);
    m.richText = QString("<span>text %1</span>").arg(time);
    return m;
}

HVPQaData qa(const QString& question, const QString& answer, int64_t flag, int64_t owner = kOther)
{
    HVPQaData q;
    q.questionID = question;
    q.answerID = answer;
    q.content = "content " + question + answer;
    q.ownerName = "owner";
    // Kept different from the receive flag, 95 for a flag of 100, so that swapping the two columns
    // would show up in a comparison.
    q.time = flag - 5;
    q.receiveFlag = flag;
    // A null answer id marks a question; an empty but non-null string would make the row an
    // answer.
    q.isQuestion = answer.isNull();
    q.ownnerID = owner;
    return q;
}

QList<int64_t> timesOf(const QList<HVPChatMessage>& page)
{
    QList<int64_t> times;
    for (const HVPChatMessage& m : page)
        times.append(m.receiveTime);
    return times;
}

// Both ends are included and the sign of step gives the direction: 44000 down to 25000 by -1000 is
// 20 values. The step must not be 0, or the loop would not end once from reaches to.
QList<int64_t> range(int64_t from, int64_t to, int step)
{
    QList<int64_t> out;
    for (int64_t v = from; step > 0 ? v <= to : v >= to; v += step)
        out.append(v);
    return out;
}

class ChatStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Deleting comes first because a test that ended early may have left rows or an open
        // connection in the shared store.
        store().deleteDBFile();
        store().createChatInfoTable();
        store().createQaInfoTable();
    }
    void TearDown() override { store().deleteDBFile(); }
    static DBManager& store() { return DBManager::shareDMManager(); }

    // As a member it is built before SetUp and destroyed after TearDown, so the store's file is
    // created and deleted while the temporary root exists.
    tltest::TempDataRoot root_;
};

}  // namespace

TEST_F(ChatStoreTest, SchemaIsTheCreateStatements)
{
    QString chatTable = DBManager::kCreateChatTable;
    QString qaTable = DBManager::kCreateQaTable;
    // SQLite keeps a table's statement without "IF NOT EXISTS".
    chatTable.replace(" IF NOT EXISTS", "");
    qaTable.replace(" IF NOT EXISTS", "");
    // SQLite adds sqlite_sequence by itself with the first AUTOINCREMENT table, which is why it
    // stands between the two. The expected order also relies on SetUp creating the chat table
    // first.
    EXPECT_EQ(chatSql(".schema"), chatTable + ";\nCREATE TABLE sqlite_sequence(name,seq);\n" + qaTable + ";");
    // Both panels share one connection.
    EXPECT_EQ(store().connection().use_count(), 2);
}

TEST_F(ChatStoreTest, EmptyStoreHasNoPagesAndNoNewestRow)
{
    for (const bool mine : {false, true}) {
        // 0 for newer rows and INT64_MAX for history are the widest pivots, so an empty page
        // cannot be blamed on the pivot.
        EXPECT_TRUE(store().queryChatInfo(0, false, mine, kMe).isEmpty());
        EXPECT_TRUE(store().queryChatInfo(INT64_MAX, true, mine, kMe).isEmpty());
        EXPECT_FALSE(store().lastObectInDB(mine, kMe));
        EXPECT_TRUE(store().queryQaInfo(0, false, mine, kMe).isEmpty());
        EXPECT_FALSE(store().lastQaObjectInDB(mine, kMe));
    }
}

TEST_F(ChatStoreTest, PagesOf45RowsAroundAPivot)
{
    QList<HVPChatMessage> batch;
    for (int i = 1; i <= 45; ++i)
        batch.append(chat(1000 * i));
    store().insertChatInfoTransaction(batch);
    EXPECT_EQ(chatSql("SELECT count(*) FROM CHATMESSAGE"), "45");

    struct Case {
        int64_t pivot;
        bool history;
        QList<int64_t> times;
    };
    // A page holds at most 20 rows and starts next to the pivot, so history runs downwards and
    // newer rows run upwards. INT64_MAX matches no row, which makes it the way to ask for the
    // latest page, newest included: 45000 down to 26000.
    const Case cases[] = {
        {45000, true, range(44000, 25000, -1000)},  // the 20 before the newest, newest first
        {1000, false, range(2000, 21000, 1000)},    // the 20 after the oldest, oldest first
        {3000, true, {2000, 1000}},                 // the pivot's own row in neither page
        {43000, false, {44000, 45000}},
        {INT64_MAX, true, range(45000, 26000, -1000)},
        {45000, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pivot << (c.history ? " history" : " newer"));
        EXPECT_EQ(timesOf(store().queryChatInfo(c.pivot, c.history, false, kMe)), c.times);
    }
    const auto newest = store().lastObectInDB(false, kMe);
    ASSERT_TRUE(newest);
    // Compares the whole message with a freshly built one, so a column lost or swapped on the way
    // fails here even though the times agree.
    EXPECT_EQ(*newest, chat(45000));
}

TEST_F(ChatStoreTest, OnlyMineKeepsWhatISentAndWhatWasAddressedToMe)
{
    // Rows 1 and 2 are sent by me and 3 is addressed to me. Row 4 goes to nobody in particular and
    // 5 to a third user, so neither counts as mine.
    store().insertChatInfoTransaction({chat(1, kMe), chat(2, kMe, kOther, 1), chat(3, kOther, kMe, 1),
                                       chat(4, kOther), chat(5, kOther, 7, 1)});
    EXPECT_EQ(timesOf(store().queryChatInfo(0, false, true, kMe)), (QList<int64_t>{1, 2, 3}));
    EXPECT_EQ(timesOf(store().queryChatInfo(0, false, false, kMe)), (QList<int64_t>{1, 2, 3, 4, 5}));
    // The newest row is looked up under the same filter as the pages: 3 among mine, 5 overall.
    EXPECT_EQ(store().lastObectInDB(true, kMe)->receiveTime, 3);
    EXPECT_EQ(store().lastObectInDB(false, kMe)->receiveTime, 5);
    const auto mine = store().queryChatInfo(0, false, true, kMe);
    EXPECT_EQ(mine[0].senderUserID, kMe);
    EXPECT_EQ(mine[2].targetUserID, kMe);
    EXPECT_EQ(chatSql("SELECT senderID, targetUserID FROM CHATMESSAGE WHERE receiveTime = 3"), "42|3000000001");
}

TEST_F(ChatStoreTest, TextsAreStoredAsGiven)
{
    HVPChatMessage m = chat(1);
    // If this were pasted into a statement, its quote would end the literal and the rest would run
    // as SQL. Getting the same text back shows that it was stored as data.
    m.text = "it's \"quoted\"; DROP TABLE CHATMESSAGE; -- 【鼓掌】";
    store().insertChatInfo(m);
    HVPQaData q = qa("q'1;--", QString(), 10, kMe);
    store().insertQaInfo(q);
    EXPECT_EQ(store().queryChatInfo(0, false, false, 0), QList<HVPChatMessage>{m});
    EXPECT_EQ(chatSql("SELECT text FROM CHATMESSAGE"), m.text);
    EXPECT_EQ(store().queryQaInfo(0, false, true, kMe), QList<HVPQaData>{q});
    // The trailing 1 shows that a null answer id is stored as SQL NULL, not as empty text.
    EXPECT_EQ(chatSql("SELECT questionID, ownerID, answerID IS NULL FROM QADATA"), "q'1;--|3000000001|1");
}

TEST_F(ChatStoreTest, QuestionsPageDeleteAndFilterByOwner)
{
    // Questions and answers share a table and are paged by receive flag. Mine are 100, 200 and
    // 500; the newest of the other owner is 400.
    store().insertQaInfoTransaction({qa("1", QString(), 100, kMe), qa("1", "a1", 200, kMe), qa("2", QString(), 300),
                                     qa("2", "a2", 400), qa("1", "a3", 500, kMe)});
    QList<int64_t> flags;
    for (const HVPQaData& q : store().queryQaInfo(600, true, true, kMe))
        flags.append(q.receiveFlag);
    EXPECT_EQ(flags, (QList<int64_t>{500, 200, 100}));
    EXPECT_EQ(store().lastQaObjectInDB(false, kMe)->receiveFlag, 500);
    EXPECT_EQ(store().lastQaObjectInDB(true, kOther)->receiveFlag, 400);

    // Deleting by question id takes the answers along: three rows go for "1". In the output, "2|"
    // is the question, whose NULL answer prints as nothing.
    store().deleteQaInfoTransaction({"1"});
    EXPECT_EQ(chatSql("SELECT questionID, answerID FROM QADATA ORDER BY receiveFlag"), "2|\n2|a2");
    store().insertChatInfo(chat(1));
    store().deleteAllQaInfo();
    EXPECT_EQ(chatSql("SELECT count(*) FROM QADATA"), "0");
    EXPECT_EQ(chatSql("SELECT count(*) FROM CHATMESSAGE"), "1");
    store().insertQaInfo(qa("3", QString(), 1));  // the connection still serves
    EXPECT_EQ(chatSql("SELECT count(*) FROM QADATA"), "1");
}

TEST_F(ChatStoreTest, TransactionSkipsAStatementThatCannotRun)
{
    tltest::LogCapture logs;
    // The bad statement sits in the middle, so finding both 1 and 3 shows that what ran before it
    // is kept and what follows still runs. The batch is then committed and logged as a success.
    store().execTransaction({{"INSERT INTO CHATMESSAGE (receiveTime) VALUES (?)", {qint64(1)}},
                             {"INSERT INTO NO_SUCH_TABLE VALUES (?)", {qint64(2)}},
                             {"INSERT INTO CHATMESSAGE (receiveTime) VALUES (?)", {qint64(3)}}});
    EXPECT_EQ(chatSql("SELECT receiveTime FROM CHATMESSAGE ORDER BY receiveTime"), "1\n3");
    EXPECT_TRUE(logs.captured().join('\n').contains("提交事务成功"));
}

TEST_F(ChatStoreTest, DeletingTheOpenFileLeavesAWholeNewStore)
{
    store().insertChatInfo(chat(1));
    ASSERT_TRUE(store().connection());
    // With the connection still open, later writes could go to a file that no longer has a name,
    // so closing has to come before deleting.
    store().deleteDBFile();
    EXPECT_FALSE(store().connection());  // closed before the file went
    EXPECT_FALSE(QFile::exists(DBManager::filePath()));
    // SQLite could take a leftover journal for that of an interrupted write and roll it back into
    // the next database of the same name.
    EXPECT_FALSE(QFile::exists(DBManager::filePath() + "-journal"));
    store().deleteDBFile();  // no file: nothing happens

    // The new file starts without tables, so they must be created again before an insert.
    store().createChatInfoTable();
    store().insertChatInfo(chat(2));
    EXPECT_EQ(chatSql("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(chatSql("SELECT receiveTime FROM CHATMESSAGE"), "2");
    EXPECT_EQ(timesOf(store().queryChatInfo(0, false, false, 0)), QList<int64_t>{2});
}

TEST_F(ChatStoreTest, AFailedStatementDropsTheConnectionAndTheNextCallReopens)
{
    tltest::LogCapture logs;
    // Unlike a bad statement inside a batch, which is skipped, one that fails on its own closes
    // the connection. The file and its tables stay, so the next insert needs no new setup.
    store().execSql({"INSERT INTO NO_SUCH_TABLE VALUES (1)", {}});
    EXPECT_TRUE(logs.captured().join('\n').contains("数据库操作数据失败!"));
    EXPECT_FALSE(store().connection());
    store().insertChatInfo(chat(7));
    EXPECT_TRUE(store().connection());
    EXPECT_EQ(chatSql("SELECT receiveTime FROM CHATMESSAGE"), "7");
}

TEST_F(ChatStoreTest, ACommitRefusedByAnotherConnectionRollsBackAndTheNextBatchIsStored)
{
    // A reader holding its transaction open keeps the commit from writing.
    QProcess reader;
    reader.start("sqlite3", {DBManager::filePath()});
    ASSERT_TRUE(reader.waitForStarted());
    // BEGIN alone takes no lock in SQLite; the SELECT takes the shared lock, and the open
    // transaction holds it.
    reader.write("BEGIN;\nSELECT 'reading', count(*) FROM CHATMESSAGE;\n");
    // Waiting for the printed row proves that the lock is held before the store tries to commit;
    // otherwise the commit could get in first and succeed.
    while (!reader.readAllStandardOutput().contains("reading"))
        ASSERT_TRUE(reader.waitForReadyRead(20000));

    tltest::LogCapture logs;
    store().insertChatInfoTransaction({chat(1), chat(2)});
    EXPECT_TRUE(logs.captured().join('\n').contains("事务失败，已回滚")) << logs.captured().join('\n').toStdString();

    reader.write("COMMIT;\n.quit\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(20000));
    EXPECT_EQ(chatSql("SELECT count(*) FROM CHATMESSAGE"), "0");  // nothing half-written

    // This also shows that the refused batch left no open transaction behind, and that its rows 1
    // and 2 are not stored late with the next one.
    store().insertChatInfoTransaction({chat(3), chat(4)});
    EXPECT_EQ(chatSql("SELECT receiveTime FROM CHATMESSAGE ORDER BY receiveTime"), "3\n4");
    EXPECT_EQ(chatSql("PRAGMA integrity_check"), "ok");
}
