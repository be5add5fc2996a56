#include "TolvaneIM/TLMessage.h"

#include "TolvaneIM/TLIMArchiveValues.h"
#include "TolvaneIM/TLIMRecordValues.h"

#include <QJsonDocument>

using namespace tl_im_values;

namespace {
const QString kConvNoKey = QStringLiteral("convNo");
const QString kMsgNoKey = QStringLiteral("msgNo");
const QString kFromIdKey = QStringLiteral("fromId");
const QString kFromNameKey = QStringLiteral("fromName");
const QString kToNameKey = QStringLiteral("toName");
const QString kToIdKey = QStringLiteral("toId");
const QString kTimeKey = QStringLiteral("time");
const QString kMsgKey = QStringLiteral("msg");
const QString kCommandKey = QStringLiteral("cmd");

// The text fields with their keys, in declaration order.
struct TextField {
    const QString* key;
    QString TLMessage::*field;
};
const TextField kTextFields[] = {
    {&kConvNoKey, &TLMessage::convNo},  {&kMsgNoKey, &TLMessage::msgNo}, {&kFromIdKey, &TLMessage::fromId},
    {&kFromNameKey, &TLMessage::fromName}, {&kToNameKey, &TLMessage::toName}, {&kToIdKey, &TLMessage::toId},
    {&kTimeKey, &TLMessage::time},
};
}  // namespace

const QString TLMessage::kArchiveClassName = QStringLiteral("TLMessage");

TLMessage::TLMessage() : msg(QJsonValue::Undefined) { registerArchiveClass(); }

void TLMessage::registerArchiveClass() {
    static const bool registered = [] {
        os::KeyedArchiver::registerClass(kArchiveClassName, [] { return std::make_shared<TLMessage>(); });
        return true;
    }();
    (void)registered;
}

QJsonValue TLMessage::objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    return tl_im_values::objectOrNilForKey(key, dictionary);
}

std::shared_ptr<TLMessage> TLMessage::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    return modelObjectWithDictionary(dictionary.toObject());
}

std::shared_ptr<TLMessage> TLMessage::modelObjectWithDictionary(const QJsonObject& object) {
    auto message = std::make_shared<TLMessage>();
    for (const TextField& f : kTextFields)
        (*message).*(f.field) = textOf(objectOrNilForKey(*f.key, object));
    message->msg = objectOrNilForKey(kMsgKey, object);
    message->command = textOf(objectOrNilForKey(kCommandKey, object));
    return message;
}

std::shared_ptr<TLMessageBody> TLMessage::messageBody() const {
    if (msg.isObject())
        return TLMessageBody::modelObjectWithDictionary(msg.toObject());
    if (!msg.isString())
        return nullptr;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(msg.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return nullptr;
    return TLMessageBody::modelObjectWithDictionary(document.object());
}

QJsonObject TLMessage::dictionaryRepresentation() const {
    QJsonObject dictionary;
    for (const TextField& f : kTextFields)
        putText(dictionary, *f.key, this->*(f.field));
    putValue(dictionary, kMsgKey, msg);
    putText(dictionary, kCommandKey, command);
    return dictionary;
}

QString TLMessage::description() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Indented));
}

std::shared_ptr<TLMessage> TLMessage::copy() const {
    auto copied = std::make_shared<TLMessage>();
    for (const TextField& f : kTextFields)
        (*copied).*(f.field) = this->*(f.field);
    copied->msg = msg;
    copied->command = command;
    return copied;
}

QJsonObject TLMessage::encodeWithCoder() const {
    QJsonObject fields;
    for (const TextField& f : kTextFields)
        putText(fields, *f.key, this->*(f.field));
    tl_im_archive::putArchivedValue(fields, kMsgKey, msg);
    putText(fields, kCommandKey, command);
    return fields;
}

bool TLMessage::decodeWithCoder(const QJsonObject& fields, int) {
    bool ok = true;
    for (const TextField& f : kTextFields)
        this->*(f.field) = archivedText(fields, *f.key);
    msg = tl_im_archive::archivedValue(fields, kMsgKey, &ok);
    command = archivedText(fields, kCommandKey);
    return ok;
}
