/*
 * Reads and writes the small JSON object that describes an uploaded voice file, from a dictionary,
 * from JSON text or from an archive. The duration keeps the kind it came with, text or number, and
 * becomes an integer only when audioDurationMilliseconds is asked. Both reading paths pass it
 * through the same filter, so other kinds of value end up as undefined.
 */
#include "TolvaneIM/TLMBFile.h"

#include "TolvaneIM/TLIMRecordValues.h"
#include "os/foundation/NumberConversion.h"

using namespace tl_im_values;

namespace {
const QString kDurationKey = QStringLiteral("d");

const TextField<TLMBFile> kMBFileTextFields[] = {
    {QStringLiteral("f"), &TLMBFile::filePath},
};

// The duration as stored: a text or a number; anything else is not kept.
QJsonValue durationValue(const QJsonValue& value) {
    return value.isString() || value.isDouble() ? value : QJsonValue(QJsonValue::Undefined);
}
}  // namespace

const QString TLMBFile::kArchiveClassName = QStringLiteral("TLMBFile");

// The text "3200" and the number 3200 both give 3200; an undefined duration falls through to 0.
qint64 TLMBFile::audioDurationMilliseconds() const {
    if (audioDuration.isDouble())
        return os::clampedInteger<qint64>(audioDuration.toDouble());
    if (audioDuration.isString())
        return os::integerValueOfText(audioDuration.toString());
    return 0;
}

// Hides the shared version for this class, so the unqualified call in modelObjectWithDictionary
// comes here and a numeric duration is not turned into text.
QJsonValue TLMBFile::objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    return valueOrNilForKey(key, dictionary);
}

std::shared_ptr<TLMBFile> TLMBFile::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    const QJsonObject object = dictionary.toObject();
    auto file = std::make_shared<TLMBFile>();
    readTextFields(*file, object, kMBFileTextFields);
    // Looked up first and filtered after: a boolean, array or object under the key leaves the
    // duration undefined, and the record is still made.
    file->audioDuration = durationValue(objectOrNilForKey(kDurationKey, object));
    return file;
}

std::shared_ptr<TLMBFile> TLMBFile::modelObjectWithJsonString(const QString& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Text that does not parse gives a null document, which is no object either, so bad JSON and a
    // JSON array both end here.
    if (!document.isObject())
        return nullptr;
    return modelObjectWithDictionary(document.object());
}

QJsonObject TLMBFile::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putTextFields(dictionary, *this, kMBFileTextFields);
    putValue(dictionary, kDurationKey, audioDuration);
    return dictionary;
}

QString TLMBFile::jsonString() const { return jsonText(dictionaryRepresentation(), QJsonDocument::Compact); }

std::shared_ptr<TLMBFile> TLMBFile::copy() const {
    auto copied = std::make_shared<TLMBFile>();
    copyTextFields(*copied, *this, kMBFileTextFields);
    copied->audioDuration = audioDuration;
    return copied;
}

QJsonObject TLMBFile::encodeWithCoder() const { return dictionaryRepresentation(); }

bool TLMBFile::decodeWithCoder(const QJsonObject& fields, int) {
    decodeTextFields(*this, fields, kMBFileTextFields);
    // Filtered again because an archive is outside input too; a value of another kind is dropped
    // without failing the decoding.
    audioDuration = durationValue(fields.value(kDurationKey));
    return true;
}
