// What the panels' tests share: a class joined through the provider's site
// with the fake core's live player behind the manager, a window whose root
// screen shows the panel under test and takes the panels' alerts.
#pragma once

#include "LiveTestSupport.h"
#include "demo/halvic/HalvicSite.h"
#include "fakecore.h"
#include "fakeplayers.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace hvlivetest {

// The user id the provider's site gives "小明".
constexpr int64_t kSelfID = 100000001;

class JoinedClassTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        site_ = std::make_unique<demo::HalvicSite>();
        ASSERT_TRUE(site_->Start(0, "https://127.0.0.1:443/")) << site_->Error();
    }
    static void TearDownTestSuite() { site_.reset(); }

    void SetUp() override
    {
        HVPPlayerManager::resetForTesting();
        os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(site_->CaFile())});
        window.setRootViewController(new os::ViewController);
    }
    void TearDown() override
    {
        HVPPlayerManager::resetForTesting();
        tltest::drainEvents();
    }
    static HVPPlayerManager& manager() { return HVPPlayerManager::sharedManager(); }

    // Joins "小明" (100000001) and waits until the core's live player exists.
    // The join empties the chat store: panels that use it come after.
    void joinClass()
    {
        HVPJoinParam p;
        p.domain = QString::fromStdString(site_->Domain());
        p.roomNumber = demo::HalvicSite::kLiveRoom;
        p.nickName = "小明";
        ASSERT_TRUE(manager().joinWithParam(p));
        ASSERT_TRUE(tltest::waitUntil([&] { return core.Live() != nullptr; }, 20000));
    }
    // Shows `panel` on the root screen.
    void show(os::View* panel) { window.rootViewController()->view()->addSubview(panel); }
    // Runs `step` with the core's sink on the next heartbeat.
    void atNextBeat(std::function<void(IRtmpPlayerSink&)> step)
    {
        core.AtLive(core.Beat() + 1, std::move(step));
        clock.advance(std::chrono::milliseconds(20));
    }
    // The message of the alert shown (empty when none), which is then closed.
    QString alertShown()
    {
        auto* alert = dynamic_cast<os::AlertController*>(window.rootViewController()->presentedViewController());
        if (!alert)
            return {};
        const QString message = alert->message();
        window.rootViewController()->dismissViewControllerAnimated(false);
        tltest::drainEvents();
        return message;
    }

    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    hvfake::FakeCore core{[](const std::string& what) { ADD_FAILURE() << what; }};
    os::Window window{os::Rect(0, 0, 375, 667)};
    static inline std::unique_ptr<demo::HalvicSite> site_;
};

}  // namespace hvlivetest
