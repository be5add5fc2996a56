/*
 * Maps the JSON of an article category onto text fields and requests the list of categories. The
 * schema sends some keys through a number-or-text conversion and others through integerText, which
 * reduces them to whole-number text. The request passes its reply through the shared list mapping
 * on its way to the caller's callback.
 */
#include "Controllers/Chat/TLArticleCateData.h"

#include "os/foundation/NumberConversion.h"

QString TLArticleCateData::integerText(const QJsonValue& value) {
    // Doubles beyond the qint64 range are clamped, so the conversion cannot overflow.
    if (value.isDouble())
        return QString::number(os::clampedInteger<qint64>(value.toDouble()));
    if (value.isString())
        return QString::number(os::integerValueOfText(value.toString()));
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Null, missing, array and object values end here as a null string, distinct from "0".
    return QString();
}

TLModelSchema TLArticleCateData::buildModelSchema() {
    using S = TLArticleCateData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    // Reports success for every value, even one that integerText turned into a null string.
    const auto integer = [](const QJsonValue& raw, QString& field) {
        field = integerText(raw);
        return true;
    };
    return TLSchemaBuilder<S>(QStringLiteral("TLArticleCateData"))
        .field<&S::categoryId>(QStringLiteral("categoryId"), QStringLiteral("id"), text)
        .field<&S::code>(QStringLiteral("code"), text)
        .field<&S::name>(QStringLiteral("name"), text)
        .custom<&S::depth>(QStringLiteral("depth"), QStringLiteral("depth"), integer)
        .field<&S::parentId>(QStringLiteral("parentId"), text)
        .field<&S::weight>(QStringLiteral("weight"), text)
        .custom<&S::publishArticle>(QStringLiteral("publishArticle"), QStringLiteral("publishArticle"), integer)
        .custom<&S::published>(QStringLiteral("published"), QStringLiteral("published"), integer)
        .field<&S::seoTitle>(QStringLiteral("seoTitle"), text)
        .field<&S::seoKeyword>(QStringLiteral("seoKeyword"), text)
        .field<&S::seoDesc>(QStringLiteral("seoDesc"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .build();
}

void TLArticleCateData::requestArticleCategoryByUser(const QString& userToken, const QVariantMap& params,
                                                     ListCallback callback) {
    // The callback is moved into the mapper and must not be used here afterwards.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("article_categories"), userToken, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLArticleCateData>(TLListReplyShape::BareList, std::move(callback)));
}
