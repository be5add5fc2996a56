/*
 * Checks that a recording sound object replaces the shared one while it lives, and that the
 * desktop player lists the sounds it could not play.
 */
#include "os/ui/SystemSound.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemSound, TheRecordingDoubleStandsInForItsLifetime) {
    // Taken before the inner block so the last check can prove that the same object comes back.
    os::SystemSound* desktop = &os::SystemSound::shared();
    {
        os::RecordingSystemSound sound;
        EXPECT_EQ(&os::SystemSound::shared(), &sound);
        os::SystemSound::shared().play(os::SystemSound::kNewMessage);
        os::SystemSound::shared().play(os::SystemSound::kVibrate);
        EXPECT_EQ(sound.played(), (QList<int>{1315, 4095}));
    }
    EXPECT_EQ(&os::SystemSound::shared(), desktop);
}

TEST(SystemSound, TheDesktopRecordsWhatItHasNoDeviceFor) {
    os::DesktopSystemSound desktop;
    desktop.play(os::SystemSound::kNewMessage);
    desktop.play(os::SystemSound::kVibrate);
    EXPECT_EQ(desktop.unplayed(), (QList<int>{4095}));
}

}  // namespace
