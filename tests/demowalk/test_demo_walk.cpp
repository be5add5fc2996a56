// The demo's screen walk as scripts/demo runs it: the program with
// --screenshots against the demo school on a free port, writing into a
// fresh folder.
#include "demo/Accounts.h"
#include "demo/halvic/HalvicProvider.h"
#include "demo/live/RoomStream.h"
#include "tests/support/DemoServer.h"
#include "tests/support/HlsLessons.h"
#include "tests/support/LumbrixProvider.h"
#include "tests/support/PulseAudioDaemon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A bound on the whole walk (it takes seconds; this only ends a stuck one).
constexpr int kWalkTimeoutMs = 180000;

// The screens of the walk, in its order (the walk numbers its pictures
// from 01 in that order).
const QStringList kScreens = {
    "first-launch",
    "explore",
    "login-gate",
    "login-filled",
    "me",
    "downloads",
    "settings",
    "noti-settings",
    "purchase-result",
    "settings-logged-out",
    "course-set",
    "course-join-bar",
    "plan",
    "services-panel",
    "classroom",
    "school-entry",
    "school-search",
    "v9-explore",
    "v9-me",
    "v9-downloads",
    "v9-settings",
    "web-page",
    "lesson",
    "testpaper-info",
    "testpaper-question",
    "testpaper-answer-sheet",
    "testpaper-result",
    "testpaper-analysis",
    "homework-description",
    "homework-question",
    "homework-result",
    "thread-page",
    "thread-replied",
    "thread-compose",
    "course-threads",
    "my-questions",
    "my-replies",
    "notifications",
    "trend-logged-out",
    "trend-rows",
    "trend-contacts",
    "chat-history",
    "chat-answered",
    "chat-recording",
    "chat-course-group",
    "chat-service",
    "chat-older-group",
    "chat-im-off",
    "contacts-sections",
    "contacts-search",
    "contacts-groups",
    "contacts-accounts",
    "contacts-picker",
    "contacts-group-info",
    "plan-chooser",
    "confirm-order",
    "signup-entry",
    "signup-code",
    "v9-course-intro",
    "v9-classroom-intro",
    "v9-all-reviews",
    "course-set-reviews",
    "post-review",
    "pay-coin",
    "pay-cash",
    "pay-web",
    "v9-my-courses-recent",
    "v9-my-courses-classrooms",
    "my-classrooms",
    "share-panel",
    "download-chooser",
    "downloads-course",
    "cache-finished",
    "cache-waiting",
    "cache-editing",
    "my-favourites",
    "plan-directory",
    "plan-more-menu",
    "plan-intro",
    "classroom-courses",
    "v9-lesson-popover",
    "v9-splash",
    "v9-splash-skipped",
    "lumbrix-live-room",
    "lumbrix-playback-room",
    "live-directory",
    "live-countdown",
    "live-classroom",
    "live-fullscreen",
    "live-room-chat",
    "live-announcements",
    "live-ended",
    "live-replay",
    "v9-live-page",
    "halvic-live-playing",
    "halvic-live-chat",
    "lumbrix-live-class",
    "lumbrix-live-landscape",
    "lumbrix-playback-playing",
    "halvic-vod-playing",
    "news-cards",
    "news-two-articles",
    "news-more",
    "news-settings",
};

struct WalkRun {
    bool finished = false;
    int exitCode = -1;
    QString output;  // stdout and stderr
};

WalkRun runWalk(const QStringList& arguments, const QString& halvicRunHome) {
    QProcess walk;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!halvicRunHome.isEmpty())
        environment.insert(QStringLiteral("HV_RUN_HOME"), halvicRunHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The Halvic class's sound is no part of its pictures: OpenAL plays it
    // to its null device. (Through PulseAudio a walk once aborted in
    // libpulse's main loop teardown at exit, after its last picture.)
    environment.insert(QStringLiteral("ALSOFT_DRIVERS"), QStringLiteral("null"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    walk.setProcessEnvironment(environment);
    walk.setProcessChannelMode(QProcess::MergedChannels);
    walk.start(QStringLiteral(TL_WALK_PROGRAM), arguments);
    WalkRun run;
    run.finished = walk.waitForFinished(kWalkTimeoutMs);
    if (!run.finished) {
        walk.kill();
        walk.waitForFinished();
    }
    run.exitCode = walk.exitStatus() == QProcess::NormalExit ? walk.exitCode() : -1;
    run.output = QString::fromLocal8Bit(walk.readAll());
    return run;
}

// Distinct colours of a picture (a blank one has one).
int colourCount(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < pixels.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); x += 2)
            colours.insert(line[x]);
    }
    return int(colours.size());
}

// A loopback port the test holds bound without listening on it, for as long
// as it lives: a connection to it is refused, and the system hands it to no
// other socket (neither a server binding port 0 nor a client's own end).
// Shared, a server that binds with SO_REUSEADDR (the app's media server) may
// still listen on it.
class HeldPort {
public:
    enum Use { Closed, SharedWithAServer };

