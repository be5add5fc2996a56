/*
 * Fetches a classroom page in one POST and maps the whole reply into a single record, with nested
 * records for the classroom, the membership and the VIP levels. The request hands its callback to
 * mapWholeReply, which answers it with the mapped record or an error.
 */
#include "Models/V9TLClassroomAllData.h"

TLModelSchema V9TLClassroomAllData::buildModelSchema() {
    using S = V9TLClassroomAllData;
    // A second name is given where the reply's key differs from the field's own name, as for
    // classroom.
    return TLSchemaBuilder<S>(QStringLiteral("V9TLClassroomAllData"))
        .field<&S::classroom>(QStringLiteral("classroom"), QStringLiteral("classRoom"))
        .field<&S::member>(QStringLiteral("member"))
        .field<&S::vip>(QStringLiteral("vip"))
        .field<&S::vipLevels>(QStringLiteral("vipLevels"))
        .build();
}

void V9TLClassroomAllData::requestClassroomAllData(const QString& classroomId, const QString& user,
                                                   BundleCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("ClassRoom/getClassRoom"), user, QVariantMap{{QStringLiteral("id"), classroomId}},
        TLNetAPIClient::POST, tl_catalog::mapWholeReply<V9TLClassroomAllData>(std::move(callback)));
}
