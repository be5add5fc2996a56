#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/Dispatch.h"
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
