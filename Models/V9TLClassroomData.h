#pragma once

#include "Models/TLClassroomDataCore.h"

// The second generation keeps services and teachers as the JSON objects
// that arrive; a "service" that is not a list fails the classroom.
struct TLClassroomSecondGeneration {
    using ServiceList = QJsonArray;
    using TeacherList = QJsonArray;

    template <class Self, auto Field>
    static void addServiceField(TLSchemaBuilder<Self>& builder) {
        builder.template field<Field>(QStringLiteral("service"));
    }
};

// The smaller classroom record of the second screen generation, which also
// fills the classroom columns of its explore page.
class V9TLClassroomData : public TLClassroomDataCore<V9TLClassroomData, TLClassroomSecondGeneration> {
public:
    static TLModelSchema buildModelSchema();

    // sharedClient, REST GET "classrooms/discovery/columns" ("orderType",
    // "categoryId", "showCount"), no token: "resources" and "total".
    static void requestExploreClassroomDataWithParams(const QVariantMap& params, ClassroomsTotalCallback callback);
    // sharedClient, REST GET "classrooms/%@": the whole reply.
    static void requestDetailsClassroomDataWithClassroomId(const QString& classroomId, const QString& userToken,
                                                           ClassroomCallback callBack);
    // sharedClient, older mobile API GET "ClassRoom/myClassRooms": "data", no total.
    static void requestClassroomDataByuser(const QString& userToken, const QVariantMap& params,
                                           ClassroomsCallback callback);
};
