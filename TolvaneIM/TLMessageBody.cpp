#include "TolvaneIM/TLMessageBody.h"

#include "TolvaneIM/TLIMArchiveValues.h"
#include "TolvaneIM/TLIMRecordValues.h"

#include <QJsonDocument>

using namespace tl_im_values;

namespace {
const QString kTypeKey = QStringLiteral("t");
const QString kBodyKey = QStringLiteral("b");
const QString kDestinationKey = QStringLiteral("d");
const QString kSourceKey = QStringLiteral("s");
const QString kCreatedTimeKey = QStringLiteral("c");
const QString kVersionKey = QStringLiteral("v");
const QString kUIdKey = QStringLiteral("i");
}  // namespace

const QString TLMessageBody::kArchiveClassName = QStringLiteral("TLMessageBody");

TLMessageBody::TLMessageBody() : body(QJsonValue::Undefined) { registerArchiveClass(); }

void TLMessageBody::registerArchiveClass() {
    static const bool registered = [] {
        os::KeyedArchiver::registerClass(kArchiveClassName, [] { return std::make_shared<TLMessageBody>(); });
        TLMBTarget::registerArchiveClass();
        return true;
    }();
    (void)registered;
}

QJsonValue TLMessageBody::objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    return tl_im_values::objectOrNilForKey(key, dictionary);
}

std::shared_ptr<TLMessageBody> TLMessageBody::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    return modelObjectWithDictionary(dictionary.toObject());
}

std::shared_ptr<TLMessageBody> TLMessageBody::modelObjectWithDictionary(const QJsonObject& object) {
    auto messageBody = std::make_shared<TLMessageBody>();
    messageBody->type = textOf(objectOrNilForKey(kTypeKey, object));
    messageBody->body = objectOrNilForKey(kBodyKey, object);
    messageBody->destination = TLMBTarget::modelObjectWithDictionary(objectOrNilForKey(kDestinationKey, object));
    messageBody->source = TLMBTarget::modelObjectWithDictionary(objectOrNilForKey(kSourceKey, object));
    messageBody->createdTime = textOf(objectOrNilForKey(kCreatedTimeKey, object));
    messageBody->version = textOf(objectOrNilForKey(kVersionKey, object));
    messageBody->uId = textOf(objectOrNilForKey(kUIdKey, object));
    return messageBody;
}

QJsonObject TLMessageBody::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putText(dictionary, kTypeKey, type);
    putValue(dictionary, kBodyKey, body);
    if (destination)
        dictionary.insert(kDestinationKey, destination->dictionaryRepresentation());
    if (source)
        dictionary.insert(kSourceKey, source->dictionaryRepresentation());
    putText(dictionary, kCreatedTimeKey, createdTime);
    putText(dictionary, kVersionKey, version);
    putText(dictionary, kUIdKey, uId);
    return dictionary;
}

QString TLMessageBody::description() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Indented));
}

QString TLMessageBody::jsonString() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Compact));
}

std::shared_ptr<TLMessageBody> TLMessageBody::copy() const {
    auto copied = std::make_shared<TLMessageBody>();
    copied->type = type;
    copied->body = body;
    copied->destination = destination ? destination->copy() : nullptr;
    copied->source = source ? source->copy() : nullptr;
    copied->createdTime = createdTime;
    copied->version = version;
    copied->uId = uId;
    return copied;
}

QJsonObject TLMessageBody::encodeWithCoder() const {
    QJsonObject fields;
    putText(fields, kTypeKey, type);
    tl_im_archive::putArchivedValue(fields, kBodyKey, body);
    tl_im_archive::putArchivedRecord(fields, kDestinationKey, destination);
    tl_im_archive::putArchivedRecord(fields, kSourceKey, source);
    putText(fields, kCreatedTimeKey, createdTime);
    putText(fields, kVersionKey, version);
    putText(fields, kUIdKey, uId);
    return fields;
}

bool TLMessageBody::decodeWithCoder(const QJsonObject& fields, int) {
    bool ok = true;
    type = archivedText(fields, kTypeKey);
    body = tl_im_archive::archivedValue(fields, kBodyKey, &ok);
    destination = tl_im_archive::archivedRecord<TLMBTarget>(fields, kDestinationKey, &ok);
    source = tl_im_archive::archivedRecord<TLMBTarget>(fields, kSourceKey, &ok);
    createdTime = archivedText(fields, kCreatedTimeKey);
    version = archivedText(fields, kVersionKey);
    uId = archivedText(fields, kUIdKey);
    return ok;
}
