/*
 * Converts a chat message between JSON, archive and record, and opens its body on demand. The
 * envelope's texts go through one table, while msg stays a JSON value as received. messageBody and
 * liveMessageBody read that same value as two different record types; the caller chooses, since
 * nothing here checks which one fits.
 */
#include "TolvaneIM/TLMessage.h"

#include "TolvaneIM/TLIMArchiveValues.h"
#include "TolvaneIM/TLIMRecordValues.h"

using namespace tl_im_values;

namespace {
const QString kMsgKey = QStringLiteral("msg");

const TextField<TLMessage> kMessageTextFields[] = {
    {QStringLiteral("convNo"), &TLMessage::convNo},
    {QStringLiteral("msgNo"), &TLMessage::msgNo},
    {QStringLiteral("fromId"), &TLMessage::fromId},
    {QStringLiteral("fromName"), &TLMessage::fromName},
    {QStringLiteral("toName"), &TLMessage::toName},
    {QStringLiteral("toId"), &TLMessage::toId},
    {QStringLiteral("time"), &TLMessage::time},
    {QStringLiteral("cmd"), &TLMessage::command},
};
}  // namespace

const QString TLMessage::kArchiveClassName = QStringLiteral("TLMessage");

std::shared_ptr<TLMessage> TLMessage::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    return modelObjectWithDictionary(dictionary.toObject());
}

// Does the work for both overloads; a caller that already holds an object comes straight here and
// never gets null.
std::shared_ptr<TLMessage> TLMessage::modelObjectWithDictionary(const QJsonObject& object) {
    auto message = std::make_shared<TLMessage>();
    readTextFields(*message, object, kMessageTextFields);
    // Kept apart from the table because a body may be an object as well as text.
    message->msg = objectOrNilForKey(kMsgKey, object);
    return message;
}

std::shared_ptr<TLMessageBody> TLMessage::messageBody() const {
    // Takes msg as an object or as text holding one; anything else gives null. The body is built
    // anew at each call, so changes to it do not reach msg.
    const std::optional<QJsonObject> body = objectOrObjectText(msg);
    return body ? TLMessageBody::modelObjectWithDictionary(*body) : nullptr;
}

std::shared_ptr<TLLiveMssageBody> TLMessage::liveMessageBody() const {
    const std::optional<QJsonObject> body = objectOrObjectText(msg);
    return body ? TLLiveMssageBody::modelObjectWithDictionary(*body) : nullptr;
}

QJsonObject TLMessage::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putTextFields(dictionary, *this, kMessageTextFields);
    putValue(dictionary, kMsgKey, msg);
    return dictionary;
}

std::shared_ptr<TLMessage> TLMessage::copy() const {
    auto copied = std::make_shared<TLMessage>();
    copyTextFields(*copied, *this, kMessageTextFields);
    // Copied by hand, as the table covers only the text members.
    copied->msg = msg;
    return copied;
}

QJsonObject TLMessage::encodeWithCoder() const {
    QJsonObject fields;
    putTextFields(fields, *this, kMessageTextFields);
    // An object body has to survive archiving as well as a text one, hence the archive helper here
    // and its counterpart in decodeWithCoder.
    tl_im_archive::putArchivedValue(fields, kMsgKey, msg);
    return fields;
}

bool TLMessage::decodeWithCoder(const QJsonObject& fields, int) {
    bool ok = true;
    decodeTextFields(*this, fields, kMessageTextFields);
    msg = tl_im_archive::archivedValue(fields, kMsgKey, &ok);
    // False only when archivedValue reports that msg could not be restored; the texts are already
    // filled in by then.
    return ok;
}
