/*
 * Names the membership schema and fetches one course membership. The POST carries the caller's
 * token and parameters, and mapWholeReply turns the reply into one record for the callback.
 */
#include "Models/V9TLMemberData.h"

TLModelSchema V9TLMemberData::buildModelSchema() { return memberSchema(QStringLiteral("V9TLMemberData")); }

void V9TLMemberData::requestCourseMemberDataByUser(const QString& user, const QVariantMap& parameter,
                                                   MemberCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getCourseMember"), user, parameter, TLNetAPIClient::POST,
        tl_catalog::mapWholeReply<V9TLMemberData>(std::move(callback)));
}
