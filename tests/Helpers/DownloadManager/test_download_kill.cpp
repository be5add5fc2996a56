// A download run killed (SIGKILL) while the school holds a half-sent segment:
// the next run resumes from the stored waiting list, and the cached lesson is
// the school's files exactly and plays through the player's rewrite.
#include "tests/Helpers/DownloadManager/download_test_support.h"

#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"
#include "os/foundation/Paths.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/MpvMediaPlayer.h"
#include "tests/support/Programs.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <clocale>
#include <unistd.h>

namespace downloadkilltest {
namespace {

using downloadtest::DownloadTest;

int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

class DownloadKillTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        port_ = freePort();
        ASSERT_GT(port_, 0);
        os::UserDefaults::standard().setValue(TLDownloadTasks::kMediaServerPortKey, port_);
        ASSERT_TRUE(os::UserDefaults::standard().synchronize());
    }
    void TearDown() override {
        if (TLDownloadTasks::shareTasks()->httpServer())
            TLDownloadTasks::shareTasks()->stopHttpServer();
        DownloadTest::TearDown();
    }

    void startRun(QProcess& run, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  const QStringList& more = {}) {
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral(DOWNLOAD_KILL_CHILD),
                  QStringList{os::paths::dataRoot(), server_.urlString(QStringLiteral("mapi_v2")), kUser,
                              QStringLiteral("token-") + kUser, QString::number(port_)} +
                      more);
        ASSERT_TRUE(run.waitForStarted());
    }
    // A whole run: what it printed, once it exited normally.
    QString runToTheEnd(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                        const QStringList& more = {}) {
        QProcess run;
        startRun(run, environment, more);
        EXPECT_TRUE(run.waitForFinished(60000));
        const QString said = QString::fromUtf8(run.readAllStandardOutput());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << said.toStdString() << run.readAllStandardError().toStdString();
        return said;
    }

    // A run that kills itself at the file step `variable`=`step` names: what
    // it printed, once it was killed.
    QString runUntilKilledAt(const char* variable, const char* step, const QStringList& more = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", QStringLiteral(KILL_AT_CACHE_RENAME));
        environment.insert(variable, step);
        QProcess run;
        startRun(run, environment, more);
        EXPECT_TRUE(run.waitForFinished(60000));
        const QString said = QString::fromUtf8(run.readAllStandardOutput());
        EXPECT_EQ(run.exitStatus(), QProcess::CrashExit) << said.toStdString();
        return said;
    }

    static void expectSameFile(const QString& ours, const QString& schools) {
        const tltest::ProgramOutput cmp = tltest::runProgram(QStringLiteral("cmp"), {ours, schools});
        EXPECT_EQ(cmp.exitCode, 0) << ours.toStdString() << ": " << cmp.out.toStdString() << cmp.err.toStdString();
    }

    // The lists as stored now (read anew from disk).
    static TLDownloadCacheLists::Lists storedLists() {
        TLDataCache::resetCache();
        std::optional<TLDownloadCacheLists::Lists> lists;
        TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists read) { lists = std::move(read); });
        EXPECT_TRUE(tltest::waitUntil([&] { return lists.has_value(); }));
        return lists.value_or(TLDownloadCacheLists::Lists{});
    }
    // The lesson ids of a stored list, its course record left out.
    static QStringList lessonIds(const QList<std::shared_ptr<TLBaseModel>>& list) {
        QStringList ids;
        for (const auto& element : list) {
            if (const auto lesson = std::dynamic_pointer_cast<TLDownLessonsData>(element))
                ids.append(lesson->Id);
        }
        return ids;
    }

    int port_ = 0;
};

