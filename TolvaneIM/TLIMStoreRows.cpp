/*
 * Turns the rows of a store query into message, conversation and contact records, reading columns
 * by their place in the select lists given here. Texts that tend to repeat go through
 * RepeatedText, which hands out one shared string for equal bytes. Conversations can also go
 * through RereadConversations, which recognises rows unchanged since the read before and refills
 * records nobody else holds any more. A read through it starts with beginRead(), then handles the
 * rows in order, because a row's place is the count of rows handed out so far.
 */
#include "TolvaneIM/TLIMStoreRows.h"

#include <QAnyStringView>
#include <QUtf8StringView>

#include <atomic>
#include <cstring>

namespace tl_im_store_rows {

namespace {

// A column without a text gives a null QString, not an empty one.
QString textAt(const Cursor& row, int column) {
    std::optional<QString> value = row.text(column);
    return value ? std::move(*value) : QString();
}

// The columns of each select list, in its order.
enum MessageColumn { MId, MUid, MConvNo, MFromId, MFromName, MToId, MToName, MMsg, MMsgNo, MTime, MStatus };
// The order must match conversationColumns() name by name, and CUpdatedTime must stay last because
// the column count is derived from it.
enum ConversationColumn {
    CUid,
    CConvNo,
    CTargetId,
    CTargetName,
    CAvatar,
    CLaterMsg,
    CType,
    CUnRead,
    CCreatedTime,
    CUpdatedTime
};
// Matches contactColumns() place by place; a column added to one must be added to the other.
enum ContactColumn { KUid, KConvNo, KNickName, KAvatar, KAbout, KType };

}  // namespace

// Compares the column's raw UTF-8 with the strings remembered, so a repeated value is neither
// decoded nor allocated again. A new value replaces the slot filled longest ago.
QString RepeatedText::read(const Cursor& row, int column) {
    const std::optional<QByteArrayView> bytes = row.textBytes(column);
    // Numbers and NULL as every other column reads them.
    if (!bytes)
        return textAt(row, column);
    const QUtf8StringView utf8(bytes->data(), bytes->size());
    for (const QString& seen : m_seen) {
        // A slot not yet used is null and would compare equal to an empty text, turning that text
        // into a null one.
        if (!seen.isNull() && QAnyStringView::equal(seen, utf8))
            return seen;
    }
    QString& slot = m_seen[m_next];
    m_next = (m_next + 1) % m_seen.size();
    slot = QString::fromUtf8(*bytes);
    return slot;
}

// Moves every list one read back: the rows kept by the last read become those to compare with, and
// the records it handed out wait one more read before they become spare. The third read can thus
// refill the records of the first.
void RereadConversations::beginRead() {
    // What freeEarlierReads() did not get to (a read answered in place).
    m_last.clear();
    m_spare.clear();
    m_last.swap(m_next);
    m_next.reserve(m_last.size());
    m_shift = 0;
    // The order of the two swaps matters: the older records must move to m_spare before the last
    // read's take their place.
    m_spare.swap(m_handedOutBefore);
    m_handedOutBefore.swap(m_handedOut);
    m_handedOut.reserve(m_handedOutBefore.size());
}

namespace {
using Kind = Cursor::Kind;
constexpr std::size_t kNumberBytes = 8;
static_assert(sizeof(qint64) == kNumberBytes && sizeof(double) == kNumberBytes);

// Moves `at` past the bytes only when they match, and checks the length left first so that the
// comparison stays within the encoding.
bool hasSameBytes(const char*& at, const char* end, const void* bytes, std::size_t size) {
    if (std::size_t(end - at) < size || std::memcmp(at, bytes, size) != 0)
        return false;
    at += size;
    return true;
}
}  // namespace

// Each column: its kind, then an integer's or a real's bytes, or a text's or
// a blob's length and bytes.
std::string RereadConversations::encodedFields() const {
    std::string columns;
    for (const Cursor::Field& field : m_fields) {
        columns.push_back(char(field.kind));
        switch (field.kind) {
        case Kind::Null:
            break;
        case Kind::Integer:
            columns.append(reinterpret_cast<const char*>(&field.integer), kNumberBytes);
            break;
        case Kind::Real:
            columns.append(reinterpret_cast<const char*>(&field.real), kNumberBytes);
            break;
        case Kind::Text:
        case Kind::Blob: {
            // The length goes first so that neighbouring texts cannot run together: "ab", "c" and
            // "a", "bc" would otherwise have the same text bytes.
            const qint64 size = field.bytes.size();
            columns.append(reinterpret_cast<const char*>(&size), kNumberBytes);
            columns.append(field.bytes.data(), std::size_t(size));
            break;
        }
        }
    }
    return columns;
}

// Walks the stored encoding in step with the current row's fields, so an unchanged row is
// recognised without building a second encoding. It must follow the layout of encodedFields()
// exactly.
bool RereadConversations::sameFields(const std::string& columns) const {
    const char* at = columns.data();
    const char* const end = at + columns.size();
    for (const Cursor::Field& field : m_fields) {
        const char kind = char(field.kind);
        if (!hasSameBytes(at, end, &kind, 1))
            return false;
        switch (field.kind) {
        case Kind::Null:
            break;
        case Kind::Integer:
            if (!hasSameBytes(at, end, &field.integer, kNumberBytes))
                return false;
            break;
        case Kind::Real:
            // Reals are compared by their bytes, so 0.0 and -0.0 count as different; the row is
            // then simply not recognised.
            if (!hasSameBytes(at, end, &field.real, kNumberBytes))
                return false;
            break;
        case Kind::Text:
        case Kind::Blob: {
            const qint64 size = field.bytes.size();
            if (!hasSameBytes(at, end, &size, kNumberBytes) ||
                !hasSameBytes(at, end, field.bytes.data(), std::size_t(size)))
                return false;
            break;
        }
        }
    }
    // Bytes left over mean that the kept row held more than this one.
    return at == end;
}

// Loads the row into m_fields, which sameFields() and encodedFields() both work on, and looks for
// it among the last read's rows. Null means that no kept row matched at the places tried.
std::shared_ptr<const RereadConversations::Kept> RereadConversations::find(const Cursor& row) {
    for (int column = 0; column < m_columns; ++column)
        m_fields[std::size_t(column)] = row.field(column);
    const std::ptrdiff_t at = std::ptrdiff_t(m_next.size());
    const std::ptrdiff_t lastRows = std::ptrdiff_t(m_last.size());
    // Where the rows before went, then one either way of the same place.
    for (const std::ptrdiff_t candidate : {at + m_shift, at, at - 1, at + 1}) {
        if (candidate >= 0 && candidate < lastRows && sameFields(m_last[std::size_t(candidate)]->columns)) {
            m_shift = candidate - at;
            return m_last[std::size_t(candidate)];
        }
    }
    return nullptr;
}

namespace {
// The same text: one string (a changed string is a new one while the
// store's record shares it), or two nulls.
bool sameString(const QString& a, const QString& b) {
    // Comparing addresses avoids reading the texts. Equal texts in different buffers count as
    // different, which costs handOut() an assignment but never leaves an old value in place.
    return a.isNull() == b.isNull() && a.size() == b.size() && a.constData() == b.constData();
}

// Covers the ten fields that fill() sets; a field added there must be added here, or a change to
// it in a reused record would go unnoticed.
bool sameRecord(const TLConversation& a, const TLConversation& b) {
    return a.unRead == b.unRead && sameString(a.uid, b.uid) && sameString(a.convNo, b.convNo) &&
           sameString(a.targetId, b.targetId) && sameString(a.targetName, b.targetName) &&
           sameString(a.avatar, b.avatar) && sameString(a.laterMsg, b.laterMsg) && sameString(a.type, b.type) &&
           sameString(a.createdTime, b.createdTime) && sameString(a.updatedTime, b.updatedTime);
}
}  // namespace

// Gives the caller a record of its own, copied from the kept one, so that changes made to it do
// not reach the record later reads rely on. A spare still held elsewhere is left alone and a new
// record is made, as for a row beyond the spares.
std::shared_ptr<TLConversation> RereadConversations::handOut(std::shared_ptr<const Kept> kept) {
    const std::size_t at = m_handedOut.size();
    std::shared_ptr<TLConversation> record;
    // Held by nothing but this store: the screen has let go of it (its
    // last release came before this acquire), so it may be filled again.
    if (at < m_spare.size() && m_spare[at] && m_spare[at].use_count() == 1) {
        // use_count() gives no ordering between threads by itself; the fence does that before the
        // record is read and written.
        std::atomic_thread_fence(std::memory_order_acquire);
        record = std::move(m_spare[at]);
        if (!sameRecord(*record, kept->record))
            *record = kept->record;
    } else {
        record = std::make_shared<TLConversation>(kept->record);
    }
    m_next.push_back(std::move(kept));
    m_handedOut.push_back(record);
    return record;
}

// For use after a read's last row: find() and handOut() draw on both lists. m_next and m_handedOut
// stay, as the next read needs them.
void RereadConversations::freeEarlierReads() {
    m_last.clear();
    m_spare.clear();
}

const QString& messageColumns() {
    static const QString columns =
        QStringLiteral("id, uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status");
    return columns;
}

// The conversation number and the sender and receiver fields share strings between rows, each with
// its own memory of recent values; the remaining texts are decoded row by row.
std::shared_ptr<TLMessage> MessageReader::operator()(const Cursor& row) {
    auto message = std::make_shared<TLMessage>();
    message->storeRowId = row.integer(MId);
    message->uId = textAt(row, MUid);
    message->convNo = m_convNo.read(row, MConvNo);
    message->fromId = m_fromId.read(row, MFromId);
    message->fromName = m_fromName.read(row, MFromName);
    message->toId = m_toId.read(row, MToId);
    message->toName = m_toName.read(row, MToName);
    // A message without a text keeps its default `msg` instead of getting an empty one.
    if (std::optional<QString> msg = row.text(MMsg))
        message->msg = QJsonValue(*msg);
    message->msgNo = textAt(row, MMsgNo);
    message->time = textAt(row, MTime);
    message->status = int(row.integer(MStatus));
    return message;
}

// Columns count from 0, so the last one, 9, gives 10.
int conversationColumnCount() { return CUpdatedTime + 1; }

const QString& conversationColumns() {
    static const QString columns = QStringLiteral(
        "uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, createdTime, updatedTime");
    return columns;
}

std::shared_ptr<TLConversation> ConversationReader::operator()(const Cursor& row) {
    if (!m_cache) {
        auto conversation = std::make_shared<TLConversation>();
        fill(*conversation, row);
        return conversation;
    }
    // The cache is turned over at the first row, so a query without rows leaves it as it was. It
    // happens once per reader, so each read needs a reader of its own.
    if (!m_begun) {
        m_cache->beginRead();
        m_begun = true;
    }
    return m_cache->read(row, [this](TLConversation& conversation, const Cursor& r) { fill(conversation, r); });
}

// Assigns every column, NULL ones included, so nothing of an earlier row stays in the record.
void ConversationReader::fill(TLConversation& conversation, const Cursor& row) {
    conversation.uid = textAt(row, CUid);
    conversation.convNo = textAt(row, CConvNo);
    conversation.targetId = textAt(row, CTargetId);
    conversation.targetName = m_targetName.read(row, CTargetName);
    conversation.avatar = textAt(row, CAvatar);
    conversation.laterMsg = m_laterMsg.read(row, CLaterMsg);
    conversation.type = m_type.read(row, CType);
    conversation.unRead = row.integer(CUnRead);
    conversation.createdTime = textAt(row, CCreatedTime);
    conversation.updatedTime = textAt(row, CUpdatedTime);
}

const QString& contactColumns() {
    static const QString columns = QStringLiteral("uid, convNo, nickName, avatar, about, type");
    return columns;
}

// Contacts are returned by value and bypass the conversation cache; only the type shares its
// string between rows.
TLContact ContactReader::operator()(const Cursor& row) {
    TLContact contact;
    contact.uid = textAt(row, KUid);
    contact.convNo = textAt(row, KConvNo);
    contact.nickName = textAt(row, KNickName);
    contact.avatar = textAt(row, KAvatar);
    contact.about = textAt(row, KAbout);
    contact.type = m_type.read(row, KType);
    return contact;
}

}  // namespace tl_im_store_rows
