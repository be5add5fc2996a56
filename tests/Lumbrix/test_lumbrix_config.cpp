/*
 * Checks where LumbrixConfig takes the provider's hosts, names and codes from: a value in the user
 * defaults wins, and without one the demo provider's value is returned. The tests write the
 * defaults and call the static getters directly. Those on fallbacks need defaults that hold none
 * of these keys at their start.
 */
#include "Lumbrix/LumbrixConfig.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/TempDataRoot.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using LumbrixConfigTest = tltest::DataRootTest;

TEST_F(LumbrixConfigTest, ReadsTheProvidersValuesFromTheUserDefaults) {
    auto& defaults = os::UserDefaults::standard();
    // Order matters in this list: the first entry is the primary host, the second the secondary.
    defaults.setValue("LumbrixPageHosts", QStringList{"127.0.0.1:4431", "127.0.0.2:4431"});
    defaults.setValue("LumbrixLogHost", "127.0.0.1:4432");
    defaults.setValue("LumbrixOpenPlatformHost", "127.0.0.1:4433");
    defaults.setValue("LumbrixDomain", "provider.test");
    defaults.setValue("LumbrixPlayPageName", "0123456789abcdef");
    defaults.setValue("LumbrixVerificationCode", "0123456789abcde");
    defaults.setValue("LumbrixDomainWhitelist", QStringList{"cdn.provider.test"});
    EXPECT_EQ(LumbrixConfig::primaryPageHost(), "127.0.0.1:4431");
    EXPECT_EQ(LumbrixConfig::secondaryPageHost(), "127.0.0.2:4431");
    EXPECT_EQ(LumbrixConfig::logHost(), "127.0.0.1:4432");
    EXPECT_EQ(LumbrixConfig::openPlatformHost(), "127.0.0.1:4433");
    EXPECT_EQ(LumbrixConfig::domain(), "provider.test");
    EXPECT_EQ(LumbrixConfig::playPageName(), "0123456789abcdef");
    EXPECT_EQ(LumbrixConfig::verificationCode(), "0123456789abcde");
    EXPECT_EQ(LumbrixConfig::domainWhitelist(), QStringList{"cdn.provider.test"});
}

TEST_F(LumbrixConfigTest, WithoutSettingsPointsAtTheDemoProvider) {
    // The two page hosts share a port and differ in address, while the log and open platform hosts
    // coincide with the primary one.
    EXPECT_EQ(LumbrixConfig::primaryPageHost(), "127.0.0.1:18443");
    EXPECT_EQ(LumbrixConfig::secondaryPageHost(), "127.0.0.2:18443");
    EXPECT_EQ(LumbrixConfig::logHost(), "127.0.0.1:18443");
    EXPECT_EQ(LumbrixConfig::openPlatformHost(), "127.0.0.1:18443");
    // Only the form of these two is fixed: 16 characters for the page name, exactly 15 lowercase
    // hex digits for the code.
    EXPECT_EQ(LumbrixConfig::playPageName().size(), 16);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{15}$").match(LumbrixConfig::verificationCode()).hasMatch());
    EXPECT_TRUE(LumbrixConfig::domainWhitelist().isEmpty());
}

// With a single entry the secondary host repeats it, rather than being empty or falling back to
// the demo provider's second address.
TEST_F(LumbrixConfigTest, OnePageHostServesBothTurns) {
    os::UserDefaults::standard().setValue("LumbrixPageHosts", QStringList{"127.0.0.1:4431"});
    EXPECT_EQ(LumbrixConfig::secondaryPageHost(), "127.0.0.1:4431");
}

}  // namespace

namespace {

TEST_F(LumbrixConfigTest, StreamHostsFromTheUserDefaultsElseTheDemoProvidersNames) {
    using Getter = QString (*)();
    struct Row {
        const char* key;
        Getter get;
    };
    // Pairs each key with its getter, so that the loops below treat them alike and a failure names
    // its key.
    const Row rows[] = {
        {"LumbrixServiceDomain", LumbrixConfig::serviceDomain},       {"LumbrixHlsPullHost", LumbrixConfig::hlsPullHost},
        {"LumbrixFirstPullHost", LumbrixConfig::firstPullHost},       {"LumbrixSecondPullHost", LumbrixConfig::secondPullHost},
        {"LumbrixHlsHostLabel", LumbrixConfig::hlsHostLabel},         {"LumbrixSecondFlvHostLabel", LumbrixConfig::secondFlvHostLabel},
        {"LumbrixSecondHlsHostLabel", LumbrixConfig::secondHlsHostLabel},
    };
    for (const Row& row : rows)
        EXPECT_FALSE(row.get().isEmpty()) << row.key;
    // Has to run before the keys are set: "LumbrixFirstPullHost.set" would not contain
    // "LumbrixServiceDomain.set".
    EXPECT_TRUE(LumbrixConfig::firstPullHost().contains(LumbrixConfig::serviceDomain()));
    EXPECT_TRUE(LumbrixConfig::secondPullHost().contains(LumbrixConfig::serviceDomain()));
    // Every key is set before the first is read, each to a text of its own, so a getter that reads
    // another's key shows up. The getters already ran above, so a value kept from that first call
    // would fail here too.
    for (const Row& row : rows)
        os::UserDefaults::standard().setValue(row.key, QString::fromLatin1(row.key) + ".set");
    for (const Row& row : rows)
        EXPECT_EQ(row.get(), QString::fromLatin1(row.key) + ".set");
}

}  // namespace
