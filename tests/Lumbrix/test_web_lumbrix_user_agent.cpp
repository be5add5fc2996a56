#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UserDefaults.h"
#include "os/web/HybridConfiguration.h"
#include "os/web/WebProfile.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(LumbrixToolsUserAgent, AppendsTheSdkToTheHostsAgentOnce) {
    LumbrixTools::destroy();
    const QString agent = LumbrixTools::getUserAgent();
    EXPECT_EQ(agent, os::web::hostsUserAgent() + " Lumbrix-IOS-SDK/2.3.3");
    EXPECT_EQ(LumbrixTools::getUserAgent(), agent);
    EXPECT_EQ(agent.count("Lumbrix-IOS-SDK"), 1);
}

}  // namespace

namespace {

// The session registers the SDK agent as the default "UserAgent": every
// web view of the process follows it, and school pages keep the hosts' tag.
TEST(LumbrixToolsUserAgent, TheHostsFollowARegisteredAgentAndKeepTheirTag) {
    LumbrixTools::destroy();
    const QString hosts = os::web::hostsUserAgent();
    const QString sdk = LumbrixTools::getUserAgent();
    os::UserDefaults::standard().registerDefaults({{"UserAgent", sdk}});
    EXPECT_EQ(os::web::hostsUserAgent(), sdk);
    os::UserDefaults::standard().registerDefaults({{"UserAgent", "Plain/1.0"}});
    EXPECT_EQ(os::web::hostsUserAgent(), "Plain/1.0 " + os::web::HybridConfiguration::shared().userAgentTag());
    os::UserDefaults::standard().registerDefaults({{"UserAgent", ""}});
    EXPECT_EQ(os::web::hostsUserAgent(), hosts);
    LumbrixTools::destroy();
}

}  // namespace
