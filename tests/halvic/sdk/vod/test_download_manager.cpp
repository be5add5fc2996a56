// The download manager: adds through the login chain against the provider's
// site, downloads through the fake core on the manual clock, the list
// checked with the sqlite3 program.
#include "VodChainSupport.h"
#include "fakecore.h"
#include "fakeplayers.h"

#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodDownLoader.h"
#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/VodGlobaleConfig.h"
#include "offlineplay.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/RunLoop.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/Programs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>

using namespace std::chrono_literals;
using vodtest::site;

namespace {

// Records what the manager reports, in order.
class RecordingDelegate : public VodDownLoadDelegate {
public:
    // Claims to answer each method, so that no report is held back from the record.
    bool respondsTo(Method) const override { return true; }
    void onAddItemResult(int code, const std::optional<downItem>& item) override
    {
        // A result without an item is written with "none", as in "add 13 none" for a refused
        // download.
        calls << QStringLiteral("add %1 %2").arg(code).arg(item ? item->strDownloadID : QStringLiteral("none"));
        if (item)
            items.append(*item);
    }
    void onDLStart(const QString& id) override { calls << "start " + id; }
    void onDLPosition(const QString& id, float percent) override
    {
        calls << QStringLiteral("position %1 %2").arg(id).arg(percent);
    }
    void onDLFinish(const QString& id) override { calls << "finish " + id; }
    void onDLError(const QString& id, int status) override { calls << QStringLiteral("error %1 %2").arg(id).arg(status); }
    void onDLStop(const QString& id) override { calls << "stop " + id; }

    QStringList calls;
    QList<downItem> items;
};

QString sql(const QString& statement)
{
    // Reads the file from another process, so the expectations rest on what was stored, not on
    // what the manager remembers.
    const tltest::ProgramOutput out = tltest::runProgram("sqlite3", {VodDataBase::filePath(), statement});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    return QString::fromUtf8(out.out).trimmed();
}

// The item for downloads that skip the login chain. Its address, site id, user id and user name
// come back as the first four arguments of CreateDownload.
downItem lecture(const QString& id = "demo-1")
{
    downItem item;
    item.strDownloadID = id;
    item.strURL = "http://127.0.0.1:9/cdn/" + id + "/record.xml";
    item.name = "lecture " + id;
    item.llSiteID = 9001;
    item.llUserID = 100000002;
    item.strUserName = "ming";
    item.strAlbAddress = "http://127.0.0.1:9";
    item.mDomain = "127.0.0.1:4443";
    item.sc = 3;
    return item;
}

// The order of the members matters. The core writes into failures and the loader holds a pointer
// to the delegate, so each is declared after what it uses and destroyed before it.
class DownloadManager : public vodtest::SiteTest {
protected:
    void SetUp() override
    {
        SiteTest::SetUp();
        VodDataBase::shareMyDdataBase();  // the list exists before sqlite3 reads it
        failures.clear();
    }
    // The loader goes first, then the environment with its timer. Failures are compared last,
    // after pending work has settled, so one that the fake core reports late still counts.
    void TearDown() override
    {
        loader.reset();
        VodEvnManage::shareManage().clearEnv();
        SiteTest::TearDown();
        EXPECT_EQ(failures, std::vector<std::string>{});
    }

    // Heartbeats of the environment's 10-ms timer.
    void beat(int times = 1)
    {
        // Single steps of 10 ms give one beat each, so work planned for the next beat and its
        // effects stay in order.
        for (int i = 0; i < times; ++i)
            clock.advance(10ms);
    }
    // Lists the calls to one kind of object in order. Successive downloads share the name
    // "download", so their calls appear in one list.
    std::vector<std::string> methodsOf(const char* object) const
    {
        std::vector<std::string> out;
        for (const hvfake::Call& call : core.Calls())
            if (call.object == object)
                out.push_back(call.method);
        return out;
    }
    // Runs the real login chain against the site and waits up to 20 seconds for a report. It
    // returns at once if calls already holds a line, so a test must clear the list before adding
    // again.
    void add(const QString& vodid = QString(), int downFlag = 1)
    {
        loader->addItem(vodtest::domain(), "3001", "ming", demo::HalvicSite::kVodPassword, "", vodid, downFlag,
                        "webcast", false, "", 0);
        ASSERT_TRUE(tltest::waitUntil([&] { return !delegate.calls.isEmpty(); }, 20000));
    }
    // Starts a download of `item` the fake accepts.
    void startDownload(const downItem& item = lecture())
    {
        // The row has to exist before the download, since later states and sizes are written to
        // it. The false asks for a download without chat.
        loader->addItemToDataBase(item);
        loader->download(item, false);
        ASSERT_TRUE(loader->isDownloading());
    }

