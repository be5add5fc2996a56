#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>

// A coupon the user may apply to an order: "minus" takes `rate` yuan off,
// "discount" charges `rate` tenths of the price. The order information
// lists the coupons an order accepts; the pay screen sends `code`.
class TLCouponsData : public TLModel<TLCouponsData> {
public:
    QString code;
    QString type;
    QString status;
    QString rate;
    QString userId;
    QString deadline;  // "yyyy-MM-dd'T'HH:mm:ssZZZZ"
    QString targetType;
    QString targetId;  // "0": valid for the whole school
    double fullDiscountPrice = 0;

    static TLModelSchema buildModelSchema();

    using CouponsCallback = tl_catalog::ListCallback<TLCouponsData>;
    // sharedClientV4, REST GET "plugins/coupon/coupons": the reply list.
    static void requestCouponsDataWithToken(const QString& token, CouponsCallback callback = {});
};
