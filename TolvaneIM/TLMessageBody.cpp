/*
 * Moves a message body between the record, its JSON with one-letter keys and its archived form.
 * The four text fields go through one shared table in each direction, while the body value and the
 * two targets are handled one by one in each method. Both targets may be missing, and the writing
 * and copying methods allow for that.
 */
#include "TolvaneIM/TLMessageBody.h"

#include "TolvaneIM/TLIMArchiveValues.h"
#include "TolvaneIM/TLIMRecordValues.h"

using namespace tl_im_values;

namespace {
const QString kBodyKey = QStringLiteral("b");
const QString kDestinationKey = QStringLiteral("d");
const QString kSourceKey = QStringLiteral("s");

// Pairs each key with its member. Reading, writing, copying, encoding and decoding all walk this
// table, so a text field added here reaches all five; a field of another type needs its own line
// in each method.
const TextField<TLMessageBody> kMessageBodyTextFields[] = {
    {QStringLiteral("t"), &TLMessageBody::type},
    {QStringLiteral("c"), &TLMessageBody::createdTime},
    {QStringLiteral("v"), &TLMessageBody::version},
    {QStringLiteral("i"), &TLMessageBody::uId},
};
}  // namespace

const QString TLMessageBody::kArchiveClassName = QStringLiteral("TLMessageBody");

std::shared_ptr<TLMessageBody> TLMessageBody::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    return modelObjectWithDictionary(dictionary.toObject());
}

std::shared_ptr<TLMessageBody> TLMessageBody::modelObjectWithDictionary(const QJsonObject& object) {
    auto messageBody = std::make_shared<TLMessageBody>();
    readTextFields(*messageBody, object, kMessageBodyTextFields);
    messageBody->body = objectOrNilForKey(kBodyKey, object);
    messageBody->destination = TLMBTarget::modelObjectWithDictionary(objectOrNilForKey(kDestinationKey, object));
    messageBody->source = TLMBTarget::modelObjectWithDictionary(objectOrNilForKey(kSourceKey, object));
    return messageBody;
}

QJsonObject TLMessageBody::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putTextFields(dictionary, *this, kMessageBodyTextFields);
    putValue(dictionary, kBodyKey, body);
    // A missing target leaves its key out altogether, so the JSON has no "d" rather than an empty
    // one.
    if (destination)
        dictionary.insert(kDestinationKey, destination->dictionaryRepresentation());
    if (source)
        dictionary.insert(kSourceKey, source->dictionaryRepresentation());
    return dictionary;
}

QString TLMessageBody::jsonString() const { return jsonText(dictionaryRepresentation(), QJsonDocument::Compact); }

std::shared_ptr<TLMessageBody> TLMessageBody::copy() const {
    auto copied = std::make_shared<TLMessageBody>();
    copyTextFields(*copied, *this, kMessageBodyTextFields);
    copied->body = body;
    // The targets are held by shared pointers, so copying the pointer alone would let a change
    // through one body show in the other.
    copied->destination = destination ? destination->copy() : nullptr;
    copied->source = source ? source->copy() : nullptr;
    return copied;
}

QJsonObject TLMessageBody::encodeWithCoder() const {
    QJsonObject fields;
    putTextFields(fields, *this, kMessageBodyTextFields);
    tl_im_archive::putArchivedValue(fields, kBodyKey, body);
    tl_im_archive::putArchivedRecord(fields, kDestinationKey, destination);
    tl_im_archive::putArchivedRecord(fields, kSourceKey, source);
    return fields;
}

bool TLMessageBody::decodeWithCoder(const QJsonObject& fields, int) {
    // Shared by the three reads below. The text fields have no say in the result, and fields
    // already set stay set when false is returned.
    bool ok = true;
    decodeTextFields(*this, fields, kMessageBodyTextFields);
    body = tl_im_archive::archivedValue(fields, kBodyKey, &ok);
    destination = tl_im_archive::archivedRecord<TLMBTarget>(fields, kDestinationKey, &ok);
    source = tl_im_archive::archivedRecord<TLMBTarget>(fields, kSourceKey, &ok);
    return ok;
}
