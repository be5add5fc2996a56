/*
 * Stores chat messages and question rows in one SQLite file and reads them back in pages cut at a
 * pivot value. The helpers at the top turn a struct into a statement with bound values and a row
 * back into a struct. Writes go through execSql or execTransaction and reads through rowsOf; these
 * three take their connection from database(), which opens the file on demand. A failed write
 * drops the shared connection db_, so the next call starts on a new one. The tables have to be
 * created before the first insert or query.
 */
#include "halvic/sdk/live/chat/DBManager.h"

#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>

namespace {

using Database = os::store::Database;
using Value = Database::Value;

// The placeholders are filled by position, so chatInsert must list its values in exactly this
// column order. ID is left out because SQLite assigns it.
const QString kInsertChat = QStringLiteral(
    "INSERT INTO CHATMESSAGE (senderID, senderName, targetUserID, targetUserName, receiveTime, chatType, text, "
    "richText) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
const QString kInsertQa = QStringLiteral(
    "INSERT INTO QADATA (questionID, answerID, content, ownerName, receiveTime, receiveFlag, isQuestion, ownerID, "
    "isCanceled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
// questionID has no unique constraint, so one id can match several rows, and they are all removed
// together.
const QString kDeleteQa = QStringLiteral("DELETE FROM QADATA WHERE questionID = ?");

// The two user ids go into TEXT columns, so they are bound as decimal text: 42 is stored as "42",
// and decimalOf turns it back into a number on reading.
DBManager::Statement chatInsert(const HVPChatMessage& m)
{
    return {kInsertChat,
            {Database::text(QString::number(m.senderUserID)), Database::text(m.senderName),
             Database::text(QString::number(m.targetUserID)), Database::text(m.targetUserName),
             Database::integer(m.receiveTime), Database::integer(m.chatType), Database::text(m.text),
             Database::text(m.richText)}};
}

// Here the owner's id is bound as a number, because ownerID is an INTEGER column in this table.
// The two booleans become 1 or 0, and qaOf reads any nonzero value as true.
DBManager::Statement qaInsert(const HVPQaData& q)
{
    return {kInsertQa,
            {Database::text(q.questionID), Database::text(q.answerID), Database::text(q.content),
             Database::text(q.ownerName), Database::integer(q.time), Database::integer(q.receiveFlag),
             Database::integer(q.isQuestion ? 1 : 0), Database::integer(q.ownnerID),
             Database::integer(q.isCanceled ? 1 : 0)}};
}

// When the row gives no text for the column, the result is a null QString, the form in which
// HVPChatMessage expresses an absent text.
QString textOf(const Database::Row& row, const char* column)
{
    return row.text(QString::fromLatin1(column)).value_or(QString());
}

// Decimal text as a signed 64-bit number; anything else reads as 0.
int64_t decimalOf(const Database::Row& row, const char* column)
{
    bool ok = false;
    const qlonglong value = textOf(row, column).toLongLong(&ok);
    return ok ? value : 0;
}

// The table has no columns for senderChatID and role, so a message read back carries 0 in both,
// whatever it held when it was stored.
HVPChatMessage chatOf(const Database::Row& row)
{
    HVPChatMessage m;
    m.senderUserID = decimalOf(row, "senderID");
    m.senderName = textOf(row, "senderName");
    m.targetUserID = decimalOf(row, "targetUserID");
    m.targetUserName = textOf(row, "targetUserName");
    m.receiveTime = row.integer(QStringLiteral("receiveTime"));
    m.chatType = static_cast<int>(row.integer(QStringLiteral("chatType")));
    m.text = textOf(row, "text");
    m.richText = textOf(row, "richText");
    return m;
}

HVPQaData qaOf(const Database::Row& row)
{
    HVPQaData q;
    q.questionID = textOf(row, "questionID");
    q.answerID = textOf(row, "answerID");
    q.content = textOf(row, "content");
    q.ownerName = textOf(row, "ownerName");
    q.time = row.integer(QStringLiteral("receiveTime"));
    q.receiveFlag = row.integer(QStringLiteral("receiveFlag"));
    q.isQuestion = row.integer(QStringLiteral("isQuestion")) != 0;
    q.ownnerID = row.integer(QStringLiteral("ownerID"));
    q.isCanceled = row.integer(QStringLiteral("isCanceled")) != 0;
    return q;
}

// "WHERE key < ? [AND filter] ORDER BY key DESC" and the like: the page
// around a pivot, the pivot and the user id bound.
QString pageSql(const char* table, const char* key, bool isHistory, const char* filter)
{
    // For the user's own chat history this gives: SELECT * FROM CHATMESSAGE WHERE receiveTime < ?1
    // AND (senderID = ?2 or targetUserID = ?2) ORDER BY receiveTime DESC LIMIT 0, 20. Table, key
    // and filter are pasted in as text, so they must be constants from this code; user values
    // belong in the bound parameters.
    return QStringLiteral("SELECT * FROM %1 WHERE %2 %3 ?1 %4 ORDER BY %2 %5 LIMIT 0, %6")
        .arg(QLatin1String(table), QLatin1String(key), QLatin1String(isHistory ? "<" : ">"),
             QLatin1String(filter), QLatin1String(isHistory ? "DESC" : "ASC"))
        .arg(DBManager::kPageRows);
}

}  // namespace

DBManager& DBManager::shareDMManager()
{
    static DBManager* store = new DBManager();  // lives as long as the process
    return *store;
}

QString DBManager::filePath()
{
    return QDir(os::paths::documentsDir()).filePath(kFileName);
}

// On failure db_ stays null after the log line, so a later call tries to open the file again.
void DBManager::open()
{
    if (db_)
        return;  // both panels share the connection
    QDir().mkpath(os::paths::documentsDir());
    std::optional<os::Error> error;
    db_ = Database::open(filePath(), &error);
    if (!db_)
        hvkit::log(__func__, __LINE__, QStringLiteral("数据库打开失败 ") + (error ? error->localizedDescription() : QString()));
}

// Null when the file cannot be opened, which callers must check. The pointer is borrowed from db_
// and must not be kept past a failed write or deleteDBFile, since both reset db_.
Database* DBManager::database()
{
    open();
    return db_.get();
}

void DBManager::createChatInfoTable()
{
    execSql({kCreateChatTable, {}});
}

void DBManager::createQaInfoTable()
{
    execSql({kCreateQaTable, {}});
}

void DBManager::insertChatInfo(const HVPChatMessage& message)
{
    execSql(chatInsert(message));
}

// One transaction for the whole batch spares a separate commit for each message.
void DBManager::insertChatInfoTransaction(const QList<HVPChatMessage>& messages)
{
    QList<Statement> statements;
    for (const HVPChatMessage& m : messages)
        statements.append(chatInsert(m));
    execTransaction(statements);
}

void DBManager::insertQaInfo(const HVPQaData& data)
{
    execSql(qaInsert(data));
}

void DBManager::insertQaInfoTransaction(const QList<HVPQaData>& data)
{
    QList<Statement> statements;
    for (const HVPQaData& q : data)
        statements.append(qaInsert(q));
    execTransaction(statements);
}

void DBManager::deleteQaInfo(const QString& questionID)
{
    execSql({kDeleteQa, {Database::text(questionID)}});
}

void DBManager::deleteQaInfoTransaction(const QList<QString>& questionIDs)
{
    QList<Statement> statements;
    for (const QString& id : questionIDs)
        statements.append({kDeleteQa, {Database::text(id)}});
    execTransaction(statements);
}

void DBManager::deleteAllQaInfo()
{
    execSql({QStringLiteral("DELETE FROM QADATA"), {}});
}

// A missing connection and a failed query both give an empty list, so callers cannot tell them
// from a table without matching rows.
Database::Rows DBManager::rowsOf(const QString& sql, const QList<Value>& params)
{
    Database* db = database();
    if (!db)
        return {};
    auto result = db->query(sql, params);
    return result.value.value_or(Database::Rows());
}

// The comparison with the pivot is strict: with rows at 100, 200 and 300, pivot 200 gives 100 as
// history and 300 otherwise. Rows that share the pivot's time appear on neither side, so paging
// relies on distinct times.
QList<HVPChatMessage> DBManager::queryChatInfo(int64_t pivotTime, bool isHistory, bool onlyMyChat, int64_t myID)
{
    // ?2 is bound once and used twice. The id is bound as an integer although both columns are
    // TEXT; SQLite applies the column's text affinity, so 42 matches "42".
    const char* filter = onlyMyChat ? "AND (senderID = ?2 or targetUserID = ?2)" : "";
    QList<Value> params = {Database::integer(pivotTime)};
    if (onlyMyChat)
        params.append(Database::integer(myID));
    QList<HVPChatMessage> page;
    for (const Database::Row& row : rowsOf(pageSql("CHATMESSAGE", "receiveTime", isHistory, filter), params))
        page.append(chatOf(row));
    return page;
}

// The pivot and the order use receiveFlag, not receiveTime, so callers must pass the receiveFlag
// of the row they page from.
QList<HVPQaData> DBManager::queryQaInfo(int64_t pivotFlag, bool isHistory, bool onlyMyQa, int64_t selfUserID)
{
    QList<Value> params = {Database::integer(pivotFlag)};
    if (onlyMyQa)
        params.append(Database::integer(selfUserID));
    QList<HVPQaData> page;
    for (const Database::Row& row : rowsOf(pageSql("QADATA", "receiveFlag", isHistory, onlyMyQa ? "AND ownerID = ?2" : ""), params))
        page.append(qaOf(row));
    return page;
}

// Empty when no row matches, and also when the database cannot be read.
std::optional<HVPChatMessage> DBManager::lastObectInDB(bool onlyMine, int64_t myID)
{
    const auto rows = onlyMine
        ? rowsOf(QStringLiteral("SELECT * FROM CHATMESSAGE WHERE senderID = ?1 or targetUserID = ?1 ORDER BY receiveTime DESC LIMIT 0, 1"),
                 {Database::integer(myID)})
        : rowsOf(QStringLiteral("SELECT * FROM CHATMESSAGE ORDER BY receiveTime DESC LIMIT 0, 1"), {});
    if (rows.isEmpty())
        return std::nullopt;
    return chatOf(rows.first());
}

std::optional<HVPQaData> DBManager::lastQaObjectInDB(bool onlyMine, int64_t selfUserID)
{
    const auto rows = onlyMine
        ? rowsOf(QStringLiteral("SELECT * FROM QADATA WHERE ownerID = ?1 ORDER BY receiveFlag DESC LIMIT 0, 1"),
                 {Database::integer(selfUserID)})
        : rowsOf(QStringLiteral("SELECT * FROM QADATA ORDER BY receiveFlag DESC LIMIT 0, 1"), {});
    if (rows.isEmpty())
        return std::nullopt;
    return qaOf(rows.first());
}

// The tables go with the file. A later call opens the database again but does not create them, so
// createChatInfoTable and createQaInfoTable must run before the store is used again.
void DBManager::deleteDBFile()
{
    // A connection left open would go on writing into the removed file.
    db_.reset();
    const QString path = filePath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// After a reset any pointer obtained earlier from database() is dangling, so db must not be used
// below that point.
void DBManager::execSql(const Statement& statement)
{
    Database* db = database();
    if (!db)
        return;
    if (auto error = db->execute(statement.sql, statement.params)) {
        hvkit::log(__func__, __LINE__, QStringLiteral("数据库操作数据失败! ") + error->localizedDescription());
        db_.reset();
    }
}

void DBManager::execTransaction(const QList<Statement>& statements)
{
    Database* db = database();
    if (!db)
        return;
    // Returning no error asks for the commit. The results of the single statements are not looked
    // at, which is how one failing insert leaves the rest of the batch in place.
    const auto error = db->transaction([&](Database& inside) -> std::optional<os::Error> {
        hvkit::log("execTransaction", __LINE__, QStringLiteral("启动事务成功"));
        // A statement that cannot run is skipped; the others stay.
        for (const Statement& statement : statements)
            inside.execute(statement.sql, statement.params);
        return std::nullopt;
    });
    if (!error) {
        hvkit::log(__func__, __LINE__, QStringLiteral("提交事务成功"));
        return;
    }
    // BEGIN or COMMIT refused (another connection's lock): nothing of the
    // batch stays, and the next call starts on a fresh connection.
    hvkit::log(__func__, __LINE__, QStringLiteral("事务失败，已回滚: ") + error->localizedDescription());
    db_.reset();
}
