/*
 * Sends the SDK's GET and form POST requests and trades an access key for an access token. The
 * address and body are built on the calling thread; send() then moves to the main thread, where
 * one shared client runs the transfer, and hands the outcome as a Reply to the serial callback
 * queue. There the public calls turn it into JSON, while exchangeOnce() looks for a token in it
 * and attempt() decides whether to try again. The blocking forms wait for the callback forms to
 * report.
 */
#include "Lumbrix/LumbrixSDKHttpServer.h"

#include "Lumbrix/LumbrixBlockingCall.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixProviderReplies.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Error.h"
#include "os/foundation/Timer.h"
#include "os/net/HttpClient.h"
#include "os/net/JsonFragment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

constexpr int kTimeoutMs = 10000;

// Shaped like a provider answer, so callers can test "code" the same way whether or not anything
// was reached.
QJsonObject networkFailure() { return {{"code", -101}, {"msg", QStringLiteral("访问网络失败")}}; }

// The client lives on the main thread, where its transfers run.
os::net::HttpClient& client() {
    // Made at the first request and kept for the life of the process. client() must be called on
    // the main thread, as send() does.
    static os::net::HttpClient* made = [] {
        auto* c = new os::net::HttpClient();
        c->setTimeoutMs(kTimeoutMs);
        return c;
    }();
    return *made;
}

// Turns a parameter into the text that is sent. Booleans become 1 or 0, where QVariant itself
// would say true or false, and a list of 1 and 2 becomes [1,2], where QVariant would give an empty
// text.
QString textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList ||
        value.typeId() == QMetaType::QStringList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

// Names and values are encoded before they are joined, so a & or = inside a value cannot split a
// pair. The parameters act = list and version = 2 give act=list&version=2.
QByteArray formBody(const LumbrixSDKHttpServer::Params& params) {
    QStringList pairs;
    for (const auto& [name, value] : params)
        pairs << LumbrixTools::urlencode(name) + QLatin1Char('=') + LumbrixTools::urlencode(textOf(value));
    return pairs.join(QLatin1Char('&')).toUtf8();
}

struct Reply {
    bool arrived = false;  // a reply came, whatever its status
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Separates a server that answered with an error from one that did not answer. An error carrying a
// status, say 404, still counts as arrived, with the body taken from the error; an error without
// one gives an empty Reply whose arrived is false.
Reply replyOf(const os::net::Response& response, const std::optional<os::Error>& error) {
    if (!error)
        return {true, response.status, response.headers, response.body};
    const QVariant status = error->userInfo().value(os::kResponseStatusKey);
    if (!status.isValid())
        return {};
    return {true, status.toInt(), response.headers, error->userInfo().value(os::kResponseDataKey).toByteArray()};
}

std::optional<QJsonValue> jsonOf(const QByteArray& body) { return os::net::parseJSONFragment(body); }

// The common path of every request here. `body` is used for a POST only, since a GET has its
// parameters in the address.
void send(os::net::Method method, const QUrl& url, const QByteArray& body,
          std::function<void(const Reply&)> done) {
    os::dispatchMain([method, url, body, done = std::move(done)] {
        client().setHeader("User-Agent", LumbrixTools::getUserAgent().toUtf8());
        auto finish = [done](const os::net::Response& response, std::optional<os::Error> error) {
            const Reply reply = replyOf(response, error);
            // Leaves the main thread before `done` runs, so parsing and callbacks do not hold it
            // up, and the serial queue runs them one at a time.
            LumbrixSDKHttpServer::callbackQueue().async([done, reply] { done(reply); });
        };
        if (method == os::net::Method::Get)
            client().request(method, url.toString(QUrl::FullyEncoded), {}, finish);
        else
            client().requestRaw(method, url.toString(QUrl::FullyEncoded), body, "application/x-www-form-urlencoded", finish);
    });
}

// One exchange: the token, or whether another attempt may help (the
// provider was not reached, or its gateway failed) after the failure was
// posted. A refusal names the provider's message.
using ExchangeCallback = std::function<void(const std::optional<QString>& token, bool retryable)>;

void exchangeOnce(const QString& key, ExchangeCallback done) {
    const LumbrixSDKHttpServer::Params params = {{QStringLiteral("act"), QStringLiteral("getAccessToken")},
                                                 {QStringLiteral("accessAuth"), key}};
    send(os::net::Method::Post, QUrl(LumbrixUrlManager::getAccessKeyUrl()), formBody(params), [done](const Reply& reply) {
        // Three outcomes are folded into `answer`: no reply gives the network failure, a JSON body
        // is taken as it is, and other bodies are described by commandReply(). `json` stays empty
        // for the first and the last, which the tests below rely on.
        const std::optional<QJsonValue> json = reply.arrived ? jsonOf(reply.body) : std::nullopt;
        QJsonObject answer;
        if (!reply.arrived)
            answer = networkFailure();
        else if (json)
            answer = json->toObject();
        else
            answer = LumbrixProviderReplies::commandReply(reply.status, reply.headers, reply.body).toObject();
        // A missing or differently typed level reads as an empty object, so an odd reply ends as
        // no token instead of an error here.
        const QJsonValue given = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("access_token"));
        std::optional<QString> token;
        // An absent "code" reads as 0, so it does not bar a token; the token itself must be a
        // string with something in it.
        if (answer.value(QStringLiteral("code")).toInt() == 0 && given.isString() && !given.toString().isEmpty())
            token = given.toString();
        // Decides whether a retry makes sense. A 502 with an HTML page does, a 502 with a JSON
        // answer does not, and neither does a 404 of either kind.
        const bool unreached = !reply.arrived || (!json && reply.status >= 500);
        if (!token) {
            // The provider's own words when it refused; the failure to reach it otherwise.
            const QString said = json ? answer.value(QStringLiteral("msg")).toString() : QString();
            // Without JSON `said` is empty, so a 404 page gets the general text as well. The whole
            // answer goes along as the reason.
            postLumbrixError(LumbrixErrorRoomOrAccess,
                             unreached || said.isEmpty() ? QStringLiteral("获取access_token失败") : said,
                             {{QStringLiteral("reason"), answer.toVariantMap()}});
        }
        LUMBRIX_LOG("LumbrixSDKHttpServer", "accesstoken:%s", qPrintable(token.value_or(QStringLiteral("(none)"))));
        done(token, !token && unreached);
    });
}

