#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>
#include <QVariantMap>

// One article of the school, as the news account fetches it: every field
// holds the reply's value, a number as its decimal text.
class TLArticleData : public TLModel<TLArticleData> {
public:
    QString articelId;  // "id"
    QString categoryId;
    QString title;
    QString body;
    QString thumb;
    QString originalThumb;
    QString picture;
    QString source;
    QString sourceUrl;
    QString status;
    QString featured;
    QString promoted;
    QString sticky;
    QString hits;
    QString postNum;
    QString upsNum;
    QString userId;
    QString publishedTime;
    QString createdTime;
    QString updatedTime;

    static TLModelSchema buildModelSchema();

    using ListCallback = tl_catalog::ListTotalCallback<TLArticleData>;
    // REST GET "articles" on sharedClient with the user's token and the
    // caller's parameters ("categoryId", "limit", "start"): "resources"
    // mapped, "total" read as an integer (0 without it). Not called back
    // without a callback.
    static void requestArticlesByUser(const QString& userToken, const QVariantMap& params, ListCallback callback = {});
};
