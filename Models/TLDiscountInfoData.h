#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>

// A discount campaign of the school; the course page shows it over a
// discounted course set.
class TLDiscountInfoData : public TLModel<TLDiscountInfoData> {
public:
    QString discountId;  // JSON "id"
    QString name;
    QString type;
    QString startTime;
    QString endTime;
    QString itemType;
    QString itemCount;
    QString globalDiscount;
    QString status;

    static TLModelSchema buildModelSchema();

    using DiscountCallback = tl_catalog::RecordCallback<TLDiscountInfoData>;
    // sharedClientV4, REST GET "plugins/discount/discounts/%@", no token: the whole reply.
    static void requestDicscountInfoDataByDiscountId(const QString& discountId, DiscountCallback callBack = {});
};
