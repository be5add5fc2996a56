#pragma once

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace os {
class Queue;
}

// The SDK's small HTTP client: one GET or one form POST with the SDK's user
// agent and a 10 s bound, the JSON answer handed to a callback on the
// helper's own queue (never the main thread), transport failures turned
// into {"code": -101, "msg": "访问网络失败"}. On top, the exchange of an
// access key for an access token.
class LumbrixSDKHttpServer {
public:
    // Parameters in the order they are sent.
    using Params = QList<QPair<QString, QVariant>>;
    // The parsed JSON answer; undefined when a GET's body is not JSON.
    using Callback = std::function<void(const QJsonValue& reply)>;
    using TokenCallback = std::function<void(const std::optional<QString>& token)>;

    static LumbrixSDKHttpServer& shared();
    // The serial queue every callback runs on.
    static os::Queue& callbackQueue();

    // GET `url` with its query replaced by `params` (an empty query without).
    static void get(const QString& url, const Params& params, Callback callback);
    // POST `params` form-encoded (each name and value percent-encoded;
    // lists and maps as compact JSON). A body that is not JSON answers
    // {"code": HTTP status, "msg": the status line and headers}.
    static void post(const QString& url, const Params& params, Callback callback = {});

    // One exchange attempt at the access page; reports once.
    static void accessTokenWithKey(const QString& key, TokenCallback completion);
    // The exchange with up to 3 attempts, 1 s then 2 s apart on os::clock,
    // while the provider cannot be reached (no answer, or a 5xx that is not
    // its JSON). A refusal (its error reply, a 4xx) ends the exchange at
    // once. Every failed attempt posts LumbrixErrorNotification (10000):
    // with the provider's "msg" for a refusal, "获取access_token失败" else.
    static void getAccessTokenWithAccessKey(const QString& key, TokenCallback completion);
    // The same, blocking the calling thread until it ends. Refused on the
    // main thread (it would wait on its own event loop): none at once.
    static std::optional<QString> accessTokenWithKey(const QString& key);
    static std::optional<QString> getAccessTokenWithAccessKey(const QString& key);

    // Attempts of an exchange before it gives up.
    static constexpr int kExchangeAttempts = 3;
};