// Killed between the two list writes of a finish update: the lesson is in
// the cached list already; the next start takes it off the waiting list,
// so the queue caches only the rest and every lesson ends cached once.
TEST_F(DownloadKillTest, AKillBetweenTheTwoListWritesOfAFinishLosesNoLesson) {
    choose({lesson("101"), lesson("102")});
    ASSERT_EQ(runUntilKilledAt("KILL_AT_CACHE_RENAME", "2"), "queued 2\nkilled at cache rename 2\n");
    expectCachedExactly("101");
    TLDownloadCacheLists::Lists lists = storedLists();
    EXPECT_EQ(lessonIds(lists.downloaded.value(kCourse)), QStringList{"101"});
    EXPECT_EQ(lessonIds(lists.downloading.value(kCourse)), (QStringList{"101", "102"}));

    QProcess second;
    startRun(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString said = QString::fromUtf8(second.readAllStandardOutput());
    ASSERT_EQ(second.exitCode(), 0) << said.toStdString() << second.readAllStandardError().toStdString();
    EXPECT_EQ(said, "queued 1\nfinished 102\nstatus 102 1\n");
    EXPECT_EQ(requestsTo(segmentPath("101", 0)), 1u);
    lists = storedLists();
    EXPECT_EQ(lessonIds(lists.downloaded.value(kCourse)), (QStringList{"101", "102"}));
    EXPECT_FALSE(lists.downloading.contains(kCourse));
    expectCachedExactly("102");
}

// Killed at the playlist's rename, its temporary file whole beside it: the
// next run resumes the lesson, and its folder holds the lesson's files and
// nothing else.
TEST_F(DownloadKillTest, AKillAtThePlaylistWriteLeavesNoTemporaryFileOnceResumed) {
    choose({lesson("101")});
    ASSERT_EQ(runUntilKilledAt("KILL_AT_PLAYLIST_RENAME", "1"), "queued 1\nkilled at playlist rename 1\n");
    const QStringList left = QDir(folderOf("101")).entryList({QStringLiteral(".movie.m3u8.*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << "the kill lands with the temporary playlist written";

    EXPECT_EQ(runToTheEnd(), "queued 1\nfinished 101\nstatus 101 1\n");
    expectCachedExactly("101");
}

// A cached lesson deleted from the status list, the run killed once its
// deletion began: before the lists change, between the lists and the
// folder, or amid the folder's files. The next start never brings it back:
// it is in neither list and nothing of its folder is left.
TEST_F(DownloadKillTest, AKillDuringADeletionNeverBringsTheLessonBack) {
    struct KillPoint {
        const char* variable;
        const char* step;
        const char* said;
    };
    const KillPoint points[] = {
        {"KILL_AT_CACHE_RENAME", "1", "killed at cache rename 1\n"},
        {"KILL_AT_DOWNLOADS_REMOVAL", "1", "killed at downloads removal 1\n"},
        {"KILL_AT_DOWNLOADS_REMOVAL", "3", "killed at downloads removal 3\n"},
    };
    choose({lesson("101"), lesson("102")});
    ASSERT_EQ(runToTheEnd(), "queued 2\nfinished 101\nfinished 102\nstatus 101 1\nstatus 102 1\n");
    const QString kept = os::paths::dataRoot() + "-kept";
    ASSERT_EQ(tltest::runProgram(QStringLiteral("cp"), {"-a", os::paths::dataRoot(), kept}).exitCode, 0);
    for (const KillPoint& point : points) {
        SCOPED_TRACE(std::string(point.variable) + "=" + point.step);
        ASSERT_EQ(tltest::runProgram(QStringLiteral("rm"), {"-rf", os::paths::dataRoot()}).exitCode, 0);
        ASSERT_EQ(tltest::runProgram(QStringLiteral("cp"), {"-a", kept, os::paths::dataRoot()}).exitCode, 0);
        ASSERT_EQ(runUntilKilledAt(point.variable, point.step, {"delete", kCourse, "101"}), point.said);

        // The next start: nothing is waiting, 101 stays gone, 102 stays cached.
        EXPECT_EQ(runToTheEnd(), "queued 0\n");
        const TLDownloadCacheLists::Lists lists = storedLists();
        EXPECT_EQ(lessonIds(lists.downloaded.value(kCourse)), QStringList{"102"});
        EXPECT_FALSE(lists.downloading.contains(kCourse));
        EXPECT_EQ(QDir(folderOf("102") + "..").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"102"});
        expectCachedExactly("102");
    }
    QDir(kept).removeRecursively();
}

// The data root on a small tmpfs filled to many levels, the last pages of a
// lesson's folder (segments, key, playlist) and its list writes among them:
// a run fails where the space ends and leaves nothing that counts as cached
// without being whole; once space is freed, the next run caches every lesson
// of the course to the end.
TEST_F(DownloadKillTest, AfterAFullDiskAtAnyLevelEveryLessonStillCachesToTheEnd) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs in a mount namespace needs root";
    choose({lesson("102"), lesson("101")});
    ASSERT_TRUE(os::UserDefaults::standard().synchronize());
    qint64 total = 0;
    for (const QString& id : {QStringLiteral("102"), QStringLiteral("101")}) {
        const downloadtest::LessonFixture& fixture = downloadtest::fixtureOf(id);
        for (int i = 0; i < fixture.segments; ++i)
            total += (QFileInfo(downloadtest::hlsLessons().filePath(fixture.name, QStringLiteral("hd/segment%1").arg(i))).size() /
                          4096 +
                      1) *
                     4096;
        total += 3 * 4096;  // key, playlist, a list
    }
    // Every page up to the whole course and a little more: each file of it
    // is the first one refused at some level.
    QStringList budgets;
    for (qint64 budget = 0; budget <= total + 2 * 4096; budget += 4096) budgets.append(QString::number(budget));
    QTemporaryDir mount;
    QTemporaryDir out;
    ASSERT_TRUE(mount.isValid() && out.isValid());
    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs -o size=16m,mode=0700 tmpfs \"$1\"\n"
        "for budget in $3; do\n"
        "  rm -rf \"$1/root\"; cp -a \"$2/.\" \"$1/root/\" 2>/dev/null || cp -a \"$2\" \"$1/root\"\n"
        "  avail=$(df -B1 --output=avail \"$1\" | tail -1)\n"
        "  if [ $((avail - budget)) -gt 0 ]; then fallocate -l $((avail - budget)) \"$1/filler\"; fi\n"
        "  \"$4\" \"$1/root\" \"$5\" \"$6\" \"$7\" \"$8\" > \"$9/full-$budget\" || true\n"
        "  rm -f \"$1/filler\"\n"
        "  \"$4\" \"$1/root\" \"$5\" \"$6\" \"$7\" \"$8\" > \"$9/freed-$budget\" || true\n"
        "  cp -a \"$1/root\" \"$9/root-$budget\"\n"
        "done\n");
    const tltest::ProgramOutput run = tltest::runProgram(
        QStringLiteral("unshare"),
        {"-m", "--propagation", "private", "sh", "-c", script, "sh", mount.path(), os::paths::dataRoot(),
         budgets.join(' '), QStringLiteral(DOWNLOAD_KILL_CHILD), server_.urlString(QStringLiteral("mapi_v2")), kUser,
         QStringLiteral("token-") + kUser, QString::number(port_), out.path()},
        QProcessEnvironment::systemEnvironment(), 280000);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QString testRoot = os::paths::dataRoot();
    for (const QString& budget : budgets) {
        SCOPED_TRACE("budget " + budget.toStdString());
        const QString full = QString::fromUtf8(downloadtest::fileBytes(out.filePath("full-" + budget)));
        const QString freed = QString::fromUtf8(downloadtest::fileBytes(out.filePath("freed-" + budget)));
        // Nothing that failed was listed as cached.
        EXPECT_EQ(full.count("finished"), 2 - freed.section('\n', 0, 0).section(' ', 1).toInt()) << full.toStdString();
        EXPECT_FALSE(freed.contains("failed")) << full.toStdString() << "--\n" << freed.toStdString();
        os::paths::setDataRoot(out.filePath("root-" + budget));
        const TLDownloadCacheLists::Lists lists = storedLists();
        EXPECT_EQ(lessonIds(lists.downloaded.value(kCourse)), (QStringList{"102", "101"}))
            << full.toStdString() << "--\n" << freed.toStdString();
        EXPECT_FALSE(lists.downloading.contains(kCourse));
        expectCachedExactly("102");
        expectCachedExactly("101");
        os::paths::setDataRoot(testRoot);
        TLDataCache::resetCache();
    }
}

// The data root on a small tmpfs of a mount namespace of its own, filled up
// but for the first segment and a half: the lesson fails with the disk's
// cause and leaves nothing partial, the rest waits paused, the lists stay.
TEST_F(DownloadKillTest, AFullDiskFailsTheLessonWithItsCauseAndPausesTheRest) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs in a mount namespace needs root";
    choose({lesson("105"), lesson("101")});
    ASSERT_TRUE(os::UserDefaults::standard().synchronize());
    const qint64 first = QFileInfo(downloadtest::hlsLessons().filePath("five", "hd/segment0")).size();
    const qint64 second = QFileInfo(downloadtest::hlsLessons().filePath("five", "hd/segment1")).size();
    // Whole pages for the first segment and the files the run rewrites, half the second.
    const qint64 budget = (first / 4096 + 1) * 4096 + 3 * 4096 + second / 2;
    QTemporaryDir mount;
    ASSERT_TRUE(mount.isValid());
    const QString script = QStringLiteral(
        "set -e\n"
        "mount -t tmpfs -o size=8m,mode=0700 tmpfs \"$1\"\n"
        "cp -a \"$2/.\" \"$1/\"\n"
        "avail=$(df -B1 --output=avail \"$1\" | tail -1)\n"
        "fallocate -l $((avail - $3)) \"$1/filler\"\n"
        "set +e\n"
        "echo before:; (cd \"$1/Documents/127.0.0.1_dataCache\" && find . -type f -exec md5sum {} + | sort)\n"
        "\"$4\" \"$1\" \"$5\" \"$6\" \"$7\" \"$8\"; echo \"exit $?\"\n"
        "echo after:; (cd \"$1/Documents/127.0.0.1_dataCache\" && find . -type f -exec md5sum {} + | sort)\n"
        "echo files:; (cd \"$1/Documents/Downloads\" && find . -type f | sort)\n");
    const tltest::ProgramOutput run = tltest::runProgram(
        QStringLiteral("unshare"),
        {"-m", "--propagation", "private", "sh", "-c", script, "sh", mount.path(), os::paths::dataRoot(),
         QString::number(budget), QStringLiteral(DOWNLOAD_KILL_CHILD), server_.urlString(QStringLiteral("mapi_v2")),
         kUser, QStringLiteral("token-") + kUser, QString::number(port_)});
    const QString out = QString::fromUtf8(run.out);
    ASSERT_EQ(run.exitCode, 0) << out.toStdString() << run.err.toStdString();
    const QString lessonFolder = mount.path() + "/Documents/Downloads/" + kUser + "/" + kCourse + "/105";
    EXPECT_TRUE(out.contains("failed 105: Cannot write into " + lessonFolder + ": No space left on device\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains("status 105 3\nstatus 101 4\nexit 1\n")) << out.toStdString();
    EXPECT_FALSE(out.contains("finished")) << out.toStdString();
    // The lists as they were before the run.
    const QString before = out.section("before:\n", 1).section("queued", 0, 0);
    const QString after = out.section("after:\n", 1).section("files:", 0, 0);
    EXPECT_FALSE(before.isEmpty()) << out.toStdString();
    EXPECT_EQ(before, after);
    // Only whole segments of the failed lesson: no ".part", no key, no playlist.
    const QStringList files = out.section("files:\n", 1).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(files.isEmpty()) << out.toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(QRegularExpression("^\\./12/3/105/id[0-9]+$").match(file).hasMatch()) << file.toStdString();
    // The school saw no request of the paused lesson.
    EXPECT_EQ(requestsTo("/hls/one/playlist.m3u8"), 0u);
}

TEST_F(DownloadKillTest, AKilledRunResumesFromTheStoredWaitingListAndItsLessonPlays) {
    choose({lesson("105"), lesson("101")});
    const QString part = os::net::DownloadSession::partPath(folderOf("105") + "id2");
    faults_->holdAfter(segmentPath("105", 2), 1000);

    QProcess first;
    startRun(first);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1 && QFileInfo(part).size() == 1000; }, 30000))
        << first.readAllStandardOutput().toStdString() << first.readAllStandardError().toStdString();
    first.kill();  // SIGKILL: nothing of the run gets to clean up
    ASSERT_TRUE(first.waitForFinished());
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    server_.releaseHeld();
    EXPECT_EQ(filesUnder(folderOf("105")), (QStringList{"id0", "id1", "id2.part"}));

    QProcess second;
    startRun(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString said = QString::fromUtf8(second.readAllStandardOutput());
    ASSERT_EQ(second.exitCode(), 0) << said.toStdString() << second.readAllStandardError().toStdString();
    EXPECT_EQ(said, QStringLiteral("queued 2\nfinished 105\nfinished 101\nstatus 105 1\nstatus 101 1\n"));

    // Resumed: the segments on disk were not asked for again.
    EXPECT_EQ(requestsTo(segmentPath("105", 0)), 1u);
    EXPECT_EQ(requestsTo(segmentPath("105", 1)), 1u);
    EXPECT_EQ(requestsTo(segmentPath("105", 2)), 2u);
    for (const QString& id : {QStringLiteral("105"), QStringLiteral("101")}) {
        const downloadtest::LessonFixture& fixture = downloadtest::fixtureOf(id);
        for (int i = 0; i < fixture.segments; ++i)
            expectSameFile(folderOf(id) + QStringLiteral("id%1").arg(i),
                           downloadtest::hlsLessons().filePath(fixture.name, QStringLiteral("hd/segment%1").arg(i)));
        expectCachedExactly(id);  // the folder holds no ".part", "movie.m3u8" is exact
    }
    for (const QString& file : filesUnder(os::paths::documentsDir() + "/Downloads"))
        EXPECT_FALSE(file.endsWith(".part")) << file.toStdString();
    // The key as the school serves it (its text form).
    EXPECT_EQ(downloadtest::fileBytes(folderOf("105") + "tl_key"), downloadtest::hlsLessons().keyText("five"));

    // The second run moved both lessons into the cached list.
    TLDataCache::resetCache();
    bool read = false;
    TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists lists) {
        EXPECT_FALSE(lists.downloading.contains(kCourse));
        EXPECT_EQ(lists.downloaded.value(kCourse).size(), 3);
        read = true;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return read; }));

    // The player's rewrite of the cached playlist plays to its end.
    ASSERT_FALSE(TLDownloadTasks::shareTasks()->startHttpServer());
    std::optional<TLM3U8Restructuring::Result> rewrite;
    TLM3U8Restructuring::restructureInBackground(
        TLTools::getDownloadPathWithLessonId("105", kCourse, true) + "movie.m3u8",
        [&](TLM3U8Restructuring::Result result) { rewrite = std::move(result); });
    ASSERT_TRUE(tltest::waitUntil([&] { return rewrite.has_value(); }));
    ASSERT_FALSE(rewrite->error) << rewrite->error->localizedDescription().toStdString();
    std::setlocale(LC_NUMERIC, "C");
    os::MpvOutputs outputs;
    outputs.video = QStringLiteral("null");
    outputs.audio = QStringLiteral("null");
    os::MpvMediaPlayer player(outputs);
    ASSERT_FALSE(player.startError()) << player.startError()->localizedDescription().toStdString();
    bool ended = false;
    QObject::connect(&player, &os::MediaPlayer::playbackEnded, [&] { ended = true; });
    player.load(rewrite->address);
    player.play();
    ASSERT_TRUE(tltest::waitUntil([&] { return ended || player.error(); }, 60000));
    EXPECT_FALSE(player.error()) << player.error()->localizedDescription().toStdString();
    EXPECT_NEAR(player.duration(), 5.0, 0.5);
}

}  // namespace
}  // namespace downloadkilltest
