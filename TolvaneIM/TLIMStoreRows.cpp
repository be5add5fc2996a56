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

const QString& conversationColumns() {
    static const QString columns = QStringLiteral(
        "uid, convNo, targetId, targetName, avatar, laterMsg, type, unRead, createdTime, updatedTime");
    return columns;
}

std::shared_ptr<TLConversation> ConversationReader::operator()(const Cursor& row) {
    auto conversation = std::make_shared<TLConversation>();
    conversation->uid = textAt(row, CUid);
    conversation->convNo = textAt(row, CConvNo);
    conversation->targetId = textAt(row, CTargetId);
    conversation->targetName = textAt(row, CTargetName);
    conversation->avatar = textAt(row, CAvatar);
    conversation->laterMsg = textAt(row, CLaterMsg);
    conversation->type = m_type.read(row, CType);
    conversation->unRead = row.integer(CUnRead);
    conversation->createdTime = textAt(row, CCreatedTime);
    conversation->updatedTime = textAt(row, CUpdatedTime);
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
