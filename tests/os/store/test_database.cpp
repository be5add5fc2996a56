/*
 * Runs Database against real SQLite files in a temporary folder, so values, error codes, locks and
 * file modes are those SQLite and the system produce. Calls that can fail return an optional
 * error, so ASSERT_FALSE around execute or transaction means success; a query result is instead
 * true when it has rows to read. Several tests open further raw sqlite3 connections to the same
 * file, or run the sqlite3 program on it, to see the database from outside the class. The order in
 * which locks are taken and released matters in those tests.
 */
#include "os/store/Database.h"
#include "tests/support/Programs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

using os::store::Database;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // Leaves an empty table t in a new file. The fatal assertions stop a test here, before its
    // body could use a null db_.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::optional<os::Error> error;
        db_ = Database::open(path(), &error);
        ASSERT_TRUE(db_) << (error ? error->localizedDescription().toStdString() : "");
        ASSERT_FALSE(error);
        ASSERT_FALSE(db_->execute(QStringLiteral("create table t (id integer primary key, name text, n integer)")));
    }
    QString path() const { return dir_.filePath(QStringLiteral("store.sqlite")); }
    // A failed query gives -1, which no real count can equal, instead of reading a value that is
    // not there.
    qint64 count() {
        auto rows = db_->query(QStringLiteral("select count(*) as c from t"));
        EXPECT_TRUE(rows);
        return rows ? rows.value->first().integer(QStringLiteral("c")) : -1;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the database before the
    // folder is deleted.
    QTemporaryDir dir_;
    std::shared_ptr<Database> db_;
};

TEST_F(DatabaseTest, TextsComeBackVerbatim) {
    // The five texts become rows 1 to 5. The third has a zero byte in the middle and needs its
    // explicit length; the last is empty but not null, so it must come back as a text and not as
    // NULL.
    const QString texts[] = {
        QStringLiteral("O'Brien \"quoted\""),
        QStringLiteral("x'); drop table t; --"),
        QString::fromUtf8("a\0b", 3),
        QString::fromUtf8("网校公告 ; ' \""),
        QString(""),
    };
    for (const QString& text : texts) {
        ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (name) values (?)"), {Database::text(text)}));
        const auto rows = db_->query(QStringLiteral("select * from t where id = ?"), {db_->lastInsertRowId()});
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows.value->size(), 1);
        EXPECT_EQ(rows.value->first().text(QStringLiteral("name")), text);
        EXPECT_EQ(rows.value->first().text(QStringLiteral("name"))->size(), text.size());
    }
    // The table survived the text that looks like a statement.
    EXPECT_EQ(count(), 5);
    // The sqlite3 program sees the same bytes.
    const auto out = tltest::runProgram(QStringLiteral("sqlite3"),
                                        {path(), QStringLiteral("select hex(name) from t where id = 3")});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    // 61, 00 and 62 are a, the zero byte and b: the text was stored whole and not cut at the zero.
    EXPECT_EQ(out.out.trimmed(), QByteArray("610062"));
}

