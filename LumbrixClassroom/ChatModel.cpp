/*
 * Maps a chat row's dictionary to model fields through a schema that ties each field to a key and
 * a conversion. Most fields take their own name as key; the few whose keys hold a colon go through
 * replacedKeyFromPropertyName. The flower count has its own conversion, because it must tell a
 * missing or unreadable count from a real zero. modelWithDictionary runs the mapping and passes on
 * any error.
 */
#include "LumbrixClassroom/ChatModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"

namespace {

// Texts the room may send as numbers (ids, times) are kept as their text.
TLConversion text() { return TLConversion::textFromNumberOrText(); }

// The flower count: a number, or the text of one (the room sends both);
// anything else is no count.
bool flowerCount(const QJsonValue& raw, QJsonValue& field) {
    // The field is cleared first, so whatever the branches below do not accept ends as Undefined.
    // The text " 3 " becomes the number 3, while "abc" stays Undefined.
    field = QJsonValue(QJsonValue::Undefined);
    if (raw.isDouble()) {
        field = raw;
    } else if (raw.isString()) {
        bool ok = false;
        const double value = raw.toString().trimmed().toDouble(&ok);
        if (ok)
            field = value;
    }
    // An unreadable count is still reported as success, so it does not count as a failed
    // conversion.
    return true;
}

}  // namespace

TLModelSchema ChatModel::buildModelSchema() {
    using S = ChatModel;
    const QHash<QString, QString> keys = replacedKeyFromPropertyName();
    // Looks up the key for a field and falls back to the field's own name: "vote_new" gives
    // "vote:new", and a name without an entry gives itself.
    auto key = [&keys](const char* name) {
        const QString field = QLatin1String(name);
        return keys.value(field, field);
    };
    return TLSchemaBuilder<S>(QStringLiteral("ChatModel"))
        .field<&S::avatar>(QStringLiteral("avatar"), text())
        .field<&S::chat>(QStringLiteral("chat"))
        .field<&S::gender>(QStringLiteral("gender"))
        .field<&S::msg>(QStringLiteral("msg"), text())
        .field<&S::nickname>(QStringLiteral("nickname"), text())
        .field<&S::role>(QStringLiteral("role"), text())
        .field<&S::time>(QStringLiteral("time"), text())
        .field<&S::sendtime>(QStringLiteral("sendtime"), text())
        .field<&S::uid>(QStringLiteral("uid"), text())
        .field<&S::vid>(QStringLiteral("vid"), text())
        .field<&S::isShow>(QStringLiteral("isShow"), text())
        .custom<&S::amount>(QStringLiteral("amount"), QStringLiteral("amount"), flowerCount)
        .field<&S::vote_new>(QStringLiteral("vote_new"), key("vote_new"), text())
        .field<&S::vote_pub>(QStringLiteral("vote_pub"), key("vote_pub"), text())
        .field<&S::lottery_stop>(QStringLiteral("lottery_stop"), key("lottery_stop"), text())
        .field<&S::broadcast>(QStringLiteral("broadcast"), text())
        .field<&S::chat_disable>(QStringLiteral("chat_disable"), key("chat_disable"), text())
        .field<&S::member_kick>(QStringLiteral("member_kick"), key("member_kick"), text())
        .field<&S::launch_nickname>(QStringLiteral("launch_nickname"), text())
        .field<&S::mess>(QStringLiteral("mess"), text())
        .field<&S::starttime>(QStringLiteral("starttime"), text())
        .field<&S::startTime>(QStringLiteral("startTime"), text())
        .build();
}

// An entry here takes effect only where the schema asks for it through key(); a new colon key
// needs both.
QHash<QString, QString> ChatModel::replacedKeyFromPropertyName() {
    return {{QStringLiteral("vote_new"), QStringLiteral("vote:new")},
            {QStringLiteral("vote_pub"), QStringLiteral("vote:pub")},
            {QStringLiteral("lottery_stop"), QStringLiteral("lottery:stop")},
            {QStringLiteral("chat_disable"), QStringLiteral("chat:disable")},
            {QStringLiteral("member_kick"), QStringLiteral("member:kick")}};
}

std::shared_ptr<ChatModel> ChatModel::modelWithDictionary(const QJsonObject& row, std::optional<os::Error>* error) {
    return modelFromJSON(row, error);
}

QJsonObject ChatModel::keyValues() const { return lumbrixKeyValues(*this); }
