// A recorded lecture through the SDK with the real core against the demo's
// Halvic provider: the login on its site, the lecture played online into the
// video and document views, downloaded into its folder byte for byte, then
// played from there.
#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodDownLoader.h"
#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/VodManage.h"
#include "halvic/sdk/vod/VodPlayer.h"

#include "VodTestSupport.h"
#include "demo/halvic/HalvicProvider.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"
#include "halvic/sdk/kit/GLView.h"
#include "offlineplayinstance.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using vodtest::RecordingPlayDelegate;

namespace {

// Writes down what the download manager reports.
class DownloadLog : public VodDownLoadDelegate {
public:
    bool respondsTo(Method) const override { return true; }
    void onAddItemResult(int code, const std::optional<downItem>& item) override
    {
        result = code;
        if (item)
            this->item = *item;
    }
    void onDLFinish(const QString&) override { finished = true; }
    void onDLError(const QString&, int status) override { error = status; }

    std::optional<int> result;
    downItem item;
    bool finished = false;
    std::optional<int> error;
};

// Counts the pages the document view opened.
class PageLog : public QObject, public HVVodDocViewDelegate {
public:
    void docVodViewOpenFinishSuccess(const std::shared_ptr<HVVodDocPage>&) override { ++opened; }
    int opened = 0;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class VodJourney : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("ALSOFT_DRIVERS", "null");
        provider_ = std::make_unique<demo::HalvicProvider>();
        demo::HalvicProvider::Options options;
        options.site = true;
        ASSERT_TRUE(provider_->Start(options)) << provider_->Error();
        home_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(provider_->Site().WriteRunFolder(home_->path().toStdString(), 0, 0));
        qputenv("HOME", home_->path().toUtf8());
    }
    static void TearDownTestSuite()
    {
        VodEvnManage::shareManage().clearEnv();
        VodPlayer::resetForTesting();
        COffLinePlayInstantce::ResetForTesting();
        provider_.reset();
        home_.reset();
    }
    void SetUp() override
    {
        VodDataBase::resetShared();  // the download list of this test's data root
        os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(provider_->Site().CaFile())});
        host.view()->setFrame(os::Rect(0, 0, 375, 667));
        host.view()->addSubview(video);
        host.view()->addSubview(doc);
        doc->setVodDocDelegate(&pages);
    }

    // Logs in to room 3001 as the recorded-class screen does for a training replay.
    downItem login()
    {
        DownloadLog log;
        VodDownLoader loader(&log);
        loader.addItem(QString::fromStdString(provider_->Site().Domain()), demo::HalvicSite::kVodRoom, "ming",
                       demo::HalvicSite::kVodPassword, "", QString(), 0, "webcast", true, "k", 0);
        EXPECT_TRUE(tltest::waitUntil([&] { return log.result.has_value(); }, 30000));
        EXPECT_EQ(log.result.value_or(-1), 1);
        return VodManage::shareManage().findDownItem(log.item.strDownloadID).value_or(downItem{});
    }
    // Beats the core's heartbeat on the manual clock until `done`.
    bool beatUntil(const std::function<bool()>& done, int maxMs = 90000)
    {
        return tltest::waitUntil([&] {
            clock.advance(10ms);
            return done();
        }, maxMs);
    }
    std::unique_ptr<VodPlayer> playerFor(const downItem& item)
    {
        auto player = std::make_unique<VodPlayer>();
        player->setDelegate(&delegate);
        player->setPlayItem(item);
        player->setMCarriedViewCtl(&host);
        player->setHVDocModeType(2);
        player->setMVideoView(video);
        player->setDocSwfView(doc);
        return player;
    }
    bool pictureShown() const { return !video->movieASImageView()->image().isNull(); }
    // The page view draws when it is displayed: no window shows it here.
    // A page shows in the document view: an SWF or JPEG page in its page
    // renderer, a picture page in the page image view the player put over it.
    bool pageShown(const VodPlayer& player) const
    {
        if (HVVodDocSwfView* view = doc->vodDocSwfView())
            view->glkView()->display();
        const os::ImageView* picture = player.msDocView();
        const bool pictureOnPage = picture && picture->isDescendantOf(doc) && !picture->hidden() &&
                                   !picture->image().isNull();
        return pages.opened > 0 || pictureOnPage;
    }

    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    os::ViewController host;
    VodGLView* video = new VodGLView(os::Rect(0, 0, 375, 281.25));
    HVVodDocView* doc = new HVVodDocView(os::Rect(0, 281.25, 375, 385.75));
    RecordingPlayDelegate delegate;
    PageLog pages;
    static inline std::unique_ptr<demo::HalvicProvider> provider_;
    static inline std::unique_ptr<QTemporaryDir> home_;
};

}  // namespace

