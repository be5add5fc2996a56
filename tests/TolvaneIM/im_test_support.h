#pragma once

// Set-up of the message manager and chat page tests: the demo school as the
// configured school (through the shared tools fixture), a logged-in user
// and a fresh message manager.

#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "tests/Helpers/tools_test_fixture.h"

namespace imtest {

using toolstest::str;

inline const QString kUserToken = QStringLiteral("im-user-token");

class MessageManagerTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        TLMessageManager::resetManager();
    }
    void TearDown() override {
        TLMessageManager::resetManager();
        ToolsTest::TearDown();
    }

    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        user->nickname = QStringLiteral("小周");
        TLConfig::sharedConfig()->setUserToken(kUserToken);
        TLConfig::sharedConfig()->setUserData(user);
    }

    // The token headers the REST form sends.
    static std::string authToken(const demo::RecordedRequest& request) { return request.header("X-Auth-Token"); }
};

}  // namespace imtest