// Runs attempt `number`, counted from 1, and either reports or schedules the next, so `completion`
// is called once per exchange, after the last attempt. It must be set, as it is called without a
// test.
void attempt(const QString& key, int number, LumbrixSDKHttpServer::TokenCallback completion) {
    exchangeOnce(key, [key, number, completion](const std::optional<QString>& token, bool retryable) {
        // With the provider out of reach, numbers 1 and 2 wait 1 s and 2 s, and number 3 meets the
        // limit and reports no token.
        if (token || !retryable || number >= LumbrixSDKHttpServer::kExchangeAttempts) {
            completion(token);
            return;
        }
        // 1 s after the first attempt, 2 s after the second.
        os::dispatchAfter(os::seconds(number), [key, number, completion] { attempt(key, number + 1, completion); },
                          &LumbrixSDKHttpServer::callbackQueue());
    });
}

}  // namespace

LumbrixSDKHttpServer& LumbrixSDKHttpServer::shared() {
    static LumbrixSDKHttpServer instance;
    return instance;
}

// Being serial, the queue lets a slow callback delay the ones behind it.
os::Queue& LumbrixSDKHttpServer::callbackQueue() {
    static const std::shared_ptr<os::Queue> queue = os::makeSerialQueue(QStringLiteral("lumbrix.http"));
    return *queue;
}

void LumbrixSDKHttpServer::get(const QString& url, const Params& params, Callback callback) {
    QUrl target(url);
    // Encoded by hand, because the strict mode of setQuery() below expects text that is already
    // encoded and mends nothing.
    QStringList items;
    for (const auto& [name, value] : params)
        items << LumbrixTools::urlencode(name) + QLatin1Char('=') + LumbrixTools::urlencode(textOf(value));
    // The address's own query goes; without parameters the query is empty.
    target.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    send(os::net::Method::Get, target, {}, [callback](const Reply& reply) {
        if (!callback)
            return;
        if (!reply.arrived) {
            callback(networkFailure());
            return;
        }
        callback(LumbrixProviderReplies::getReply(reply.body));
    });
}

void LumbrixSDKHttpServer::post(const QString& url, const Params& params, Callback callback) {
    send(os::net::Method::Post, QUrl(url), formBody(params), [callback](const Reply& reply) {
        // Starts as the network failure and is replaced only if a reply arrived. The request is
        // sent and its status logged even when the caller gave no callback.
        QJsonValue answer = networkFailure();
        if (reply.arrived) {
            LUMBRIX_LOG("LumbrixSDKHttpServer", "statusCode:%d", reply.status);
            answer = LumbrixProviderReplies::commandReply(reply.status, reply.headers, reply.body);
        }
        if (callback)
            callback(answer);
    });
}

void LumbrixSDKHttpServer::accessTokenWithKey(const QString& key, TokenCallback completion) {
    exchangeOnce(key, [completion](const std::optional<QString>& token, bool) { completion(token); });
}

// Starts at 1 because attempt() uses the number both as the count and as the seconds to wait.
void LumbrixSDKHttpServer::getAccessTokenWithAccessKey(const QString& key, TokenCallback completion) {
    attempt(key, 1, std::move(completion));
}

// The call inside has two arguments and so picks the callback form, not this one again. The
// closing nullopt is the result when the wait is refused.
std::optional<QString> LumbrixSDKHttpServer::accessTokenWithKey(const QString& key) {
    return lumbrixBlockingCall<std::optional<QString>>([key](TokenCallback done) { accessTokenWithKey(key, std::move(done)); },
                                                       std::nullopt);
}

std::optional<QString> LumbrixSDKHttpServer::getAccessTokenWithAccessKey(const QString& key) {
    return lumbrixBlockingCall<std::optional<QString>>(
        [key](TokenCallback done) { getAccessTokenWithAccessKey(key, std::move(done)); }, std::nullopt);
}
