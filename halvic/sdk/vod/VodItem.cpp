/*
 * Runs the recorded-lecture login as a chain of asynchronous requests, each started from the
 * completion of the one before. initVod() builds the object and calls login(), which asks for
 * access first or, when a lecture id is already given, goes straight to the login request. Both
 * paths meet in loginReplied() and readCommonPart(), which gather the reply's values in vodItem_
 * and then report, directly or after the record XML. Each completion holds a shared pointer to the
 * object, so it lives while a request is pending. showErrorMsg() and report() share reported_, so
 * mBlock runs at most once.
 */
#include "halvic/sdk/vod/VodItem.h"

#include "halvic/sdk/vod/VodGlobaleConfig.h"
#include "halvic/sdk/vod/VodRequireNet.h"
#include "halvic/sdk/vod/XmlPharse.h"
#include "os/foundation/Clock.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace {

constexpr int kSuccess = 1;
constexpr int kRequestFailed = 14;
constexpr int kNoMobile = 18;

double secondsSince1970()
{
    const auto since = os::clock::wallNow().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

// noquote() prints the text as it is; qInfo() would otherwise put a QString in quotes and escape
// characters in it.
void console(const QString& line) { qInfo().noquote() << line; }

// Called before and after a step, so that the two logged times show how long it took.
void consoleTime(const char* what)
{
    console(QString::fromLatin1(what) + QStringLiteral(" ,time: %1").arg(QString::asprintf("%f", secondsSince1970())));
}

// A reply's value as text: a JSON number keeps its decimal form.
QString textOf(const QVariant& value)
{
    // A whole number such as 25.0 goes through qlonglong and gives "25", because toString() may
    // write a large one with an exponent, which would spoil an id. 2.5 differs from its truncated
    // 2 and falls through to toString().
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<qlonglong>(number)))
            return QString::number(static_cast<qlonglong>(number));
    }
    return value.toString();
}

}  // namespace

VodItem::VodItem(vodItem item, bool isBox, Block block)
    : isBox_(isBox), vodItem_(std::move(item)), mBlock(std::move(block))
{
}

std::shared_ptr<VodItem> VodItem::initVod(const QString& domain, const QString& number, const QString& loginName,
                                          const QString& vodPassword, const QString& loginPassword,
                                          const QString& serType, Block block, bool oldVersion,
                                          const QString& kToken, int64_t customUserID, int downFlag)
{
    return initVod(domain, number, loginName, vodPassword, loginPassword, serType, QString(), std::move(block),
                   oldVersion, kToken, customUserID, downFlag);
}

std::shared_ptr<VodItem> VodItem::initVod(const QString& domain, const QString& number, const QString& loginName,
                                          const QString& vodPassword, const QString& loginPassword,
                                          const QString& serType, const QString& vodid, Block block,
                                          bool oldVersion, const QString& kToken, int64_t customUserID,
                                          int downFlag)
{
    vodItem item = vodItem::init(domain, number, loginName, vodPassword, loginPassword, serType, oldVersion, kToken,
                                 customUserID, downFlag);
    item.vodId = vodid;
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<VodItem> chain(new VodItem(std::move(item), false, std::move(block)));
    // login() calls shared_from_this(), which needs an owning shared_ptr, so it runs once chain
    // exists and not in the constructor.
    chain->login();
    return chain;
}

std::shared_ptr<VodItem> VodItem::initVod(const QString& domain, const QString& number, const QString& loginName,
                                          const QString& nickName, const QString& vodPassword,
                                          const QString& loginPassword, const QString& serType, bool isBox,
                                          Block block, bool oldVersion, const QString& kToken,
                                          int64_t customUserID, int downFlag, const QString& vodid)
{
    vodItem item = vodItem::init(domain, number, loginName, nickName, vodPassword, loginPassword, serType,
                                 oldVersion, kToken, customUserID, downFlag);
    item.vodId = vodid;
    std::shared_ptr<VodItem> chain(new VodItem(std::move(item), isBox, std::move(block)));
    chain->login();
    return chain;
}

// A reply without "sc" gives 1 for the service type "training" and 0 for other types; an "sc" that
// is present wins even when it is 0.
int64_t VodItem::serviceCode(const QVariantMap& reply) const
{
    if (reply.contains(QStringLiteral("sc")))
        return reply.value(QStringLiteral("sc")).toLongLong();
    return vodItem_.serverType == QLatin1String("training") ? 1 : 0;
}

