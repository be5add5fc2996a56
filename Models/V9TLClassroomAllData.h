#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLVipLevelData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLMemberData.h"

#include <QList>
#include <QString>

#include <memory>

// Everything the second generation's classroom page needs at once, as the
// older mobile API answers "ClassRoom/getClassRoom". Maps all or nothing.
class V9TLClassroomAllData : public TLModel<V9TLClassroomAllData> {
public:
    std::shared_ptr<V9TLClassroomData> classroom;  // "classRoom", capital R
    std::shared_ptr<V9TLMemberData> member;        // the current user's membership
    QString vip;
    QList<std::shared_ptr<TLVipLevelData>> vipLevels;

    static TLModelSchema buildModelSchema();

    using BundleCallback = tl_catalog::RecordCallback<V9TLClassroomAllData>;
    // Older mobile API POST "ClassRoom/getClassRoom" {"id": classroomId} with
    // the given token: the whole reply.
    static void requestClassroomAllData(const QString& classroomId, const QString& user,
                                        BundleCallback callback = {});
};
