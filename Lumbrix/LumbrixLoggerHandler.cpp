/*
 * Delivers log lines to an existing file or, in batches, to an HTTP endpoint. Both handlers are
 * shared objects made on first use under one lock, with settings in a map guarded by configLock_.
 * The server handler collects entries in queue_ and posts them when the batch is full or its timer
 * fires, whichever comes first. Uploads go through a client on the main thread, so lines can come
 * from other threads.
 */
#include "Lumbrix/LumbrixLoggerHandler.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/foundation/Timer.h"
#include "os/net/HttpClient.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Guards both pointers and is held while a handler is constructed, so a handler's constructor must
// not call either shared(): the mutex is not recursive.
std::mutex handlersLock;
std::unique_ptr<LumbrixLoggerHandlerFile> fileHandler;
std::unique_ptr<LumbrixLoggerHandlerServer> serverHandler;

// The uploads' client lives on the main thread.
void postOnMain(const QString& api, const QByteArray& body) {
    // Address and body are captured by value, as the handler that queued them may be gone when the
    // block runs. The client is made by the first upload and kept for the life of the process.
    os::dispatchMain([api, body] {
        static os::net::HttpClient* client = [] {
            auto* made = new os::net::HttpClient();
            made->setTimeoutMs(10000);
            return made;
        }();
        // Upload failures are not reported: the entries are gone either way.
        client->requestRaw(os::net::Method::Post, api, body, "application/x-www-form-urlencoded", {});
    });
}

}  // namespace

QVariantMap LumbrixLoggerHandler::config() const {
    // Returns a copy, so the caller can read it after the lock is released.
    std::lock_guard guard(configLock_);
    return config_;
}

void LumbrixLoggerHandler::setConfigValue(const QString& key, const QVariant& value) {
    // The server handler looks its settings up at each use, so a new "api" counts from the next
    // post and a new "queueTime" from the next batch.
    std::lock_guard guard(configLock_);
    config_.insert(key, value);
}

LumbrixLoggerHandlerFile& LumbrixLoggerHandlerFile::shared() {
    std::lock_guard guard(handlersLock);
    if (!fileHandler)
        fileHandler = std::make_unique<LumbrixLoggerHandlerFile>();
    return *fileHandler;
}

void LumbrixLoggerHandlerFile::resetShared() {
    std::lock_guard guard(handlersLock);
    // References from an earlier shared() are dangling after this.
    fileHandler.reset();
}

LumbrixLoggerHandlerFile::LumbrixLoggerHandlerFile() {
    const QString file = os::paths::cachesDir() + QStringLiteral("/logger.log");
    config_.insert(QStringLiteral("file"), file);
    // Checked only here: a file that appears later is not used until resetShared() leads to a new
    // handler.
    if (QFileInfo(file).isFile())
        path_ = file;
}

QString LumbrixLoggerHandlerFile::format(const QString& className, const QString& levelName, const QString& func,
                                         int line, const QString& str) {
    return QStringLiteral("LumbrixLogger File (%1) %2: %3                %4 (Line %5)")
        .arg(levelName, className, str, func)
        .arg(line);
}

void LumbrixLoggerHandlerFile::print(const QString& className, const QString& levelName, const QString& func,
                                     int line, const QString& str) {
    // Readable without the lock because path_ is set in the constructor and not changed
    // afterwards.
    if (path_.isEmpty())
        return;
    // Held during the append so that lines from several threads go to the file one after another.
    std::lock_guard guard(configLock_);
    os::paths::appendPrivateFile(path_, format(className, levelName, func, line, str).toUtf8());
}

LumbrixLoggerHandlerServer& LumbrixLoggerHandlerServer::shared() {
    std::lock_guard guard(handlersLock);
    if (!serverHandler)
        serverHandler = std::make_unique<LumbrixLoggerHandlerServer>();
    return *serverHandler;
}

