#pragma once

#include "TolvaneIM/TLContact.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMessage.h"
#include "os/store/Database.h"

#include <QString>

#include <array>
#include <memory>

// The IM store's rows as records, read by column index straight from the
// running statement (no row of values between, no look-up by name). Each
// select list names its table's columns in the order its reader reads them,
// so a file whose table has its columns in another order reads the same.
// A reader serves the rows of one query.
namespace tl_im_store_rows {

using Cursor = os::store::Database::Cursor;

// A text column whose values repeat from row to row (a chat's number, its
// two sides' ids and names; a conversation's type): a repeat of one of the
// last few texts shares that text instead of making it again.
class RepeatedText {
public:
    QString read(const Cursor& row, int column);

private:
    std::array<QString, 4> m_seen;
    std::size_t m_next = 0;
};

// "id, uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status"
const QString& messageColumns();
// uId from "uid", the other texts as text (a NULL msg stays absent), status
// as an integer and the row's id as storeRowId; command, content and avatar
// stay absent.
class MessageReader {
public:
    std::shared_ptr<TLMessage> operator()(const Cursor& row);

private:
    RepeatedText m_convNo, m_fromId, m_fromName, m_toId, m_toName;
};

// "uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead,
// createdTime, updatedTime"
const QString& conversationColumns();
// Numbers in the text fields (uid, targetId, the times) as their decimal
// text, unRead as an integer.
class ConversationReader {
public:
    std::shared_ptr<TLConversation> operator()(const Cursor& row);

private:
    RepeatedText m_type;
};

// "uid, convNo, nickName, avatar, about, type"
const QString& contactColumns();
class ContactReader {
public:
    TLContact operator()(const Cursor& row);

private:
    RepeatedText m_type;
};

}  // namespace tl_im_store_rows
