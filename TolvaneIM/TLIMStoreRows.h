#pragma once

#include "TolvaneIM/TLContact.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMessage.h"
#include "os/store/Database.h"

#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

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
    // Enough for the kinds of conversation, which come in any order.
    std::array<QString, 8> m_seen;
    std::size_t m_next = 0;
};

// The texts of the last read of a list that is read again and again (the
// messages tab reads every conversation at each message that comes in): a
// row read again shares the strings made for it the time before, so a read
// of unchanged rows makes no strings and its caller, dropping the list it
// replaces, frees none. A row is found again by its key column near its
// last place (a conversation moved to the top shifts the rows above its
// old place by one). Every call runs on the store's queue, one read at a
// time; it keeps the last read's texts.
class RereadTexts {
public:
    explicit RereadTexts(int columns) : m_columns(columns) {}
    void beginRead();
    // Starts the read's next row: finds the last read's row of the same key.
    void beginRow(const Cursor& row, int keyColumn);
    // A text the last read's row lacks comes from `repeated` when given.
    QString read(const Cursor& row, int column, RepeatedText* repeated = nullptr);

private:
    struct Field {
        QString text;
        qint64 number = 0;
        bool isNumber = false;
    };
    bool sameKey(const Cursor& row, int keyColumn, std::size_t lastRow) const;

    int m_columns;
    std::vector<Field> m_last, m_next;
    std::ptrdiff_t m_lastRow = -1;  // the last read's row matching the current one, -1 for none
    std::ptrdiff_t m_shift = 0;     // its place against the current row's
    std::size_t m_row = 0;          // rows of the read so far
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
int conversationColumnCount();
// Numbers in the text fields (uid, targetId, the times) as their decimal
// text, unRead as an integer. Names and previews repeat from row to row (a
// teacher's courses, "[图片]"): those are shared rather than made again.
class ConversationReader {
public:
    // Without a cache, texts repeated within the read are still shared.
    explicit ConversationReader(RereadTexts* cache = nullptr) : m_cache(cache) {}
    std::shared_ptr<TLConversation> operator()(const Cursor& row);

private:
    QString text(const Cursor& row, int column);
    QString repeated(RepeatedText& seen, const Cursor& row, int column);

    RereadTexts* m_cache;
    bool m_begun = false;
    RepeatedText m_type, m_targetName, m_laterMsg;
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
