#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The provider's page addresses and the keys under which the room page's
// responses are cached for offline playback. The page hosts alternate, so
// a failed load retries on the other one; the counters and the last access
// token are process-wide until initArgs().
class LumbrixUrlManager {
public:
    static inline const QString kPageSdkVersion = QStringLiteral("2.5");

    // The room (live) and playback page for `token`; an empty token reuses
    // the last one given. Each call takes the next page host.
    static QString getLiveApi(const QString& token = {});
    static QString getPlaybackApi(const QString& token = {});
    // The playback page of `token` on `host`, without a turn of the hosts.
    static QString playbackPageAt(const QString& host, const QString& token);
    // The description of a recorded class ("/live/preLoad.php") on the open
    // platform host.
    static QString descriptionAddress(const QString& token);

    // `base` + "?" + the items, each name and value percent-escaped on its
    // own (UTF-8, only "A-Za-z0-9-._~" kept: "&", "#", "=" and "+" in a value
    // stay inside it), so a value can neither add items nor end the query.
    using QueryItems = QList<std::pair<QString, QString>>;
    static QString withQuery(const QString& base, const QueryItems& items);
    // Primary, secondary, primary, ... from a reset on.
    static QString getDomain();
    // The access-key page on the primary host, over https: the key is a
    // long-lived secret.
    static QString getAccessKeyUrl();
    // The signed command endpoint ("sdk.php") on the primary host, over https.
    static QString getCommandApiUrl();
    // The live network page (line list, operator choice) on the primary
    // host, over https: the requests carry the access token.
    static QString getNetworkApiUrl();

    static QString getHttpUrl(const QString& url);
    static QString getHttpsUrl(const QString& url);

    // The cache key of an address; empty when it has none of its own.
    static QString getSaveUrl(const QString& url);
    // The key of an address in the older SDKs' forms; empty when none.
    static QString getOldVersionSaveString(const QString& url);
    // The next of five alternative forms of an address (a process-wide turn).
    static QString getCompatibleString(const QString& url);
    // All five alternative forms, in the order getCompatibleString's turns
    // give them from a reset on; no turn is taken.
    static QStringList compatibleStrings(const QString& url);

    // Both counters to 0 and the stored token cleared.
    static void initArgs();
};
