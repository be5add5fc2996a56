#pragma once

#include "os/foundation/CurrentInstance.h"

#include <functional>

namespace os {

// The sensor that tells when the device is held to the ear. Monitoring only
// turns on where there is a sensor; this desktop has none, so the process's
// instance (ProximitySensor::current()) keeps it off unless a test double
// stands in (ProximitySensorOverride for a scope). Main thread.
class ProximitySensor {
public:
    using Observer = std::function<void()>;
    virtual ~ProximitySensor() = default;
    virtual void setMonitoringEnabled(bool enabled) = 0;
    virtual bool isMonitoringEnabled() const = 0;
    // True while something is near (the ear).
    virtual bool proximityState() const = 0;
    // Called on every change of the state while monitoring (none: no observer).
    virtual void setObserver(Observer observer) = 0;

    static ProximitySensor& current();
    // The caller keeps ownership; null: the desktop's (none) again.
    static void setCurrent(ProximitySensor* sensor);
};

using ProximitySensorOverride = ScopedCurrentInstance<ProximitySensor>;

// Test double: a sensor whose state the test changes.
class FakeProximitySensor : public ProximitySensor {
public:
    void setMonitoringEnabled(bool enabled) override { m_monitoring = enabled; }
    bool isMonitoringEnabled() const override { return m_monitoring; }
    bool proximityState() const override { return m_near; }
    void setObserver(Observer observer) override { m_observer = std::move(observer); }
    bool hasObserver() const { return bool(m_observer); }
    // Changes the state and tells the observer while monitoring.
    void setNear(bool near);

private:
    bool m_monitoring = false;
    bool m_near = false;
    Observer m_observer;
};

}  // namespace os
