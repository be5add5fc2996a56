/*
 * Asks the provider's site for what a live class needs before it can be joined, using form POSTs
 * with JSON replies. With a class id it goes straight to the login request; with only a room
 * number it first looks up the class id and then logs in with it. A successful login is written to
 * the user defaults and handed to completionHandler on the main queue, while failures go through
 * fail to errorHander as a numeric code. The callback of each request holds a shared pointer to
 * the helper, which keeps it alive until the reply is handled.
 */
#include "halvic/sdk/live/HVPBroadcastInitHelper.h"

#include "halvic/sdk/kit/HalvicKitHttps.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Fields = QList<QPair<QString, QString>>;

// The form fields that never reach a log line in the clear.
const QStringList kSecretFields = {QStringLiteral("password"), QStringLiteral("watchword"), QStringLiteral("k")};

// The comparison with this is strict: 1000000000 itself does not count, 1000000001 does.
constexpr int64_t kSmallestCustomUserID = 1000000000;

// All three places are filled in a single arg call, so a percent sign followed by a digit inside
// the domain is not taken for a placeholder.
QUrl siteUrl(const QString& domain, const QString& service, const char* operation)
{
    return QUrl(QStringLiteral("https://%1/%2/site/%3?").arg(domain, service, QString::fromLatin1(operation)));
}

// Result 1 is handled before this is called. A reply without a result reads as 0 and so gives 9.
unsigned loginErrorCode(int result)
{
    switch (result) {
    case 5: return 4;
    case 2: return 6;
    case 3: return 3;
    case 4: return 5;
    case 10: return 8;
    default: return 9;
    }
}

// A reply as a log line: its status and the named fields this helper reads,
// never the body, which may carry the site's tokens and keys. Addresses in
// it are left out for the same reason.
void logReply(const char* operation, int line, const hvkit::https::Reply& reply, const QVariantMap& fields,
              const QStringList& names)
{
    if (reply.transportError) {
        hvkit::log(operation, line, QStringLiteral("error: ") + reply.transportError->localizedDescription());
        return;
    }
    QStringList shown{QStringLiteral("status=%1").arg(reply.status)};
    // A missing field is shown as (none), which tells it apart from one that is present but empty.
    for (const QString& name : names)
        shown << name + QLatin1Char('=') + (fields.contains(name) ? fields.value(name).toString() : QStringLiteral("(none)"));
    hvkit::log(operation, line, shown.join(QStringLiteral(", ")));
}

}  // namespace

// The object has to belong to a shared_ptr before a request starts, because shared_from_this
// throws otherwise. The constructor is private, which puts it out of reach of make_shared.
std::shared_ptr<HVPBroadcastInitHelper> HVPBroadcastInitHelper::initWithJoinParam(HVPJoinParam joinParam)
{
    return std::shared_ptr<HVPBroadcastInitHelper>(new HVPBroadcastInitHelper(std::move(joinParam)));
}

HVPBroadcastInitHelper::HVPBroadcastInitHelper(HVPJoinParam joinParam) : joinParam_(std::move(joinParam))
{
    if (joinParam_.serviceType == 0)
        service_ = QStringLiteral("webcast");
    else if (joinParam_.serviceType == 1)
        service_ = QStringLiteral("training");
}

bool HVPBroadcastInitHelper::startFetching()
{
    // Without a known service the site's path is unknown: nothing to ask.
    if (!joinParam_.domain || !service_ || (!joinParam_.webcastID && !joinParam_.roomNumber))
        return false;
    // A class id takes precedence over a room number, and only its presence is tested, not its
    // content.
    if (joinParam_.webcastID)
        fetchBroadcastInitParamWithWebcastID(*joinParam_.webcastID);
    else
        fetchBroadcastInitParamWithRoomNumber(*joinParam_.roomNumber);
    return true;
}

void HVPBroadcastInitHelper::fetchBroadcastInitParamWithRoomNumber(const QString& roomNumber)
{
    // This method can also be called directly; without a domain or service it returns silently and
    // neither handler runs.
    if (!joinParam_.domain || !service_)
        return;
    const Fields fields = {{QStringLiteral("number"), roomNumber}, {QStringLiteral("domain"), *joinParam_.domain}};
    const QUrl url = siteUrl(*joinParam_.domain, *service_, "accessInfo");
    hvkit::log(__func__, __LINE__, QStringLiteral("strParam: %1, strUrl:%2").arg(hvkit::https::redactedForm(fields, kSecretFields), url.toString()));
    hvkit::https::post(url, hvkit::https::formBody(fields),
                       [self = shared_from_this()](const hvkit::https::Reply& reply) { self->accessInfoCompleted(reply); });
}

