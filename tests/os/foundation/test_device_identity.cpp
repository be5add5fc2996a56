/*
 * Checks that an installation's identifier is made once, kept in a private file under the data
 * root and read back from there. Fresh LocalDeviceIdentity objects are made again and again to
 * show that the value comes from the file and not from the object. The last tests cover the
 * machine name and the replacement of the shared identity for a scope.
 */
#include "os/foundation/DeviceIdentity.h"

#include "os/foundation/Paths.h"
#include "tests/os/foundation/FileModes.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace {

using foundation_test::permissionBits;

// Anchored at both ends and upper case only, so braces, a trailing text or lower-case digits fail
// the match.
const QRegularExpression kUpperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

class DeviceIdentityTest : public tltest::DataRootTest {};

TEST_F(DeviceIdentityTest, VendorIdentifierIsMadeOnceAndKeptPrivately) {
    os::LocalDeviceIdentity device;
    const QString first = device.identifierForVendor();
    EXPECT_TRUE(kUpperUuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(device.identifierForVendor(), first);
    // A new object has nothing of its own to remember, so an equal value must have been stored.
    EXPECT_EQ(os::LocalDeviceIdentity().identifierForVendor(), first);

    const QString path = os::LocalDeviceIdentity::identifierFilePath();
    EXPECT_TRUE(path.startsWith(os::paths::dataRoot()));
    // Read and write for the owner and nothing for others. A missing file would give -1 and fail
    // here as well.
    EXPECT_EQ(permissionBits(path), 0600);
}

TEST_F(DeviceIdentityTest, AnotherDataRootIsAnotherInstallation) {
    const QString first = os::LocalDeviceIdentity().identifierForVendor();
    // While this object lives the data root is another folder, which has no identifier file yet,
    // so the next call makes a new identifier.
    tltest::TempDataRoot other;
    const QString second = os::LocalDeviceIdentity().identifierForVendor();
    EXPECT_TRUE(kUpperUuid.match(second).hasMatch());
    EXPECT_NE(first, second);
}

TEST_F(DeviceIdentityTest, DamagedIdentifierFileGetsANewIdentifier) {
    const QString path = os::LocalDeviceIdentity::identifierFilePath();
    struct Case {
        const char* name;
        QByteArray content;
    };
    // The binary case gives its length of 3 explicitly: it begins with a zero byte, and without
    // the length it would be read as empty.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a UUID", QByteArray("hello")},
        {"binary", QByteArray("\x00\xff\x10", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(os::paths::writePrivateFile(path, c.content));
        const QString identifier = os::LocalDeviceIdentity().identifierForVendor();
        EXPECT_TRUE(kUpperUuid.match(identifier).hasMatch());
        // A second object must find the same value, which shows that the replacement was written
        // over the damaged file.
        EXPECT_EQ(os::LocalDeviceIdentity().identifierForVendor(), identifier);
    }
}

TEST_F(DeviceIdentityTest, StoredLowerCaseIdentifierReadsUpperCase) {
    const QString path = os::LocalDeviceIdentity::identifierFilePath();
    // The line break at the end is ignored and the letters are raised. A lower-case identifier
    // counts as valid and is kept, not replaced by a new one.
    ASSERT_TRUE(os::paths::writePrivateFile(path, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f\n"));
    EXPECT_EQ(os::LocalDeviceIdentity().identifierForVendor(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST_F(DeviceIdentityTest, MachineIsTheUnameMachine) {
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    EXPECT_EQ(os::LocalDeviceIdentity().machine(), QString::fromLocal8Bit(names.machine));
    EXPECT_FALSE(os::LocalDeviceIdentity().systemVersion().isEmpty());
}

TEST_F(DeviceIdentityTest, FixedIdentityReplacesTheSharedOneForItsLifetime) {
    // The addresses are compared, so the test sees which object is shared and not merely equal
    // values.
    os::DeviceIdentity* local = &os::DeviceIdentity::shared();
    {
        // The constructor alone puts the object in place and its destructor takes it out again; no
        // separate scope object is needed.
        os::FixedDeviceIdentity fixed(QStringLiteral("ID"), QStringLiteral("iPhone9,1"), QStringLiteral("10.3"));
        EXPECT_EQ(&os::DeviceIdentity::shared(), &fixed);
        EXPECT_EQ(os::DeviceIdentity::shared().identifierForVendor(), QStringLiteral("ID"));
        EXPECT_EQ(os::DeviceIdentity::shared().machine(), QStringLiteral("iPhone9,1"));
        EXPECT_EQ(os::DeviceIdentity::shared().systemVersion(), QStringLiteral("10.3"));
        {
            // Replacements nest. The end of the inner one brings back the outer one, not the local
            // identity, so they have to end in reverse order of their making.
            os::FixedDeviceIdentity inner(QStringLiteral("ID2"), {}, {});
            EXPECT_EQ(os::DeviceIdentity::shared().identifierForVendor(), QStringLiteral("ID2"));
        }
        EXPECT_EQ(&os::DeviceIdentity::shared(), &fixed);
    }
    EXPECT_EQ(&os::DeviceIdentity::shared(), local);
}

}  // namespace
