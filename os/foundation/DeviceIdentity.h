#pragma once

#include <QString>

namespace os {

// What the app may know of the device it runs on: an identifier of this
// installation (the vendor identifier), the hardware model and the version
// of the operating system. Callers use DeviceIdentity::shared(); tests
// install a FixedDeviceIdentity.
class DeviceIdentity {
public:
    virtual ~DeviceIdentity() = default;

    // An upper-case UUID text that stays the same for the data root: made
    // on first use and kept in the private data root.
    virtual QString identifierForVendor() = 0;
    // The hardware model (the machine name of uname, e.g. "x86_64").
    virtual QString machine() = 0;
    // The operating system's version text.
    virtual QString systemVersion() = 0;

    // The identity in use: the installed one, else the local one.
    static DeviceIdentity& shared();
    // Installs `identity` (not owned; null restores the local one).
    static void setShared(DeviceIdentity* identity);
};

// The machine the app runs on. The vendor identifier lives in
// "<data root>/Library/identifierForVendor" (0600); a missing or unreadable
// file gets a new identifier.
class LocalDeviceIdentity : public DeviceIdentity {
public:
    QString identifierForVendor() override;
    QString machine() override;
    QString systemVersion() override;

    // Where the vendor identifier is kept for the current data root.
    static QString identifierFilePath();
};

// Fixed answers for tests; installed for its lifetime.
class FixedDeviceIdentity : public DeviceIdentity {
public:
    FixedDeviceIdentity(QString identifier, QString machine, QString systemVersion);
    ~FixedDeviceIdentity() override;
    FixedDeviceIdentity(const FixedDeviceIdentity&) = delete;
    FixedDeviceIdentity& operator=(const FixedDeviceIdentity&) = delete;

    QString identifierForVendor() override { return identifier_; }
    QString machine() override { return machine_; }
    QString systemVersion() override { return systemVersion_; }

private:
    QString identifier_;
    QString machine_;
    QString systemVersion_;
    DeviceIdentity* previous_ = nullptr;
};

}  // namespace os
