#pragma once

#include "halvic/sdk/live/chat/HVPChatMessage.h"
#include "halvic/sdk/live/chat/HVPQaData.h"
#include "os/store/Database.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The live class's chat and questions, in "halvic.db" of the documents
// folder (tables CHATMESSAGE and QADATA), paged 20 rows at a time by
// receive time. One process-wide store, one connection shared by the chat
// and the question panels; values are always bound. After a failed open or
// statement the connection is dropped and the next call opens the file
// again. Main thread.
class DBManager {
public:
    static constexpr int kPageRows = 20;
    static inline const QString kFileName = QStringLiteral("halvic.db");
    static inline const QString kCreateChatTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS CHATMESSAGE (ID INTEGER PRIMARY KEY AUTOINCREMENT, senderID TEXT, senderName "
        "TEXT, targetUserID TEXT, targetUserName TEXT, receiveTime INTEGER, chatType INTEGER, text TEXT, richText "
        "TEXT)");
    static inline const QString kCreateQaTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS QADATA (ID INTEGER PRIMARY KEY AUTOINCREMENT, questionID TEXT, answerID TEXT, "
        "content TEXT, ownerName TEXT, receiveTime INTEGER, receiveFlag INTEGER, isQuestion INTEGER, ownerID "
        "INTEGER, isCanceled INTEGER)");

    // One statement with its bound values.
    struct Statement {
        QString sql;
        QList<os::store::Database::Value> params;
    };

    static DBManager& shareDMManager();

    // The store's file: <documents>/halvic.db.
    static QString filePath();

    void open();
    void createChatInfoTable();
    void createQaInfoTable();

    void insertChatInfo(const HVPChatMessage& message);
    void insertChatInfoTransaction(const QList<HVPChatMessage>& messages);
    void insertQaInfo(const HVPQaData& data);
    void insertQaInfoTransaction(const QList<HVPQaData>& data);
    void deleteQaInfo(const QString& questionID);
    void deleteQaInfoTransaction(const QList<QString>& questionIDs);
    void deleteAllQaInfo();

    // Up to 20 rows strictly older than the pivot, newest first (history),
    // or strictly newer, oldest first. "Only mine": rows the user sent or
    // that were addressed to the user (chat), the user's questions and their
    // answers (questions).
    QList<HVPChatMessage> queryChatInfo(int64_t pivotTime, bool isHistory, bool onlyMyChat, int64_t myID);
    QList<HVPQaData> queryQaInfo(int64_t pivotFlag, bool isHistory, bool onlyMyQa, int64_t selfUserID);
    std::optional<HVPChatMessage> lastObectInDB(bool onlyMine, int64_t myID);
    std::optional<HVPQaData> lastQaObjectInDB(bool onlyMine, int64_t selfUserID);

    // Closes the connection, then removes the file and SQLite's side files
    // ("-journal", "-wal", "-shm"); a missing file is no error.
    void deleteDBFile();

    // One statement; a failure is logged and drops the connection.
    void execSql(const Statement& statement);
    // The statements in one transaction: one that cannot run is skipped; a
    // COMMIT that fails rolls the whole batch back and is logged.
    void execTransaction(const QList<Statement>& statements);

    // The connection now (null when none is open); for tests.
    std::shared_ptr<os::store::Database> connection() const { return db_; }

private:
    DBManager() = default;
    os::store::Database* database();
    os::store::Database::Rows rowsOf(const QString& sql, const QList<os::store::Database::Value>& params);

    std::shared_ptr<os::store::Database> db_;
};
