/*
 * Gives the download queue tests their fixture. SetUp builds a chain from lesson id to HLS name to
 * served files, so a test can make a record with lesson(), store it with choose(), hand it to
 * tasks() and compare the folder on disk with what the school served. The expected playlist and
 * paths come from the same fixture table the server answers from. The queue, config, cache, hooks
 * and reachability are shared by the whole process, so TearDown waits until nothing is in flight
 * before it resets them.
 */
#pragma once

// Set-up of the download queue tests: a private data root, the demo school
// serving HLS lessons of 5, 2 and 1 segments (and answering
// "Lesson/getLesson" with them), its fault scripts, a logged-in user, an
// application with a key window (alerts, notices), and the screens' text
// toasts recorded.

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadManager.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLScreenHooks.h"
#include "Helpers/TLTools.h"
#include "Models/TLCourseData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "demo/FaultScripts.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/DownloadSession.h"
#include "os/net/Reachability.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "tests/Helpers/test_netapiclient_fixture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HlsLessons.h"
#include "tests/support/KeyWindowDelegate.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace downloadtest {

// The lessons the tests cache: lesson id -> HLS lesson name and segments.
struct LessonFixture {
    QString id;
    QString name;
    int segments = 0;
    QString title;
};
inline const std::vector<LessonFixture>& lessonFixtures() {
    static const std::vector<LessonFixture> fixtures = {
        {"105", "five", 5, "第五课"},
        {"102", "two", 2, "第二课"},
        {"101", "one", 1, "第一课"},
    };
    return fixtures;
}
// Finds the table row for a lesson id. An unknown id gives a blank row with no name and 0
// segments, so callers need no null check. Both results are references to statics and stay valid.
inline const LessonFixture& fixtureOf(const QString& id) {
    for (const LessonFixture& fixture : lessonFixtures()) {
        if (fixture.id == id)
            return fixture;
    }
    static const LessonFixture none{};
    return none;
}

// Made once per test program (ffmpeg takes a moment); only read.
inline const tltest::HlsLessonFolder& hlsLessons() {
    // The numbers are the segment counts of lessonFixtures(); the two tables have to agree, since
    // expectCachedExactly() looks for as many files as the fixture row says.
    static const tltest::HlsLessonFolder folder({{"five", 5}, {"two", 2}, {"one", 1}});
    return folder;
}

