/*
 * Keeps IM messages, conversations and contacts in one SQLite file and reads them back as records.
 * Reads and writes take the database from database(), which opens it at the current path on first
 * need, and pass their outcome to succeeded(), which logs an error and marks the running
 * transaction. Changes of several steps run inside inTransaction(), which rolls back on a false
 * answer or a marked failure. Chat pages and the conversation list can also be read without
 * blocking, with the answer given on the main thread. With an empty path there is no database, and
 * writes answer false.
 */
#include "TolvaneIM/TLIMDBManager.h"

#include "TolvaneIM/TLIMSessionReset.h"
#include "TolvaneIM/TLIMStoreRows.h"
#include "TolvaneIM/TLIMStoreName.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/store/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <limits>

namespace {

Q_LOGGING_CATEGORY(lcStore, "tl.im.store")

using os::store::Database;
using Value = Database::Value;

// The id grows with each insert, so it stands for the order of arrival: paging, the latest numbers
// and whole conversations are ordered by it, not by `time`.
const QString kCreateMessages = QStringLiteral(
    "create table if not exists im_message ( id integer PRIMARY KEY AUTOINCREMENT, uid varchar(36), convNo "
    "varchar(64), fromId varchar(100), fromName varchar(100), toId varchar(100), toName varchar(100), msg text, msgNo "
    "varchar(64), time integer, status integer );");
// A conversation's messages are read by its number: without this index
// every chat page scans the whole table. Stores made before it gain it on open.
const QString kIndexMessagesByConversation =
    QStringLiteral("create index if not exists im_message_convNo on im_message (convNo);");
// Here the id is the conversation's place in the list, written by hand: 1 is the most recently
// active. As a primary key it must be unique at every moment, which dictates the order of steps in
// increaseConversationPrimaryKey().
const QString kCreateConversations = QStringLiteral(
    "create table if not exists im_conv ( id integer primary key AutoIncrement, uid integer, convNo varchar(64), "
    "targetId integer, targetName varchar(100), avatar varchar(255), laterMsg text, type varchar(64), unRead integer, "
    "createdTime integer, updatedTime integer );");
// The code knows a contact by uid and type together. The table does not enforce that pair, so
// keeping it single is up to the check in updateContact().
const QString kCreateContacts = QStringLiteral(
    "create table if not exists im_contacts ( id integer primary key AutoIncrement, uid integer, convNo varchar(64), "
    "about text, nickName varchar(100), avatar varchar(255), type varchar(64));");

const QString kSelectConversationByNo = QStringLiteral("select * from im_conv where convNo=?");
const QString kSelectConversationByTarget = QStringLiteral("select * from im_conv where targetId=? and type=?");
// Both id updates fail when the new id is still held by another row, so rows have to be moved from
// the highest id down.
const QString kSetIdByNo = QStringLiteral("update im_conv set id=? where convNo=?");
const QString kSetIdByTarget = QStringLiteral("update im_conv set id=? where targetId=? and type=?");
const QString kSelectContact = QStringLiteral("select * from im_contacts where uid=? and type=?");
const QString kDeleteMessagesByNo = QStringLiteral("delete from im_message where convNo=?");

Value text(const QString& value) { return Database::text(value); }

// The body as stored: its JSON text (a body object a server sent is written
// as its compact JSON text).
Value messageText(const QJsonValue& msg) {
    // A text body is stored as it stands, without being quoted as JSON again.
    if (msg.isString())
        return Value(msg.toString());
    if (msg.isObject())
        return Value(QString::fromUtf8(QJsonDocument(msg.toObject()).toJson(QJsonDocument::Compact)));
    // Other kinds (a number, a boolean, an array, null) are not turned into text: a default Value
    // is stored for them.
    return Value();
}

// A column without text becomes a null QString, the records' form of "absent".
QString textColumn(const Database::Row& row, const QString& column) {
    const std::optional<QString> value = row.text(column);
    return value ? *value : QString();
}

// Ten values in the column order shared by the insert in insertConversation() and the update in
// updateConversationIn(). A change of order or count here has to be made in both statements.
QList<Value> conversationFields(const TLConversation& c) {
    return {text(c.uid),      text(c.convNo), text(c.targetId), text(c.targetName), text(c.avatar),
            text(c.laterMsg), text(c.type),   Value(c.unRead),  text(c.createdTime), text(c.updatedTime)};
}

// The static is made on the first call, so it does not depend on the order in which other files'
// globals are set up. Callers hold sharedStoreMutex() while they use the slot.
std::unique_ptr<TLIMDBManager>& sharedStoreSlot() {
    static std::unique_ptr<TLIMDBManager> manager;
    return manager;
}
std::mutex& sharedStoreMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

namespace {
// The transaction of inTransaction() that the calling thread (the store's
// queue) is running: a failed write inside marks it for rollback.
struct StoreTransaction {
    // Once set it stays set: a later successful write does not undo the mark.
    bool failed = false;
};
// One pointer per thread, so that a failure on another thread does not roll back this one's
// transaction. Null outside inTransaction().
thread_local StoreTransaction* activeTransaction = nullptr;

// A write's outcome: logged (our SQL and SQLite's message, never a value)
// and marking the running transaction.
bool succeeded(const std::optional<os::Error>& error) {
    if (!error)
        return true;
    qCWarning(lcStore) << "IM store:" << error->localizedDescription()
                       << error->userInfo().value(Database::kStatementKey).toString();
    // Queries come through here too, so a failed read inside a transaction also rolls it back,
    // even when the block goes on and answers true.
    if (activeTransaction)
        activeTransaction->failed = true;
    return false;
}

// Keeps two cases apart for the callers: nullopt is a failed query, an empty list is a query that
// found nothing.
std::optional<Database::Rows> rowsOf(const Database::Result<Database::Rows>& result) {
    if (!succeeded(result.error))
        return std::nullopt;
    return result.value;
}

// Every row of the query as a record made by `read` straight from the
// statement; nullopt (logged) when the query fails.
template <class Record, class Read>
std::optional<QList<Record>> recordsOf(Database& db, const QString& sql, const QList<Value>& params, Read read) {
    QList<Record> records;
    // Rows read before an error are dropped with the list, so a caller does not take part of a
    // result for the whole.
    if (!succeeded(db.forEachRow(sql, params, [&](const Database::Cursor& row) { records.append(read(row)); })))
        return std::nullopt;
    return records;
}

std::optional<TLIMDBManager::Messages> messagesBefore(Database& db, const QString& convNo, qint64 beforeRowId,
                                                      int limit) {
    // Stopped here because SQLite takes a negative limit as no limit and would read the whole
    // conversation.
    if (limit <= 0)
        return TLIMDBManager::Messages();
    // Newest first through the conversation index, which holds the row ids
    // in order: no sort, and only the page is read.
    static const QString sql = QStringLiteral("select ") + tl_im_store_rows::messageColumns() +
                               QStringLiteral(" from im_message where convNo=? and id<? order by id desc limit ?");
    // Zero or less asks for the newest page: the largest qint64 then serves as the upper bound.
    // The bound itself is excluded, so the oldest row id of one page can be passed to get the page
    // before it.
    const qint64 before = beforeRowId > 0 ? beforeRowId : std::numeric_limits<qint64>::max();
    auto page = recordsOf<std::shared_ptr<TLMessage>>(db, sql, {text(convNo), Value(before), Value(qint64(limit))},
                                                      tl_im_store_rows::MessageReader());
    // Read newest first, handed on oldest first. With rows 1 to 10, a bound of 8 and a limit of 3,
    // the query gives 7, 6, 5 and the page is 5, 6, 7.
    if (page)
        std::reverse(page->begin(), page->end());
    return page;
}

// Most recently active first: the list is in id order. The messages tab
// reads it again at every message: `reads` keeps what the last reads made.
std::optional<TLIMDBManager::Conversations> conversations(Database& db, tl_im_store_rows::RereadConversations* reads) {
    static const QString sql = QStringLiteral("select ") + tl_im_store_rows::conversationColumns() +
                               QStringLiteral(" from im_conv order by id");
    TLIMDBManager::Conversations records;
    tl_im_store_rows::ConversationReader read(reads);
    const std::optional<os::Error> error = db.forEachRow(sql, {}, [&](const Database::Cursor& row) {
        // As many as last time, most likely: the list is made once. Asked
        // on the queue, where `reads` lives, before the read begins.
        if (records.isEmpty() && reads)
            records.reserve(reads->lastRowCount());
        records.append(read(row));
    });
    // On failure the records gathered so far are dropped, as in recordsOf().
    if (!succeeded(error))
        return std::nullopt;
    return records;
}

// Reads without a RereadConversations, so it leaves alone what the list reads keep.
std::optional<TLIMDBManager::Conversations> conversationsByNo(Database& db, const QString& convNo) {
    static const QString sql = QStringLiteral("select ") + tl_im_store_rows::conversationColumns() +
                               QStringLiteral(" from im_conv where convNo=? order by id");
    return recordsOf<std::shared_ptr<TLConversation>>(db, sql, {text(convNo)}, tl_im_store_rows::ConversationReader());
}

// By convNo, or by targetId and type without one; the place stays.
bool updateConversationIn(Database& db, const TLConversation& conversation) {
    // The id is not among the assignments, which is what keeps the conversation's place. An update
    // that matches no row is still a success: true means that the statement ran.
    static const QString assignments = QStringLiteral(
        "update im_conv set uid=?, convNo=?, targetId=?, targetName=?, avatar=?, laterMsg=?, type=?, unRead=?, "
        "createdTime=?, updatedTime=? ");
    QList<Value> params = conversationFields(conversation);
    // The test is for null, not for empty: an empty number that is not null still selects by
    // convNo. The number is then bound twice, as the new value and as the key, so this branch
    // cannot change it.
    if (!conversation.convNo.isNull()) {
        params.append(text(conversation.convNo));
        return succeeded(db.execute(assignments + QStringLiteral("where convNo=?"), params));
    }
    // Parameters eleven and twelve, after the ten assigned values; targetId and type are likewise
    // both value and key.
    params.append({text(conversation.targetId), text(conversation.type)});
    return succeeded(db.execute(assignments + QStringLiteral("where targetId=? and type=?"), params));
}

// Runs `read` on the database's queue and hands its result to `answer` on
// the main thread; without a database the answer is nullopt, on the main
// thread as well. `afterwards`, when given, runs on the queue once the
// answer has gone. The block holds the database, not the store object,
// which a reset may drop meanwhile.
template <class T>
void answerOnMain(std::shared_ptr<Database> db, std::function<std::optional<T>(Database&)> read,
                  std::function<void(std::optional<T>)> answer, std::function<void()> afterwards = {}) {
    if (!db) {
        // Posted rather than called directly, so the caller's function does not run before this
        // call has returned to a main-thread caller.
        os::dispatchMain([answer = std::move(answer)] { answer(std::nullopt); });
        return;
    }
    db->async([read = std::move(read), answer = std::move(answer),
               afterwards = std::move(afterwards)](Database& database) mutable {
        // The result is built on the queue and moved to the main thread, so the two do not share
        // the container.
        std::optional<T> result = read(database);
        os::dispatchMain([answer = std::move(answer), result = std::move(result)]() mutable { answer(std::move(result)); });
        // The answer has been posted by now but may not have run yet, so `afterwards` must not
        // count on the receiver being done with the records.
        if (afterwards)
            afterwards();
    });
}
}  // namespace

TLIMDBManager::TLIMDBManager() : m_databaseFileName(TLIMStoreFileName()) {}

// The pointer stays owned by the slot and is good until resetManager(); callers should ask again
// rather than keep it.
TLIMDBManager* TLIMDBManager::sharedManager() {
    std::lock_guard lock(sharedStoreMutex());
    if (!sharedStoreSlot()) {
        sharedStoreSlot().reset(new TLIMDBManager);
        // Runs while the mutex is held, and std::mutex is not recursive: the registration must not
        // call back into sharedManager() or resetManager() on this thread.
        TLIMRegisterSessionReset();
    }
    return sharedStoreSlot().get();
}

// Ends the store object, while blocks already queued by answerOnMain() can finish, as they hold
// the Database themselves.
void TLIMDBManager::resetManager() {
    std::lock_guard lock(sharedStoreMutex());
    sharedStoreSlot().reset();
}

// Joins the folder and the file name without opening anything; the current path stays as it is.
QString TLIMDBManager::databaseFilePathInDocuments() const {
    return QDir(os::paths::documentsDir()).filePath(m_databaseFileName);
}

void TLIMDBManager::setDatabasePath(const QString& path) {
    {
        // The lock ends with this inner block because createTables() calls database(), which takes
        // the same mutex; held any longer, it would deadlock.
        std::lock_guard lock(m_mutex);
        m_databasePath = path;
        // Drops this object's hold on the old file; reads under way keep their own. The kept
        // conversation reads go along with it, since they were made from the old file's rows.
        m_database.reset();
        m_conversationReads.reset();
    }
    createTables();
}

QString TLIMDBManager::databasePath() const {
    std::lock_guard lock(m_mutex);
    return m_databasePath;
}

// Null when the path is empty, its folder cannot be made or the file does not open, so callers
// have to test the result. A failure is not remembered: the next call tries again. The shared
// pointer lets a caller finish its work even if the path changes meanwhile.
std::shared_ptr<Database> TLIMDBManager::database() const {
    std::lock_guard lock(m_mutex);
    if (m_database)
        return m_database;
    if (m_databasePath.isEmpty())
        return nullptr;
    if (!os::paths::makePrivateDir(QFileInfo(m_databasePath).absolutePath()))
        return nullptr;
    std::optional<os::Error> error;
    auto database = Database::open(m_databasePath, &error);
    if (!database) {
        qCWarning(lcStore) << "IM store cannot be opened:" << error->localizedDescription();
        return nullptr;
    }
    // The store keeps its file open for the life of the path.
    m_database = database;
    return database;
}

// Made on first need and shared, so that a read still waiting on the queue keeps its object alive
// after setDatabasePath() has dropped it here.
std::shared_ptr<tl_im_store_rows::RereadConversations> TLIMDBManager::conversationReads() const {
    std::lock_guard lock(m_mutex);
    if (!m_conversationReads)
        m_conversationReads =
            std::make_shared<tl_im_store_rows::RereadConversations>(tl_im_store_rows::conversationColumnCount());
    return m_conversationReads;
}

void TLIMDBManager::createTables() {
    auto db = database();
    if (!db)
        return;
    // The index has to follow the table it is built on. The statements create what does not exist
    // yet, so they can run at each opening; one that fails is logged and the next still runs.
    for (const QString& statement :
         {kCreateMessages, kIndexMessagesByConversation, kCreateConversations, kCreateContacts})
        succeeded(db->execute(statement));
}

// Does not look for the number first, and the table would take a second row with it: callers that
// may meet a repeat ask isMessageExists() or selectExistingMessageNumbers() before.
bool TLIMDBManager::insertMessage(const TLMessage& m) {
    auto db = database();
    return db && succeeded(db->execute(
                     QStringLiteral("insert into im_message (uid, convNo, fromId, fromName, toId, toName, msg, msgNo, "
                                    "time, status) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {text(m.uId), text(m.convNo), text(m.fromId), text(m.fromName), text(m.toId), text(m.toName),
                      messageText(m.msg), text(m.msgNo), text(m.time), Value(qint64(m.status))}));
}

bool TLIMDBManager::updateMessage(const TLMessage& m) {
    auto db = database();
    // Either key finds the row, so a message stored without a number can be found by its uId and
    // gain its msgNo here. The uid column is not written.
    return db && succeeded(db->execute(
                     QStringLiteral("update im_message set convNo=?, fromId=?, fromName=?, toId=?, toName=?, msg=?, "
                                    "msgNo=?, time=?, status=? where uid=? or msgNo=?"),
                     {text(m.convNo), text(m.fromId), text(m.fromName), text(m.toId), text(m.toName),
                      messageText(m.msg), text(m.msgNo), text(m.time), Value(qint64(m.status)), text(m.uId),
                      text(m.msgNo)}));
}

// Puts a new conversation at the top: the others move down by one and it takes id 1. Rows 1, 2, 3
// become 2, 3, 4. A number that is already stored is refused, and nothing changes.
bool TLIMDBManager::insertConversation(const TLConversation& conversation) {
    return inTransaction([&](TLIMDBManager& store) {
        // A failed lookup also answers "not there", but it has marked the transaction, so what
        // follows is rolled back.
        if (store.isConversationExists(conversation.convNo))
            return false;
        // The result needs no check: a failed statement in there marks its own transaction and,
        // through it, this one.
        store.increaseConversationPrimaryKey(nullptr);
        auto db = store.database();
        // The id goes in front of the ten shared values, making the eleven the statement expects.
        QList<Value> params{Value(qint64(1))};
        params.append(conversationFields(conversation));
        return db && succeeded(db->execute(
                         QStringLiteral("insert into im_conv (id, uid, convNo, targetId, targetName, avatar, laterMsg, "
                                        "type, unRead, createdTime, updatedTime) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                        "?)"),
                         params));
    });
}

bool TLIMDBManager::updateConversation(const TLConversation& conversation) {
    auto db = database();
    return db && updateConversationIn(*db, conversation);
}

void TLIMDBManager::clearConversationPreview(const QString& convNo, std::function<void(bool written)> answer) {
    answerOnMain<bool>(database(), [convNo](Database& db) -> std::optional<bool> {
        const std::optional<Conversations> stored = conversationsByNo(db, convNo);
        // A failed read answers false, while a conversation that does not exist answers true: it
        // has no preview to clear.
        if (!stored)
            return false;
        if (stored->isEmpty())
            return true;
        // A copy with one field changed: the update writes the other nine back as they were read.
        TLConversation first = *stored->first();
        first.laterMsg = QStringLiteral("");
        return updateConversationIn(db, first);
    }, [answer = std::move(answer)](std::optional<bool> written) {
        // The callback may be empty. Without a database `written` is nullopt, which is reported as
        // false.
        if (answer)
            answer(written.value_or(false));
    });
}

// Moves the message's conversation to the top and writes the message into it as the latest. Both
// happen in one transaction, because the move leaves the conversation parked at id 0 until the
// update below gives it id 1.
bool TLIMDBManager::updateConversationByMessage(const TLMessage& message, bool isSent) {
    return inTransaction([&](TLIMDBManager& store) {
        store.increaseConversationPrimaryKey(&message);
        auto db = store.database();
        // The name shown is the other side's: the receiver's for a sent message, the sender's
        // otherwise. A message with status Received adds one to the unread count, 2 becoming 3;
        // with another status it stays 2.
        return db && succeeded(db->execute(
                         QStringLiteral("update im_conv set id=?, uid=?, targetName=?, avatar=?, laterMsg=?, "
                                        "updatedTime=?, unRead=unRead+? where convNo=?"),
                         {Value(qint64(1)), text(message.uId), text(isSent ? message.toName : message.fromName),
                          text(message.avatar), text(message.content), text(message.time),
                          Value(qint64(message.status == TLMessage::Received ? 1 : 0)), text(message.convNo)}));
    });
}

// Frees id 1 by moving rows down one place. Without a message every row moves; with one, the rows
// above its conversation do. For ids 1, 2, 3, 4 and a message in 3: 3 is parked at 0, 2 becomes 3,
// 1 becomes 2 and 4 stays, after which the caller turns 0 into 1. Callers must do that last step
// in their own enclosing transaction.
void TLIMDBManager::increaseConversationPrimaryKey(const TLMessage* message) {
    inTransaction([&](TLIMDBManager& store) {
        auto db = store.database();
        if (!db)
            return false;
        // The moved conversation's place, when it has one: the rows below it
        // keep theirs, so the list stays numbered 1..n without gaps.
        std::optional<qint64> movedFrom;
        if (message) {
            const auto rows = rowsOf(db->query(kSelectConversationByNo, {text(message->convNo)}));
            if (!rows)
                return false;
            // With the conversation at the top there is no place to free, and the caller's id=1
            // leaves it where it is.
            for (const Database::Row& row : *rows) {
                if (row.integer(QStringLiteral("id")) == 1)
                    return true;  // already first
            }
            if (!rows->isEmpty()) {
                movedFrom = rows->first().integer(QStringLiteral("id"));
                // Out of the way while the rows above it move down; the
                // caller writes its id 1 in this same transaction.
                if (!succeeded(db->execute(kSetIdByNo, {Value(qint64(0)), text(message->convNo)})))
                    return false;
            }
        }
        // Read after the parking, so the parked row is in this list with id 0. The rows were
        // fetched in full, so the updates below do not disturb the loop.
        const auto rows = rowsOf(db->query(QStringLiteral("select * from im_conv order by id desc")));
        if (!rows)
            return false;
        // Highest id first: no new id meets one still in use.
        for (const Database::Row& row : *rows) {
            const qint64 id = row.integer(QStringLiteral("id"));
            // Skips the rows below the old place, whose ids do not change, and the parked row,
            // which would otherwise move to 1 and take the place being freed.
            if (movedFrom && (id >= *movedFrom || id == 0))
                continue;
            // A row without a convNo cannot be matched by "convNo=?", as NULL equals nothing in
            // SQL; it is found by target and type instead.
            const std::optional<QString> convNo = row.text(QStringLiteral("convNo"));
            const bool moved =
                convNo ? succeeded(db->execute(kSetIdByNo, {Value(id + 1), Value(*convNo)}))
                       : succeeded(db->execute(kSetIdByTarget, {Value(id + 1), text(textColumn(row, QStringLiteral("targetId"))),
                                                                text(textColumn(row, QStringLiteral("type")))}));
            if (!moved)
                return false;
        }
        return true;
    });
}

// Adds a row without looking for the contact first; updateContact() is the way in that avoids a
// second one.
bool TLIMDBManager::insertContact(const TLContact& c) {
    auto db = database();
    return db && succeeded(db->execute(
                     QStringLiteral("insert into im_contacts (uid, convNo, nickName, avatar, about, type) values (?, "
                                    "?, ?, ?, ?, ?)"),
                     {text(c.uid), text(c.convNo), text(c.nickName), text(c.avatar), text(c.about), text(c.type)}));
}

// Inserts the contact when its uid and type are not stored yet, otherwise rewrites its row. Lookup
// and write share a transaction, so a lookup that fails, and so reads as "not there", does not
// leave a second row behind.
bool TLIMDBManager::updateContact(const TLContact* contact) {
    if (!contact)
        return false;
    return inTransaction([&](TLIMDBManager& store) {
        if (!store.isContactExists(*contact))
            return store.insertContact(*contact);
        auto db = store.database();
        const TLContact& c = *contact;
        // uid and type are bound twice, as new values and as the key, so they keep their values
        // here.
        return db && succeeded(db->execute(
                         QStringLiteral("update im_contacts set uid=?, convNo=?, nickName=?, avatar=?, about=?, "
                                        "type=? where uid=? and type=?"),
                         {text(c.uid), text(c.convNo), text(c.nickName), text(c.avatar), text(c.about), text(c.type),
                          text(c.uid), text(c.type)}));
    });
}

std::optional<QStringList> TLIMDBManager::selectLatestMessageNumbers() {
    auto db = database();
    if (!db)
        return std::nullopt;
    QStringList numbers;
    // The inner query picks the newest 1000 rows, the outer one turns them oldest first: of ids 1
    // to 1500 it gives 501 to 1500. TLIMClient relies on that order, as it appends the numbers to
    // a bounded list and asks the server for what follows the newest.
    const bool read = succeeded(db->forEachRow(
        QStringLiteral("select msgNo from (select id, msgNo from im_message order by id desc limit 1000) order by id asc"),
        {}, [&](const Database::Cursor& row) {
            // Messages without a number are skipped after the limit was applied, so fewer than
            // 1000 numbers may come back from a larger store.
            std::optional<QString> number = row.text(0);
            if (number && !number->isEmpty())
                numbers.append(std::move(*number));
        }));
    if (!read)
        return std::nullopt;
    return numbers;
}

std::optional<TLIMDBManager::Messages> TLIMDBManager::selectMessagesByConversationNo(const QString& convNo) {
    auto db = database();
    if (!db)
        return std::nullopt;
    // In id (insertion) order, which the conversation index gives as it stands.
    static const QString sql = QStringLiteral("select ") + tl_im_store_rows::messageColumns() +
                               QStringLiteral(" from im_message where convNo=? order by id");
    return recordsOf<std::shared_ptr<TLMessage>>(*db, sql, {text(convNo)}, tl_im_store_rows::MessageReader());
}

std::optional<TLIMDBManager::Messages> TLIMDBManager::selectMessagesBefore(const QString& convNo, qint64 beforeRowId,
                                                                           int limit) {
    auto db = database();
    if (!db)
        return std::nullopt;
    // Reads before returning; the overload with `answer` does the same read on the database's
    // queue.
    return messagesBefore(*db, convNo, beforeRowId, limit);
}

void TLIMDBManager::selectMessagesBefore(const QString& convNo, qint64 beforeRowId, int limit,
                                         std::function<void(std::optional<Messages>)> answer) {
    answerOnMain<Messages>(database(), [convNo, beforeRowId, limit](Database& db) {
        return messagesBefore(db, convNo, beforeRowId, limit);
    }, std::move(answer));
}

std::optional<TLIMDBManager::Conversations> TLIMDBManager::selectConversationByNo(const QString& convNo) {
    auto db = database();
    if (!db)
        return std::nullopt;
    return conversationsByNo(*db, convNo);
}

std::optional<TLIMDBManager::Conversations> TLIMDBManager::selectConversations() {
    auto db = database();
    if (!db)
        return std::nullopt;
    // The temporary shared pointer lives until the whole expression ends, so the raw pointer holds
    // for the length of the read.
    return conversations(*db, conversationReads().get());
}

// Both blocks hold `reads`, so it outlives a change of path. Earlier reads are freed on the queue
// once the answer is posted, which spares the receiver that wait.
void TLIMDBManager::selectConversations(std::function<void(std::optional<Conversations>)> answer) {
    auto reads = conversationReads();
    answerOnMain<Conversations>(
        database(), [reads](Database& db) { return conversations(db, reads.get()); }, std::move(answer),
        [reads] { reads->freeEarlierReads(); });
}

std::optional<QList<TLContact>> TLIMDBManager::selectContactById(const QString& contactId, const QString& type) {
    auto db = database();
    if (!db)
        return std::nullopt;
    static const QString ofType = QStringLiteral("select ") + tl_im_store_rows::contactColumns() +
                                  QStringLiteral(" from im_contacts where type=? order by id");
    static const QString byId = QStringLiteral("select ") + tl_im_store_rows::contactColumns() +
                                QStringLiteral(" from im_contacts where uid=? and type=? order by id");
    // A null id asks for all contacts of the type; an empty id that is not null is looked up like
    // any other.
    return contactId.isNull()
               ? recordsOf<TLContact>(*db, ofType, {text(type)}, tl_im_store_rows::ContactReader())
               : recordsOf<TLContact>(*db, byId, {text(contactId), text(type)}, tl_im_store_rows::ContactReader());
}

// Removes the conversation's row alone: its messages stay, and the other rows keep their ids.
bool TLIMDBManager::deleteConversationByNo(const QString& convNo) {
    return inTransaction([&](TLIMDBManager& store) {
        auto db = store.database();
        return db && succeeded(db->execute(QStringLiteral("delete from im_conv where convNo=?"), {text(convNo)}));
    });
}

// The messages go first, because their convNo is looked up in the conversation row that the second
// step deletes. The helper's answer is not used, but a statement that fails in it marks the
// transaction, and then the row stays too.
bool TLIMDBManager::deleteConversationById(const QString& targetId, const QString& type) {
    return inTransaction([&](TLIMDBManager& store) {
        // A conversation without messages is still deleted.
        store.deleteMessagesWithTargetId(targetId, type);
        auto db = store.database();
        return db && succeeded(db->execute(QStringLiteral("delete from im_conv where targetId=? and type=?"),
                                           {text(targetId), text(type)}));
    });
}

bool TLIMDBManager::deleteMessagesWithConvNo(const QString& convNo) {
    auto db = database();
    return db && succeeded(db->execute(kDeleteMessagesByNo, {text(convNo)}));
}

bool TLIMDBManager::deleteMessagesWithTargetId(const QString& targetId, const QString& type) {
    auto db = database();
    if (!db)
        return false;
    const auto rows = rowsOf(db->query(kSelectConversationByTarget, {text(targetId), text(type)}));
    // False covers a failed lookup as well as a target without a conversation; the first has
    // marked the running transaction, the second has not.
    if (!rows || rows->isEmpty())
        return false;
    return succeeded(db->execute(kDeleteMessagesByNo, {text(textColumn(rows->last(), QStringLiteral("convNo")))}));
}

// False also when there is no database or the query fails, so it does not prove absence. Inside
// inTransaction() a failed query still causes the rollback.
bool TLIMDBManager::isConversationExists(const QString& convNo) {
    auto db = database();
    if (!db)
        return false;
    const auto rows = rowsOf(db->query(kSelectConversationByNo, {text(convNo)}));
    return rows && !rows->isEmpty();
}

// Answers false on failure, like isConversationExists(); selectExistingMessageNumbers() tells a
// failure from a number that is not stored.
bool TLIMDBManager::isMessageExists(const QString& msgNo) {
    auto db = database();
    if (!db)
        return false;
    const auto rows = rowsOf(db->query(QStringLiteral("select * from im_message where msgNo=?"), {text(msgNo)}));
    return rows && !rows->isEmpty();
}

std::optional<QSet<QString>> TLIMDBManager::selectExistingMessageNumbers(const QStringList& numbers) {
    auto db = database();
    if (!db)
        return std::nullopt;
    // The numbers travel as one JSON array: one statement for any count.
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(numbers)).toJson(QJsonDocument::Compact));
    // json_each turns the array into rows. Asked for "a", "b" and "c" with only "b" stored, the
    // answer is the set of "b"; an empty list gives an empty set.
    const auto rows = rowsOf(db->query(
        QStringLiteral("select distinct msgNo from im_message where msgNo in (select value from json_each(?))"),
        {Value(list)}));
    if (!rows)
        return std::nullopt;
    QSet<QString> held;
    for (const Database::Row& row : *rows)
        held.insert(textColumn(row, QStringLiteral("msgNo")));
    return held;
}

