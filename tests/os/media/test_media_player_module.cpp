// The default factory takes the libmpv player from its module on first use,
// and a module that cannot be had makes players that fail with why.
#include "os/media/MediaPlayerModule.h"
#include "os/media/MpvMediaPlayer.h"
#include "os/module/ModuleLoader.h"
#include "tests/support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the loader at other folders for a test, and back after.
class ModuleFolders {
public:
    // The search folders belong to the loader as a whole, not to one object, so they stay replaced
    // for whatever asks for a module while this object lives.
    explicit ModuleFolders(const QStringList& folders) { os::modules::setSearchFolders(folders); }
    // Passes an empty list and does not put back the list that was set before, so two of these
    // must not be nested.
    ~ModuleFolders() { os::modules::setSearchFolders({}); }
};

TEST(MediaPlayerModule, TheDefaultFactoryMakesLibmpvPlayersFromTheModule) {
    os::ModuleMediaPlayerFactory factory;
    std::unique_ptr<os::MediaPlayer> player = factory.makePlayer();
    // The cast only borrows the pointer, and player keeps ownership. It also needs the module and
    // the program to agree on the type information of MpvMediaPlayer.
    auto* libmpv = dynamic_cast<os::MpvMediaPlayer*>(player.get());
    ASSERT_NE(libmpv, nullptr);
    // The module's player is one of the program's: its meta-object derives
    // from the program's own MediaPlayer.
    EXPECT_TRUE(player->metaObject()->inherits(&os::MediaPlayer::staticMetaObject));
    EXPECT_FALSE(libmpv->startError().has_value());
}

struct MissingCase {
    const char* name;
    QByteArray fileContents;  // empty: no file at all
    int moduleCode;
};

class MissingModuleTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingModuleTest, PlayersFailTheirLoadSayingWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    if (!GetParam().fileContents.isEmpty()) {
        QFile file(folder.filePath(os::kMpvMediaModuleName));
        // The QFile lives only in this block, so its destructor has flushed and closed the file
        // before the loader looks for it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().fileContents);
    }
    // Declared after the temporary folder and so destroyed before it: the loader stops searching
    // the folder before it is removed.
    const ModuleFolders folders({folder.path()});
    const std::variant<os::MediaPlayerFactory*, os::Error> factory = os::mpvMediaPlayerFactory();
    ASSERT_TRUE(std::holds_alternative<os::Error>(factory));
    const os::Error& cause = std::get<os::Error>(factory);
    EXPECT_EQ(cause.domain(), os::kModuleErrorDomain);
    EXPECT_EQ(cause.code(), GetParam().moduleCode);
    EXPECT_EQ(cause.userInfo().value(os::kModuleNameKey).toString(), os::kMpvMediaModuleName);

    // The factory is a temporary that is gone after this statement, so the player has to carry the
    // cause of its failure itself.
    std::unique_ptr<os::MediaPlayer> player = os::ModuleMediaPlayerFactory().makePlayer();
    ASSERT_NE(player, nullptr);
    QList<os::Error> failures;
    QObject::connect(player.get(), &os::MediaPlayer::failed, [&](const os::Error& e) { failures.append(e); });
    player->load(QStringLiteral("http://127.0.0.1:1/lesson.m3u8"));
    EXPECT_TRUE(failures.isEmpty()) << "reported inside the call";
    ASSERT_TRUE(tltest::waitUntil([&] { return !failures.isEmpty(); }));
    // Runs what is still queued, so that a second report of the same failure would be counted
    // below.
    tltest::drainEvents();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].code(), os::MediaPlayerErrorStartFailed);
    EXPECT_TRUE(failures[0].localizedDescription().contains(os::kMpvMediaModuleName))
        << failures[0].localizedDescription().toStdString();
    EXPECT_EQ(player->loadState(), os::MediaLoadState::Failed);
    // The player keeps the very error it signalled, for callers who ask after the signal.
    EXPECT_EQ(player->error(), failures[0]);
}

INSTANTIATE_TEST_SUITE_P(Causes, MissingModuleTest,
                         ::testing::Values(MissingCase{"NotInstalled", {}, os::ModuleErrorNotFound},
                                           MissingCase{"NotALibrary", "not a shared library",
                                                       os::ModuleErrorLoadFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
