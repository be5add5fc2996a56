/*
 * Opens chat pages on a real navigation stack and waits until their loading has ended, so that a
 * test can read the rows at once. The static builders make messages, conversations and rooms in
 * memory; storeText() also writes to the database, which a test fills before it opens the page
 * meant to show the messages. Loading uses the global queue, so the waits look at the page's own
 * flag and at the blocks still in flight. The recorders and fakes are members whose overrides last
 * as long as the fixture.
 */
#pragma once

// Set-up of the chat screen tests: the demo school and the loopback IM
// server (tests/TolvaneIM/im_test_support.h), the logged-in user 3 with a
// fresh message manager and store, a navigation stack on the app's window,
// usage events and photo browsers recorded, page routes recorded.

#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Chat/V9TLChatViewController.h"
#include "Controllers/Common/TLHUDView.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UsageStatistics.h"
#include "os/media/MediaPlayerView.h"
#include "os/media/ScriptedMediaPlayer.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PhotoBrowser.h"
#include "os/ui/ProgressHUD.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/TolvaneIM/im_test_support.h"

#include <QJsonDocument>
#include <QUuid>

#include <chrono>

namespace chattest {

using tltest::str;

// The pages the chat asked the routers for, as "kind:identifier:generation".
struct RecordedRoutes {
    // Names stand in the order in which the pages were asked for.
    QStringList opened;
    tltest::PageRoutes previous;

    // After the app's own routes were installed by the set-up.
    void install() {
        // Starts from a copy of the installed routes, so those not replaced below keep working.
        // The new ones capture this object, which must therefore stay in place while they are
        // installed.
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        routes.makeWebPage = [this](const QString& address) { return page("web:" + address); };
        // Kind "x" with id 5 is recorded as "x:5:1" when `first` is set and as "x:5:2" otherwise.
        // The two live pages below use a fixed 1 or 2, which shows which route was taken.
        routes.makeThreadOrigin = [this](const QString& kind, const QString& id, bool first) {
            return page(kind + ":" + id + (first ? ":1" : ":2"));
        };
        routes.makeCourseSetPage = [this](const QString& id) { return page("course_set:" + id); };
        // The callback is dropped, so whatever it would do never happens in these tests.
        routes.makeTaskLivePage = [this](const QString& course, const QString& task, std::function<void()>) {
            return page("live:" + course + ":" + task + ":1");
        };
        routes.makeV9LessonLivePage = [this](const QString& course, const QString& lesson) {
            return page("live:" + course + ":" + lesson + ":2");
        };
        previous = tltest::PageRoutes::install(routes);
        installed = true;
    }
    ~RecordedRoutes() {
        // Without this check a fixture whose set-up ended early would install the empty
        // `previous`.
        if (installed)
            tltest::PageRoutes::install(previous);
    }
    bool installed = false;

    // The title repeats the recorded name, so a test can also recognise the page on the navigation
    // stack. The controller is left to whoever asked for it.
    os::ViewController* page(const QString& name) {
        opened.append(name);
        auto* controller = new os::ViewController;
        controller->setTitle(name);
        return controller;
    }
};

class ChatTest : public imtest::ImSessionTest {
protected:
    // IM is enabled before firstUse(), and the routes are replaced only after the base set-up. The
    // drain lets events queued by these steps run before the test body.
    void SetUp() override {
        ImSessionTest::SetUp();
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
        TLConfig::sharedConfig()->setIMEnabled(true);
        routes_.install();
        manager_ = firstUse();
        toolstest::drainEvents();
    }
    void TearDown() override {
        navigation_ = nullptr;
        ImSessionTest::TearDown();
    }

    template <class Page>
    Page* open(Page* page) {
        // Pushed without animation, so only the page's loading is left to wait for.
        navigation_->pushViewController(page, false);
        waitLoaded(page);
        return page;
    }
    // Until no full load runs and nothing waits on the global queue.
    static void waitLoaded(TLChatViewController* page) {
        // The flag alone is not enough, as background blocks may still be running; the drain then
        // delivers what they posted. After 10 seconds the test fails but goes on.
        EXPECT_TRUE(tltest::waitUntil([&] { return !page->isLoading() && os::backgroundBlocksInFlight() == 0; }, 10000));
        toolstest::drainEvents();
    }

    // One pull at the table's top, until its page went in.
    static void pull(TLChatViewController* page) {
        // Calls the scroll handler directly, so the table's real scroll position plays no part.
        page->loadMoreMessagesScrollTotop();
        EXPECT_TRUE(tltest::waitUntil(
            [&] { return !page->loadingMoreMessage() && os::backgroundBlocksInFlight() == 0; }, 10000));
        toolstest::drainEvents();
    }

public:
    static double nowSeconds() {
        return std::chrono::duration<double>(os::clock::wallNow().time_since_epoch()).count();
    }

