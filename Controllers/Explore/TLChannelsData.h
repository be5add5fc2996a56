#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLCourseInfoData.h"

#include <QList>
#include <QString>

#include <memory>

// One channel column of the first generation's explore page: a titled list
// of course sets, live courses or classrooms as the school configures it.
// A classroom column's records carry the classroom's identifier in `courseId`.
class TLChannelsData : public TLModel<TLChannelsData> {
public:
    QString title;
    QString type;  // "course", "live" or "classroom"
    QString orderType;
    QString showCount;
    QString categoryId;
    QList<std::shared_ptr<TLCourseInfoData>> data;

    static TLModelSchema buildModelSchema();

    using ListCallback = tl_catalog::ListCallback<TLChannelsData>;
    // REST GET "app/channels" on sharedClientV4, no token, no parameters: a
    // bare list. (nothing, error) after a failed request or a list that
    // does not map.
    static void requestChannelsDatasCallback(ListCallback callback);
};
