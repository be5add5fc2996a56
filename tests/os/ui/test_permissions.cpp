/*
 * Checks that permission requests are answered after the call, that the local implementation takes
 * the camera's status from a folder of device names, and that the fake obeys what a test sets. The
 * request helper turns the completion into a return value that can be compared with the stored
 * status. The last test swaps the shared current object and ends with the desktop one back in
 * place.
 */
#include "os/ui/Permissions.h"

#include "tests/support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using os::AuthorizationStatus;
using os::PermissionKind;

// Requests and returns what the completion reported, checking that it
// came later than the call.
std::optional<AuthorizationStatus> request(os::Permissions& permissions, PermissionKind kind) {
    std::optional<AuthorizationStatus> answer;
    permissions.requestAccess(kind, [&](AuthorizationStatus status) { answer = status; });
    // No event loop has run yet, so an answer here would be synchronous. The lambda writes to a
    // local, so the wait must stay ahead of the return.
    EXPECT_FALSE(answer.has_value()) << "answered inside the call";
    EXPECT_TRUE(tltest::waitUntil([&] { return answer.has_value(); }));
    return answer;
}

// ASSERT_TRUE needs a void function, and its failure leaves only this one, so the calling test
// goes on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(PermissionsLocal, PhotoLibraryIsAuthorisedAndTheCameraFollowsTheVideoDevices) {
    QTemporaryDir devices;
    ASSERT_TRUE(devices.isValid());
    os::LocalPermissions permissions(devices.path());

    EXPECT_EQ(permissions.authorizationStatus(PermissionKind::PhotoLibrary), AuthorizationStatus::Authorized);
    // The folder is still empty, and a request reports the same status instead of granting
    // anything.
    EXPECT_EQ(permissions.authorizationStatus(PermissionKind::Camera), AuthorizationStatus::Restricted);
    EXPECT_EQ(request(permissions, PermissionKind::Camera), AuthorizationStatus::Restricted);

    touch(devices.filePath("videocard"));  // not a capture device name
    touch(devices.filePath("video"));
    EXPECT_FALSE(permissions.hasVideoDevice());

    // The same object sees the device appear. A number must follow the word, so the two earlier
    // names did not count.
    touch(devices.filePath("video0"));
    EXPECT_TRUE(permissions.hasVideoDevice());
    EXPECT_EQ(permissions.authorizationStatus(PermissionKind::Camera), AuthorizationStatus::Authorized);
    EXPECT_EQ(request(permissions, PermissionKind::Camera), AuthorizationStatus::Authorized);
    EXPECT_EQ(request(permissions, PermissionKind::PhotoLibrary), AuthorizationStatus::Authorized);
}

TEST(PermissionsFake, EveryStatusCanBeSetPerKind) {
    os::FakePermissions permissions;
    EXPECT_EQ(permissions.authorizationStatus(PermissionKind::Camera), AuthorizationStatus::NotDetermined);
    EXPECT_EQ(permissions.authorizationStatus(PermissionKind::PhotoLibrary), AuthorizationStatus::NotDetermined);
    const AuthorizationStatus all[] = {AuthorizationStatus::NotDetermined, AuthorizationStatus::Restricted,
                                       AuthorizationStatus::Denied, AuthorizationStatus::Authorized};
    for (AuthorizationStatus status : all) {
        SCOPED_TRACE(os::authorizationStatusName(status).toStdString());
        permissions.setStatus(PermissionKind::Camera, status);
        // The fixed second value exposes a fake that keeps one status for both kinds.
        permissions.setStatus(PermissionKind::PhotoLibrary, AuthorizationStatus::Denied);
        EXPECT_EQ(permissions.authorizationStatus(PermissionKind::Camera), status);
        EXPECT_EQ(permissions.authorizationStatus(PermissionKind::PhotoLibrary), AuthorizationStatus::Denied);
    }
}

TEST(PermissionsFake, ARequestDecidesOnlyAnUndeterminedKind) {
    os::FakePermissions permissions;
    permissions.setRequestAnswer(PermissionKind::Camera, AuthorizationStatus::Denied);
    // The kind is still undetermined, so the set answer is used and then kept as its status.
    EXPECT_EQ(request(permissions, PermissionKind::Camera), AuthorizationStatus::Denied);
    EXPECT_EQ(permissions.authorizationStatus(PermissionKind::Camera), AuthorizationStatus::Denied);
    // Asked again, the user's first answer stands.
    permissions.setRequestAnswer(PermissionKind::Camera, AuthorizationStatus::Authorized);
    // The status is now Denied, so the new answer is ignored, yet the request still counts, making
    // two.
    EXPECT_EQ(request(permissions, PermissionKind::Camera), AuthorizationStatus::Denied);
    EXPECT_EQ(permissions.requestCount(PermissionKind::Camera), 2);

    // Without an answer set, the user agrees.
    EXPECT_EQ(request(permissions, PermissionKind::PhotoLibrary), AuthorizationStatus::Authorized);
    EXPECT_EQ(permissions.requestCount(PermissionKind::PhotoLibrary), 1);
}

TEST(PermissionsOverride, StandsInForAScopeAndNests) {
    os::Permissions& desktop = os::Permissions::current();
    EXPECT_NE(dynamic_cast<os::LocalPermissions*>(&desktop), nullptr);
    os::FakePermissions outer;
    {
        os::PermissionsOverride useOuter(outer);
        EXPECT_EQ(&os::Permissions::current(), &outer);
        os::FakePermissions inner;
        {
            os::PermissionsOverride useInner(inner);
            EXPECT_EQ(&os::Permissions::current(), &inner);
        }
        EXPECT_EQ(&os::Permissions::current(), &outer);
    }
    EXPECT_EQ(&os::Permissions::current(), &desktop);

    os::Permissions::setCurrent(&outer);
    EXPECT_EQ(&os::Permissions::current(), &outer);
    // Null brings the default back, which must happen before outer goes out of scope.
    os::Permissions::setCurrent(nullptr);
    EXPECT_EQ(&os::Permissions::current(), &desktop);
}

}  // namespace
