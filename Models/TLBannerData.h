#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>

// One poster of the explore page's carousel.
class TLBannerData : public TLModel<TLBannerData> {
public:
    QString url;     // address of the poster picture
    QString action;  // "course" opens a course, "webview" a page; other values open nothing
    QString params;  // the course identifier for "course", the page address for "webview"

    static TLModelSchema buildModelSchema();

    using BannersCallback = tl_catalog::ListCallback<TLBannerData>;
    // Older mobile API POST "School/getSchoolBanner", no token, no parameters:
    // the reply is the list; one poster that does not map fails it.
    static void requestBannerDataWithCallback(BannersCallback callback = {});
};
