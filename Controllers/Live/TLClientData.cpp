/*
 * Maps one client record of a live room from JSON and fetches it from the service. The schema
 * stores the reply's fields as text, the request hands the mapped record or the error to the
 * caller's block, and the ban flag is read from its text form afterwards.
 */
#include "Controllers/Live/TLClientData.h"

#include "Controllers/Live/TLLiveService.h"

TLModelSchema TLClientData::buildModelSchema() {
    using S = TLClientData;
    // One conversion shared by the plain fields, for values that come as a number or as text.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLClientData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::appId>(QStringLiteral("appId"), text)
        .field<&S::accountId>(QStringLiteral("accountId"), text)
        .field<&S::roomNo>(QStringLiteral("roomNo"), text)
        .field<&S::clientId>(QStringLiteral("clientId"), text)
        .field<&S::clientName>(QStringLiteral("clientName"), text)
        .field<&S::role>(QStringLiteral("role"), text)
        .custom<&S::ban>(QStringLiteral("ban"), QStringLiteral("ban"),
                         [](const QJsonValue& raw, QString& field) {
                             // The flag is kept as text whatever its JSON type: true and the
                             // number 1 both become "1", and a string stays as it is.
                             if (raw.isBool())
                                 field = raw.toBool() ? QStringLiteral("1") : QStringLiteral("0");
                             else if (raw.isDouble())
                                 field = QString::number(raw.toDouble());
                             else if (raw.isString())
                                 field = raw.toString();
                             // Null returns true without touching the field; an array, an object
                             // or an undefined value returns false.
                             return raw.isNull() || raw.isBool() || raw.isDouble() || raw.isString();
                         })
        .field<&S::lastLoginTime>(QStringLiteral("lastLoginTime"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::updatedTime>(QStringLiteral("updatedTime"), text)
        .build();
}

bool TLClientData::isBanned() const {
    // A ban of "2" or an empty one reads as not banned; "TRUE" counts, since case is ignored.
    return ban == QLatin1String("1") || ban.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void TLClientData::requestClientInfoWithUrl(const QString& url, const QString& token, const QString& roomNo,
                                            const QString& clientId, Block block) {
    // Calling an empty std::function throws, so the check comes before the reply handler captures
    // it.
    if (!block)
        return;
    tl_live::requestLiveService(tl_live::roomAddress(url, roomNo, {QStringLiteral("clients"), clientId}), token,
                                [block = std::move(block)](QJsonValue reply, std::optional<os::Error> error) {
                                    if (error) {
                                        block(nullptr, std::move(error));
                                        return;
                                    }
                                    block(TLClientData::modelFromJSON(reply), std::nullopt);
                                });
}
