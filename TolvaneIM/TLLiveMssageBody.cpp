/*
 * Converts a live-room chat body between its JSON dictionary, its archive form and the record. One
 * table of text fields drives all these conversions, while the payload in data is handled apart
 * because it is a JSON value and not a text. The text from jsonString is what the live client puts
 * into an outgoing message.
 */
#include "TolvaneIM/TLLiveMssageBody.h"

#include "TolvaneIM/TLIMArchiveValues.h"
#include "TolvaneIM/TLIMRecordValues.h"

using namespace tl_im_values;

namespace {
const QString kDataKey = QStringLiteral("data");

const TextField<TLLiveMssageBody> kLiveBodyTextFields[] = {
    {QStringLiteral("convNo"), &TLLiveMssageBody::convNo},
    {QStringLiteral("type"), &TLLiveMssageBody::type},
    {QStringLiteral("clientId"), &TLLiveMssageBody::clientId},
    {QStringLiteral("clientName"), &TLLiveMssageBody::clientName},
    {QStringLiteral("role"), &TLLiveMssageBody::role},
    {QStringLiteral("time"), &TLLiveMssageBody::time},
};

// The whole text has to be a decimal number: "102001" gives 102001, while "102001a", an empty text
// or one too large for 64 bits gives 0.
qint64 orderTypeOf(const QString& type) {
    bool ok = false;
    const qint64 value = type.toLongLong(&ok);
    return ok ? value : 0;
}
}  // namespace

const QString TLLiveMssageBody::kArchiveClassName = QStringLiteral("TLLiveMssageBody");

std::shared_ptr<TLLiveMssageBody> TLLiveMssageBody::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    const QJsonObject object = dictionary.toObject();
    auto body = std::make_shared<TLLiveMssageBody>();
    readTextFields(*body, object, kLiveBodyTextFields);
    body->data = objectOrNilForKey(kDataKey, object);
    body->liveMessageOrderType = orderTypeOf(body->type);
    return body;
}

QJsonObject TLLiveMssageBody::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putTextFields(dictionary, *this, kLiveBodyTextFields);
    // liveMessageOrderType is not written, since reading the dictionary derives it from type
    // again.
    putValue(dictionary, kDataKey, data);
    return dictionary;
}

QString TLLiveMssageBody::jsonString() const { return jsonText(dictionaryRepresentation(), QJsonDocument::Compact); }

std::shared_ptr<TLLiveMssageBody> TLLiveMssageBody::copy() const { return std::make_shared<TLLiveMssageBody>(*this); }

QJsonObject TLLiveMssageBody::encodeWithCoder() const {
    QJsonObject fields;
    putTextFields(fields, *this, kLiveBodyTextFields);
    // Stored with the archive helper rather than putValue; decodeWithCoder reads it back with the
    // matching archivedValue, so the two have to change together.
    tl_im_archive::putArchivedValue(fields, kDataKey, data);
    return fields;
}

bool TLLiveMssageBody::decodeWithCoder(const QJsonObject& fields, int) {
    // Handed to archivedValue, so the payload alone decides the result; the text fields have no
    // way to fail the decoding.
    bool ok = true;
    decodeTextFields(*this, fields, kLiveBodyTextFields);
    data = tl_im_archive::archivedValue(fields, kDataKey, &ok);
    return ok;
}