// Compares uid and type alone: a contact whose name or avatar changed still counts as stored.
bool TLIMDBManager::isContactExists(const TLContact& contact) {
    auto db = database();
    if (!db)
        return false;
    const auto rows = rowsOf(db->query(kSelectContact, {text(contact.uid), text(contact.type)}));
    return rows && !rows->isEmpty();
}

void TLIMDBManager::async(std::function<void()> block) {
    // On the database's queue the block takes its turn with the asynchronous reads. Without a
    // database it runs on the global queue, so it is not lost, but store calls inside it must then
    // expect to fail.
    if (auto db = database()) {
        db->async([block = std::move(block)](Database&) { block(); });
        return;
    }
    os::globalQueue().async(std::move(block));
}

// Runs `block` as one transaction; true means that it answered true, none of its statements failed
// and the transaction itself succeeded. Calls may nest, as when insertConversation() uses
// increaseConversationPrimaryKey(): each level has its own mark.
bool TLIMDBManager::inTransaction(const std::function<bool(TLIMDBManager& store)>& block) {
    auto db = database();
    if (!db)
        return false;
    const std::optional<os::Error> outcome = db->transaction([&](Database&) -> std::optional<os::Error> {
        StoreTransaction transaction;
        // The enclosing level's mark is kept aside and put back after the block, so later
        // statements of the outer block are counted there again.
        StoreTransaction* outer = activeTransaction;
        activeTransaction = &transaction;
        const bool answered = block(*this);
        activeTransaction = outer;
        // Both are needed: a block may ignore a failed statement and answer true, or refuse with
        // false though no statement failed.
        if (answered && !transaction.failed)
            return std::nullopt;
        // A failed statement spoils the outer transaction too. A plain false does not: the outer
        // block sees the answer and decides for itself.
        if (outer && transaction.failed)
            outer->failed = true;
        // Returning an error is how the block asks for the rollback; callers of inTransaction()
        // see it as false.
        return os::Error(Database::kErrorDomain, 0, {{os::kLocalizedDescriptionKey, QStringLiteral("rolled back")}});
    });
    return !outcome;
}
