#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>
#include <QVariantMap>

// One article category of the school: a title of the news account's
// bottom menu. Ids and numbers arrive as numbers or texts and are kept as
// their decimal text; `depth`, `publishArticle` and `published` hold the
// decimal text of their integer value ("1" for a top-level category) and
// stay absent when the reply has none.
class TLArticleCateData : public TLModel<TLArticleCateData> {
public:
    QString categoryId;  // "id"
    QString code;
    QString name;
    QString depth;
    QString parentId;
    QString weight;
    QString publishArticle;
    QString published;
    QString seoTitle;
    QString seoKeyword;
    QString seoDesc;
    QString createdTime;

    static TLModelSchema buildModelSchema();

    // The integer reading of a reply's value as decimal text: a number
    // without its fraction, a text's leading integer, true/false as 1/0;
    // absent for a missing or null value and for lists and objects.
    static QString integerText(const QJsonValue& value);

    using ListCallback = tl_catalog::ListCallback<TLArticleCateData>;
    // REST GET "article_categories" on sharedClient with the user's token;
    // the reply is a bare list. Not called back without a callback.
    static void requestArticleCategoryByUser(const QString& userToken, const QVariantMap& params,
                                             ListCallback callback = {});
};
