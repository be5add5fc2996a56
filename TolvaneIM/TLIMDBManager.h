#pragma once

#include "TolvaneIM/TLContact.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMessage.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace os::store {
class Database;
}
namespace tl_im_store_rows {
class RereadConversations;
}

// The IM message store of the current school and user: the tables
// "im_message", "im_conv" and "im_contacts" of one SQLite file.
//
// Every operation runs on the file's own serial queue (os::store::Database)
// and sees the effects of every call that returned before it, whatever the
// calling thread. Each move of a conversation to the top (the check, the
// renumbering and the write of id 1) is one transaction. Writes answer
// whether they succeeded, queries null when they failed; without a path, or
// with a file that cannot be opened, every operation fails.
class TLIMDBManager {
public:
    using Messages = QList<std::shared_ptr<TLMessage>>;
    using Conversations = QList<std::shared_ptr<TLConversation>>;

    // The singleton; made on first use with no path set.
    static TLIMDBManager* sharedManager();
    // Drops the singleton; the next sharedManager() is a new store object.
    static void resetManager();

    // The store's file name for the school and user configured when the
    // singleton was made: "<school API host>_<user id>.sqlite".
    const QString& databaseFileName() const { return m_databaseFileName; }
    // That file in Documents: the path the message manager sets.
    QString databaseFilePathInDocuments() const;

    // Keeps the path and creates the tables that are missing.
    void setDatabasePath(const QString& path);
    QString databasePath() const;
    // The database on the path, or null (no path, or not openable).
    std::shared_ptr<os::store::Database> database() const;
    void createTables();

    bool insertMessage(const TLMessage& message);
    // Finds the row by the message's uId or msgNo.
    bool updateMessage(const TLMessage& message);
    // False, writing nothing, when the convNo is stored already; otherwise
    // the conversation comes first in the list.
    bool insertConversation(const TLConversation& conversation);
    // By convNo, or by targetId and type without one; the place stays.
    bool updateConversation(const TLConversation& conversation);
    // Empties the preview of the conversation stored under `convNo`, as a
    // history clear leaves it, on the store's queue; `answer` runs on the
    // main thread: written (also when no such conversation is stored), or
    // false when the store could not be read or written.
    void clearConversationPreview(const QString& convNo, std::function<void(bool written)> answer);
    // Moves the message's conversation to the top and takes the name
    // (toName when isSent, else fromName), avatar, preview, time and one
    // more unread for a received message.
    bool updateConversationByMessage(const TLMessage& message, bool isSent);
    // Frees position 1 (nothing when the message's conversation has it).
    void increaseConversationPrimaryKey(const TLMessage* message);
    bool insertContact(const TLContact& contact);
    // Updates the contact with the same uid and type, or inserts it; false
    // when nothing is given.
    bool updateContact(const TLContact* contact);

    // msgNo of the newest 1000 messages that have one, oldest first.
    std::optional<QStringList> selectLatestMessageNumbers();
    std::optional<Messages> selectMessagesByConversationNo(const QString& convNo);
    // Up to `limit` messages of the conversation stored before the one whose
    // storeRowId is `beforeRowId` (before none when 0: the newest), oldest
    // first: a chat's last page, then the page above its oldest shown row.
    std::optional<Messages> selectMessagesBefore(const QString& convNo, qint64 beforeRowId, int limit);
    // The same read on the store's queue; `answer` runs on the main thread.
    void selectMessagesBefore(const QString& convNo, qint64 beforeRowId, int limit,
                              std::function<void(std::optional<Messages>)> answer);
    std::optional<Conversations> selectConversationByNo(const QString& convNo);
    // Most recently active first.
    std::optional<Conversations> selectConversations();
    // The same read on the store's queue; `answer` runs on the main thread.
    void selectConversations(std::function<void(std::optional<Conversations>)> answer);
    // A null `contactId` selects every contact of the type.
    std::optional<QList<TLContact>> selectContactById(const QString& contactId, const QString& type);

    // The conversation's row alone, for every caller: its messages stay
    // (deleteMessagesWithConvNo clears them), and a later message of the
    // conversation brings the row back.
    bool deleteConversationByNo(const QString& convNo);
    bool deleteConversationById(const QString& targetId, const QString& type);
    bool deleteMessagesWithConvNo(const QString& convNo);
    // False when no conversation has that target.
    bool deleteMessagesWithTargetId(const QString& targetId, const QString& type);

    bool isConversationExists(const QString& convNo);
    bool isMessageExists(const QString& msgNo);
    // Which of `numbers` the store holds, in one pass over the messages.
    std::optional<QSet<QString>> selectExistingMessageNumbers(const QStringList& numbers);
    bool isContactExists(const TLContact& contact);

    // Runs `block` as one transaction: every operation it calls joins it;
    // committed when the block answers true, rolled back whole otherwise
    // (and when a write inside fails). The filing of an offline batch uses it.
    bool inTransaction(const std::function<bool(TLIMDBManager& store)>& block);
    // Queues `block` on the store's serial queue and returns at once: it runs
    // after every operation called or queued before it, and the operations
    // it calls run inside it. Without a database it runs on the global
    // queue, where every operation fails. The message manager files every
    // received message this way, in the order they came.
    void async(std::function<void()> block);

private:
    TLIMDBManager();
    // The conversation list's last reads, for the file on the path.
    std::shared_ptr<tl_im_store_rows::RereadConversations> conversationReads() const;

    QString m_databaseFileName;
    mutable std::mutex m_mutex;
    QString m_databasePath;
    mutable std::shared_ptr<os::store::Database> m_database;
    mutable std::shared_ptr<tl_im_store_rows::RereadConversations> m_conversationReads;
};