void HVPBroadcastInitHelper::accessInfoCompleted(const hvkit::https::Reply& reply)
{
    const QVariantMap info = parseReply(reply.body);
    logReply("accessInfoCompleted", __LINE__, reply, info,
             {QStringLiteral("result"), QStringLiteral("ipad"), QStringLiteral("webcastId")});
    // A body that is not a JSON object parses to an empty map, so its result reads as 0 and ends
    // in code 2 below.
    if (!reply.transportError && info.value(QStringLiteral("result")).toInt() == 1) {
        if (!info.value(QStringLiteral("ipad")).toBool()) {
            fail(10);
            return;
        }
        const QString webcastID = info.value(QStringLiteral("webcastId")).toString();
        fetchBroadcastInitParamWithWebcastID(webcastID);
        os::UserDefaults::standard().setValue(QStringLiteral("HVWebcastID"), webcastID);
        os::UserDefaults::standard().synchronize();
        return;
    }
    // Every refusal ends the join with an answer (it used to hang on results
    // other than 0 and 1).
    fail(reply.transportError ? 1 : 2);
}

void HVPBroadcastInitHelper::fetchBroadcastInitParamWithWebcastID(const QString& webcastID)
{
    if (!joinParam_.domain || !service_)
        return;
    const int role = *service_ == QLatin1String("training") ? 7 : 8;
    // Absent texts are sent as empty values, so the site receives the same set of fields whatever
    // the host app filled in.
    Fields fields = {{QStringLiteral("login"), joinParam_.loginName.value_or(QString())},
                     {QStringLiteral("password"), joinParam_.loginPassword.value_or(QString())},
                     {QStringLiteral("watchword"), joinParam_.watchPassword.value_or(QString())},
                     {QStringLiteral("webcastId"), webcastID},
                     {QStringLiteral("nickName"), joinParam_.nickName.value_or(QString())},
                     {QStringLiteral("role"), QString::number(role)}};
    if (!joinParam_.oldVersion)
        fields.append({QStringLiteral("k"), joinParam_.thirdToken.value_or(QString())});
    const QUrl url = siteUrl(*joinParam_.domain, *service_, joinParam_.oldVersion ? "loginInfo" : "loginInfoEnhanced");
    hvkit::log(__func__, __LINE__, QStringLiteral("strParam: %1, strUrl:%2").arg(hvkit::https::redactedForm(fields, kSecretFields), url.toString()));
    hvkit::https::post(url, hvkit::https::formBody(fields),
                       [self = shared_from_this()](const hvkit::https::Reply& reply) { self->loginCompleted(reply); });
}

void HVPBroadcastInitHelper::loginCompleted(const hvkit::https::Reply& reply)
{
    QVariantMap login = parseReply(reply.body);
    logReply("loginCompleted", __LINE__, reply, login,
             {QStringLiteral("result"), QStringLiteral("userId"), QStringLiteral("webcastId"), QStringLiteral("siteId")});
    const int result = login.value(QStringLiteral("result")).toInt();
    if (reply.transportError || result != 1) {
        fail(reply.transportError ? 1 : loginErrorCode(result));
        return;
    }
    // The reply map is captured by value because this runs later on the main queue. The lambda is
    // mutable since the user id in that copy may be replaced.
    os::dispatchMain([self = shared_from_this(), login]() mutable {
        const HVPJoinParam& param = self->joinParam_;
        // With validation on, a custom id of 1000000005 replaces the site's userId while 42 is
        // ignored; with validation off, 42 replaces it too. This has to come before the stores so
        // that the defaults and the handler see the same id.
        if (param.customUserID != HVPJoinParam::kUnsetCustomUserID
            && (!param.needsValidateCustomUserID || param.customUserID > kSmallestCustomUserID))
            login.insert(QStringLiteral("userId"), static_cast<qlonglong>(param.customUserID));
        os::UserDefaults& defaults = os::UserDefaults::standard();
        const auto store = [&](const char* key, const QVariant& value) { defaults.setValue(QString::fromLatin1(key), value); };
        store("userId", login.value(QStringLiteral("userId")));
        store("userName", login.value(QStringLiteral("nickName")));
        store("userRole", QStringLiteral("8"));
        store("confId", login.value(QStringLiteral("webcastId")));
        store("confSiteId", login.value(QStringLiteral("siteId")));
        store("confName", login.value(QStringLiteral("webcastSubject")));
        store("confSiteName", login.value(QStringLiteral("webUrl")));
        store("diagnoseUploadUrl", login.value(QStringLiteral("mainIDC")).toMap().value(QStringLiteral("diagnoseUploadUrl")));
        store("MyID", login.value(QStringLiteral("userId")));
        store("SiteID", login.value(QStringLiteral("siteId")));
        store("WebApiUrl", login.value(QStringLiteral("webUrl")));
        store("ClassID", login.value(QStringLiteral("webcastSubject")));
        // Looked up when the block runs, so the handler in place at that moment is the one called.
        if (self->completionHandler)
            self->completionHandler(login);
    });
}

void HVPBroadcastInitHelper::fail(unsigned code)
{
    os::dispatchMain([self = shared_from_this(), code] {
        if (self->errorHander)
            self->errorHander(code);
    });
}

QVariantMap HVPBroadcastInitHelper::parseReply(const QByteArray& body)
{
    QByteArray text = body;
    // Raw control characters inside a string are invalid JSON and would make the whole parse fail.
    // An escaped line break, written as a backslash and a letter, is not touched.
    text.replace("\r\n", "").replace("\n", "").replace("\t", "").replace("\v", "");
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Malformed text and a top-level array both give an empty map, which callers see as a missing
    // result.
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}
