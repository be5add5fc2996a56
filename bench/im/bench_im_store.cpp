// The IM store's path for an offline batch: 100k insertMessage calls in one
// store transaction, then the conversation list and one conversation's
// messages; compared with the sqlite3 C API doing the same with prepared
// statements in one transaction on the same schema. Then the read of one
// conversation's page from a store of 100k messages, against the C API
// running the same indexed query on the same file.

#include "TolvaneIM/TLIMDBManager.h"
#include "os/foundation/Paths.h"
#include "bench/bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// Generated rows feed both sides of each comparison, so the store and the plain SQLite code file
// and read the same values. Each side checks its row counts and marks the run as failed if they
// are off. The store is reached through one shared manager, which the benchmarks point at
// different files; each therefore has to reset it or check its path before use. The page
// benchmarks share a file that is built on first demand. The reporter collects times by benchmark
// name, and main turns them into the verdict once all runs are over.
constexpr int kMessages = 100000;
// Must divide kMessages evenly: the checks expect exactly 100000 / 50 = 2000 messages in a
// conversation.
constexpr int kConversations = 50;

// The reads below use "select *" and pick columns by position, so the column order here is part of
// their contract. Moving or inserting a column means renumbering messageOfRow and the conversation
// loop in BM_RawSqlite.
const char* const kSchema[] = {
    "create table if not exists im_message ( id integer PRIMARY KEY AUTOINCREMENT, uid varchar(36), convNo "
    "varchar(64), fromId varchar(100), fromName varchar(100), toId varchar(100), toName varchar(100), msg text, msgNo "
    "varchar(64), time integer, status integer );",
    "create index if not exists im_message_convNo on im_message (convNo);",
    "create table if not exists im_conv ( id integer primary key AutoIncrement, uid integer, convNo varchar(64), "
    "targetId integer, targetName varchar(100), avatar varchar(255), laterMsg text, type varchar(64), unRead integer, "
    "createdTime integer, updatedTime integer );",
    "create table if not exists im_contacts ( id integer primary key AutoIncrement, uid integer, convNo varchar(64), "
    "about text, nickName varchar(100), avatar varchar(255), type varchar(64));",
};

// Mixes Chinese and ASCII text, so the conversion to and from UTF-8 handles multi-byte characters
// in every row.
const QString kBody = QStringLiteral(
    "{\"b\":\"今天的作业在第三章, see you\",\"c\":\"1500000000.25\",\"d\":{\"id\":\"3\",\"type\":\"user\"},"
    "\"i\":\"7C1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8\",\"s\":{\"id\":\"9\",\"type\":\"user\"},\"t\":\"text\",\"v\":\"1\"}");

// Derives a message from its index alone, so both sides get identical rows without sharing a list.
// For i = 57 the uId ends in 000000000057 (zero-padded to 12 digits, 36 characters in all), convNo
// is conv-7, msgNo is 1000057 and time is 1500000057.
TLMessage messageAt(int i) {
    TLMessage m;
    m.uId = QStringLiteral("7C1A2B3C-4D5E-6F70-8192-%1").arg(i, 12, 10, QLatin1Char('0'));
    m.convNo = QStringLiteral("conv-%1").arg(i % kConversations);
    m.fromId = QStringLiteral("9");
    m.fromName = QStringLiteral("小周");
    m.toId = QStringLiteral("3");
    m.toName = QStringLiteral("老王");
    m.msg = kBody;
    m.msgNo = QString::number(1000000 + i);
    m.time = QString::number(1500000000 + i);
    m.status = TLMessage::Received;
    return m;
}

// The convNo matches the one messageAt gives for indexes 0 to 49, so each conversation here has
// messages that belong to it.
TLConversation conversationAt(int i) {
    TLConversation c;
    c.uid = QStringLiteral("U%1").arg(i);
    c.convNo = QStringLiteral("conv-%1").arg(i);
    c.targetId = QString::number(i);
    c.targetName = QStringLiteral("会话 %1").arg(i);
    c.type = QStringLiteral("user");
    c.laterMsg = QStringLiteral("hello");
    c.createdTime = c.updatedTime = QStringLiteral("1500000000");
    return c;
}

