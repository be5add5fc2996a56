#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>

// One discovery column of the second generation's explore page.
class TLECategoryData : public TLModel<TLECategoryData> {
public:
    QString resourcesIdentifier;
    QString showCount;
    QString title;
    QString categoryId;
    QString createdTime;
    QString updateTime;
    QString type;  // "course", "live" or "classroom"
    QString orderType;
    QString seq;

    static TLModelSchema buildModelSchema();

    using CategoriesCallback = tl_catalog::ListTotalCallback<TLECategoryData>;
    // REST GET "discovery_columns" on sharedClient, no token: "resources"
    // and "total" (0 without it).
    static void requestCategoryDataWithCallback(CategoriesCallback callback = {});
};
