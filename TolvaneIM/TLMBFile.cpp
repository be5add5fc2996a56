#include "TolvaneIM/TLMBFile.h"

#include "TolvaneIM/TLIMRecordValues.h"
#include "os/foundation/NumberConversion.h"

#include <QJsonDocument>

using namespace tl_im_values;

namespace {
const QString kFilePathKey = QStringLiteral("f");
const QString kDurationKey = QStringLiteral("d");

// The duration as stored: a text or a number; anything else is not kept.
QJsonValue durationValue(const QJsonValue& value) {
    return value.isString() || value.isDouble() ? value : QJsonValue(QJsonValue::Undefined);
}
}  // namespace

const QString TLMBFile::kArchiveClassName = QStringLiteral("TLMBFile");

TLMBFile::TLMBFile() : audioDuration(QJsonValue::Undefined) { registerArchiveClass(); }

void TLMBFile::registerArchiveClass() {
    static const bool registered = [] {
        os::KeyedArchiver::registerClass(kArchiveClassName, [] { return std::make_shared<TLMBFile>(); });
        return true;
    }();
    (void)registered;
}

qint64 TLMBFile::audioDurationMilliseconds() const {
    if (audioDuration.isDouble())
        return os::clampedInteger<qint64>(audioDuration.toDouble());
    if (audioDuration.isString())
        return os::integerValueOfText(audioDuration.toString());
    return 0;
}

QJsonValue TLMBFile::objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    // Numbers stay numbers in this record.
    return valueOrNilForKey(key, dictionary);
}

std::shared_ptr<TLMBFile> TLMBFile::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    const QJsonObject object = dictionary.toObject();
    auto file = std::make_shared<TLMBFile>();
    file->filePath = textOf(objectOrNilForKey(kFilePathKey, object));
    file->audioDuration = durationValue(objectOrNilForKey(kDurationKey, object));
    return file;
}

std::shared_ptr<TLMBFile> TLMBFile::modelObjectWithJsonString(const QString& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return nullptr;
    return modelObjectWithDictionary(document.object());
}

QJsonObject TLMBFile::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putText(dictionary, kFilePathKey, filePath);
    putValue(dictionary, kDurationKey, audioDuration);
    return dictionary;
}

QString TLMBFile::description() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Indented));
}

QString TLMBFile::jsonString() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Compact));
}

std::shared_ptr<TLMBFile> TLMBFile::copy() const {
    auto copied = std::make_shared<TLMBFile>();
    copied->filePath = filePath;
    copied->audioDuration = audioDuration;
    return copied;
}

QJsonObject TLMBFile::encodeWithCoder() const { return dictionaryRepresentation(); }

bool TLMBFile::decodeWithCoder(const QJsonObject& fields, int) {
    filePath = archivedText(fields, kFilePathKey);
    audioDuration = durationValue(fields.value(kDurationKey));
    return true;
}