void BM_Store(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // Resetting before asking for the shared manager keeps an iteration from carrying on with
        // the manager of an earlier one. The path is then set to a file in this iteration's own
        // directory, so the row counts checked below start from nothing.
        TLIMDBManager::resetManager();
        TLIMDBManager* store = TLIMDBManager::sharedManager();
        store->setDatabasePath(dir.filePath(QStringLiteral("store.sqlite")));
        // Conversations are filed while the clock is paused; only their reading is timed.
        for (int i = 0; i < kConversations; ++i)
            store->insertConversation(conversationAt(i));
        QList<TLMessage> messages;
        messages.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i)
            messages.append(messageAt(i));
        state.ResumeTiming();

        // The callback's result reports whether every insert worked: the first failure returns
        // false and ends the loop, and the check below then fails the run.
        const bool filed = store->inTransaction([&](TLIMDBManager& s) {
            for (const TLMessage& m : std::as_const(messages)) {
                if (!s.insertMessage(m))
                    return false;
            }
            return true;
        });
        const auto conversations = store->selectConversations();
        const auto conversation = store->selectMessagesByConversationNo(QStringLiteral("conv-7"));
        // The results are tested for presence before they are dereferenced. conv-7 receives
        // indexes 7, 57, 107 and so on up to 99957, which makes 2000 rows.
        if (!filed || !conversations || conversations->size() != kConversations || !conversation ||
            conversation->size() != kMessages / kConversations)
            state.SkipWithError("the store lost rows");
        benchmark::DoNotOptimize(conversation);

        state.PauseTiming();
        // Lets go of the store while its directory still exists; the QTemporaryDir deletes the
        // files when the loop body ends.
        TLIMDBManager::resetManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
// The fixed iteration count becomes part of the reported name, as in BM_Store/iterations:3, which
// is why RatioReporter cuts names at the slash.
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work on the C API: one connection, prepared statements, one
// transaction; rows read into the same kind of values the store gives.
void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call. The bytes die when this
    // function returns, before the statement is stepped, so a static binding would leave a
    // dangling pointer.
    sqlite3_bind_text64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

