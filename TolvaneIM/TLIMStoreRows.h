#pragma once

#include "TolvaneIM/TLContact.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLMessage.h"
#include "os/store/Database.h"

#include <QString>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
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

// The conversation list's last read, for a list read again and again (the
// messages tab reads every conversation at each message that comes in): a
// row whose every column is as it was then takes the record made for it
// (its strings shared, none made). A row is found again near its last place
// (a conversation moved to the top shifts the rows above its old place by
// one). The records handed out are kept for two reads more: the screen,
// dropping the list it replaces, frees none of them, and a record it has let
// go is filled again for the same place in a later read instead of freed and
// made anew. Every call runs on the store's queue, one read at a time.
class RereadConversations {
public:
    explicit RereadConversations(int columns) : m_columns(columns), m_fields(std::size_t(columns)) {}
    void beginRead();
    // Rows of the last read, asked before the next begins: what its list
    // may expect.
    qsizetype lastRowCount() const { return qsizetype(m_next.size()); }
    // The current row's record: the last read's for the same row, else one
    // that `fill` makes from the row.
    template <class Fill>
    std::shared_ptr<TLConversation> read(const Cursor& row, Fill&& fill) {
        std::shared_ptr<const Kept> same = find(row);
        if (!same) {
            auto made = std::make_shared<Kept>();
            made->columns = encodedFields();
            fill(made->record, row);
            same = std::move(made);
        }
        return handOut(std::move(same));
    }
    // Lets go of what the reads before the last one left: called once an
    // answer has gone, so that it costs the answer nothing.
    void freeEarlierReads();

private:
    struct Kept {
        std::string columns;  // every column's kind and value, as encodedFields() writes them
        TLConversation record;  // never handed out: the screen may change what it is handed
    };
    // Reads the row's columns into m_fields; the last read's same row.
    std::shared_ptr<const Kept> find(const Cursor& row);
    bool sameFields(const std::string& columns) const;
    std::string encodedFields() const;
    std::shared_ptr<TLConversation> handOut(std::shared_ptr<const Kept> kept);

    int m_columns;
    std::vector<Cursor::Field> m_fields;  // the current row's, in place
    std::vector<std::shared_ptr<const Kept>> m_last, m_next;
    std::ptrdiff_t m_shift = 0;  // where the rows before the current one were found, against their place
    // The records of this read and of the one before; those of the read
    // before that, to fill again where the screen has let go of them.
    std::vector<std::shared_ptr<TLConversation>> m_handedOut, m_handedOutBefore, m_spare;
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
    explicit ConversationReader(RereadConversations* cache = nullptr) : m_cache(cache) {}
    std::shared_ptr<TLConversation> operator()(const Cursor& row);

private:
    void fill(TLConversation& conversation, const Cursor& row);

    RereadConversations* m_cache;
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
