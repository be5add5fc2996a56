#include "os/net/Reachability.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QObject>
#include <QThread>

#include <mutex>

namespace os::net {

namespace {

Reachability::Status fromSystem(const QNetworkInformation* info) {
    // A desktop without a network monitor (no backend at all) is taken as
    // connected: claiming "not reachable" there would refuse every request,
    // while requests still report their own failures.
    if (!info) return Reachability::Status::ReachableViaWiFi;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Unknown: return Reachability::Status::Unknown;
    case QNetworkInformation::Reachability::Disconnected: return Reachability::Status::NotReachable;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // A school on the local network is reachable too; only a cellular
        // link counts as the metered kind.
        return info->transportMedium() == QNetworkInformation::TransportMedium::Cellular
                   ? Reachability::Status::ReachableViaWWAN
                   : Reachability::Status::ReachableViaWiFi;
    }
    return Reachability::Status::Unknown;
}

}  // namespace

struct Reachability::Impl {
    mutable std::mutex mutex;
    std::optional<Status> override;
    ChangeHandler handler;
    bool monitoring = false;
    std::optional<Status> lastAnnounced;
    bool notifying = false;
    std::optional<Status> lastPosted;
    bool backendTried = false;
    QObject* context = nullptr;  // receives the system's change signals (main thread)
    // Bumped by stopMonitoring(), so announcements queued before it are dropped.
    unsigned long generation = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Loads the system's backend once, on the main thread, when there is an application.
    QNetworkInformation* system() {
        if (!backendTried && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            backendTried = true;
            QNetworkInformation::loadDefaultBackend();
        }
        return QNetworkInformation::instance();
    }

    // Caller holds the mutex.
    Status effective() { return override ? *override : fromSystem(system()); }

    // Caller holds the mutex. Queues the change notification when the status
    // differs from the one last posted.
    void post() {
        if (!notifying) return;
        const Status status = effective();
        if (lastPosted && *lastPosted == status) return;
        lastPosted = status;
        std::weak_ptr<bool> weakAlive = alive;
        os::dispatchMain([weakAlive, status] {
            if (!weakAlive.lock()) return;
            os::NotificationCenter::defaultCenter().post(kChangedNotification, {},
                                                         {{QStringLiteral("status"), int(status)}});
        });
    }

    // Caller holds the mutex. Queues the handler call when the status differs
    // from the one last announced (or always, when `force`).
    void announce(bool force) {
        post();
        if (!monitoring) return;
        const Status status = effective();
        if (!force && lastAnnounced && *lastAnnounced == status) return;
        lastAnnounced = status;
        std::weak_ptr<bool> weakAlive = alive;
        const unsigned long queuedGeneration = generation;
        os::dispatchMain([this, weakAlive, queuedGeneration, status] {
            if (!weakAlive.lock()) return;
            ChangeHandler h;
            {
                std::lock_guard lock(mutex);
                if (!monitoring || generation != queuedGeneration) return;
                h = handler;
            }
            if (h) h(status);
        });
    }

    void watchSystem() {
        QNetworkInformation* info = system();
        if (!info || context) return;
        context = new QObject();
        auto onChange = [this] {
            std::lock_guard lock(mutex);
            announce(false);
        };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, onChange);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, onChange);
    }
};

Reachability& Reachability::shared() {
    static Reachability instance;
    return instance;
}

Reachability::Reachability() : impl_(new Impl) {}

Reachability::~Reachability() {
    impl_->alive.reset();
    delete impl_->context;
    delete impl_;
}

Reachability::Status Reachability::status() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->effective();
}

bool Reachability::isReachable() const {
    const Status s = status();
    return s == Status::ReachableViaWWAN || s == Status::ReachableViaWiFi;
}

bool Reachability::isReachableViaWWAN() const { return status() == Status::ReachableViaWWAN; }

void Reachability::setChangeHandler(ChangeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void Reachability::startMonitoring() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->monitoring) return;
    impl_->monitoring = true;
    impl_->lastAnnounced.reset();
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        impl_->watchSystem();
    // Like the platform's monitor, starting reports the current status once.
    impl_->announce(true);
}

void Reachability::startNotifier() {
    std::lock_guard lock(impl_->mutex);
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        impl_->watchSystem();
    if (impl_->notifying) return;
    impl_->notifying = true;
    impl_->lastPosted = impl_->effective();
}

void Reachability::stopMonitoring() {
    std::lock_guard lock(impl_->mutex);
    impl_->monitoring = false;
    ++impl_->generation;
}

void Reachability::setOverride(std::optional<Status> status) {
    std::lock_guard lock(impl_->mutex);
    impl_->override = status;
    impl_->announce(false);
}

}  // namespace os::net