// Also reads integer columns: SQLite converts the value to text, so a stored time of 1500000000
// comes back as "1500000000". A NULL column gives a null pointer and length 0, which becomes a
// null QString.
QString columnText(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// A message from a row of "select * from im_message", column by column.
TLMessage messageOfRow(sqlite3_stmt* select) {
    TLMessage m;
    // Result columns count from 0 and column 0 is the row id, which TLMessage is not given here;
    // bind parameters, by contrast, count from 1.
    m.uId = columnText(select, 1);
    m.convNo = columnText(select, 2);
    m.fromId = columnText(select, 3);
    m.fromName = columnText(select, 4);
    m.toId = columnText(select, 5);
    m.toName = columnText(select, 6);
    m.msg = columnText(select, 7);
    m.msgNo = columnText(select, 8);
    m.time = columnText(select, 9);
    m.status = sqlite3_column_int(select, 10);
    return m;
}

void BM_RawSqlite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        // NOMUTEX drops SQLite's lock on the connection, which is fine only while a single thread
        // uses it, as here.
        sqlite3_open_v2(QFile::encodeName(dir.filePath(QStringLiteral("raw.sqlite"))).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        for (const char* statement : kSchema)
            sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
        sqlite3_stmt* conv = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into im_conv (id, uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, "
                           "createdTime, updatedTime) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &conv, nullptr);
        for (int i = 0; i < kConversations; ++i) {
            const TLConversation c = conversationAt(i);
            // Ids run backwards: conversation 0 gets 50 and conversation 49 gets 1. Reading "order
            // by id" therefore returns the last one inserted first.
            sqlite3_bind_int64(conv, 1, kConversations - i);
            bindText(conv, 2, c.uid);
            bindText(conv, 3, c.convNo);
            bindText(conv, 4, c.targetId);
            bindText(conv, 5, c.targetName);
            sqlite3_bind_null(conv, 6);
            bindText(conv, 7, c.laterMsg);
            bindText(conv, 8, c.type);
            sqlite3_bind_int64(conv, 9, 0);
            bindText(conv, 10, c.createdTime);
            bindText(conv, 11, c.updatedTime);
            sqlite3_step(conv);
            sqlite3_reset(conv);
        }
        sqlite3_finalize(conv);
        QList<TLMessage> messages;
        messages.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i)
            messages.append(messageAt(i));
        state.ResumeTiming();

        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, "
                           "status) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        // Without an explicit transaction each insert would commit by itself, and the run would
        // mostly measure 100,000 commits. "immediate" takes the write lock here and not at the
        // first insert.
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        for (const TLMessage& m : std::as_const(messages)) {
            bindText(insert, 1, m.uId);
            bindText(insert, 2, m.convNo);
            bindText(insert, 3, m.fromId);
            bindText(insert, 4, m.fromName);
            bindText(insert, 5, m.toId);
            bindText(insert, 6, m.toName);
            // The message body is held as a variant, so it needs converting to a string before it
            // can be bound.
            bindText(insert, 7, m.msg.toString());
            bindText(insert, 8, m.msgNo);
            bindText(insert, 9, m.time);
            sqlite3_bind_int64(insert, 10, m.status);
            sqlite3_step(insert);
            // A statement must be reset before its parameters can be bound again; the old bindings
            // stay until overwritten, and the loop overwrites all ten.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);

        sqlite3_stmt* select = nullptr;
        int conversations = 0;
        sqlite3_prepare_v2(db, "select * from im_conv order by id", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            TLConversation c;
            c.uid = columnText(select, 1);
            c.convNo = columnText(select, 2);
            c.targetId = columnText(select, 3);
            c.targetName = columnText(select, 4);
            c.avatar = columnText(select, 5);
            c.laterMsg = columnText(select, 6);
            c.type = columnText(select, 7);
            c.unRead = sqlite3_column_int64(select, 8);
            c.createdTime = columnText(select, 9);
            c.updatedTime = columnText(select, 10);
            // Counted and not collected: DoNotOptimize keeps the compiler from dropping the reads,
            // and the count serves the check below.
            ++conversations;
            benchmark::DoNotOptimize(c);
        }
        sqlite3_finalize(select);
        QList<TLMessage> rows;
        sqlite3_prepare_v2(db, "select * from im_message where convNo=?", -1, &select, nullptr);
        bindText(select, 1, QStringLiteral("conv-7"));
        while (sqlite3_step(select) == SQLITE_ROW) {
            rows.append(messageOfRow(select));
        }
        sqlite3_finalize(select);
        if (conversations != kConversations || rows.size() != kMessages / kConversations)
            state.SkipWithError("the baseline lost rows");
        benchmark::DoNotOptimize(rows);

        state.PauseTiming();
        sqlite3_close_v2(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opening a chat: one conversation's messages read from a store of 100,000
// messages in 2,000 conversations (50 each, a page of chat), through the
// store and through the sqlite3 C API running the same query on the same
// file, which uses the conversation index.
constexpr int kPageConversations = 2000;
// Index entries for one convNo are kept in rowid order, and id is the rowid, so "order by id"
// needs no separate sort.
const char* const kPageQuery = "select * from im_message where convNo=? order by id";

// Overrides only the conversation: page-0 gets messages 0, 2000, 4000 up to 98000. A page's 50
// rows thus lie far apart in the table instead of side by side.
TLMessage pageMessageAt(int i) {
    TLMessage m = messageAt(i);
    m.convNo = QStringLiteral("page-%1").arg(i % kPageConversations);
    return m;
}

// Steps through the conversations in a scattered but repeatable order: 0, 1919, 1838 and so on. As
// 7919 shares no factor with 2000, all 2000 are visited before one repeats.
QString pageConversation(int64_t iteration) {
    return QStringLiteral("page-%1").arg((iteration * 7919) % kPageConversations);
}

// The file both sides read, made once by the store.
const QString& pageStorePath() {
    static QTemporaryDir* dir = new QTemporaryDir;
    // The initialiser runs on the first call only, whichever page benchmark makes it; later calls
    // return the path without touching the manager. It uses dir, so dir has to be declared first.
    static const QString path = [] {
        const QString file = dir->filePath(QStringLiteral("pages.sqlite"));
        TLIMDBManager::resetManager();
        TLIMDBManager* store = TLIMDBManager::sharedManager();
        store->setDatabasePath(file);
        store->inTransaction([](TLIMDBManager& s) {
            for (int i = 0; i < kMessages; ++i) {
                if (!s.insertMessage(pageMessageAt(i)))
                    return false;
            }
            return true;
        });
        return file;
    }();
    return path;
}

void BM_StorePage(benchmark::State& state) {
    const QString path = pageStorePath();
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    // The benchmark library may call this function several times while it settles on an iteration
    // count. The path is set only when the manager is on another file, for instance after a reset
    // by BM_Store.
    if (store->databasePath() != path)
        store->setDatabasePath(path);
    int64_t iteration = 0;
    for (auto _ : state) {
        const auto messages = store->selectMessagesByConversationNo(pageConversation(iteration++));
        if (!messages || messages->size() != kMessages / kPageConversations)
            state.SkipWithError("the store lost rows");
        benchmark::DoNotOptimize(messages);
    }
}
BENCHMARK(BM_StorePage)->Unit(benchmark::kMicrosecond);

void BM_RawSqlitePage(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(pageStorePath()).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_stmt* select = nullptr;
    // Prepared once outside the loop, so the timing covers binding, stepping and building the
    // rows, but not parsing the SQL.
    sqlite3_prepare_v2(db, kPageQuery, -1, &select, nullptr);
    int64_t iteration = 0;
    for (auto _ : state) {
        QList<TLMessage> rows;
        bindText(select, 1, pageConversation(iteration++));
        while (sqlite3_step(select) == SQLITE_ROW) {
            rows.append(messageOfRow(select));
        }
        // Needed before the next bind, which SQLite refuses on a statement that has been stepped
        // and not reset.
        sqlite3_reset(select);
        if (rows.size() != kMessages / kPageConversations)
            state.SkipWithError("the baseline lost rows");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
}
BENCHMARK(BM_RawSqlitePage)->Unit(benchmark::kMicrosecond);

// Keeps the mean time per iteration of each benchmark for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips aggregate rows such as means and medians, which would overwrite the measured
            // time under the same name, and failed runs, whose time means nothing.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            // BM_Store/iterations:3 becomes BM_Store. A name without a slash is kept whole, since
            // find then returns npos.
            const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            // The accumulated time is in seconds over all iterations, so this is seconds per
            // iteration whatever unit the console shows. With repetitions, the last one stays.
            realTimes[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
    std::map<std::string, double> realTimes;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!benchstats::Initialize(argc, argv))
        return 2;
    QTemporaryDir root;
    // Set before the benchmarks run, so that paths taken from the data root fall in a temporary
    // directory that is removed when main returns.
    os::paths::setDataRoot(root.path());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives 0 for a benchmark that was filtered out or failed, so compare has to be ready for a
    // zero on either side.
    const auto timeOf = [&reporter](const char* name) {
        const auto it = reporter.realTimes.find(name);
        return it == reporter.realTimes.end() ? 0.0 : it->second;
    };
    // Throughput: their time over ours.
    benchstats::verdict().compare("IM store writes and reads (throughput, real time)", "sqlite3 C API",
                                  timeOf("BM_RawSqlite"), timeOf("BM_Store"), benchstats::Goal::atLeast(0.8));
    // Compares times directly, with the store's first, whereas the throughput comparison above
    // puts SQLite's time first. There is no goal, so this line only reports.
    benchstats::verdict().compare("IM store, a conversation's page at " + std::to_string(kMessages) +
                                      " messages (real time)",
                                  "sqlite3 C API", timeOf("BM_StorePage"), timeOf("BM_RawSqlitePage"),
                                  benchstats::Goal::none());
    benchmark::Shutdown();
    return benchstats::verdict().exitStatus();
}
