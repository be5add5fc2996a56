/*
 * Maps user objects and runs the login, registration and user lookup requests. The schema expects
 * the user under "user" with the token beside it, which is how login replies arrive; replies that
 * are bare user objects are wrapped into that shape first, so one schema serves both. The three
 * login-like requests share one reply handler, which also rejects replies that name no user. The
 * lookups check the reply's shape themselves before mapping.
 */
#include "Models/TLUserData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLRecordReply.h"

#include <QJsonArray>
#include <QJsonObject>

// The keys are paths into the reply: {"user": {"id": "7"}, "token": "t"} gives userIdentifier "7"
// and token "t". Fields added with stored have no reply key here, so a plain user reply leaves
// them at their defaults.
TLModelSchema TLUserData::buildModelSchema() {
    using S = TLUserData;
    // Builds the nested path, so user("id") is "user.id". A new user field needs this prefix,
    // while a value beside the user object, like the token, must go without it.
    auto user = [](const char* key) { return QStringLiteral("user.") + QLatin1String(key); };
    return TLSchemaBuilder<S>(QStringLiteral("TLUserData"))
        .field<&S::userIdentifier>(QStringLiteral("userIdentifier"), user("id"))
        .field<&S::createdTime>(QStringLiteral("createdTime"), user("createdTime"))
        .field<&S::roles>(QStringLiteral("roles"), user("roles"))
        .field<&S::currentIp>(QStringLiteral("currentIp"), user("currentIp"))
        .field<&S::mediumAvatar>(QStringLiteral("mediumAvatar"), user("mediumAvatar"))
        .field<&S::type>(QStringLiteral("type"), user("type"))
        .field<&S::title>(QStringLiteral("title"), user("title"))
        .field<&S::largeAvatar>(QStringLiteral("largeAvatar"), user("largeAvatar"))
        .field<&S::nickname>(QStringLiteral("nickname"), user("nickname"))
        .field<&S::email>(QStringLiteral("email"), user("email"))
        .field<&S::about>(QStringLiteral("about"), user("about"))
        .field<&S::avatar>(QStringLiteral("avatar"), user("avatar"))
        .field<&S::vip>(QStringLiteral("vip"), user("vip"))
        .field<&S::weibo>(QStringLiteral("weibo"), user("weibo"))
        .field<&S::setup>(QStringLiteral("setup"), user("setup"))
        .field<&S::classProperty>(QStringLiteral("classProperty"), user("classProperty"))
        .field<&S::company>(QStringLiteral("company"), user("company"))
        .field<&S::indirectPromote>(QStringLiteral("indirectPromote"), user("indirectPromote"))
        .field<&S::locked>(QStringLiteral("locked"), user("locked"))
        .field<&S::payPasswordSalt>(QStringLiteral("payPasswordSalt"), user("payPasswordSalt"))
        .field<&S::follower>(QStringLiteral("follower"), user("follower"))
        .field<&S::consecutivePasswordErrorTimes>(QStringLiteral("consecutivePasswordErrorTimes"),
                                                  user("consecutivePasswordErrorTimes"))
        .field<&S::weixin>(QStringLiteral("weixin"), user("weixin"))
        .field<&S::following>(QStringLiteral("following"), user("following"))
        .field<&S::idcard>(QStringLiteral("idcard"), user("idcard"))
        .field<&S::verifiedMobile>(QStringLiteral("verifiedMobile"), user("verifiedMobile"))
        .field<&S::birthday>(QStringLiteral("birthday"), user("birthday"))
        .field<&S::site>(QStringLiteral("site"), user("site"))
        .field<&S::truename>(QStringLiteral("truename"), user("truename"))
        .field<&S::payPassword>(QStringLiteral("payPassword"), user("payPassword"))
        .field<&S::city>(QStringLiteral("city"), user("city"))
        .field<&S::school>(QStringLiteral("school"), user("school"))
        .field<&S::directPromote>(QStringLiteral("directPromote"), user("directPromote"))
        .field<&S::iam>(QStringLiteral("iam"), user("iam"))
        .field<&S::mobile>(QStringLiteral("mobile"), user("mobile"))
        .field<&S::emailVerified>(QStringLiteral("emailVerified"), user("emailVerified"))
        .field<&S::job>(QStringLiteral("job"), user("job"))
        .field<&S::lockDeadline>(QStringLiteral("lockDeadline"), user("lockDeadline"))
        .field<&S::promoteKey>(QStringLiteral("promoteKey"), user("promoteKey"))
        .field<&S::lastPasswordFailTime>(QStringLiteral("lastPasswordFailTime"), user("lastPasswordFailTime"))
        .field<&S::consum>(QStringLiteral("consum"), user("consum"))
        .field<&S::gender>(QStringLiteral("gender"), user("gender"))
        .field<&S::qq>(QStringLiteral("qq"), user("qq"))
        .field<&S::uri>(QStringLiteral("uri"), user("uri"))
        .field<&S::signature>(QStringLiteral("signature"), user("signature"))
        .field<&S::userRoleType>(QStringLiteral("userRoleType"), user("userRoleType"))
        .field<&S::token>(QStringLiteral("token"), QStringLiteral("token"))
        .stored<&S::smallAvatar>(QStringLiteral("smallAvatar"))
        .stored<&S::sectionNumber>(QStringLiteral("sectionNumber"))
        .build();
}

