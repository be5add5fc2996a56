/*
 * Tells the app about its device through whichever identity is installed, or a local one when none
 * is. The local identity reads its UUID from a file and makes and stores a new one if that yields
 * nothing valid. A fixed identity installs itself on construction and puts its predecessor back on
 * destruction, so nested ones must end in reverse order.
 */
#include "os/foundation/DeviceIdentity.h"

#include "os/foundation/Paths.h"

#include <QFile>
#include <QSysInfo>
#include <QUuid>

#include <sys/utsname.h>

namespace os {

namespace {

DeviceIdentity* g_installedIdentity = nullptr;

QString storedIdentifier(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A UUID text is 36 characters; anything longer is not ours.
    const QString text = QString::fromLatin1(file.read(64)).trimmed();
    // Malformed text parses to a null UUID, so an empty or damaged file is treated like a missing
    // one.
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull())
        return {};
    // Rewriting the parsed value gives the same upper-case form even if the file holds lower case
    // or braces.
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

DeviceIdentity& DeviceIdentity::shared() {
    static LocalDeviceIdentity local;
    return g_installedIdentity ? *g_installedIdentity : local;
}

void DeviceIdentity::setShared(DeviceIdentity* identity) { g_installedIdentity = identity; }

QString LocalDeviceIdentity::identifierFilePath() {
    return paths::libraryDir() + QStringLiteral("/identifierForVendor");
}

QString LocalDeviceIdentity::identifierForVendor() {
    const QString path = identifierFilePath();
    QString identifier = storedIdentifier(path);
    if (!identifier.isEmpty())
        return identifier;
    identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // When it cannot be kept the identifier still serves this call; the next
    // one makes another, as after a reinstall.
    paths::writePrivateFile(path, identifier.toLatin1());
    return identifier;
}

QString LocalDeviceIdentity::machine() {
    struct utsname names {};
    if (uname(&names) != 0)
        return QSysInfo::currentCpuArchitecture();
    return QString::fromLocal8Bit(names.machine);
}

QString LocalDeviceIdentity::systemVersion() { return QSysInfo::productVersion(); }

FixedDeviceIdentity::FixedDeviceIdentity(QString identifier, QString machine, QString systemVersion)
    : identifier_(std::move(identifier)),
      machine_(std::move(machine)),
      systemVersion_(std::move(systemVersion)),
      previous_(g_installedIdentity) {
    // Must come after previous_ was initialised from the global; otherwise it would point at this
    // object itself.
    DeviceIdentity::setShared(this);
}

FixedDeviceIdentity::~FixedDeviceIdentity() { DeviceIdentity::setShared(previous_); }

}  // namespace os
