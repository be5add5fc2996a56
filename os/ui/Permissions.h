#pragma once

#include "os/ui/CurrentInstance.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace os {

// What the user lets the app reach.
enum class PermissionKind { Camera, PhotoLibrary, Microphone };

enum class AuthorizationStatus {
    NotDetermined,  // never asked: a request asks the user
    Restricted,     // not available to the app, and the user cannot change that
    Denied,         // the user said no
    Authorized,
};

QString authorizationStatusName(AuthorizationStatus status);

// The camera and photo-library authorisation questions. The process uses
// one instance (Permissions::current()): the desktop's own answers unless
// a test double stands in through PermissionsOverride.
//
// Requests answer on the main thread, later (never inside the call), with
// the status that holds after the request.
class Permissions {
public:
    using Completion = std::function<void(AuthorizationStatus status)>;

    virtual ~Permissions() = default;

    virtual AuthorizationStatus authorizationStatus(PermissionKind kind) const = 0;
    virtual void requestAccess(PermissionKind kind, Completion completion) = 0;

    // The instance in use (never null).
    static Permissions& current();
    // Replaces the instance process-wide (the caller keeps ownership);
    // null goes back to the desktop's answers.
    static void setCurrent(Permissions* permissions);
};

// The desktop's answers. There is nobody to ask: the photo library (the
// app's private album) is always authorised; the camera is authorised
// when the machine has a video capture device (/dev/video*) and
// restricted when it has none, since no answer of the user's could make
// one appear. The microphone likewise follows the audio inputs Qt lists. Requests answer with the same status.
class LocalPermissions : public Permissions {
public:
    // `videoDeviceFolder`: where capture devices are looked for (tests
    // point it at a folder of their own).
    explicit LocalPermissions(QString videoDeviceFolder = QStringLiteral("/dev"));

    AuthorizationStatus authorizationStatus(PermissionKind kind) const override;
    void requestAccess(PermissionKind kind, Completion completion) override;

    // True when the folder holds a "video<N>" device.
    bool hasVideoDevice() const;

private:
    QString m_videoDeviceFolder;
};

// Test double: every status is set by the test (not determined until
// then). A request of an undetermined kind turns it into the answer set
// with setRequestAnswer (authorised by default) and counts the request.
class FakePermissions : public Permissions {
public:
    AuthorizationStatus authorizationStatus(PermissionKind kind) const override;
    void requestAccess(PermissionKind kind, Completion completion) override;

    void setStatus(PermissionKind kind, AuthorizationStatus status) { m_status[kind] = status; }
    void setRequestAnswer(PermissionKind kind, AuthorizationStatus answer) { m_answer[kind] = answer; }
    int requestCount(PermissionKind kind) const { return m_requests.value(kind); }

private:
    QMap<PermissionKind, AuthorizationStatus> m_status;
    QMap<PermissionKind, AuthorizationStatus> m_answer;
    QMap<PermissionKind, int> m_requests;
};

// Puts a Permissions in place for a scope (a test) and restores the
// previous one after.
using PermissionsOverride = ScopedCurrentInstance<Permissions>;

}  // namespace os
