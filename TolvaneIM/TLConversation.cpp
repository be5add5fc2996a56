/*
 * Converts conversations to and from JSON, both for dictionaries and for the archive coder. One
 * table of text fields drives reading, writing and decoding, while the unread count is handled
 * apart because it is a number. Encoding reuses dictionaryRepresentation(), so the two written
 * forms are the same and a change to one changes the other.
 */
#include "TolvaneIM/TLConversation.h"

#include "TolvaneIM/TLIMRecordValues.h"
#include "os/foundation/NumberConversion.h"

using namespace tl_im_values;

namespace {
const QString kUnReadKey = QStringLiteral("unRead");

// A text field listed here is read, written and decoded; one left out is silently lost in all
// three.
const TextField<TLConversation> kConversationTextFields[] = {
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

// Takes a number or its text, so 3 and "3" both count as 3; null, a boolean or a missing value
// gives 0. Numbers go through clampedInteger because a plain cast of a double outside the
// integer's range is undefined in C++.
qint64 unReadOf(const QJsonValue& value) {
    if (value.isDouble())
        return os::clampedInteger<qint64>(value.toDouble());
    return value.isString() ? os::integerValueOfText(value.toString()) : 0;
}
}  // namespace

const QString TLConversation::kArchiveClassName = QStringLiteral("TLConversation");

std::shared_ptr<TLConversation> TLConversation::modelObjectWithDictionary(const QJsonValue& dictionary) {
    // A value that is no object gives a null pointer, which callers must check; an object without
    // the keys still gives a conversation.
    if (!dictionary.isObject())
        return nullptr;
    const QJsonObject object = dictionary.toObject();
    auto conversation = std::make_shared<TLConversation>();
    readTextFields(*conversation, object, kConversationTextFields);
    conversation->unRead = unReadOf(objectOrNilForKey(kUnReadKey, object));
    return conversation;
}

QJsonObject TLConversation::dictionaryRepresentation() const {
    QJsonObject dictionary;
    putTextFields(dictionary, *this, kConversationTextFields);
    // JSON numbers are doubles here, exact for whole counts up to 2^53.
    dictionary.insert(kUnReadKey, static_cast<double>(unRead));
    return dictionary;
}

std::shared_ptr<TLConversation> TLConversation::copy() const {
    return std::make_shared<TLConversation>(*this);
}

QJsonObject TLConversation::encodeWithCoder() const { return dictionaryRepresentation(); }

// Fills this object in place and reports success even when keys are missing. The integer argument
// is ignored.
bool TLConversation::decodeWithCoder(const QJsonObject& fields, int) {
    decodeTextFields(*this, fields, kConversationTextFields);
    unRead = unReadOf(fields.value(kUnReadKey));
    return true;
}