void VodItem::login()
{
    if (!vodItem_.vodId.isEmpty()) {
        checkVodDomainEx();
        return;
    }
    const QUrl url = vodItem_.GetStringOfAccessVodInfo();
    console(QStringLiteral("reuqest1 url : %1").arg(vodItem::redacted(url)));
    consoleTime("~~~login, begin request 1");
    VodRequireNet::shareNet().requireUrlFinishBlock(url, [self = shared_from_this()](bool ok, const QVariant& json) {
        consoleTime("~~~login, end request 1");
        // Anything but a JSON object is no answer the chain can read.
        if (!ok || json.typeId() != QMetaType::QVariantMap) {
            self->showErrorMsg(kRequestFailed);
            return;
        }
        const QVariantMap reply = json.toMap();
        self->sc_ = self->serviceCode(reply);
        // A missing "result" reads as 0, so it takes the failure branch below and is reported as
        // code 0.
        const int result = reply.value(QStringLiteral("result")).toInt();
        console(QStringLiteral("login request1 result: %1").arg(result));
        if (result != kSuccess) {
            self->showErrorMsg(result);
            return;
        }
        // A box skips this test. For other callers a reply without "ipad" counts as 0 and ends the
        // chain with 18.
        if (!self->isBox_ && reply.value(QStringLiteral("ipad")).toInt() == 0) {
            self->showErrorMsg(kNoMobile);
            return;
        }
        self->checkVodDomain(reply);
    });
}

void VodItem::checkVodDomain(const QVariantMap& accessReply)
{
    // login() passes on a reply whose "result" was 1, so from there the map is not empty.
    if (accessReply.isEmpty())
        return;
    // These fields must be filled before GetStringOfVodLogin() builds the address from vodItem_,
    // since the two flags decide which passwords go into it.
    vodItem_.loginRequired = accessReply.value(QStringLiteral("loginRequired")).toBool();
    vodItem_.pwdRequired = accessReply.value(QStringLiteral("pwdRequired")).toBool();
    vodItem_.subject = accessReply.value(QStringLiteral("subject")).toString();
    vodItem_.vodId = textOf(accessReply.value(QStringLiteral("vodId")));
    const QUrl url = vodItem_.GetStringOfVodLogin();
    console(QStringLiteral("VodLogin Url : %1").arg(vodItem::redacted(url)));
    consoleTime("~~~login, begin request 2");
    VodRequireNet::shareNet().requireUrlFinishBlock(url, [self = shared_from_this()](bool ok, const QVariant& json) {
        consoleTime("~~~login, end request 2");
        self->loginReplied(ok, json, false);
    });
}

void VodItem::checkVodDomainEx()
{
    const QUrl url = vodItem_.GetStringOfVodLoginEx();
    console(QStringLiteral("use void : %1").arg(vodItem::redacted(url)));
    VodRequireNet::shareNet().requireUrlFinishBlock(url, [self = shared_from_this()](bool ok, const QVariant& json) {
        self->loginReplied(ok, json, true);
    });
}

// Takes the reply of either login request. `direct` tells which one was sent, because the two
// deliver different values.
void VodItem::loginReplied(bool ok, const QVariant& json, bool direct)
{
    if (!ok || json.typeId() != QMetaType::QVariantMap) {
        showErrorMsg(kRequestFailed);
        return;
    }
    const QVariantMap reply = json.toMap();
    const int result = reply.value(QStringLiteral("result")).toInt();
    console(QStringLiteral("login request2 result: %1").arg(result));
    if (result != kSuccess) {
        showErrorMsg(result);
        return;
    }
    // A direct login had no access reply, so its subject comes from here, while hostId stays 0 and
    // cdnList null. On the other path checkVodDomain() has already set the subject.
    if (direct) {
        vodItem_.subject = reply.value(QStringLiteral("vodSubject")).toString();
    } else {
        vodItem_.hostId = reply.value(QStringLiteral("hostId")).toLongLong();
        vodItem_.cdnList = dictionaryToJson(reply.value(QStringLiteral("cdnList")));
    }
    // An id may come as a JSON number or as a string; textOf() gives plain text for both.
    vodItem_.userId = textOf(reply.value(QStringLiteral("userId")));
    vodItem_.tid = textOf(reply.value(QStringLiteral("tid")));
    vodItem_.siteId = textOf(reply.value(QStringLiteral("siteId")));
    readCommonPart(reply);
}

