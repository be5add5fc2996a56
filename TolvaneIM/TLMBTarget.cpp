#include "TolvaneIM/TLMBTarget.h"

#include "TolvaneIM/TLIMRecordValues.h"

#include <QJsonDocument>

using namespace tl_im_values;

namespace {
const QString kIdKey = QStringLiteral("id");
const QString kTypeKey = QStringLiteral("type");
const QString kNickNameKey = QStringLiteral("nickname");
const QString kImageKey = QStringLiteral("image");
}  // namespace

const QString TLMBTarget::kArchiveClassName = QStringLiteral("TLMBTarget");

TLMBTarget::TLMBTarget() { registerArchiveClass(); }

void TLMBTarget::registerArchiveClass() {
    static const bool registered = [] {
        os::KeyedArchiver::registerClass(kArchiveClassName, [] { return std::make_shared<TLMBTarget>(); });
        return true;
    }();
    (void)registered;
}

QJsonValue TLMBTarget::objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    return tl_im_values::objectOrNilForKey(key, dictionary);
}

std::shared_ptr<TLMBTarget> TLMBTarget::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    const QJsonObject object = dictionary.toObject();
    auto target = std::make_shared<TLMBTarget>();
    target->uId = textOf(objectOrNilForKey(kIdKey, object));
    target->type = textOf(objectOrNilForKey(kTypeKey, object));
    target->nickName = textOf(objectOrNilForKey(kNickNameKey, object));
    target->image = textOf(objectOrNilForKey(kImageKey, object));
    return target;
}

QJsonObject TLMBTarget::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putText(dictionary, kIdKey, uId);
    putText(dictionary, kTypeKey, type);
    putText(dictionary, kNickNameKey, nickName);
    putText(dictionary, kImageKey, image);
    return dictionary;
}

QString TLMBTarget::description() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Indented));
}

std::shared_ptr<TLMBTarget> TLMBTarget::copy() const {
    auto copied = std::make_shared<TLMBTarget>();
    copied->uId = uId;
    copied->type = type;
    copied->nickName = nickName;
    copied->image = image;
    return copied;
}

QJsonObject TLMBTarget::encodeWithCoder() const { return dictionaryRepresentation(); }

bool TLMBTarget::decodeWithCoder(const QJsonObject& fields, int) {
    uId = archivedText(fields, kIdKey);
    type = archivedText(fields, kTypeKey);
    nickName = archivedText(fields, kNickNameKey);
    image = archivedText(fields, kImageKey);
    return true;
}
