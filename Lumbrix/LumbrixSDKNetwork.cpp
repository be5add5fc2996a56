// The session's live lines: the line list of the provider's network page,
// a switch to one of its lines, and the operator choice.

#include "Lumbrix/LumbrixSDK.h"

#include "Lumbrix/LumbrixApiServer.h"
#include "Lumbrix/LumbrixLivePlay.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixProviderReplies.h"
#include "Lumbrix/LumbrixSDKHttpServer.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/foundation/Dispatch.h"

#include <QJsonDocument>

namespace {

// Text of a reply for the log. A QJsonDocument holds only an object or an array, so plain values
// go through QVariant, and an undefined reply gives an empty text.
QString compact(const QJsonValue& value) {
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

}  // namespace

// Asks for the lines of the stream being played. Without a live player and its path the callback
// gets code 1 at once, on the calling thread; otherwise it runs on the main thread after the
// reply, and not at all if the session has ended by then.
void LumbrixSDK::getNetworkList(LumbrixEventCallback callback) {
    // The playback test comes first, so a recorded class does not ask for a live driver.
    LumbrixPlayer* player = m_isPlayback ? nullptr : livePlay()->media();
    const QString path = player ? player->path() : QString();
    if (path.isEmpty()) {
        if (callback)
            callback(QVariantMap{{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QStringLiteral("播放流地址为空")}});
        return;
    }
    const LumbrixSDKHttpServer::Params params = {{QStringLiteral("access_token"), access_token()},
                                                 {QStringLiteral("act"), QStringLiteral("list")},
                                                 {QStringLiteral("pullUrl"), path},
                                                 {QStringLiteral("version"), QStringLiteral("2")}};
    LUMBRIX_LOG("LumbrixSDK", "pull地址%s", qPrintable(path));
    QPointer<LumbrixSDK> self(this);
    LumbrixSDKHttpServer::get(LumbrixUrlManager::getNetworkApiUrl(), params,
                              [self, callback = std::move(callback)](const QJsonValue& reply) {
        LUMBRIX_LOG("LumbrixSDK", "信息result===>%s", qPrintable(compact(reply)));
        // The screens and the kept list live on the main thread.
        os::dispatchMain([self, callback, reply] {
            if (!self)
                return;
            // Stored before the callback runs, so the callback can already call lineSwitching().
            // The callback itself gets the reply as received, not this list.
            self->m_networkDict = LumbrixProviderReplies::lineList(reply);
            if (callback)
                callback(reply.toVariant());
        });
    });
}

// Reconnects the live player to a line of the list kept by getNetworkList(), so that call must
// have been answered first.
void LumbrixSDK::lineSwitching(const QVariant& index) {
    LUMBRIX_LOG("LumbrixSDK", "线路    %s", qPrintable(index.toString()));
    bool ok = false;
    // Takes a number or its text: "2" becomes 2, while "abc" clears `ok`, the address stays empty
    // and the current line plays on.
    const qint64 number = index.toLongLong(&ok);
    LumbrixPlayer* player = m_isPlayback ? nullptr : livePlay()->media();
    const QString address = ok ? LumbrixNetwork::lineAddress(m_networkDict, number) : QString();
    if (!player || address.isEmpty())
        return;
    player->Reconnect(address);
}

// Tells the page of the chosen operator at once, then fetches that operator's data and passes it
// to the live driver's network setting.
void LumbrixSDK::setNetwork(const QString& operatorKey, const QString& sourceName, qint64 selectedIndex) {
    if (m_isPlayback)
        return;  // a recorded class has no lines
    LumbrixLivePlay* live = livePlay();
    if (LumbrixWebView* page = live->webView())
        page->networkSetOperator(operatorKey);
    LUMBRIX_LOG("LumbrixSDK", "pull地址是%s", qPrintable(live->media() ? live->media()->path() : QString()));
    const LumbrixSDKHttpServer::Params params = {{QStringLiteral("access_token"), access_token()},
                                                 {QStringLiteral("act"), QStringLiteral("get")},
                                                 {QStringLiteral("type"), operatorKey},
                                                 {QStringLiteral("sourceName"), sourceName}};
    LUMBRIX_LOG("LumbrixSDK", "  字典type=%s sourceName=%s", qPrintable(operatorKey), qPrintable(sourceName));
    QPointer<LumbrixSDK> self(this);
    LumbrixSDKHttpServer::get(LumbrixUrlManager::getNetworkApiUrl(), params, [self, selectedIndex](const QJsonValue& reply) {
        LUMBRIX_LOG("LumbrixSDK", "  ip获取字典%s", qPrintable(compact(reply)));
        os::dispatchMain([self, selectedIndex, reply] {
            // The member is tested instead of calling livePlay(), so a late answer does not ask
            // for a driver that is no longer there.
            if (!self || !self->m_livePlay)
                return;
            // Uses the line list as it stands when the reply arrives, so a list fetched in the
            // meantime counts. A reply that is not an object is passed on as an empty one.
            self->m_livePlay->networkSetting()->setPacket(reply.toObject(), self->m_networkDict, selectedIndex);
        });
    });
}
