/*
 * Posts the SDK's failure notification and supplies small static helpers around one shared tools
 * object. The object and the user agent are function-local statics behind a single mutex, and
 * destroy drops both in one locked step. A reference from shareTools ends with that step, so it
 * has to be asked for again after destroy.
 */
#include "Lumbrix/LumbrixTools.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/net/PercentEncoding.h"
#include "os/web/WebProfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

std::mutex& toolsLock() {
    static std::mutex lock;
    return lock;
}
std::unique_ptr<LumbrixTools>& toolsInstance() {
    static std::unique_ptr<LumbrixTools> instance;
    return instance;
}
QString& cachedUserAgent() {
    static QString agent;
    return agent;
}

}  // namespace

void postLumbrixError(int code, const QString& message, const QVariantMap& extra) {
    // Starts from extra and inserts code and message last, so entries of those names in extra are
    // replaced by the arguments.
    QVariantMap info = extra;
    info.insert(QStringLiteral("code"), code);
    info.insert(QStringLiteral("message"), message);
    auto post = [info] { os::NotificationCenter::defaultCenter().post(LumbrixErrorNotification, {}, info); };
    if (os::isMainThread())
        post();
    else
        os::dispatchMain(post);
}

LumbrixTools& LumbrixTools::shareTools() {
    std::lock_guard guard(toolsLock());
    if (!toolsInstance())
        toolsInstance() = std::make_unique<LumbrixTools>();
    return *toolsInstance();
}

void LumbrixTools::destroy() {
    std::lock_guard guard(toolsLock());
    toolsInstance().reset();
    cachedUserAgent().clear();
}

QString LumbrixTools::MD5Hash(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString LumbrixTools::urlencode(const QString& text) {
    return QString::fromLatin1(os::net::percentEscape(text, "-._~"));
}

QString LumbrixTools::getCurrentDateString() {
    const std::time_t now = std::chrono::system_clock::to_time_t(os::clock::wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    // With the clock at 1700000000 and a zone two hours ahead of UTC, tm_gmtoff is 7200 and the
    // result is 1700007200.
    return QString::number(static_cast<qint64>(now) + static_cast<qint64>(local.tm_gmtoff));
}

QString LumbrixTools::getUserAgent() {
    {
        std::lock_guard guard(toolsLock());
        if (!cachedUserAgent().isEmpty())
            return cachedUserAgent();
    }
    // The web engine's profile lives on the main thread.
    QString agent;
    // The mutex is not held here: waiting for the main thread with it locked would deadlock if
    // main were itself waiting for the same mutex. Two first callers may therefore both ask, and
    // the later string stays cached.
    if (os::isMainThread())
        agent = os::web::hostsUserAgent();
    else
        os::mainQueue().sync([&agent] { agent = os::web::hostsUserAgent(); });
    if (!agent.contains(QStringLiteral("Lumbrix-IOS-SDK")))
        agent += QStringLiteral(" Lumbrix-IOS-SDK/") + kSDKVersion;
    std::lock_guard guard(toolsLock());
    cachedUserAgent() = agent;
    return agent;
}

QString LumbrixTools::stringWithDirectory(int choice) {
    QString folder;
    switch (choice) {
    case 0: folder = os::paths::documentsDir() + QStringLiteral("/LumbrixOffline"); break;
    case 1: folder = os::paths::cachesDir() + QStringLiteral("/LumbrixOffline"); break;
    case 2: folder = os::paths::temporaryDir(); break;
    default: return {};
    }
    // A folder that cannot be made gives an empty string too, so an empty result does not prove a
    // wrong choice.
    if (!os::paths::makePrivateDir(folder))
        return {};
    return folder;
}
