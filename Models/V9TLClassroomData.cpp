/*
 * Maps classrooms and fetches them in three ways. The explore columns are requested here and
 * mapped as a list with a total, while details and the user's own classrooms are handed on to
 * requestDetails and requestMyClassrooms, which the class shares with its base. The schema's
 * fields come from addSharedFields, so this class adds little more than its name.
 */
#include "Models/V9TLClassroomData.h"

TLModelSchema V9TLClassroomData::buildModelSchema() {
    TLSchemaBuilder<V9TLClassroomData> builder(QStringLiteral("V9TLClassroomData"));
    return addSharedFields(builder).build();
}

void V9TLClassroomData::requestExploreClassroomDataWithParams(const QVariantMap& params,
                                                              ClassroomsTotalCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("classrooms/discovery/columns"), QString(), params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<V9TLClassroomData>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}

void V9TLClassroomData::requestDetailsClassroomDataWithClassroomId(const QString& classroomId,
                                                                   const QString& userToken,
                                                                   ClassroomCallback callBack) {
    // The client is chosen here and passed in, whereas requestMyClassrooms below is given none.
    requestDetails(TLNetAPIClient::sharedClient(), classroomId, userToken, std::move(callBack));
}

void V9TLClassroomData::requestClassroomDataByuser(const QString& userToken, const QVariantMap& params,
                                                   ClassroomsCallback callback) {
    requestMyClassrooms(userToken, params, std::move(callback));
}
