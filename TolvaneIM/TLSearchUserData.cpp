/*
 * Fetches the users who match a search and sorts them into three lists by nickname, mobile number
 * and QQ. The schema ties each reply key to its list and sends all three through readMatches,
 * which drops the logged-in user. The request wraps the caller's callback, so that it receives the
 * whole reply as one record.
 */
#include "TolvaneIM/TLSearchUserData.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "TolvaneIM/TLIMUserLists.h"

namespace {
// The user who searches is never one of the matches.
bool readMatches(const QJsonValue& raw, TLSearchUserData::Users& field) {
    // The user is looked up at reading time and may be null, hence the check before its identifier
    // is read.
    const std::shared_ptr<TLUserData>& me = TLConfig::sharedConfig()->userData();
    return TLIMReadUserList(raw, field, me ? me->userIdentifier : QString());
}
}  // namespace

TLModelSchema TLSearchUserData::buildModelSchema() {
    using S = TLSearchUserData;
    return TLSchemaBuilder<S>(QStringLiteral("TLSearchUserData"))
        .custom<&S::m_nickNameList>(QStringLiteral("nickNameList"), QStringLiteral("nickname"), &readMatches)
        .custom<&S::m_mobileList>(QStringLiteral("mobileList"), QStringLiteral("mobile"), &readMatches)
        .custom<&S::m_qqList>(QStringLiteral("qqList"), QStringLiteral("qq"), &readMatches)
        .build();
}

void TLSearchUserData::requestSearchUserData(const QVariantMap& params, const QString& token, Callback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(QStringLiteral("users"), token, params,
                                                               TLNetAPIClient::GET,
                                                               tl_catalog::mapWholeReply<TLSearchUserData>(std::move(callback)));
}
