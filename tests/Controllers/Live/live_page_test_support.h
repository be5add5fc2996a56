#pragma once

// Shared set-up of the live lesson page tests: the course page fixture (the
// demo school, a navigation stack on the app's window, the manual clock)
// with an app delegate that keeps the orientation mask, the app's own page
// routes with web pages, players and quality levels recorded, and a
// logged-in student.

#include "Controllers/Live/LumbrixRoutes.h"
#include "Controllers/Live/TLLessonLivePage.h"
#include "Helpers/TLOrientationMaskOwner.h"
#include "os/foundation/Clock.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Explore/course_test_support.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

namespace livetest {

using tltest::str;

// Now, on the tests' calendar: 2027-02-05 09:00 +0800.
constexpr qint64 kNow = 1801789200;

class MaskWindowDelegate : public toolstest::WindowDelegate, public TLOrientationMaskOwner {
public:
    unsigned mask() const override { return mask_; }
    void setMask(unsigned mask) override { mask_ = mask; }

private:
    unsigned mask_ = 0;
};

// A player of a plain address as the router makes it here.
class RecordedPlayer : public os::ViewController {
public:
    explicit RecordedPlayer(const QString& url) : url(url) { setTitle(url); }
    QString url;
};

// The kind of screen on top: "web", "player" or the page's class name.
inline std::string screenOf(os::ViewController* page) {
    if (dynamic_cast<coursetest::RecordedWebPage*>(page))
        return "web";
    if (dynamic_cast<RecordedPlayer*>(page))
        return "player";
    return page ? page->metaObject()->className() : "";
}

class LivePageTest : public coursetest::CourseTest {
protected:
    void SetUp() override {
        // The app's delegate keeps the orientation mask the pages set.
        app_.reset();
        maskDelegate_ = new MaskWindowDelegate;
        delegate_ = maskDelegate_;
        app_ = std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(maskDelegate_));
        coursetest::CourseTest::SetUp();
        os::clock::setWallTime(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
        installLumbrixRoutes();
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        routes.makeWebPage = [](const QString& address) -> os::ViewController* {
            return new coursetest::RecordedWebPage(address);
        };
        routes.makeUrlPlayer = [](const QString& url) -> os::ViewController* { return new RecordedPlayer(url); };
        routes.requestVideoLevels = [this](const QString& url, tltest::PageRoutes::VideoLevelsCallback callback) {
            levelRequests_.append(url);
            callback(levels_, std::nullopt);
        };
        tltest::PageRoutes::install(std::move(routes));
        logIn();
        TLConfig::sharedConfig()->userData()->nickname = QStringLiteral("小林");
    }

    // A task of plan 5 whose class starts `startIn` seconds from now and
    // lasts `length` seconds, as the school answers it.
    void replyTask(const char* taskId, qint64 startIn, qint64 length = 3600,
                   const QString& remark = QStringLiteral("<p>数据透视表&amp;图表</p>")) {
        QJsonObject task{{"id", QString::fromLatin1(taskId)},
                         {"courseId", "5"},
                         {"title", "数据透视表实战"},
                         {"type", "live"},
                         {"startTime", QString::number(kNow + startIn)},
                         {"endTime", QString::number(kNow + startIn + length)},
                         {"activity", QJsonObject{{"id", "501"}, {"remark", remark}}}};
        reply("GET", std::string("/api/courses/5/tasks/") + taskId,
              QJsonDocument(task).toJson(QJsonDocument::Compact).toStdString());
    }
    // The ticket "7" of task `taskId` that is ready with `ticket`.
    void replyTicket(const char* taskId, const QJsonObject& ticket) {
        reply("POST", std::string("/api/lessons/") + taskId + "/live_tickets", R"({"no": 7})");
        reply("GET", std::string("/api/lessons/") + taskId + "/live_tickets/7",
              QJsonDocument(ticket).toJson(QJsonDocument::Compact).toStdString());
    }
    void replyReplay(const char* lessonId, const QJsonObject& replay) {
        reply("GET", std::string("/api/lessons/") + lessonId + "/replay",
              QJsonDocument(replay).toJson(QJsonDocument::Compact).toStdString());
    }

    // Pushes the page and waits until its lesson is shown.
    template <class Page>
    Page* open(Page* page) {
        push(page);
        // No settle: it would run the countdown on the manual clock.
        EXPECT_TRUE(tltest::waitUntil([&] { return page->hasLesson() && !page->liveTimeString().isEmpty(); }));
        tltest::drainEvents();
        return page;
    }
    // Presses the page's button; the test waits for what it expects.
    static void press(TLLessonLivePage* page) {
        page->liveButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    }
    template <class Page>
    Page* waitForTop() const {
        tltest::waitUntil([&] { return dynamic_cast<Page*>(topPage()) != nullptr; }, 10000);
        return dynamic_cast<Page*>(topPage());
    }
    bool waitForHud(const QString& text) const {
        return tltest::waitUntil([&] { return hudText() == text; }, 10000);
    }
    bool loadingShown() const {
        os::ProgressHUD* hud = shownHUD();
        return hud && hud->mode() == os::ProgressHUD::Mode::Indeterminate && hud->labelText().isEmpty();
    }
    unsigned mask() const { return maskDelegate_->mask(); }
    bool idleTimerDisabled() const { return app_->isIdleTimerDisabled(); }

    // The classroom's player is a scripted one: no stream plays here; nor
    // does a Lumbrix class join the provider.
    ScriptedLumbrixSessions lumbrixSessions_;
    os::ScriptedMediaPlayerFactory players_;
    os::MediaPlayerFactoryOverride playerOverride_{players_};
    MaskWindowDelegate* maskDelegate_ = nullptr;
    QStringList levels_;
    QStringList levelRequests_;
};

}  // namespace livetest