    static QString lectureFolder(const QString& id)
    {
        return os::paths::documentsDir() + "/HalvicVodDownloads/" + id;
    }

    tltest::ManualClockScope clock;
    std::vector<std::string> failures;
    hvfake::FakeCore core{[this](const std::string& what) { failures.push_back(what); }};
    RecordingDelegate delegate;
    std::unique_ptr<VodDownLoader> loader = std::make_unique<VodDownLoader>(&delegate);
};

}  // namespace

TEST_F(DownloadManager, AnAddStoresStateZeroAndASecondAddUpdatesThatRow)
{
    add();
    EXPECT_EQ(delegate.calls, QStringList{"add 1 demo-1"});
    ASSERT_EQ(delegate.items.size(), 1);
    const downItem& item = delegate.items[0];
    EXPECT_EQ(item.strURL.toStdString(), vodtest::xmlUrl());
    EXPECT_EQ(item.mDomain, vodtest::domain());
    EXPECT_EQ(item.downFlag, 1);
    EXPECT_EQ(item.hostID, vodtest::kHostId);
    EXPECT_EQ(item.llUserID, demo::HalvicSite::kVodUserId);
    EXPECT_EQ(sql("select downloadid, state, vodname, downFlag, domain, hostid, llUserID, strAlbAddress from VODTABLE"),
              QStringLiteral("demo-1|0|%1|1|%2|%3|%4|http://127.0.0.1:9")
                  .arg(demo::HalvicSite::kVodSubject, vodtest::domain())
                  .arg(vodtest::kHostId)
                  .arg(demo::HalvicSite::kVodUserId));
    // The record-XML step is off: no size, no times.
    EXPECT_EQ(sql("select ifnull(filesize, ''), ifnull(starttime, ''), ifnull(endtime, '') from VODTABLE"), "||");

    // Without this the second add() would find the old line and return before the chain had
    // finished.
    delegate.calls.clear();
    add(QString(), 0);
    EXPECT_EQ(delegate.calls, QStringList{"add 1 demo-1"});
    // The lecture keeps its single row, and the new flag 0 replaces the 1.
    EXPECT_EQ(sql("select count(*), downFlag from VODTABLE"), "1|0");
}

TEST_F(DownloadManager, TheTimeFlagAddsTheRecordsSizeAndTimes)
{
    // Set through the loader, but kept in the shared configuration where the login chain finds it.
    loader->setVodTimeFlag(true);
    EXPECT_TRUE(VodGlobaleConfig::sharedInstance().vodTimeFlag());
    // The storage attribute becomes the file size, and the two times are taken over as text.
    site().SetReply(vodtest::kXmlPath, 200, "<conf storage=\"4096\" starttime=\"s\" endtime=\"e\"/>");
    add();
    EXPECT_EQ(sql("select filesize, starttime, endtime from VODTABLE"), "4096|s|e");
}

TEST_F(DownloadManager, ALoginFailureReachesTheDelegateAndStoresNothing)
{
    loader->addItem(vodtest::domain(), "3001", "ming", "wrong", "", QString(), 1, "webcast", false, "", 0);
    ASSERT_TRUE(tltest::waitUntil([&] { return !delegate.calls.isEmpty(); }, 20000));
    // The report carries the failure code and no item, so there is nothing to store.
    EXPECT_EQ(delegate.calls, QStringList{"add 4 none"});
    EXPECT_EQ(sql("select count(*) from VODTABLE"), "0");
}