void LumbrixLoggerHandlerServer::resetShared() {
    std::lock_guard guard(handlersLock);
    // Entries still queued are discarded with the handler; call write() first to keep them.
    serverHandler.reset();
}

LumbrixLoggerHandlerServer::LumbrixLoggerHandlerServer() {
    // Over https: the entries name the device and the class.
    config_.insert(QStringLiteral("api"), QStringLiteral("https://") + LumbrixConfig::logHost() + QStringLiteral("/app/logger.php"));
    config_.insert(QStringLiteral("channel"), QStringLiteral("app"));
    config_.insert(QStringLiteral("queueSize"), 100);
    config_.insert(QStringLiteral("queueTime"), 10);
}

LumbrixLoggerHandlerServer::~LumbrixLoggerHandlerServer() {
    std::lock_guard guard(queueLock_);
    // The timer's callback holds a bare pointer to this handler and must not fire once it is
    // destroyed.
    if (queueTimer_)
        queueTimer_->cancel();
}

void LumbrixLoggerHandlerServer::print(const QString& className, const QString& levelName, const QString& func,
                                       int line, const QString& str) {
    const double now = std::chrono::duration<double>(os::clock::wallNow().time_since_epoch()).count();
    // The message is percent-encoded here and again with the whole batch in write(), so a reader
    // has to decode "content" a second time.
    const QJsonObject entry{
        {QStringLiteral("channel"), config().value(QStringLiteral("channel")).toString()},
        {QStringLiteral("level"), levelName},
        {QStringLiteral("class"), className},
        {QStringLiteral("func"), func},
        {QStringLiteral("line"), QString::number(line)},
        {QStringLiteral("content"), urlencode(str)},
        {QStringLiteral("timestamp"), QString::asprintf("%f", now)},
        {QStringLiteral("uuid"), UUID()},
    };
    // With a queueSize of 100, entries 1 to 100 only queue up; the 101st finds 100 waiting, posts
    // them and becomes the first of the next batch.
    if (queuedCount() >= config().value(QStringLiteral("queueSize")).toInt())
        write();  // the entry then opens the next batch
    startQueue(entry);
}

void LumbrixLoggerHandlerServer::startQueue(const QJsonObject& entry) {
    // Read before queueLock_ is taken, so the two locks are not nested.
    const int seconds = config().value(QStringLiteral("queueTime")).toInt();
    std::lock_guard guard(queueLock_);
    // Only the first entry of a batch starts the timer. Later ones do not push it back, so with 10
    // seconds an entry added at second 9 waits just one more.
    if (!queueTimer_)
        queueTimer_ = os::Timer::schedule(os::seconds(seconds), {}, false, [this] { write(); });
    queue_.append(entry);
}

void LumbrixLoggerHandlerServer::write() {
    // The batch is swapped out under the lock and encoded outside it, so other threads can queue
    // new entries meanwhile and no entry is sent twice.
    QJsonArray batch;
    {
        std::lock_guard guard(queueLock_);
        batch.swap(queue_);
        if (queueTimer_) {
            // A batch posted because it was full must not leave its timer behind, or the next
            // batch would be cut short and get no timer of its own.
            queueTimer_->cancel();
            queueTimer_.reset();
        }
    }
    // Avoids a post with an empty array when there is nothing queued.
    if (batch.isEmpty())
        return;
    const QString json = QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact));
    // Encoding keeps an "&" or "=" in the JSON from being read as a form separator.
    postOnMain(config().value(QStringLiteral("api")).toString(), "queueList=" + urlencode(json).toLatin1());
}

int LumbrixLoggerHandlerServer::queuedCount() const {
    std::lock_guard guard(queueLock_);
    return int(queue_.size());
}

QString LumbrixLoggerHandlerServer::urlencode(const QString& text) { return LumbrixTools::urlencode(text); }

// The device's vendor identifier, not a value made for each entry, so entries of one device can be
// grouped.
QString LumbrixLoggerHandlerServer::UUID() { return os::DeviceIdentity::shared().identifierForVendor(); }