void VodItem::readCommonPart(const QVariantMap& reply)
{
    const QString connectSvr = reply.value(QStringLiteral("connectSvr")).toString();
    vodItem_.albServer = connectSvr.startsWith(QLatin1String("http")) ? connectSvr : QStringLiteral("http://") + connectSvr;
    const QString xmlUrl = reply.value(QStringLiteral("xmlUrl")).toString();
    // For "a/b/record.xml", last is "record.xml", "/record.xml" is found at index 3 and httpUrl
    // becomes "a/b". Without a slash, last is the whole text, the search gives -1 and the address
    // is kept whole.
    const QString last = xmlUrl.section(QLatin1Char('/'), -1);
    const qsizetype cut = xmlUrl.indexOf(QLatin1Char('/') + last);
    vodItem_.httpUrl = cut >= 0 ? xmlUrl.left(cut) : xmlUrl;
    vodItem_.confId = textOf(reply.value(QStringLiteral("vodId")));
    // Replaces the value from the access reply. If this reply lacks "sc", the default for the
    // service type applies again and the earlier value is not kept.
    sc_ = serviceCode(reply);
    vodItem_.streamurl = xmlUrl;
    // The flag is read only now, so a change made while the login request is pending still counts.
    if (VodGlobaleConfig::sharedInstance().vodTimeFlag()) {
        requireMoreByXml(xmlUrl);
        return;
    }
    report({});
}

void VodItem::requireMoreByXml(const QString& xmlUrl)
{
    // readCommonPart() has set this already; setting it here gives report() the address when this
    // step is called on its own.
    vodItem_.streamurl = xmlUrl;
    consoleTime("~~~requireMoreByXml, begin");
    VodRequireNet::shareNet().requireUrlResponseBlock(QUrl(xmlUrl), [self = shared_from_this()](bool ok, const QString& text) {
        consoleTime("~~~requireMoreByXml, end");
        if (!ok) {
            self->showErrorMsg(kRequestFailed);
            return;
        }
        self->anyniseXml(text);
    });
}

void VodItem::anyniseXml(const QString& xml)
{
    consoleTime("~~~anyniseXml, begin");
    XmlPharse parser;
    std::shared_ptr<XMLElement> root;
    // The callback moves the tree into the local root, which is read right after the call, so it
    // has to run before pharseXml() returns.
    const std::optional<os::Error> error = parser.pharseXml(xml, [&](std::shared_ptr<XMLElement> tree) { root = std::move(tree); });
    // root is tested as well as the error, because it stays null if the callback never ran and is
    // dereferenced below.
    if (error || !root) {
        // A record that cannot be read is a failed step, not silence.
        console(QStringLiteral("record xml unreadable: %1").arg(error ? error->localizedDescription() : QString()));
        showErrorMsg(kRequestFailed);
        return;
    }
    consoleTime("~~~anyniseXml, end");
    // Only the root element's own attributes are used; report() fills in the other fields.
    VodLoginResult values;
    values.storage = root->attributes.value(QStringLiteral("storage"));
    values.starttime = root->attributes.value(QStringLiteral("starttime"));
    values.endtime = root->attributes.value(QStringLiteral("endtime"));
    report(std::move(values));
}

// reported_ is set before the block runs, so a block that calls back into the chain cannot cause a
// second result. A failure that arrives after a result is dropped.
void VodItem::showErrorMsg(int code)
{
    if (reported_)
        return;
    reported_ = true;
    VodLoginResult failure;
    failure.code = code;
    if (mBlock)
        mBlock(failure);
}

// Fills the result from vodItem_ but leaves storage, starttime and endtime as the caller passed
// them, which is how anyniseXml() hands them through.
void VodItem::report(VodLoginResult result)
{
    if (reported_)
        return;
    reported_ = true;
    result.code = kSuccess;
    result.streamurl = vodItem_.streamurl;
    result.vodId = vodItem_.vodId;
    result.subject = vodItem_.subject;
    // The ids are held as text and become numbers only here; toLongLong() gives 0 for text that is
    // not a whole number.
    result.siteId = vodItem_.siteId.toLongLong();
    result.userId = vodItem_.userId.toLongLong();
    result.loginName = vodItem_.loginName;
    result.albServer = vodItem_.albServer;
    result.tid = vodItem_.tid;
    result.sc = sc_;
    result.hostId = vodItem_.hostId;
    result.cdnList = vodItem_.cdnList;
    if (mBlock)
        mBlock(result);
}

QString VodItem::dictionaryToJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented));
    // A QJsonDocument holds only an object or an array, so a single value is wrapped in an array
    // and the brackets are cut off again: 5 becomes "[5]", then "5". A string keeps its quotes and
    // escapes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}