TEST_F(DownloadManager, AHundredPercentInOneTickStartsProgressesAndFinishes)
{
    const downItem item = lecture();
    loader->addItemToDataBase(item);
    loader->download(item, true);
    const auto created = core.CallsTo("core", "CreateDownload").at(0).args;
    EXPECT_EQ(created.at(0), "http://127.0.0.1:9");
    EXPECT_EQ(created.at(1), "9001");
    EXPECT_EQ(created.at(2), "100000002");
    EXPECT_EQ(created.at(3), "ming");
    EXPECT_EQ(created.at(7), "1");  // with the chat
    // The core is given the address, the target file and the id. The target is record.xml in the
    // lecture's own folder, which download() has created by the time it returns.
    EXPECT_EQ(core.CallsTo("download", "Downlod").at(0).args,
              (std::vector<std::string>{item.strURL.toStdString(),
                                        (lectureFolder("demo-1") + "/record.xml").toStdString(), "demo-1"}));
    EXPECT_TRUE(QFileInfo(lectureFolder("demo-1")).isDir());
    EXPECT_EQ(loader->mCurrentDownloadId(), "demo-1");

    // Start, full progress and finish arrive within one beat, so the manager gets no pause between
    // them to settle its state.
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) {
        sink.OnStatus("demo-1", 1);
        sink.OnProcess("demo-1", 100);
        sink.OnStatus("demo-1", 2);
    });
    beat(3);
    EXPECT_EQ(delegate.calls, (QStringList{"start demo-1", "position demo-1 100", "finish demo-1"}));
    // The download object is let go later than the callback that ended it, so queued events must
    // run before its end can be seen.
    tltest::drainEvents();
    // Destroyed once the core's call had returned.
    EXPECT_EQ(methodsOf("download"), (std::vector<std::string>{"Downlod", "Destroyed"}));
    EXPECT_EQ(core.Download(), nullptr);
    EXPECT_FALSE(loader->isDownloading());
    // The core's status and the stored state are different numbers: status 2 is stored as 3, and
    // status 3 as 4. Here the row ends as 3 with 100 percent.
    EXPECT_EQ(sql("select state, downsize from VODTABLE"), "3|100");

    // Terminating afterwards leaves it finished.
    os::NotificationCenter::defaultCenter().post(os::Application::willTerminateNotification);
    EXPECT_EQ(sql("select state from VODTABLE"), "3");
}

TEST_F(DownloadManager, WithoutChatTheCoreGetsNoClientApi)
{
    startDownload();
    // The eighth argument is the one that tells whether the core gets the chat; compare the "1" in
    // the test above.
    EXPECT_EQ(core.CallsTo("core", "CreateDownload").at(0).args.at(7), "0");
}

TEST_F(DownloadManager, ProgressIsStoredAsPercentTextAndAFailureIsStateFour)
{
    startDownload();
    // Progress may come before the start. It is passed on in the order of arrival and not held
    // back.
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) {
        sink.OnProcess("demo-1", 0);
        sink.OnStatus("demo-1", 1);
        sink.OnProcess("demo-1", 57);
    });
    beat(2);
    // The size column holds the last percentage as text, 57, and not a number of bytes.
    EXPECT_EQ(sql("select state, downsize from VODTABLE"), "1|57");
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) {
        sink.OnStatus("demo-1", 3);
        sink.OnStatus("demo-1", 3);  // the core repeats it each tick until stopped
    });
    beat(2);
    tltest::drainEvents();
    // Status 3 came twice but gives one error line, and that line carries 0 rather than the core's
    // 3.
    EXPECT_EQ(delegate.calls,
              (QStringList{"position demo-1 0", "start demo-1", "position demo-1 57", "error demo-1 0"}));
    EXPECT_EQ(sql("select state from VODTABLE"), "4");
    EXPECT_EQ(core.Download(), nullptr);
}

TEST_F(DownloadManager, StopEndsTheDownloadAndAStopWithoutOneDoesNothing)
{
    // With nothing running, neither the delegate nor the core hears of the stop.
    loader->stop("demo-1");
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_TRUE(core.Calls().empty());

    startDownload();
    loader->stop("demo-1");
    EXPECT_EQ(delegate.calls, QStringList{"stop demo-1"});
    // Stopped from outside a callback, the object is destroyed before stop() returns; no events
    // need to run first.
    EXPECT_EQ(methodsOf("download"), (std::vector<std::string>{"Downlod", "Stop", "Destroyed"}));
    EXPECT_FALSE(loader->isDownloading());
    EXPECT_EQ(sql("select state from VODTABLE"), "2");
    loader->stop("demo-1");
    EXPECT_EQ(delegate.calls, QStringList{"stop demo-1"});

    // A stopped lecture downloads again.
    loader->start(QStringLiteral("demo-1"), false);
    EXPECT_TRUE(loader->isDownloading());
    EXPECT_EQ(core.CallsTo("core", "CreateDownload").size(), 2u);
}

