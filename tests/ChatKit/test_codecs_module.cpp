// The kit's codecs come from a module opened on first use: where it is not
// installed, encoding a voice message and making a video's cover say why,
// and no part of an MP3 is left behind.
#include "ChatKit/QVCodecsModule.h"
#include "ChatKit/QVMessageVideoConverPhotoFactory.h"
#include "ChatKit/QVMp3Conversion.h"
#include "os/module/ModuleLoader.h"
#include "voice_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class MissingCodecsModule : public ::testing::Test {
protected:
    MissingCodecsModule() { os::modules::setSearchFolders({empty_.path()}); }
    ~MissingCodecsModule() override { os::modules::setSearchFolders({}); }

    QTemporaryDir empty_;
    QTemporaryDir files_;
};

TEST_F(MissingCodecsModule, EncodingAVoiceMessageSaysTheModuleIsMissing) {
    const QString wave = files_.filePath("take.wav");
    const QString mp3 = files_.filePath("take.mp3");
    ASSERT_TRUE(chatkittest::makeToneWave(wave, 0.5, false));
    const std::optional<os::Error> error = convertWaveToMp3(wave, mp3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), os::kModuleErrorDomain);
    EXPECT_EQ(error->code(), os::ModuleErrorNotFound);
    EXPECT_TRUE(error->localizedDescription().contains(kChatKitCodecsModuleName));
    EXPECT_FALSE(QFileInfo::exists(mp3));

    // Installed again, the same take encodes.
    os::modules::setSearchFolders({});
    EXPECT_EQ(convertWaveToMp3(wave, mp3), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(mp3));
}

TEST_F(MissingCodecsModule, AVideoCoverSaysTheModuleIsMissing) {
    const std::variant<os::Image, os::Error> cover =
        QVMessageVideoConverPhotoFactory::coverOfVideo(files_.filePath("movie.mp4"));
    ASSERT_TRUE(std::holds_alternative<os::Error>(cover));
    EXPECT_EQ(std::get<os::Error>(cover).domain(), os::kModuleErrorDomain);
    EXPECT_TRUE(QVMessageVideoConverPhotoFactory::videoConverPhotoWithVideoPath(files_.filePath("movie.mp4")).isNull());

    os::modules::setSearchFolders({});
    const std::variant<os::Image, os::Error> found =
        QVMessageVideoConverPhotoFactory::coverOfVideo(files_.filePath("movie.mp4"));
    ASSERT_TRUE(std::holds_alternative<os::Image>(found));  // no such movie: no picture, but no error
    EXPECT_TRUE(std::get<os::Image>(found).isNull());
}

}  // namespace