    explicit HeldPort(Use use) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            return;
        const int yes = 1;
        if (use == SharedWithAServer)
            ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~HeldPort() {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    // 0 when no port could be held.
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

class DemoWalk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        shots_ = folder_.filePath(QStringLiteral("shots"));
        dataRoot_ = folder_.filePath(QStringLiteral("data"));
    }

    QTemporaryDir folder_;
    QString shots_;
    QString dataRoot_;
};

TEST_F(DemoWalk, WalksBothGenerationsAndWritesAPictureOfEachScreen) {
    tltest::DemoServer school;
    school.installMyStudy();
    school.installMeLists();
    ASSERT_GT(school.port(), 0);
    // The school's store, where the walk buys coins, as scripts/demo sets it up.
    school.installStore();
    const tltest::HlsLessonFolder& lessons = tltest::sharedHlsLessons();
    ASSERT_TRUE(lessons.isValid()) << lessons.error().toStdString();
    lessons.serveOn(school);
    // The lesson plays through a media server on a port of its own, held by
    // the test until the walk has ended.
    const HeldPort mediaPort(HeldPort::SharedWithAServer);
    ASSERT_GT(mediaPort.port(), 0);
    const QString settings = folder_.filePath(QStringLiteral("settings.json"));
    QFile settingsFile(settings);
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    // The Lumbrix provider's settings beside the school's, as scripts/demo
    // merges what demo-school writes with --lumbrix-settings.
    demo::LumbrixProvider& lumbrix = tltest::LumbrixProvider::shared();
    lumbrix.clearRequests();
    // The recorded demo class's media, as demo-school serves what the build made.
    lumbrix.setMediaFolder(TL_DEMO_LUMBRIX_DIR);
    // The demo live class's stream, as demo-school starts it.
    ASSERT_FALSE(lumbrix.startLiveStream("lbdemo-live").empty()) << lumbrix.lastError();
    QJsonObject values = QJsonDocument::fromJson(QByteArray::fromStdString(lumbrix.appSettings())).object();
    ASSERT_FALSE(values.isEmpty());
    values.insert(QStringLiteral("storeBaseURLString"), school.urlString(QStringLiteral("store/")));
    // The IM service and the cloud's file upload, as demo-school runs them.
    school.installImSocket();
    // A sound input for the chat's talk button: a daemon with a tone (the
    // walk's process finds it through PULSE_SERVER).
    static tltest::PulseAudioDaemon pulseAudio(true);
    ASSERT_TRUE(pulseAudio.start()) << pulseAudio.error().toStdString();
    // The own live room's class video, as demo-school starts it.
    demo::RoomStream roomStream;
    ASSERT_TRUE(roomStream.Ok()) << roomStream.Error();
    school.installLive().setPlayUrl(roomStream.PlayUrl());
    values.insert(QStringLiteral("pushCloudBaseURLString"), school.urlString(QStringLiteral("v2/")));
    values.insert(QStringLiteral("mediaServerPort"), int(mediaPort.port()));
    // The Halvic provider with its site and live class, as scripts/demo
    // starts it: the school's fixtures name the site's domain, its CA joins
    // the app's, and its run folder holds the core's settings.
    demo::HalvicProvider halvic;
    demo::HalvicProvider::Options halvicOptions;
    halvicOptions.site = true;
    halvicOptions.liveClass = true;
    ASSERT_TRUE(halvic.Start(halvicOptions)) << halvic.Error();
    school.setHalvicDomain(halvic.Site().Domain());
    const QString halvicRun = folder_.filePath(QStringLiteral("halvic"));
    ASSERT_TRUE(halvic.Site().WriteRunFolder(halvicRun.toStdString(), halvic.RtmpPort(), halvic.MediaPort()));
    QJsonArray cas = values.value(QStringLiteral("CAFiles")).toArray();
    cas.append(QString::fromStdString(halvic.Site().CaFile()));
    values.insert(QStringLiteral("CAFiles"), cas);
    settingsFile.write(QJsonDocument(values).toJson());
    settingsFile.close();

    const WalkRun run = runWalk({"--screenshots", shots_, "--school", school.urlString(), "--data-root", dataRoot_,
                                 "--settings", settings}, halvicRun);
    ASSERT_TRUE(run.finished) << run.output.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

    // One picture per screen, named in walk order, and nothing else.
    QStringList expected;
    for (const QString& screen : kScreens)
        expected << QStringLiteral("%1-%2.png").arg(expected.size() + 1, 2, 10, QLatin1Char('0')).arg(screen);
    QStringList written = QDir(shots_).entryList({"*"}, QDir::Files, QDir::Name);
    // In walk order: by the number in front ("100-" after "99-").
    std::stable_sort(written.begin(), written.end(), [](const QString& a, const QString& b) {
        return a.section('-', 0, 0).toInt() < b.section('-', 0, 0).toInt();
    });
    EXPECT_EQ(written.join('\n').toStdString(), expected.join('\n').toStdString()) << run.output.toStdString();
    for (const QString& name : expected) {
        const QImage picture(QDir(shots_).filePath(name));
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        // The 375 x 667 point screen at 2x, turned for a landscape screen.
        const QSize screen = name.endsWith(QStringLiteral("-landscape.png")) ? QSize(1334, 750) : QSize(750, 1334);
        EXPECT_EQ(picture.size(), screen) << name.toStdString();
        // Text, bars and icons, not one flat colour.
        EXPECT_GT(colourCount(picture), 8) << name.toStdString();
    }

    // Both generations were reached through the school's version check, and
    // the demo user logged in once per generation, once more for the
    // messages tab (after its logged-out picture) and for the live lessons.
    EXPECT_FALSE(school.requestsTo("GET", "/systeminfo").empty());
    EXPECT_FALSE(school.requestsTo("GET", "/v9/systeminfo").empty());
    // All through the login page's form, which for these schools carries
    // the encrypted password; the first generation's explore page signs the
    // built-in guest in besides.
    int studentLogins = 0;
    for (const demo::RecordedRequest& login : school.requestsTo("POST", "/mapi_v2/User/login")) {
        if (login.formValue("_username") == demo::Accounts::kGuestName) {
            EXPECT_EQ(login.formValue("_password"), demo::Accounts::kGuestPassword);
            continue;
        }
        ++studentLogins;
        EXPECT_EQ(login.formValue("_username"), "user3@demo.school");
        EXPECT_FALSE(login.formValue("encrypt_password").empty());
        EXPECT_TRUE(login.formValue("_password").empty());
    }
    EXPECT_EQ(studentLogins, 4);
    // The demo user bought coins once, and logged out from the settings page.
    EXPECT_EQ(school.accounts().coinsOf("3"), 98);
    EXPECT_FALSE(school.requestsTo("POST", "/mapi_v2/User/logout").empty());
    // The web page's thread got the demo student's one reply; the compose
    // page was cancelled, so no thread was posted.
    const std::vector<demo::RecordedRequest> replies = school.requestsTo("POST", "/api/chaos_threads_posts");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].formValue("threadId"), "7");
    EXPECT_EQ(replies[0].formValue("threadType"), "course");
    EXPECT_TRUE(school.requestsTo("POST", "/api/chaos_threads").empty());
    // My questions asked for both filters' lists.
    EXPECT_FALSE(school.requestsTo("GET", "/api/chaos_threads/getThreads").empty());
    EXPECT_FALSE(school.requestsTo("GET", "/api/chaos_threads_posts/getThreadPosts").empty());
    // The room pages came from the provider: both classes' pages, and the
    // page's script, with the SDK's user agent.
    for (const char* page : {"/room.php", "/playback.php"}) {
        const std::vector<demo::RecordedRequest> loads = lumbrix.requestsTo("GET", page);
        ASSERT_FALSE(loads.empty()) << page;
        EXPECT_NE(loads.front().header("User-Agent").find("Lumbrix-IOS-SDK/"), std::string::npos) << page;
    }
    EXPECT_FALSE(lumbrix.requestsTo("GET", "/room.js").empty());
    // The first launch made the data root the walk was given.
    EXPECT_TRUE(QDir(dataRoot_).exists());
}