// A bare {"id": "7"} becomes {"user": {"id": "7"}}, which the paths of the schema can then read.
// The token stays empty, since nothing is placed at the top level beside "user".
std::shared_ptr<TLUserData> TLUserData::modelFromUserObject(const QJsonValue& object,
                                                            std::optional<os::Error>* error) {
    // No user and no error: the error argument is left untouched, so a caller that needs to tell a
    // missing object from a mapping failure must look at both.
    if (object.isUndefined() || object.isNull())
        return nullptr;
    return modelFromJSON(QJsonObject{{QStringLiteral("user"), object}}, error);
}

namespace {

// A reply that maps but names nobody (no "user" object, or one without an
// id): the login failed, with the server's message when it sent one.
os::Error loginWithoutUserError(const QJsonValue& reply) {
    // Only the domain, code and details of this mapping error are reused, so a login without a
    // user looks like other mapping failures to code that checks them.
    os::Error mapping = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                            QStringLiteral("TLUserData: the login reply names no user"));
    // Qt gives an empty object for a reply that is no object and an empty string for a message
    // that is no string, so odd replies end in the fallback text as well.
    const QString message = reply.toObject().value(QStringLiteral("message")).toString();
    // The details are copied and extended, which keeps what the mapping error already carried; an
    // existing "message" would be replaced.
    QVariantMap userInfo = mapping.userInfo();
    userInfo.insert(QStringLiteral("message"), message.isEmpty() ? QStringLiteral("登录失败") : message);
    return os::Error(mapping.domain(), mapping.code(), userInfo);
}

// The whole reply is the user (its "user" object and its "token").
TLNetAPIClient::Callback loginReplyHandler(TLUserData::LoginCallback callback) {
    return [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
        // The callback is optional and defaults to an empty std::function, which throws when
        // called.
        if (!callback)
            return;
        // The result is passed on without a move because the check below reads it again.
        TLMappedRecord<TLUserData> mapped = TLMapRecordReply<TLUserData>(result, std::move(error));
        // Mapping alone does not prove a login: {"message": "wrong password"} maps to a model with
        // empty fields. The check runs only when there is no error yet, so an earlier error is
        // passed on unchanged instead of being replaced by this one.
        if (mapped.model && !mapped.error &&
            (!result.toObject().value(QStringLiteral("user")).isObject() || mapped.model->userIdentifier.isEmpty())) {
            callback(nullptr, QString(), loginWithoutUserError(result));
            return;
        }
        // Copied before the call below moves the model out. Argument order is unspecified in C++,
        // so reading the token inside that call could meet a pointer that is already empty.
        const QString token = mapped.model ? mapped.model->token : QString();
        callback(std::move(mapped.model), token, std::move(mapped.error));
    };
}

}  // namespace

void TLUserData::loginParameters(const QVariantMap& params, LoginCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(QStringLiteral("User/login"), params, TLNetAPIClient::POST,
                                                           loginReplyHandler(std::move(callback)));
}

void TLUserData::registParameters(const QVariantMap& params, LoginCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(QStringLiteral("User/regist"), params, TLNetAPIClient::POST,
                                                           loginReplyHandler(std::move(callback)));
}

// Takes another request method than the two above but ends in the same handler, so a bind reply
// must also contain a user with an id to count as a login.
void TLUserData::bindOpenLoginParameters(const QVariantMap& params, LoginCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(QStringLiteral("users/bind_login"), QString(), params,
                                                              TLNetAPIClient::POST,
                                                              loginReplyHandler(std::move(callback)));
}

// The reply here is the user itself, without the "user" wrapper or a token, so the login handler
// would reject it.
void TLUserData::requestUserDataByID(const QString& userId, Callback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("User/getUserInfo"), QVariantMap{{QStringLiteral("userId"), userId}}, TLNetAPIClient::POST,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            if (!callback)
                return;
            // Checked before the shape, so that a failed request reports its own error and not the
            // complaint about a missing user object.
            if (error) {
                callback(nullptr, error);
                return;
            }
            // The bare user object: a list or a scalar is not one.
            if (!result.isObject()) {
                callback(nullptr, TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                                      QStringLiteral("TLUserData: the reply is no user object")));
                return;
            }
            // The error is empty at this point and receives a mapping failure. The result is known
            // to be an object, so the silent null for missing values cannot occur. Unlike a login,
            // a user without an id is not rejected here.
            auto user = modelFromUserObject(result, &error);
            callback(user, error);
        });
}

void TLUserData::requestClassroomTeachersParamters(const QVariantMap& params, ListCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("ClassRoom/getTeachers"), params, TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            if (!callback)
                return;
            if (error) {
                callback({}, error);
                return;
            }
            // Without this check toArray would turn another kind of reply into an empty list, and
            // a bad reply would look like a classroom without teachers.
            if (!result.isArray()) {
                callback({}, TLModelMappingError(TLModelMappingErrorCode::MissingJSONArray,
                                                 QStringLiteral("TLUserData: the teachers reply is no list")));
                return;
            }
            // An element that does not map is left out; the others still arrive.
            QList<std::shared_ptr<TLUserData>> teachers;
            // The order of the reply is kept, but positions can shift: [{"id": "1"}, null, 5,
            // {"id": "2"}] gives two teachers, the second at index 1.
            for (const QJsonValue element : result.toArray()) {
                if (!element.isObject())
                    continue;
                // No error pointer is passed, so the reason why an element failed to map is
                // dropped along with it.
                if (auto teacher = modelFromUserObject(element))
                    teachers.append(std::move(teacher));
            }
            // Skipped elements are not reported. Even when none could be mapped, the callback gets
            // an empty list and no error.
            callback(teachers, std::nullopt);
        });
}
