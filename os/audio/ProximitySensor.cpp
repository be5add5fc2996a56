#include "os/audio/ProximitySensor.h"

namespace os {

namespace {

class NoProximitySensor : public ProximitySensor {
public:
    void setMonitoringEnabled(bool) override {}
    bool isMonitoringEnabled() const override { return false; }
    bool proximityState() const override { return false; }
    void setObserver(Observer) override {}
};

ProximitySensor& noSensor() {
    static NoProximitySensor none;
    return none;
}

}  // namespace

ProximitySensor& ProximitySensor::current() { return CurrentInstance<ProximitySensor>::get(noSensor); }

void ProximitySensor::setCurrent(ProximitySensor* sensor) { CurrentInstance<ProximitySensor>::install(sensor); }

void FakeProximitySensor::setNear(bool near) {
    // Setting the same state again notifies nobody. The new state is stored first, so an observer
    // that asks for it sees the change.
    if (near == m_near)
        return;
    m_near = near;
    if (m_monitoring && m_observer)
        m_observer();
}

}  // namespace os