TEST_F(DemoWalk, RefusesADataRootThatIsNotFresh) {
    ASSERT_TRUE(QDir().mkpath(dataRoot_));
    QFile leftover(QDir(dataRoot_).filePath(QStringLiteral("leftover")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    const WalkRun run = runWalk({"--screenshots", shots_, "--school", "http://127.0.0.1:1/", "--data-root", dataRoot_}, QString());
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("not empty"))) << run.output.toStdString();
    EXPECT_TRUE(QDir(shots_).entryList({"*.png"}, QDir::Files).isEmpty());
}

TEST_F(DemoWalk, StopsWithTheAppsMessageWhenTheSchoolCannotBeEntered) {
    const HeldPort school(HeldPort::Closed);
    const quint16 port = school.port();
    ASSERT_GT(port, 0);

    const WalkRun run = runWalk({"--screenshots", shots_, "--school",
                                 QStringLiteral("http://127.0.0.1:%1/").arg(port), "--data-root", dataRoot_}, QString());
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    // The first launch was reached and pictured; the tab bar never came.
    EXPECT_EQ(QDir(shots_).entryList({"*.png"}, QDir::Files), QStringList{"01-first-launch.png"});
    EXPECT_TRUE(run.output.contains(QStringLiteral("demo walk: the first generation tab bar as the root did not happen")))
        << run.output.toStdString();
}

}  // namespace
