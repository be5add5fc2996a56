/*
 * Keeps settings in memory and saves them as one JSON file. Reads look first at the values that
 * were set, then at the registered defaults. The constructor loads the file once; setValue() and
 * remove() change memory only, and nothing reaches the disk until synchronize() writes the whole
 * set. Values pass through the JSON encoding on their way in, so they read the same before and
 * after a restart. Each instance guards its two maps with its own mutex, while standardMutex
 * guards the shared instance.
 */
#include "os/foundation/UserDefaults.h"

#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/ValueCoding.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <QtDebug>

#include <mutex>
#include <vector>

namespace os {

struct UserDefaults::Impl {
    mutable std::mutex mutex;
    QVariantMap values;
    // Fallbacks that synchronize() leaves out of the file, so they must be registered again in
    // each run.
    QVariantMap registered;
};

namespace {

// Moves an unreadable settings file aside (kept for inspection) so that the
// next synchronize() does not overwrite it.
void keepCorruptFile(const QString& path) {
    // QFile::rename() does not overwrite an existing file, so one set aside earlier survives; the
    // milliseconds make a clash of names unlikely.
    const QString aside =
        path + QStringLiteral(".corrupt-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    if (!QFile::rename(path, aside))
        qWarning("UserDefaults: could not move the unreadable settings file aside");
    else
        qWarning("UserDefaults: unreadable settings file moved aside; starting empty");
}

QVariantMap load(const QString& path) {
    QFile file(path);
    // A first run has no file yet: that is an empty store, not an error, so nothing is logged.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("UserDefaults: settings file cannot be read");
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: a file whose top level is an array is moved aside just like one
    // that does not parse.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        keepCorruptFile(path);
        return {};
    }
    QVariantMap values;
    const QJsonObject root = doc.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        // Judged entry by entry: a bad one costs only its own key and the rest still load. The
        // dropped entry leaves the file at the next synchronize().
        bool ok = true;
        QVariant value = detail::decodeValue(it.value(), false, &ok);
        if (ok && value.isValid())
            values.insert(it.key(), value);
        else
            qWarning() << "UserDefaults: dropping an undecodable value under" << it.key();
    }
    return values;
}

// The value as it will read back after a restart (one form before and after).
bool normalise(const QVariant& value, QVariant* out) {
    // The result in *out counts only when this returns true: a failed encoding leaves it
    // untouched, but a failed decoding has already written to it.
    bool ok = true;
    const QJsonValue json = detail::encodeValue(value, false, &ok);
    if (!ok)
        return false;
    *out = detail::decodeValue(json, false, &ok);
    return ok;
}

std::mutex standardMutex;
// The holder is allocated once and not freed, so it stays usable while other statics are
// destroyed. Callers hold standardMutex.
std::unique_ptr<UserDefaults>& standardInstance() {
    static auto* instance = new std::unique_ptr<UserDefaults>;
    return *instance;
}
// Instances forgotten by resetStandard(): callers may still hold references.
std::vector<std::unique_ptr<UserDefaults>>& retiredInstances() {
    static auto* retired = new std::vector<std::unique_ptr<UserDefaults>>;
    return *retired;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& instance = standardInstance();
    // The path is fixed at creation: after paths::setDataRoot() the old file stays in use until
    // resetStandard() makes the next call build a new instance.
    if (!instance)
        instance = std::make_unique<UserDefaults>(paths::preferencesDir() + QStringLiteral("/userdefaults.json"));
    return *instance;
}

void UserDefaults::resetStandard() {
    std::lock_guard lock(standardMutex);
    auto& instance = standardInstance();
    // Retiring does not save: values set since the last synchronize() stay in the old instance
    // only, and the next standard() reads what is on disk.
    if (instance)
        retiredInstances().push_back(std::move(instance));
}

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath)), impl_(std::make_unique<Impl>()) {
    impl_->values = load(filePath_);
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->values.contains(key) || impl_->registered.contains(key);
}

QVariant UserDefaults::value(const QString& key) const {
    std::lock_guard lock(impl_->mutex);
    const auto set = impl_->values.constFind(key);
    return set != impl_->values.cend() ? *set : impl_->registered.value(key);
}

QString UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    // There is no conversion: a number stored under the key reads as an empty string, just like a
    // missing key.
    return v.userType() == QMetaType::QString ? v.toString() : QString();
}

bool UserDefaults::boolValue(const QString& key) const {
    const QVariant v = value(key);
    switch (v.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble() != 0;
    case QMetaType::QString: {
        // Text values answer like the platform's: "YES"/"true"/non-zero numbers.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toDouble() != 0;
    }
    default:
        return false;
    }
}

QByteArray UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    return v.userType() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::list(const QString& key) const {
    const QVariant v = value(key);
    return v.userType() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        remove(key);
        return;
    }
    QVariant stored;
    // A refused value leaves whatever was stored under the key before.
    if (!normalise(value, &stored)) {
        qWarning() << "UserDefaults: refusing a value of type" << value.typeName() << "under" << key;
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->values.insert(key, stored);
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(impl_->mutex);
    // Only the set value goes: a registered default under the same key shows through again, and
    // contains() stays true for it.
    impl_->values.remove(key);
}

const QString UserDefaults::didRegisterDefaultsNotification = QStringLiteral("os.UserDefaultsDidRegisterDefaults");

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    {
        std::lock_guard lock(impl_->mutex);
        // Merges into earlier registrations: a repeated key takes the new default, other keys
        // stay, and a refused value does not stop the rest.
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            QVariant stored;
            if (normalise(it.value(), &stored))
                impl_->registered.insert(it.key(), stored);
            else
                qWarning() << "UserDefaults: refusing a registered value of type" << it.value().typeName() << "under" << it.key();
        }
    }
    // Posted after the lock is released, so that an observer reading this store on the same thread
    // does not deadlock on the mutex.
    NotificationCenter::defaultCenter().post(didRegisterDefaultsNotification, QVariant::fromValue<void*>(this));
}

// On failure the values stay in memory, so a later call can try again with the full set.
bool UserDefaults::synchronize() {
    QJsonObject root;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->values.cbegin(); it != impl_->values.cend(); ++it) {
            bool ok = true;
            root.insert(it.key(), detail::encodeValue(it.value(), false, &ok));
        }
        // Written under the lock so that concurrent synchronize() calls land in order.
        return paths::writePrivateFile(filePath_, QJsonDocument(root).toJson(QJsonDocument::Indented));
    }
}

}  // namespace os
