#include "TolvaneIM/TLIMStoreRows.h"

#include <QAnyStringView>
#include <QUtf8StringView>

namespace tl_im_store_rows {

namespace {

QString textAt(const Cursor& row, int column) {
    std::optional<QString> value = row.text(column);
    return value ? std::move(*value) : QString();
}

// The columns of each select list, in its order.
enum MessageColumn { MId, MUid, MConvNo, MFromId, MFromName, MToId, MToName, MMsg, MMsgNo, MTime, MStatus };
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
enum ContactColumn { KUid, KConvNo, KNickName, KAvatar, KAbout, KType };

}  // namespace

QString RepeatedText::read(const Cursor& row, int column) {
    const std::optional<QByteArrayView> bytes = row.textBytes(column);
    // Numbers and NULL as every other column reads them.
    if (!bytes)
        return textAt(row, column);
    const QUtf8StringView utf8(bytes->data(), bytes->size());
    for (const QString& seen : m_seen) {
        if (!seen.isNull() && QAnyStringView::equal(seen, utf8))
            return seen;
    }
    QString& slot = m_seen[m_next];
    m_next = (m_next + 1) % m_seen.size();
    slot = QString::fromUtf8(*bytes);
    return slot;
}

void RereadTexts::beginRead() {
    m_last = std::move(m_next);
    m_next.clear();
    m_next.reserve(m_last.size());
    m_row = 0;
    m_shift = 0;
    m_lastRow = -1;
}

bool RereadTexts::sameKey(const Cursor& row, int keyColumn, std::size_t lastRow) const {
    const Field& key = m_last[lastRow * std::size_t(m_columns) + std::size_t(keyColumn)];
    const std::optional<QByteArrayView> bytes = row.textBytes(keyColumn);
    if (bytes)
        return !key.isNumber && !key.text.isNull() &&
               QAnyStringView::equal(QUtf8StringView(bytes->data(), bytes->size()), key.text);
    return row.isInteger(keyColumn) && key.isNumber && key.number == row.integer(keyColumn);
}

void RereadTexts::beginRow(const Cursor& row, int keyColumn) {
    const std::size_t lastRows = m_last.size() / std::size_t(m_columns);
    m_lastRow = -1;
    const std::ptrdiff_t at = std::ptrdiff_t(m_row);
    // Where the rows before went, then one either way of the same place.
    for (const std::ptrdiff_t candidate : {at + m_shift, at, at - 1, at + 1}) {
        if (candidate >= 0 && std::size_t(candidate) < lastRows && sameKey(row, keyColumn, std::size_t(candidate))) {
            m_lastRow = candidate;
            m_shift = candidate - at;
            break;
        }
    }
    m_next.resize(m_next.size() + std::size_t(m_columns));
    ++m_row;
}

QString RereadTexts::read(const Cursor& row, int column, RepeatedText* repeated) {
    Field& field = m_next[(m_row - 1) * std::size_t(m_columns) + std::size_t(column)];
    const Field* last =
        m_lastRow >= 0 ? &m_last[std::size_t(m_lastRow) * std::size_t(m_columns) + std::size_t(column)] : nullptr;
    if (const std::optional<QByteArrayView> bytes = row.textBytes(column)) {
        if (last && !last->isNumber && !last->text.isNull() &&
            QAnyStringView::equal(QUtf8StringView(bytes->data(), bytes->size()), last->text))
            field.text = last->text;
        else
            field.text = repeated ? repeated->read(row, column) : QString::fromUtf8(*bytes);
    } else if (row.isInteger(column)) {
        field.isNumber = true;
        field.number = row.integer(column);
        field.text = last && last->isNumber && last->number == field.number ? last->text : textAt(row, column);
    } else {
        // NULL, reals and blobs as every other column reads them.
        return textAt(row, column);
    }
    return field.text;
}

const QString& messageColumns() {
    static const QString columns =
        QStringLiteral("id, uid, convNo, fromId, fromName, toId, toName, msg, msgNo, time, status");
    return columns;
}

std::shared_ptr<TLMessage> MessageReader::operator()(const Cursor& row) {
    auto message = std::make_shared<TLMessage>();
    message->storeRowId = row.integer(MId);
    message->uId = textAt(row, MUid);
    message->convNo = m_convNo.read(row, MConvNo);
    message->fromId = m_fromId.read(row, MFromId);
    message->fromName = m_fromName.read(row, MFromName);
    message->toId = m_toId.read(row, MToId);
    message->toName = m_toName.read(row, MToName);
    if (std::optional<QString> msg = row.text(MMsg))
        message->msg = QJsonValue(*msg);
    message->msgNo = textAt(row, MMsgNo);
    message->time = textAt(row, MTime);
    message->status = int(row.integer(MStatus));
    return message;
}

int conversationColumnCount() { return CUpdatedTime + 1; }

const QString& conversationColumns() {
    static const QString columns = QStringLiteral(
        "uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, createdTime, updatedTime");
    return columns;
}

QString ConversationReader::text(const Cursor& row, int column) {
    return m_cache ? m_cache->read(row, column) : textAt(row, column);
}

QString ConversationReader::repeated(RepeatedText& seen, const Cursor& row, int column) {
    return m_cache ? m_cache->read(row, column, &seen) : seen.read(row, column);
}

std::shared_ptr<TLConversation> ConversationReader::operator()(const Cursor& row) {
    if (m_cache && !m_begun) {
        m_cache->beginRead();
        m_begun = true;
    }
    if (m_cache)
        m_cache->beginRow(row, CConvNo);
    auto conversation = std::make_shared<TLConversation>();
    conversation->uid = text(row, CUid);
    conversation->convNo = text(row, CConvNo);
    conversation->targetId = text(row, CTargetId);
    conversation->targetName = repeated(m_targetName, row, CTargetName);
    conversation->avatar = text(row, CAvatar);
    conversation->laterMsg = repeated(m_laterMsg, row, CLaterMsg);
    conversation->type = repeated(m_type, row, CType);
    conversation->unRead = row.integer(CUnRead);
    conversation->createdTime = text(row, CCreatedTime);
    conversation->updatedTime = text(row, CUpdatedTime);
    return conversation;
}

const QString& contactColumns() {
    static const QString columns = QStringLiteral("uid, convNo, nickName, avatar, about, type");
    return columns;
}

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