TEST_F(DownloadManager, AStopFromInsideTheCoresCallDestroysItsObjectAfterwards)
{
    startDownload();
    // onDLStart is replaced and does not record, so "stop demo-1" is the one line to expect.
    struct Stopper : RecordingDelegate {
        VodDownLoader* loader = nullptr;
        void onDLStart(const QString& id) override { loader->stop(id); }
    } stopper;
    stopper.loader = loader.get();
    loader->setDelegate(&stopper);
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) { sink.OnStatus("demo-1", 1); });
    beat(2);
    tltest::drainEvents();
    EXPECT_EQ(stopper.calls, QStringList{"stop demo-1"});
    // Stop is called at once, inside the callback, but the destruction waits until the core's call
    // is over. The fake would otherwise report a failure, and TearDown would find it.
    EXPECT_EQ(methodsOf("download"), (std::vector<std::string>{"Downlod", "Stop", "Destroyed"}));
}

TEST_F(DownloadManager, TerminationMarksARunningDownloadStopped)
{
    startDownload();
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) { sink.OnStatus("demo-1", 1); });
    beat(2);
    EXPECT_EQ(sql("select state from VODTABLE"), "1");
    // A running download has state 1, which would be untrue after the program ends, so the
    // notification turns it into 2. A finished one keeps its 3, as shown further above.
    os::NotificationCenter::defaultCenter().post(os::Application::willTerminateNotification);
    EXPECT_EQ(sql("select state from VODTABLE"), "2");
}

TEST_F(DownloadManager, TheAutoDownloadSettingIsStoredInverted)
{
    // With no value stored, automatic downloading counts as on. The key holds the opposite of the
    // setting, so false is stored as true; code that reads the key directly must invert it.
    EXPECT_TRUE(loader->isAutoDownloading());  // absent
    loader->setAutoDownloading(false);
    EXPECT_TRUE(os::UserDefaults::standard().value("autodownload").toBool());
    EXPECT_FALSE(loader->isAutoDownloading());
    loader->setAutoDownloading(true);
    EXPECT_FALSE(os::UserDefaults::standard().value("autodownload").toBool());
    EXPECT_TRUE(loader->isAutoDownloading());
}

TEST_F(DownloadManager, DeleteStopsThatLecturesDownloadThenRemovesOnlyItsFolderAndRow)
{
    startDownload();
    // A second lecture that is only listed, to show that its row and folder survive the deletion
    // of the first.
    loader->addItemToDataBase(lecture("demo-2"));
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) {
        sink.OnStatus("demo-1", 1);
        sink.OnProcess("demo-1", 40);
    });
    beat(2);
    // A file in the folder makes sure that a folder with content is removed too.
    QFile part(lectureFolder("demo-1") + "/part.flv");
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    ASSERT_TRUE(QDir().mkpath(lectureFolder("demo-2")));
    // Has the lecture's name but lies outside the downloads folder, so the deletion must leave it.
    ASSERT_TRUE(QDir().mkpath(os::paths::documentsDir() + "/demo-1"));

    // An empty optional means that the deletion succeeded.
    EXPECT_EQ(loader->deleteItem("demo-1"), std::nullopt);
    EXPECT_EQ(methodsOf("download"), (std::vector<std::string>{"Downlod", "Stop", "Destroyed"}));
    EXPECT_FALSE(QFileInfo::exists(lectureFolder("demo-1")));
    EXPECT_TRUE(QFileInfo(lectureFolder("demo-2")).isDir());
    EXPECT_TRUE(QFileInfo(os::paths::documentsDir() + "/demo-1").isDir());
    EXPECT_EQ(sql("select downloadid from VODTABLE"), "demo-2");
    EXPECT_FALSE(loader->isDownloading());
    // Nothing the core still had in hand arrives.
    beat(3);
    // The stop is reported as part of the deletion, and three further beats add nothing after it.
    EXPECT_EQ(delegate.calls, (QStringList{"start demo-1", "position demo-1 40", "stop demo-1"}));
}

