#pragma once

#include "os/ui/CurrentInstance.h"

#include <QList>
#include <QString>

namespace os {

// How the device is held, with the phone's raw values.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// True for the two landscape orientations only.
bool isLandscape(DeviceOrientation orientation);

// The device's physical orientation and the (unofficial) orientation
// setter that players use to turn the interface. The process uses one
// instance (DeviceOrientationSource::current()): the desktop's unless a
// test double stands in through DeviceOrientationOverride.
class DeviceOrientationSource {
public:
    virtual ~DeviceOrientationSource() = default;

    virtual DeviceOrientation orientation() const = 0;
    // Whether this device answers the orientation setter.
    virtual bool respondsToOrientationSetter() const = 0;
    // Turns the device's reported orientation; values outside the
    // enumeration are ignored. Posts didChangeNotification on a change.
    virtual void setOrientation(DeviceOrientation orientation) = 0;

    // The instance in use (never null).
    static DeviceOrientationSource& current();
    // Replaces the instance process-wide (the caller keeps ownership);
    // null goes back to the desktop's.
    static void setCurrent(DeviceOrientationSource* source);

    // Posted on the default centre when the orientation changed.
    static const QString didChangeNotification;
};

// The desktop's device: a screen that stands upright. It reports portrait
// until a screen turns it through the setter, which it answers so that
// players can still go to their landscape layout.
class LocalDeviceOrientation : public DeviceOrientationSource {
public:
    DeviceOrientation orientation() const override { return m_orientation; }
    bool respondsToOrientationSetter() const override { return true; }
    void setOrientation(DeviceOrientation orientation) override;

private:
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
};

// Test double: the orientation and whether the setter is answered are
// set by the test; every value given to the setter is recorded.
class FakeDeviceOrientation : public DeviceOrientationSource {
public:
    DeviceOrientation orientation() const override { return m_orientation; }
    bool respondsToOrientationSetter() const override { return m_respondsToSetter; }
    void setOrientation(DeviceOrientation orientation) override;

    void setCurrentOrientation(DeviceOrientation orientation) { m_orientation = orientation; }
    void setRespondsToOrientationSetter(bool responds) { m_respondsToSetter = responds; }
    const QList<DeviceOrientation>& setterCalls() const { return m_setterCalls; }

private:
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
    bool m_respondsToSetter = true;
    QList<DeviceOrientation> m_setterCalls;
};

using DeviceOrientationOverride = ScopedCurrentInstance<DeviceOrientationSource>;

}  // namespace os
