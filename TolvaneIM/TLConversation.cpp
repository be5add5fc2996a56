#include "TolvaneIM/TLConversation.h"

#include "TolvaneIM/TLIMRecordValues.h"
#include "os/foundation/NumberConversion.h"

#include <QJsonDocument>

using namespace tl_im_values;

namespace {
const QString kUnReadKey = QStringLiteral("unRead");

struct TextField {
    QString key;
    QString TLConversation::*field;
};
const TextField kTextFields[] = {
    {QStringLiteral("uid"), &TLConversation::uid},
    {QStringLiteral("targetId"), &TLConversation::targetId},
    {QStringLiteral("targetName"), &TLConversation::targetName},
    {QStringLiteral("type"), &TLConversation::type},
    {QStringLiteral("convNo"), &TLConversation::convNo},
    {QStringLiteral("avatar"), &TLConversation::avatar},
    {QStringLiteral("laterMsg"), &TLConversation::laterMsg},
    {QStringLiteral("createdTime"), &TLConversation::createdTime},
    {QStringLiteral("updatedTime"), &TLConversation::updatedTime},
};

qint64 unReadOf(const QJsonValue& value) {
    if (value.isDouble())
        return os::clampedInteger<qint64>(value.toDouble());
    return value.isString() ? os::integerValueOfText(value.toString()) : 0;
}
}  // namespace

const QString TLConversation::kArchiveClassName = QStringLiteral("TLConversation");

TLConversation::TLConversation() { registerArchiveClass(); }

void TLConversation::registerArchiveClass() {
    static const bool registered = [] {
        os::KeyedArchiver::registerClass(kArchiveClassName, [] { return std::make_shared<TLConversation>(); });
        return true;
    }();
    (void)registered;
}

QJsonValue TLConversation::objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    return tl_im_values::objectOrNilForKey(key, dictionary);
}

std::shared_ptr<TLConversation> TLConversation::modelObjectWithDictionary(const QJsonValue& dictionary) {
    if (!dictionary.isObject())
        return nullptr;
    const QJsonObject object = dictionary.toObject();
    auto conversation = std::make_shared<TLConversation>();
    for (const TextField& f : kTextFields)
        (*conversation).*(f.field) = textOf(objectOrNilForKey(f.key, object));
    conversation->unRead = unReadOf(objectOrNilForKey(kUnReadKey, object));
    return conversation;
}

QJsonObject TLConversation::dictionaryRepresentation() const {
    QJsonObject dictionary;
    for (const TextField& f : kTextFields)
        putText(dictionary, f.key, this->*(f.field));
    dictionary.insert(kUnReadKey, static_cast<double>(unRead));
    return dictionary;
}

QString TLConversation::description() const {
    return QString::fromUtf8(QJsonDocument(dictionaryRepresentation()).toJson(QJsonDocument::Indented));
}

std::shared_ptr<TLConversation> TLConversation::copy() const {
    return std::make_shared<TLConversation>(*this);
}

QJsonObject TLConversation::encodeWithCoder() const { return dictionaryRepresentation(); }

bool TLConversation::decodeWithCoder(const QJsonObject& fields, int) {
    for (const TextField& f : kTextFields)
        this->*(f.field) = archivedText(fields, f.key);
    unRead = unReadOf(fields.value(kUnReadKey));
    return true;
}