    // A stored message of conversation `convNo`.
    static std::shared_ptr<TLMessage> stored(const QString& convNo, const QString& msgNo, const QString& fromId,
                                             const QString& type, const QJsonValue& content, int status,
                                             double time = 1500000000) {
        // Only builds the message; storeText() is what writes one to the database.
        auto m = std::make_shared<TLMessage>();
        m->convNo = convNo;
        m->msgNo = msgNo;
        // A new id on every call keeps two messages apart even when they share a number.
        m->uId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        m->fromId = fromId;
        m->fromName = fromId == QLatin1String("3") ? QStringLiteral("小周") : QStringLiteral("林老师");
        // User 3 writes to 7; every other sender writes to 3, which makes the message an incoming
        // one.
        m->toId = fromId == QLatin1String("3") ? QStringLiteral("7") : QStringLiteral("3");
        m->toName = QStringLiteral("x");
        // Times are text with three decimals: the default becomes "1500000000.000".
        m->time = QString::number(time, 'f', 3);
        m->status = status;
        // A text message "m4" becomes an object with t "text", b "m4" and v "1". The content may
        // be any JSON value, so other types can pass an object.
        const QJsonObject body{{QStringLiteral("t"), type}, {QStringLiteral("b"), content}, {QStringLiteral("v"), QStringLiteral("1")}};
        m->msg = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
        return m;
    }
    static std::shared_ptr<TLMessage> storeText(const QString& convNo, int n, const QString& fromId = QStringLiteral("7"),
                                                int status = TLMessage::Received, double time = 1500000000) {
        // The number serves twice: 4 gives message number "4" and text "m4", the form numbers()
        // produces for comparison.
        auto m = stored(convNo, QString::number(n), fromId, QStringLiteral("text"), QStringLiteral("m%1").arg(n), status,
                        time);
        EXPECT_TRUE(TLIMDBManager::sharedManager()->insertMessage(*m));
        return m;
    }
    static void storeTexts(const QString& convNo, int count) {
        // Numbers run from 0 to count - 1 and all messages share the default time, so time alone
        // cannot order them.
        for (int i = 0; i < count; ++i)
            storeText(convNo, i);
    }
    static std::shared_ptr<TLConversation> conversation(const QString& type, const QString& convNo,
                                                        const QString& targetId = QStringLiteral("7"),
                                                        const QString& laterMsg = QStringLiteral("hi"),
                                                        double updated = 0) {
        auto c = std::make_shared<TLConversation>();
        c->type = type;
        c->convNo = convNo;
        c->targetId = targetId;
        c->targetName = QStringLiteral("林老师");
        c->laterMsg = laterMsg;
        // An `updated` of 0 stands for the current time, so a real time of zero cannot be asked
        // for. The value is rounded to whole seconds.
        c->updatedTime = QString::number(updated == 0 ? nowSeconds() : updated, 'f', 0);
        return c;
    }
    static std::shared_ptr<TLChatRoomData> room(const QString& type, const QString& id) {
        auto r = std::make_shared<TLChatRoomData>();
        r->chatRoomIdentifier = id;
        r->type = type;
        r->title = QStringLiteral("摄影入门");
        return r;
    }
    // The texts of the rows, top to bottom.
    static QStringList rowTexts(const TLChatViewController* page) {
        QStringList texts;
        for (const auto& row : page->messages())
            texts.append(row->text());
        return texts;
    }
    static QStringList numbers(int from, int to) {
        // Both ends are included: 3 to 5 gives m3, m4 and m5, and a start above the end gives an
        // empty list.
        QStringList list;
        for (int i = from; i <= to; ++i)
            list.append(QStringLiteral("m%1").arg(i));
        return list;
    }
protected:
    // What the page, or the stack holding it, presents.
    os::ViewController* presentedOver(os::ViewController* page) const {
        if (page->presentedViewController())
            return page->presentedViewController();
        return navigation_->presentedViewController();
    }
    QString hudText() const {
        os::ProgressHUD* hud = shownHUD();
        // Without a HUD the text is empty, so a comparison fails instead of reading a null
        // pointer.
        return hud ? hud->labelText() : QString();
    }
    // Runs the HUD's time out and its dismiss block.
    void finishHUD() {
        // Six seconds pass on the test's clock, not in real time.
        clock_.advance(os::seconds(6));
        tltest::settle();
    }
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& info = {}) {
        os::NotificationCenter::defaultCenter().post(name, object, info);
        toolstest::drainEvents();
    }
    size_t requestCount(const char* path) const { return server_.requestsTo("POST", path).size(); }

    // Voice messages play on scripted players: the test ends each.
    os::ScriptedMediaPlayerFactory players_;
    // Declared after the factory it refers to, so it is destroyed first and the override ends
    // while the factory still exists. The statistics and photo pairs below follow the same order.
    os::MediaPlayerFactoryOverride playersScope_{players_};
    TLMessageManager* manager_ = nullptr;
    os::NavigationController* navigation_ = nullptr;
    RecordedRoutes routes_;
    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
    os::FakePhotoBrowserPresenter photos_;
    os::PhotoBrowserPresenterOverride photosScope_{photos_};
};

}  // namespace chattest