// An application whose delegate keeps a key window and the notices it got.
class NoticeDelegate : public tltest::KeyWindowDelegate {
public:
    void didReceiveLocalNotification(os::Application&, const os::LocalNotification& notification) override {
        // Kept as plain text, so a test can still read the notices after the notification object
        // is gone.
        notices.append(notification.alertBody);
    }
    QStringList notices;
};

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DownloadTest : public netapitest::NetAPIClientTest {
protected:
    static inline const QString kUser = QStringLiteral("12");
    static inline const QString kCourse = QStringLiteral("3");

    void SetUp() override {
        // The base fixture goes first: the steps below already use server_ and the shared config.
        NetAPIClientTest::SetUp();
        // The lists of this test's data root only.
        TLDataCache::resetCache();
        if (servesHlsLessons()) {
            // A failure here stops SetUp with the folder's own error text, before a test can fail
            // for lack of media.
            ASSERT_TRUE(hlsLessons().isValid()) << hlsLessons().error().toStdString();
            hlsLessons().serveOn(server_);
        }
        faults_ = demo::FaultScripts::installOn(server_);
        // Copied into the handler below, which is called long after SetUp has returned.
        const std::string base = tltest::baseAddress(server_);
        server_.setHandler("POST", "/mapi_v2/Lesson/getLesson", [base](const demo::RecordedRequest& request) {
            // The id from the form picks the HLS name: "102" is answered with the address
            // <base>/hls/two/playlist.m3u8. An unknown id still gets a 200 reply, with an empty
            // name in the address.
            const QString id = QString::fromStdString(request.formValue("lessonId"));
            const QJsonObject lesson{{"id", id},
                                     {"mediaUri", QString::fromStdString(base) + "/hls/" + fixtureOf(id).name +
                                                      "/playlist.m3u8"}};
            return demo::Reply::json(200, QJsonDocument(lesson).toJson(QJsonDocument::Compact).toStdString());
        });
        logIn(kUser);
        auto site = std::make_shared<TLSiteData>();
        // The configured site is the demo school too, so site and API address name the same
        // server.
        site->url = server_.url();
        TLConfig::sharedConfig()->setSiteData(site);

        TLScreenHooks hooks;
        hooks.showText = [this](const QString& text) { texts_.append(text); };
        // Installing hands back the hooks that were in place; TearDown puts them back.
        previousHooks_ = TLScreenHooks::install(hooks);
        downloadOK_ = os::NotificationCenter::defaultCenter().addObserver(
            TLDownloadTasks::kDownloadOKNotification, [this](const os::Notification& n) {
                // The notification has to come without an object; this is checked at each post, in
                // whichever test it happens.
                EXPECT_FALSE(n.object.isValid());
                ++downloadOKPosts_;
            });
        // Fixes the network state, so the tests don't depend on the connection of the machine they
        // run on.
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
        // The queue starts over last, once the user, the hooks and the network state it works with
        // are in place.
        TLDownloadTasks::resetDownloadTasks();
    }

    void TearDown() override {
        // Held requests are let go first: one still in flight would keep waitForQuiet() waiting
        // until its time is up.
        server_.releaseHeld();
        EXPECT_TRUE(waitForQuiet());
        // Reset only after the wait, so that no running transfer answers to a queue that is gone.
        TLDownloadTasks::resetDownloadTasks();
        os::net::Reachability& reachability = os::net::Reachability::shared();
        // The handler is cleared before the override is lifted, so the change of state that may
        // follow reaches no handler.
        reachability.setChangeHandler({});
        reachability.setOverride(std::nullopt);
        os::NotificationCenter::defaultCenter().removeObserver(downloadOK_);
        TLScreenHooks::install(previousHooks_);
        // The observer and the hooks refer to this fixture, so they are taken out before the base
        // fixture is torn down.
        NetAPIClientTest::TearDown();
        TLDataCache::resetCache();
    }

    // The token is made from the id: user "12" gets "token-12". A test can call this again to
    // switch users and tell their requests apart by the token.
    static void logIn(const QString& userId) {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = userId;
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("token-") + userId);
    }

    // Fills in just the id, course, title and type. The media address stays unset; the getLesson
    // handler in SetUp has it for the id. An unknown id gives an empty title.
    static std::shared_ptr<TLDownLessonsData> lesson(const QString& id, const QString& courseId = kCourse) {
        auto record = std::make_shared<TLDownLessonsData>();
        record->Id = id;
        record->courseId = courseId;
        record->title = fixtureOf(id).title;
        record->type = QStringLiteral("video");
        return record;
    }
    // The title is derived from the id, so courses made for different ids can be told apart.
    static std::shared_ptr<TLCourseData> course(const QString& courseId = kCourse) {
        auto record = std::make_shared<TLCourseData>();
        record->courseId = courseId;
        record->title = QStringLiteral("课程") + courseId;
        return record;
    }

    // What the chooser does before it hands the lessons to the queue.
    static void choose(const QList<std::shared_ptr<TLDownLessonsData>>& lessons, const QString& courseId = kCourse) {
        // The flag turns true when the callback comes, whatever error it carries; the wait covers
        // the end of the write, and its outcome shows in the lists.
        bool written = false;
        TLDownloadCacheLists::current().addChosenLessons(course(courseId), lessons,
                                                         [&](std::optional<os::Error>) { written = true; });
        ASSERT_TRUE(tltest::waitUntil([&] { return written; }));
    }

    static TLDownloadTasks* tasks() { return TLDownloadTasks::shareTasks(); }
    // A lesson without an entry in the dictionary gives a null pointer.
    static std::shared_ptr<TLDownloadManager> manager(const QString& id) { return tasks()->taskDictionary().value(id); }

    // Whether the school serves the HLS lessons (ffmpeg makes them once per
    // test program); fixtures whose tests fetch no media may skip them.
    virtual bool servesHlsLessons() const { return true; }

    // The queue idle and no transfer or list write left: a whole pass finds
    // nothing in flight and nothing left to run here (the answer of a list
    // write, posted to the main thread, may start the next transfer).
    static bool waitForQuiet(int timeoutMs = 30000) {
        // Work passes from one of these to the next, from a transfer to a list write and back, so
        // the four have to be at rest at the same moment.
        const auto idle = [] {
            return !TLDownloadTasks::shareTasks()->downloadingVideo() &&
                   os::net::DownloadSession::tasksInFlight() == 0 && os::net::HttpClient::requestsInFlight() == 0 &&
                   os::backgroundBlocksInFlight() == 0;
        };
        QElapsedTimer bound;
        bound.start();
        // The time left of the one bound that both waits and further rounds share: after 12000 of
        // 30000 ms the next wait gets 18000. It stays at 1 or more, so a wait is never given zero
        // or a negative time.
        const auto left = [&] { return std::max(1, timeoutMs - int(bound.elapsed())); };
        for (;;) {
            // The first wait sees the counts at zero, the second runs what is already posted to
            // this thread. Either one running out of time ends the whole wait with false.
            if (!tltest::waitUntil(idle, left()) || !tltest::runUntilQuiet(left()))
                return false;
            // Checked again because the posted work just run may have started a transfer; if so,
            // another round begins.
            if (idle())
                return true;
        }
    }

    // The last argument is false for the folder the files are read from; expectedPlaylist() passes
    // true for the prefix written into the playlist.
    static QString folderOf(const QString& id, const QString& courseId = kCourse) {
        return TLTools::getDownloadPathWithLessonId(id, courseId, false);
    }

    // Every file of the folder tree, relative to it.
    static QStringList filesUnder(const QString& folder) {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files.append(QDir(folder).relativeFilePath(it.next()));
        // QDirIterator promises no order, so the names are sorted to compare as lists.
        files.sort();
        return files;
    }

    // The local playlist a lesson must get, made from the school's media playlist.
    static QString expectedPlaylist(const QString& id, const QString& courseId = kCourse) {
        const LessonFixture& fixture = fixtureOf(id);
        // Read from the "hd" rendition, the one expectCachedExactly() takes the segments from.
        const QString source = QString::fromUtf8(fileBytes(hlsLessons().filePath(fixture.name, "hd/index.m3u8")));
        const QString prefix = TLTools::getDownloadPathWithLessonId(id, courseId, true);
        // The header tags are gathered by name and written back in a fixed order, so their order
        // in the source doesn't matter.
        QString version, sequence, target;
        QStringList keys, infs;
        for (const QString& line : source.split('\n')) {
            if (line.startsWith("#EXT-X-VERSION:")) version = line;
            if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:")) sequence = line;
            if (line.startsWith("#EXT-X-TARGETDURATION:")) target = line;
            // Just the quoted URI is exchanged for the local key path; the method and other
            // attributes of the line stay as the school sent them.
            if (line.startsWith("#EXT-X-KEY:"))
                keys.append(QString(line).replace(QRegularExpression("URI=\"[^\"]*\""),
                                                  "URI=\"" + prefix + "tl_key\""));
            if (line.startsWith("#EXTINF:")) infs.append(line);
        }
        // For "two" this gives the header, an empty line, then key, duration and path for id0, and
        // the same three lines for id1.
        QString text = "#EXTM3U\n" + version + "\n" + sequence + "\n" + target + "\n\n";
        for (int i = 0; i < fixture.segments; ++i)
            text += keys.value(i) + "\n" + infs.value(i) + "\n" + prefix + QStringLiteral("id%1").arg(i) + "\n";
        // There is no line break after the last tag; the files are compared byte for byte, so one
        // more would fail the test.
        return text + "#EXT-X-ENDLIST";
    }

    // The lesson's folder holds exactly the school's segments and key, and
    // its local playlist; nothing partial.
    static void expectCachedExactly(const QString& id, const QString& courseId = kCourse) {
        // Names the lesson in the failures below, as a test may check several in a row.
        SCOPED_TRACE("lesson " + id.toStdString());
        const LessonFixture& fixture = fixtureOf(id);
        const QString folder = folderOf(id, courseId);
        QStringList expected = {"movie.m3u8", "tl_key"};
        for (int i = 0; i < fixture.segments; ++i) {
            expected.append(QStringLiteral("id%1").arg(i));
            // The segments are kept as they were served, numbered from 0: segment1 of the school
            // becomes id1.
            EXPECT_EQ(fileBytes(folder + QStringLiteral("id%1").arg(i)),
                      fileBytes(hlsLessons().filePath(fixture.name, QStringLiteral("hd/segment%1").arg(i))))
                << i;
        }
        expected.sort();
        // The whole list is compared, so a leftover temporary file fails as well as a missing
        // segment.
        EXPECT_EQ(filesUnder(folder), expected);
        // The key is stored as the text the school sends, not decoded to bytes.
        EXPECT_EQ(fileBytes(folder + "tl_key"), hlsLessons().keyText(fixture.name));
        EXPECT_EQ(QString::fromUtf8(fileBytes(folder + "movie.m3u8")), expectedPlaylist(id, courseId));
    }

    // The request path of one segment, as the server records it: ("102", 1) gives
    // "/hls/two/hd/segment1". Fault scripts and request counts need exactly this form, without the
    // address.
    static std::string segmentPath(const QString& id, int index) {
        return "/hls/" + fixtureOf(id).name.toStdString() + "/hd/segment" + std::to_string(index);
    }
    static std::string keyPath(const QString& id) { return "/hls/" + fixtureOf(id).name.toStdString() + "/key"; }
    // Counts GET requests alone; a path asked for twice counts twice, which shows a segment
    // fetched again.
    size_t requestsTo(const std::string& path) const { return server_.requestsTo("GET", path).size(); }

    // The lesson ids of the requests for HLS files, in the order they came, runs collapsed.
    std::vector<std::string> lessonOrder() const {
        // The entries are HLS names, such as "five", and a name returns when its lesson is taken
        // up again: five, five, two, five becomes five, two, five.
        std::vector<std::string> order;
        for (const auto& request : server_.requests()) {
            if (request.path.rfind("/hls/", 0) != 0)
                continue;
            // Takes the part between "/hls/" (5 characters) and the next slash: in "/hls/five/key"
            // that slash is at 9, so 4 characters are cut out.
            const std::string name = request.path.substr(5, request.path.find('/', 5) - 5);
            if (order.empty() || order.back() != name)
                order.push_back(name);
        }
        return order;
    }

    std::shared_ptr<demo::FaultScripts> faults_;
    QStringList texts_;
    int downloadOKPosts_ = 0;
    // Turns animations off for as long as the fixture lives.
    os::AnimationsEnabledScope animationsOff_{false};
    // Owned by app_ below, which is built from this pointer; it must be declared before app_, as
    // members are initialised in this order, and must not be used once app_ is gone.
    NoticeDelegate* delegate_ = new NoticeDelegate;
    std::unique_ptr<os::Application> app_ =
        std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));

private:
    TLScreenHooks previousHooks_;
    os::NotificationCenter::Token downloadOK_{};
};

}  // namespace downloadtest
