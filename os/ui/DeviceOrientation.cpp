/*
 * Provides the process-wide orientation source and its two implementations. current() returns the
 * installed instance or falls back to the local device, and both setters post the change
 * notification only when a known, different value arrives.
 */
#include "os/ui/DeviceOrientation.h"

#include "os/foundation/NotificationCenter.h"

namespace os {

namespace {

DeviceOrientationSource& localDevice() {
    static LocalDeviceOrientation local;
    return local;
}

bool isKnownValue(DeviceOrientation orientation) {
    const int value = static_cast<int>(orientation);
    // The range test relies on Unknown and FaceDown being the lowest and highest values; a cast 7
    // is refused.
    return value >= static_cast<int>(DeviceOrientation::Unknown) &&
           value <= static_cast<int>(DeviceOrientation::FaceDown);
}

}  // namespace

const QString DeviceOrientationSource::didChangeNotification =
    QStringLiteral("UIDeviceOrientationDidChangeNotification");

bool isLandscape(DeviceOrientation orientation) {
    return orientation == DeviceOrientation::LandscapeLeft || orientation == DeviceOrientation::LandscapeRight;
}

DeviceOrientationSource& DeviceOrientationSource::current() {
    return CurrentInstance<DeviceOrientationSource>::get(localDevice);
}

void DeviceOrientationSource::setCurrent(DeviceOrientationSource* source) {
    CurrentInstance<DeviceOrientationSource>::install(source);
}

void LocalDeviceOrientation::setOrientation(DeviceOrientation orientation) {
    if (!isKnownValue(orientation) || orientation == m_orientation)
        return;
    // Stored before posting, so observers that read orientation() see the new value.
    m_orientation = orientation;
    NotificationCenter::defaultCenter().post(didChangeNotification);
}

void FakeDeviceOrientation::setOrientation(DeviceOrientation orientation) {
    // Recorded before the check, so refused and repeated values also appear in setterCalls().
    m_setterCalls.append(orientation);
    if (!isKnownValue(orientation) || orientation == m_orientation)
        return;
    m_orientation = orientation;
    NotificationCenter::defaultCenter().post(didChangeNotification);
}

}  // namespace os
