#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The notification every SDK failure is reported by (posted on the main
// thread, no object): user info "code" and "message", plus "url", "reason",
// "error" or "request" where the failure has one.
inline const QString LumbrixErrorNotification = QStringLiteral("LumbrixErrorNotification");

// Codes of LumbrixErrorNotification.
enum LumbrixErrorCode : int {
    LumbrixErrorRoomOrAccess = 10000,  // room page, access-key exchange or stream line failed
    LumbrixErrorNetworkLost = 10001,
    LumbrixErrorVideo = 10002,         // video failed to load, or a section has no address
    LumbrixErrorDownload = 10003,      // a download request failed or stopped
    LumbrixErrorOfflineData = 10004,   // a room-page data request of a downloaded class failed
};

// Posts LumbrixErrorNotification with `code`, `message` and `extra` on the
// main thread: at once when called there, else as soon as main runs.
void postLumbrixError(int code, const QString& message, const QVariantMap& extra = {});

// The SDK's tools: hashing, encoding, dates, the user agent, the offline
// folder, and the process-wide flags of the class being played. The flags
// belong to the process's session: it drops them when it ends.
class LumbrixTools {
public:
    static inline const QString kSDKVersion = QStringLiteral("2.3.3");

    // The process-wide instance, made on first use.
    static LumbrixTools& shareTools();
    // Drops the instance and the cached user agent; the next calls make new ones.
    static void destroy();

    bool isPlayback = false;
    QString playbackID;
    QStringList permissibleUrls;
    bool isOldVersion = false;

    QStringList getPermissibleUrls() const { return permissibleUrls; }

    // MD5 of the UTF-8 bytes as 32 upper-case hexadecimal digits.
    static QString MD5Hash(const QString& text);
    // UTF-8 percent-encoding keeping only letters, digits and "-._~".
    static QString urlencode(const QString& text);
    // Seconds since 1970 (UTC) plus the local zone's current offset, whole.
    static QString getCurrentDateString();
    // The web hosts' user agent with " Lumbrix-IOS-SDK/2.3.3" (once per process).
    static QString getUserAgent();
    // The offline folder for a cache location choice (0 documents, 1 caches,
    // 2 temporary), created privately when missing; empty for other choices.
    static QString stringWithDirectory(int choice);
};