TEST_F(DownloadManager, AnIdThatIsNoFolderNameIsAnErrorBeforeAnyFileIsTouched)
{
    const QString documents = os::paths::documentsDir();
    ASSERT_TRUE(QDir().mkpath(documents + "/Diagnosis"));
    ASSERT_TRUE(QDir().mkpath(documents + "/HalvicVodDownloads/kept"));
    // An empty id, dots, separators, a space, a backslash and a letter outside ASCII are each
    // refused as a folder name.
    const QString bad[] = {"", ".", "..", "../Diagnosis", "a/b", "x y", "..\\x", "démo"};
    for (const QString& id : bad) {
        SCOPED_TRACE(id.toStdString());
        downItem item = lecture(id);
        // The row is written with sqlite3 directly, past the manager. Quotes are doubled as SQL
        // requires.
        sql(QStringLiteral("insert into VODTABLE (downloadid, state) values ('%1', 0)").arg(QString(id).replace("'", "''")));
        const std::optional<os::Error> error = loader->deleteItem(id);
        ASSERT_TRUE(error);
        EXPECT_NE(error->localizedDescription().indexOf("no folder name"), -1);
        // vodDownloadPath returns either a path or an error, and for these ids it must hold the
        // error.
        EXPECT_TRUE(std::holds_alternative<os::Error>(VodDownLoader::vodDownloadPath(id)));
        delegate.calls.clear();
        loader->download(item, false);
        EXPECT_EQ(delegate.calls, QStringList{"add 13 none"});
    }
    EXPECT_TRUE(core.CallsTo("core", "CreateDownload").empty());
    EXPECT_TRUE(QFileInfo(documents + "/Diagnosis").isDir());
    EXPECT_TRUE(QFileInfo(documents + "/HalvicVodDownloads/kept").isDir());
    // The refusal comes before the row is touched, so the eight rows remain. VodManage::deleteItem
    // differs: it removes the row for such ids.
    EXPECT_EQ(sql("select count(*) from VODTABLE"), QString::number(std::size(bad)));
    // A plain id that names another folder of Documents stays below the downloads.
    EXPECT_EQ(loader->deleteItem("Diagnosis"), std::nullopt);
    EXPECT_TRUE(QFileInfo(documents + "/Diagnosis").isDir());
}

TEST_F(DownloadManager, ARefusedStartIsThirteenAndItsObjectGoesSoTheNextDownloadStarts)
{
    const downItem item = lecture();
    loader->addItemToDataBase(item);
    // A result other than 0 makes the fake refuse the start.
    core.SetResult("download", "Downlod", 10001);
    loader->download(item, false);
    EXPECT_EQ(delegate.calls, QStringList{"add 13 none"});
    EXPECT_FALSE(loader->isDownloading());
    // The download never ran, so its object is destroyed without a Stop. If it stayed, the next
    // download could not start.
    EXPECT_EQ(methodsOf("download"), (std::vector<std::string>{"Downlod", "Destroyed"}));

    core.SetResult("download", "Downlod", 0);
    loader->download(item, false);
    EXPECT_TRUE(loader->isDownloading());
    EXPECT_NE(core.Download(), nullptr);
}

TEST_F(DownloadManager, ARefusalByTheServiceIsAnErrorAndItsObjectGoesSoTheNextDownloadStarts)
{
    startDownload();
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) { sink.OnStatus("demo-1", 0); });
    beat(2);
    tltest::drainEvents();
    // The start had been accepted, so the later refusal comes as an error for that id and not as
    // "add 13 none".
    EXPECT_EQ(delegate.calls, QStringList{"error demo-1 0"});
    EXPECT_EQ(sql("select state from VODTABLE"), "4");
    EXPECT_EQ(core.Download(), nullptr);
    EXPECT_FALSE(loader->isDownloading());

    // State 4 does not bar a lecture from being started again, and a new object is created for it.
    loader->start(QStringLiteral("demo-1"), false);
    EXPECT_TRUE(loader->isDownloading());
    EXPECT_EQ(core.CallsTo("core", "CreateDownload").size(), 2u);
}