TEST_F(DatabaseTest, NullIntegerAndMissingColumns) {
    // A null QString is bound as NULL, in contrast to the empty text of the test above.
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (name, n) values (?, ?)"),
                              {Database::text(QString()), Database::integer(42)}));
    const auto rows = db_->query(QStringLiteral("select * from t"));
    ASSERT_TRUE(rows);
    const Database::Row& row = rows.value->first();
    EXPECT_EQ(row.text(QStringLiteral("name")), std::nullopt);
    EXPECT_TRUE(row.isNull(QStringLiteral("name")));
    EXPECT_EQ(row.integer(QStringLiteral("n")), 42);
    EXPECT_EQ(row.text(QStringLiteral("n")), QStringLiteral("42"));
    // A column that isn't in the row reads like a NULL: no text, and 0 as an integer. A misspelt
    // name therefore raises no error.
    EXPECT_EQ(row.text(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(row.integer(QStringLiteral("nope")), 0);
}

TEST_F(DatabaseTest, FailedTransactionLeavesNothing) {
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (name) values ('kept')")));
    // This row is committed before any transaction starts. It shows that a rollback goes back to
    // this point, and its id 1 is used below to force a conflict.
    const os::Error failure(QStringLiteral("test"), 7);
    const auto outcome = db_->transaction([&](Database& db) -> std::optional<os::Error> {
        EXPECT_FALSE(db.execute(QStringLiteral("insert into t (name) values ('a')")));
        EXPECT_FALSE(db.execute(QStringLiteral("update t set name = 'changed'")));
        return failure;
    });
    // The block's own error comes back unchanged, while the insert and the update that had both
    // succeeded are undone.
    EXPECT_EQ(outcome, failure);
    EXPECT_EQ(count(), 1);
    // A failing statement inside rolls back too, with SQLite's error.
    const auto sqlFailure = db_->transaction([&](Database& db) -> std::optional<os::Error> {
        EXPECT_FALSE(db.execute(QStringLiteral("insert into t (name) values ('b')")));
        // Id 1 belongs to the row 'kept', so this breaks the primary key. The error is returned
        // from the block, which is what makes the transaction drop 'b' as well.
        return db.execute(QStringLiteral("insert into t (id) values (1)"));
    });
    ASSERT_TRUE(sqlFailure);
    EXPECT_EQ(sqlFailure->domain(), Database::kErrorDomain);
    // SQLite keeps the primary code in the low byte of an extended one. A duplicate primary key is
    // 1555, which is 6 * 256 + 19, so the mask leaves 19.
    EXPECT_EQ(sqlFailure->code() & 0xff, 19);  // SQLITE_CONSTRAINT
    EXPECT_TRUE(sqlFailure->localizedDescription().contains(QStringLiteral("UNIQUE")));
    EXPECT_EQ(count(), 1);
    // A nested failure rolls back its own part only.
    const auto nested = db_->transaction([&](Database& db) -> std::optional<os::Error> {
        EXPECT_FALSE(db.execute(QStringLiteral("insert into t (name) values ('outer')")));
        EXPECT_TRUE(db.transaction([](Database& inner) -> std::optional<os::Error> {
            EXPECT_FALSE(inner.execute(QStringLiteral("insert into t (name) values ('inner')")));
            return os::Error(QStringLiteral("test"), 1);
        }));
        // The inner error is swallowed here. Since the outer block reports success, its own insert
        // is committed and the table ends with 'kept' and 'outer'.
        return std::nullopt;
    });
    EXPECT_FALSE(nested);
    const auto rows = db_->query(QStringLiteral("select name from t order by id"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows.value->size(), 2);
    EXPECT_EQ(rows.value->at(1).text(QStringLiteral("name")), QStringLiteral("outer"));
}

TEST_F(DatabaseTest, BadStatementsAreErrors) {
    const auto rows = db_->query(QStringLiteral("select * from missing"));
    ASSERT_FALSE(rows);
    ASSERT_TRUE(rows.error);
    EXPECT_EQ(rows.error->code(), 1);  // SQLITE_ERROR
    EXPECT_TRUE(rows.error->localizedDescription().contains(QStringLiteral("no such table")));
    // The error carries the statement that failed, so a log entry can be traced back to its SQL.
    EXPECT_EQ(rows.error->userInfo().value(Database::kStatementKey), QStringLiteral("select * from missing"));
    // A wrong parameter count is refused, not padded with NULLs.
    const auto wrongCount = db_->execute(QStringLiteral("insert into t (name, n) values (?, ?)"), {Database::integer(1)});
    ASSERT_TRUE(wrongCount);
    EXPECT_EQ(wrongCount->code(), 25);  // SQLITE_RANGE
    EXPECT_EQ(count(), 0);
}

TEST_F(DatabaseTest, OneConnectionPerFileAndPrivateMode) {
    EXPECT_EQ(Database::open(path()), db_);
    // The folder x does not exist, so the path has to be tidied as text before it is looked up.
    // Both spellings must lead to the very object the fixture holds, not to a second connection.
    EXPECT_EQ(Database::open(dir_.filePath(QStringLiteral("./x/../store.sqlite"))), db_);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DatabaseTest, ANewFileAndItsJournalAreNeverReadableByOthers) {
    // Made 0600 before SQLite opens it, whatever the process's umask lets through.
    const mode_t previous = ::umask(0);
    // With a mask of 0 the modes seen below are the ones asked for; a strict mask such as 077
    // would make any new file look private. The mask belongs to the whole process, so it is put
    // back before an assertion can leave the test.
    const QString fresh = dir_.filePath(QStringLiteral("fresh.sqlite"));
    std::shared_ptr<Database> db = Database::open(fresh);
    ::umask(previous);
    ASSERT_TRUE(db);
    const auto mode = [](const QString& file) {
        struct stat info {};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(fresh), 0600);
    int journal = -1;
    // The mode is read inside the block, after the first write, because that is when the rollback
    // journal exists. A missing journal gives -1 and fails the check below.
    ASSERT_FALSE(db->transaction([&](Database& d) {
        auto error = d.execute(QStringLiteral("create table j (x integer)"));
        journal = mode(fresh + QStringLiteral("-journal"));
        return error;
    }));
    EXPECT_EQ(journal, 0600);
}

TEST_F(DatabaseTest, QueuedBlocksRunInOrderWithTheCallsAroundThem) {
    QStringList ran;
    std::mutex mutex;
    // Used both from queued blocks and directly from the test's thread, so the list is guarded by
    // the mutex.
    const auto insert = [&](Database& d, int n) {
        EXPECT_FALSE(d.execute(QStringLiteral("insert into t (n) values (?)"), {Database::integer(n)}));
        std::lock_guard lock(mutex);
        ran.append(QString::number(n));
    };
    for (int round = 0; round < 10; ++round) {
        // The round is captured by value because the loop may have moved on when the block runs.
        // Round 2, for instance, must write 6, 7 and 8 in that order. The other captures are
        // references to locals, so the blocks must finish before the test returns; the count()
        // below waits for them.
        db_->async([&, round](Database& d) { insert(d, round * 3); });
        insert(*db_, round * 3 + 1);  // waits behind the block queued before it
        db_->async([&, round](Database& d) { insert(d, round * 3 + 2); });
    }
    // A call from here runs after every block queued before it.
    EXPECT_EQ(count(), 30);
    const auto rows = db_->query(QStringLiteral("select n from t order by id"));
    ASSERT_TRUE(rows);
    // Ids rise in the order of insertion, so a value equal to its index proves that queued and
    // direct calls did not overtake one another.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(rows.value->at(i).integer(QStringLiteral("n")), i);
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran.size(), 30);
}

TEST_F(DatabaseTest, AWriteWaitsForAnotherConnectionsReadInsteadOfFailing) {
    // Another connection (as another process would) holds a read lock.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select count(*) from t", -1, &read, nullptr), SQLITE_OK);
    // A plain begin takes no lock yet. The read lock comes with the first step below and stays
    // while the statement is unfinished and the transaction open.
    ASSERT_EQ(sqlite3_exec(reader, "begin", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

    // The writer sets this after storing its outcome. The outcome itself is read after the join.
    std::atomic<bool> done{false};
    std::optional<os::Error> outcome;
    std::thread writer([&] {
        outcome = db_->execute(QStringLiteral("insert into t (name) values ('waited')"));
        done = true;
    });
    // The writer either failed at once or waits for the read lock, holding
    // the pending lock that keeps new readers out.
    sqlite3* probe = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &probe, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // A second reader is normally let in beside the first. It is turned away as busy once a writer
    // has the pending lock, and as this connection has no busy timeout it answers at once.
    const auto writerWaits = [&] {
        return sqlite3_exec(probe, "select count(*) from t", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    };
    // Waits for an observed state instead of sleeping for a guessed time. Testing done as well
    // ends the loop if the write failed at once, so the test fails instead of hanging.
    while (!done && !writerWaits())
        std::this_thread::yield();
    // Both steps are needed to free the read lock: the statement has to end and so does the
    // transaction. Joining the writer before this would leave it waiting for a lock this thread
    // still holds.
    sqlite3_finalize(read);
    sqlite3_exec(reader, "commit", nullptr, nullptr, nullptr);
    writer.join();
    sqlite3_close_v2(probe);
    sqlite3_close_v2(reader);
    EXPECT_FALSE(outcome) << outcome->localizedDescription().toStdString();
    EXPECT_EQ(count(), 1);
}

TEST_F(DatabaseTest, RealsAndBlobsComeBackAsTheyWereBound) {
    // The declared types give the columns REAL, BLOB and NUMERIC affinity. DATE matches none of
    // SQLite's other type rules and so falls to NUMERIC, which turns 1.0 into the integer 1 and
    // the text 7 into a number.
    ASSERT_FALSE(db_->execute(QStringLiteral("create table v (r float, b blob, d DATE)")));
    const QByteArray bytes("\0\xff'x", 4);
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into v values (?, ?, ?)"),
                              {Database::real(5000000000.5), Database::blob(bytes), Database::real(1.0)}));
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into v values (?, ?, ?)"),
                              {Database::real(-2.0), Database::blob(QByteArray()), Database::text(QStringLiteral("7"))}));
    auto rows = db_->query(QStringLiteral("select r, b, d, typeof(b) as tb from v order by rowid"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows.value->size(), 2);
    const Database::Row& first = rows.value->at(0);
    EXPECT_EQ(first.real(QStringLiteral("r")), 5000000000.5);
    // Reading a real as an integer drops the fraction, and the result is past the 32-bit range, so
    // a narrower type on the way would show.
    EXPECT_EQ(first.integer(QStringLiteral("r")), 5000000000);
    EXPECT_EQ(first.bytes(QStringLiteral("b")), bytes);
    // Texts of reals as SQLite writes them.
    EXPECT_EQ(first.text(QStringLiteral("d")), QStringLiteral("1"));  // numeric affinity: a whole real is an integer
    EXPECT_EQ(first.text(QStringLiteral("r")), QStringLiteral("5000000000.5"));
    const Database::Row& second = rows.value->at(1);
    EXPECT_EQ(second.real(QStringLiteral("r")), -2.0);
    EXPECT_EQ(second.text(QStringLiteral("r")), QStringLiteral("-2.0"));
    EXPECT_EQ(second.bytes(QStringLiteral("b")), QByteArray());
    // An empty array is stored as a blob of length zero, not as NULL; typeof tells the two apart.
    EXPECT_EQ(second.text(QStringLiteral("tb")), QStringLiteral("blob"));
    EXPECT_EQ(second.real(QStringLiteral("d")), 7.0);  // numeric affinity
    EXPECT_FALSE(second.bytes(QStringLiteral("missing")));
}

TEST_F(DatabaseTest, ABusyTimeoutOfNothingFailsAWriteAtOnce) {
    // Another connection holds a read lock that our commit must wait for.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path()).constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select count(*) from t", -1, &read, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "begin", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    // The reader is released further down by this same thread, so a write that waited could do no
    // more than run out its time.
    db_->setBusyTimeout(0);
    const std::optional<os::Error> outcome = db_->execute(QStringLiteral("insert into t (name) values ('x')"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code() & 0xff, SQLITE_BUSY);
    sqlite3_finalize(read);
    sqlite3_exec(reader, "commit", nullptr, nullptr, nullptr);
    sqlite3_close_v2(reader);
    // The lock is gone by now, so the next write succeeds. The final count of 1 is that row alone:
    // the busy write left nothing behind.
    db_->setBusyTimeout(5000);
    EXPECT_FALSE(db_->execute(QStringLiteral("insert into t (name) values ('y')")));
    EXPECT_EQ(count(), 1);
}

TEST(DatabaseOpen, UnopenablePathIsAClearError) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile notDatabase(dir.filePath(QStringLiteral("text.sqlite")));
    ASSERT_TRUE(notDatabase.open(QIODevice::WriteOnly));
    // SQLite does not read a file's header when it merely opens it. For this file to be refused,
    // Database::open has to make SQLite read it.
    notDatabase.write(QByteArray(4096, 'x'));
    notDatabase.close();
    const struct {
        QString path;
        int code;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing/folder/a.sqlite")), 14},  // SQLITE_CANTOPEN
        {dir.path(), 14},
        {notDatabase.fileName(), 26},  // SQLITE_NOTADB
    };
    for (const auto& c : cases) {
        std::optional<os::Error> error;
        EXPECT_FALSE(Database::open(c.path, &error)) << c.path.toStdString();
        ASSERT_TRUE(error) << c.path.toStdString();
        EXPECT_EQ(error->domain(), Database::kErrorDomain);
        // The mask accepts an extended code of the same kind, as SQLite may tell apart the reasons
        // why a file can't be opened.
        EXPECT_EQ(error->code() & 0xff, c.code) << c.path.toStdString();
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
    // A failed open must not create the missing folders of its path.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST_F(DatabaseTest, ThreadsSerialise) {
    // Each thread reads, then writes the value plus one, in a transaction:
    // interleaving would lose increments.
    ASSERT_FALSE(db_->execute(QStringLiteral("insert into t (id, n) values (1, 0)")));
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // open is called on the test's thread and gives the connection that db_ already holds, so
        // four threads share one object. Errors inside a thread are not reported there; they show
        // as a total below 4 * 50 = 200.
        threads.emplace_back([db = Database::open(path())] {
            for (int r = 0; r < kRounds; ++r) {
                db->transaction([](Database& inner) -> std::optional<os::Error> {
                    const auto rows = inner.query(QStringLiteral("select n from t where id = 1"));
                    if (!rows)
                        return rows.error;
                    return inner.execute(QStringLiteral("update t set n = ? where id = 1"),
                                         {rows.value->first().integer(QStringLiteral("n")) + 1});
                });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const auto rows = db_->query(QStringLiteral("select n from t where id = 1"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows.value->first().integer(QStringLiteral("n")), kThreads * kRounds);
}

}  // namespace