TEST_F(VodJourney, TheLecturePlaysOnlineDownloadsWholeAndPlaysOffline)
{
    const downItem item = login();
    ASSERT_EQ(item.strDownloadID, demo::HalvicProvider::kLectureId);

    // Online: initialised, pictures in the video view, a page in the document view.
    auto player = playerFor(item);
    player->OnlinePlay(false, false);
    ASSERT_TRUE(beatUntil([&] { return delegate.calls.filter("init").size() == 1; }));
    EXPECT_EQ(delegate.calls.filter("init").at(0).section(' ', 0, 1), "init 0");
    ASSERT_TRUE(beatUntil([&] { return pictureShown() && pageShown(*player); }, 30000))
        << "picture " << pictureShown() << " page " << pageShown(*player) << " docType " << player->docType() << " "
        << delegate.calls.mid(0, 40).join(", ").toStdString();
    EXPECT_EQ(player->docType(), 2);
    const auto paths = [] {
        std::vector<std::string> out;
        for (const auto& request : provider_->Requests())
            out.push_back(request.path);
        return out;
    }();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/albcmd/license"), paths.end());
    player->stop();
    player.reset();
    // The play's end report reaches the service.
    ASSERT_TRUE(beatUntil([&] {
        const auto requests = provider_->Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const demo::ProviderRequest& r) { return r.path == "/albcmd/license"; }) >= 2;
    }, 30000));

    // Download: the folder holds the provider's files byte for byte.
    DownloadLog log;
    VodDownLoader loader(&log);
    loader.download(item, false);
    ASSERT_TRUE(beatUntil([&] { return log.finished || log.error; }, 120000));
    ASSERT_TRUE(log.finished);
    const QString folder = os::paths::documentsDir() + "/HalvicVodDownloads/" + item.strDownloadID;
    const QString served = QString::fromStdString(provider_->Lecture().folder);
    QDirIterator files(served, QDir::Files, QDirIterator::Subdirectories);
    int compared = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(served).relativeFilePath(path);
        if (!QFile::exists(folder + "/" + relative))
            continue;  // not every served file is a part of the download
        EXPECT_EQ(fileBytes(folder + "/" + relative), fileBytes(path)) << relative.toStdString();
        ++compared;
    }
    EXPECT_GT(compared, 1);
    EXPECT_EQ(fileBytes(folder + "/record.xml"), fileBytes(served + "record.xml"));
    EXPECT_EQ(VodManage::shareManage().findDownItem(item.strDownloadID).value_or(downItem{}).state, 3);

    // Offline, from that folder.
    delegate.calls.clear();
    video->movieASImageView()->setImage({});
    auto offline = playerFor(item);
    offline->OfflinePlay(false);
    ASSERT_TRUE(beatUntil([&] { return delegate.calls.filter("init").size() == 1; }));
    EXPECT_EQ(delegate.calls.filter("init").at(0).section(' ', 0, 1), "init 0");
    ASSERT_TRUE(beatUntil([&] { return pictureShown(); }));
    offline->stop();
}
