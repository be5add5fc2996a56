/*
 * Answers permission questions from two sources: the local class works the status out afresh at
 * each call, the fake looks it up in maps that a test fills. Both settle the status inside
 * requestAccess and pass it to answerLater, which queues the completion on the main thread. The
 * completion therefore gets the status as it stood when the request was made.
 */
#include "os/ui/Permissions.h"

#include "os/audio/AudioRecorder.h"
#include "os/foundation/Dispatch.h"

#include <QDir>
#include <QRegularExpression>

namespace os {

namespace {

Permissions& localPermissions() {
    static LocalPermissions local;
    return local;
}

void answerLater(Permissions::Completion completion, AuthorizationStatus status) {
    // Calling an empty std::function throws, so a request without a completion queues nothing.
    if (!completion)
        return;
    dispatchMain([completion = std::move(completion), status] { completion(status); });
}

}  // namespace

QString authorizationStatusName(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::NotDetermined: return QStringLiteral("notDetermined");
    case AuthorizationStatus::Restricted: return QStringLiteral("restricted");
    case AuthorizationStatus::Denied: return QStringLiteral("denied");
    case AuthorizationStatus::Authorized: return QStringLiteral("authorized");
    }
    return {};
}

Permissions& Permissions::current() {
    return CurrentInstance<Permissions>::get(localPermissions);
}

void Permissions::setCurrent(Permissions* permissions) {
    CurrentInstance<Permissions>::install(permissions);
}

LocalPermissions::LocalPermissions(QString videoDeviceFolder) : m_videoDeviceFolder(std::move(videoDeviceFolder)) {}

bool LocalPermissions::hasVideoDevice() const {
    // Anchored at both ends: "video0" and "video12" match, "video" and "video0-meta" do not.
    static const QRegularExpression videoName(QStringLiteral("^video[0-9]+$"));
    const QStringList entries =
        QDir(m_videoDeviceFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (videoName.match(entry).hasMatch())
            return true;
    }
    return false;
}

AuthorizationStatus LocalPermissions::authorizationStatus(PermissionKind kind) const {
    switch (kind) {
    case PermissionKind::PhotoLibrary: return AuthorizationStatus::Authorized;
    case PermissionKind::Camera:
        return hasVideoDevice() ? AuthorizationStatus::Authorized : AuthorizationStatus::Restricted;
    case PermissionKind::Microphone:
        return hasAudioInput() ? AuthorizationStatus::Authorized : AuthorizationStatus::Restricted;
    }
    return AuthorizationStatus::Restricted;
}

void LocalPermissions::requestAccess(PermissionKind kind, Completion completion) {
    answerLater(std::move(completion), authorizationStatus(kind));
}

AuthorizationStatus FakePermissions::authorizationStatus(PermissionKind kind) const {
    return m_status.value(kind, AuthorizationStatus::NotDetermined);
}

void FakePermissions::requestAccess(PermissionKind kind, Completion completion) {
    m_requests[kind] += 1;
    // Only an undetermined kind takes the prepared answer: a kind set to Denied stays Denied even
    // when the answer is Authorized. The count above rises in either case.
    if (authorizationStatus(kind) == AuthorizationStatus::NotDetermined)
        m_status[kind] = m_answer.value(kind, AuthorizationStatus::Authorized);
    answerLater(std::move(completion), authorizationStatus(kind));
}

}  // namespace os
