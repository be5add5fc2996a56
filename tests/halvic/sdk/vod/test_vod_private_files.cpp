// A downloaded lecture played through the SDK with the real core keeps
// everything it writes inside the app's private data root: the home folder
// stays empty and every folder and file the play made is the user's alone.
#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/VodPlayer.h"

#include "VodTestSupport.h"
#include "demo/halvic/LectureFixtures.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "logwrapper.h"
#include "offlineplayinstance.h"
#include "os/foundation/Paths.h"
#include "os/ui/ViewController.h"
#include "playerdatadir.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"
#include "util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Names the last folder of the placed download and also the item given to the player, so the two
// must stay the same.
constexpr const char* kDownloadId = "private-1";

// Points the core's home folder at `path` for the life of the object.
class CoreHome {
public:
    // The old HOME is read in the initialiser, before the body overwrites it.
    explicit CoreHome(const QString& path) : previous_(qgetenv("HOME"))
    {
        // HOME changes before the two resets, so a lookup made after them sees the new folder. The
        // destructor keeps the same order.
        qputenv("HOME", path.toUtf8());
        ResetHomeDir();
        ResetPlayerDataDir();
    }
    ~CoreHome()
    {
        qputenv("HOME", previous_);
        ResetHomeDir();
        ResetPlayerDataDir();
    }

private:
    QByteArray previous_;
};

// Copies the lecture's files as a finished download leaves them.
bool placeDownload(const hvtest::Lecture& lecture, const QString& folder)
{
    const QString from = QString::fromStdString(lecture.folder);
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    // The count makes an empty or missing lecture folder a failure instead of a download with
    // nothing in it.
    int copied = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        // The path relative to the lecture folder keeps the subfolders in the copy. The first file
        // that can't be read or written ends the copying, and files already placed stay there.
        if (!file.open(QIODevice::ReadOnly) ||
            !os::paths::writePrivateFile(folder + "/" + QDir(from).relativeFilePath(path), file.readAll()))
            return false;
        ++copied;
    }
    return copied > 0;
}

QStringList entriesUnder(const QString& folder)
{
    QStringList out;
    // Without Hidden the iterator would pass over dot files and dot folders, the usual things a
    // program leaves in a home folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    return out;
}

class VodPrivateFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // OpenAL Soft then plays into its null output, so the test needs no sound device. It must
        // be set before the audio is first opened.
        qputenv("ALSOFT_DRIVERS", "null");
        std::string error;
        lecture_ = std::make_unique<hvtest::Lecture>(hvtest::MakeLecture({}, &error));
        ASSERT_FALSE(lecture_->xmlPath.empty()) << error;
    }
    static void TearDownTestSuite()
    {
        VodEvnManage::shareManage().clearEnv();
        VodPlayer::resetForTesting();
        COffLinePlayInstantce::ResetForTesting();
        lecture_.reset();
    }
    void SetUp() override
    {
        host.view()->setFrame(os::Rect(0, 0, 375, 667));
        host.view()->addSubview(video);
        host.view()->addSubview(doc);
    }
    // Each poll moves the manual clock on by 10 ms before asking done(), so 100 polls make one
    // second of that clock. maxMs goes to waitUntil as its own limit.
    bool beatUntil(const std::function<bool()>& done, int maxMs = 60000)
    {
        return tltest::waitUntil([&] {
            clock.advance(10ms);
            return done();
        }, maxMs);
    }

    // Declared first and therefore destroyed last, so the data root outlasts the clock, the views
    // and the delegate.
    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    os::ViewController host;
    // The two views stack to fill the 375 x 667 host: 375 x 3/4 = 281.25 for the picture, and 667
    // - 281.25 = 385.75 for the document below it.
    VodGLView* video = new VodGLView(os::Rect(0, 0, 375, 281.25));
    HVVodDocView* doc = new HVVodDocView(os::Rect(0, 281.25, 375, 385.75));
    vodtest::RecordingPlayDelegate delegate;
    static inline std::unique_ptr<hvtest::Lecture> lecture_;
};

}  // namespace

TEST_F(VodPrivateFiles, ADownloadedLecturePlaysWithoutWritingOutsideThePrivateDataRoot)
{
    ASSERT_TRUE(placeDownload(*lecture_, os::paths::documentsDir() + "/HalvicVodDownloads/" + kDownloadId));
    // The core's log file is open already; from here on the core finds this
    // empty home folder.
    UC_INFO_TRACE("VodPrivateFiles, the home folder changes");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Declared after the temporary folder, so HOME is put back before that folder is deleted.
    CoreHome coreHome(home.path());

    downItem item;
    item.strDownloadID = kDownloadId;
    auto player = std::make_unique<VodPlayer>();
    player->setDelegate(&delegate);
    player->setPlayItem(item);
    player->setMCarriedViewCtl(&host);
    player->setHVDocModeType(2);
    player->setMVideoView(video);
    player->setDocSwfView(doc);
    player->OfflinePlay(false);
    // Requires exactly one recorded call containing "init"; the next line cuts it to its first two
    // words, so whatever follows "init 0" does not matter.
    ASSERT_TRUE(beatUntil([&] { return delegate.calls.filter("init").size() == 1; }));
    EXPECT_EQ(delegate.calls.filter("init").at(0).section(' ', 0, 1), "init 0");
    // Every page shown has had its animation file written first.
    const QString cache = VodPlayer::offlinePlayCachePath();
    // The space after "page" keeps out calls whose names merely begin with that word.
    ASSERT_TRUE(beatUntil([&] { return !delegate.calls.filter("page ").isEmpty(); }))
        << delegate.calls.mid(0, 40).join(", ").toStdString();
    // The player is stopped and destroyed before the folders are examined, so what it writes while
    // closing counts too.
    player->stop();
    player.reset();

    // Comparing the joined names with an empty text makes a failure print the stray entries.
    EXPECT_EQ(entriesUnder(home.path()).join(", ").toStdString(), "");
    // Guards against a hollow pass: a play that wrote nothing would satisfy the other two checks.
    EXPECT_FALSE(QDir(cache).entryList(QDir::Files).isEmpty()) << "the page animations are kept in the data root";
    EXPECT_EQ(tltest::entriesNotPrivate(root.path()).join(", ").toStdString(), "");
}