TEST_F(DownloadManager, ADownloadStartedFromInsideTheFinishWaitsForTheLastObjectToGo)
{
    startDownload();
    loader->addItemToDataBase(lecture("demo-2"));
    // Records the finish and then asks for the next lecture while the core is still inside its
    // callback.
    struct Chainer : RecordingDelegate {
        VodDownLoader* loader = nullptr;
        void onDLFinish(const QString& id) override
        {
            RecordingDelegate::onDLFinish(id);
            loader->start(QStringLiteral("demo-2"), false);
        }
    } chainer;
    chainer.loader = loader.get();
    loader->setDelegate(&chainer);
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& sink) {
        sink.OnProcess("demo-1", 100);
        sink.OnStatus("demo-1", 2);
    });
    beat(2);
    tltest::drainEvents();
    // The second Downlod follows Destroyed: the new start is held back until the first object is
    // gone, and then happens without another call by the test.
    EXPECT_EQ(methodsOf("download"), (std::vector<std::string>{"Downlod", "Destroyed", "Downlod"}));
    EXPECT_EQ(loader->mCurrentDownloadId(), "demo-2");
    EXPECT_TRUE(loader->isDownloading());
}

TEST_F(DownloadManager, ASecondDownloadWhileOneRunsStartsNothingAndSaysNothing)
{
    startDownload();
    loader->download(lecture("demo-2"), false);
    // The running download stays as it is. Unlike a refused start, this gives no "add 13 none", so
    // a caller has to ask isDownloading() first.
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(core.CallsTo("download", "Downlod").size(), 1u);
    EXPECT_EQ(loader->mCurrentDownloadId(), "demo-1");
}

TEST_F(DownloadManager, StartWithAnUnknownOrNoIdDoesNothing)
{
    loader->start(std::nullopt, false);
    loader->start(QStringLiteral("missing"), false);
    EXPECT_TRUE(core.Calls().empty());
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(DownloadManager, TheFakeFailsADownloadObjectDestroyedInsideItsCallback)
{
    // Destroys the object inside its callback on purpose. This proves that the fake notices the
    // mistake, which the tests above rely on.
    struct Sink final : IDownloadSink {
        void OnStatus(const char*, int) override { OPDestroyDownload(); }
        void OnProcess(const char*, int) override {}
    } sink;
    // Starts the heartbeat. The loader is not used here, and without beats the planned callback
    // would not run.
    VodEvnManage::shareManage().setVodEvn(lecture());
    IDownloadService* service = OPCreateDownload(1, 2, "ming", "", "");
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->Downlod("http://127.0.0.1:9/record.xml", "/tmp/x/record.xml", "demo-1", &sink), 0);
    core.AtDownload(core.Beat() + 1, [](IDownloadSink& s) { s.OnStatus("demo-1", 2); });
    beat(2);
    EXPECT_EQ(failures, std::vector<std::string>{"the download object was destroyed inside its sink's callback"});
    // The failure was expected; left in the list, it would fail the test in TearDown.
    failures.clear();
}

// -- The environment -------------------------------------------------------------

TEST_F(DownloadManager, TheHeartbeatIsOneTimerOfTenMillisecondsThatTrackingKeeps)
{
    VodEvnManage& env = VodEvnManage::shareManage();
    env.setVodEvn(lecture());
    env.setVodEvn(lecture());  // a second play keeps the one timer
    EXPECT_TRUE(env.isBeating());
    uint32_t before = core.Beat();
    beat(5);
    // Five steps give five beats. If the second setVodEvn had added a timer, there would be ten.
    EXPECT_EQ(core.Beat(), before + 5);

    // A timer bound to the ordinary run loop mode would pause while tracking lasts; this one must
    // go on beating.
    os::runloop::beginTracking();  // a slider is dragged
    before = core.Beat();
    beat(3);
    os::runloop::endTracking();
    EXPECT_EQ(core.Beat(), before + 3);

    env.clearEnv();
    EXPECT_FALSE(env.isBeating());
    before = core.Beat();
    beat(3);
    EXPECT_EQ(core.Beat(), before);
    env.setVodEvn(lecture());  // a new timer after clearEnv
    beat(2);
    // The count goes on from its old value, so clearEnv ends the timer but does not set the beats
    // back to 0.
    EXPECT_EQ(core.Beat(), before + 2);
}
