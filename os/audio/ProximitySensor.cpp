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

ProximitySensor* g_current = nullptr;

}  // namespace

ProximitySensor& ProximitySensor::current() {
    static NoProximitySensor none;
    return g_current ? *g_current : none;
}

void ProximitySensor::setCurrent(ProximitySensor* sensor) { g_current = sensor; }

void FakeProximitySensor::setNear(bool near) {
    if (near == m_near)
        return;
    m_near = near;
    if (m_monitoring && m_observer)
        m_observer();
}

}  // namespace os
