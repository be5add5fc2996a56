#pragma once

// The classroom screens against the real session: the provider of demo/
// (started once per program by tests/support), its recorded demo class's
// media made once per program, libmpv drawing into the views.

#include "Lumbrix/LumbrixNetwork.h"
#include "Lumbrix/LumbrixPlayer.h"
#include "Lumbrix/LumbrixSDK.h"
#include "Lumbrix/LumbrixVodPlay.h"
#include "demo/LumbrixMedia.h"
#include "os/media/MediaPlayerView.h"
#include "os/net/Reachability.h"
#include "tests/Lumbrix/lumbrix_play_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace classroomtest {

// The recorded media of the provider's demo classes ("demo-playback", which
// "lbdemo-playback" plays), made by ffmpeg on first use; the folder goes
// with the program.
class DemoClassMedia {
public:
    static DemoClassMedia& shared() {
        static DemoClassMedia media;
        return media;
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::string folder() const { return dir_.path().toStdString(); }

private:
    DemoClassMedia() {
        if (!dir_.isValid())
            error_ = "no temporary folder";
        else
            demo::makeLumbrixClassMedia(folder(), demo::demoLumbrixClass(), error_);
    }
    QTemporaryDir dir_;
    std::string error_;
};

// A classroom test on the provider: the driver tests' set-up (data root,
// provider settings, manual clock, containers) with the demo class's media,
// a Wi-Fi network, and libmpv drawing its pictures into the views, so that
// a camera window shows frames of the recorded media.
class ClassroomWebTest : public lumbrixtest::PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        ASSERT_TRUE(DemoClassMedia::shared().ok()) << DemoClassMedia::shared().error();
        provider().setMediaFolder(DemoClassMedia::shared().folder());
        LumbrixNetwork::setByteSource([] { return std::optional<std::uint32_t>(1000); });
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
        tltest::drainEvents();
    }
    void TearDown() override {
        if (LumbrixSDK* session = LumbrixSDK::shareInstance())
            session->destroy();
        tltest::drainEvents();
        os::net::Reachability::shared().setOverride(std::nullopt);
        LumbrixNetwork::setByteSource({});
        PlayTest::TearDown();
    }

    // The session's room page view and player (the recorded driver's).
    static LumbrixWebView* page(LumbrixSDK* session) {
        return session->vodPlay() ? session->vodPlay()->webView() : nullptr;
    }
    static LumbrixPlayer* player(LumbrixSDK* session) {
        return session->vodPlay() ? session->vodPlay()->media() : nullptr;
    }
    // The picture view of the session's player, once it has one.
    static os::MediaPlayerView* picture(LumbrixSDK* session) {
        LumbrixPlayer* media = player(session);
        os::MediaPlayer* movie = media ? media->existingPlayer() : nullptr;
        return movie ? movie->view() : nullptr;
    }
    os::MpvMediaPlayerFactory drawn_{os::MpvOutputs{QStringLiteral("libmpv"), QStringLiteral("null")}};
    os::MediaPlayerFactoryOverride drawnOverride_{drawn_};
};

}  // namespace classroomtest
