// The room page stays the page the SDK loaded: its address holds the token
// as one value, the provider's refusals end it, its main frame cannot be
// moved away, and a page lost anyway comes back once.
#include "tests/Lumbrix/lumbrix_web_test_support.h"

#include "os/web/WebPage.h"
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using lumbrixtest::LumbrixWebViewTest;

// Extends the web view fixture with a record of how pages ended and with two questions about a
// page: how often the provider was asked for it, and whether its script still answers.
class LumbrixPageGuardTest : public LumbrixWebViewTest {
protected:
    size_t pageRequests(const std::string& path) { return provider().requestsTo("GET", path).size(); }
    void watchEndings(LumbrixWebView& view) {
        // endings_ is the context of the connection, which is therefore dropped with it even if
        // the view lives on. A view made later needs a call of its own.
        QObject::connect(&view, &LumbrixWebView::pageEnded, &endings_, [this](const QString& message) { ended_ << message; });
    }
    // Whether the page still answers: a probe it sends reaches the view.
    bool pageAnswers(const std::string& token) { return pageSends(token, "probe", "{}"); }

    QObject endings_;
    // The messages of pageEnded in order, across the views watched; tests that loop over several
    // views clear it for each row.
    QStringList ended_;
};

// Put into the address unescaped, this token would add a second sdkmode at its & and cut off the
// rest at its #. The provider has to decode it as one access_token beside the genuine sdkmode=2,
// for the live page as well as for playback.
TEST_F(LumbrixPageGuardTest, ATokenWithQueryCharactersReachesTheProviderAsOneValue) {
    tltest::ManualClockScope clock;
    const QString token = "T-join&sdkmode=9#frag+a b";
    struct Row {
        bool playback;
        const char* path;
        demo::NameValueList items;
    };
    const std::string t = token.toStdString();
    const Row rows[] = {
        {false, "/room.php", {{"access_token", t}, {"encode", "true"}, {"v", "mobile"}, {"sdkmode", "2"}, {"sdkVersion", "2.5"}}},
        {true, "/playback.php", {{"access_token", t}, {"encode", "true"}, {"sdkmode", "2"}, {"sdkVersion", "2.5"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        errors_.clear();
        ended_.clear();
        provider().clearRequests();
        LumbrixWebView& view = makeView(row.playback);
        // Connected before start, so an early end of the page cannot be missed.
        watchEndings(view);
        view.start(row.playback ? LumbrixUrlManager::getPlaybackApi(token) : LumbrixUrlManager::getLiveApi(token));
        // The provider refuses a token it does not know: the page ends with its words.
        ASSERT_TRUE(tltest::waitUntil([&] { return !ended_.isEmpty(); }, 20000));
        const auto asked = provider().requestsTo("GET", row.path);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].query, row.items) << asked[0].rawQuery;
        EXPECT_EQ(ended_, QStringList{"invalid access token"});
        EXPECT_EQ(errors_, QStringList{"invalid access token"});
        // Not retried.
        clock.advanceSeconds(120);
        tltest::drainEvents();
        // No timer is still waiting, and the request count below shows that none has fired a
        // reload during the two minutes either.
        EXPECT_FALSE(os::clock::nextFirstFiring().has_value());
        EXPECT_EQ(provider().requestsTo("GET", row.path).size(), 1u);
        // The next row begins with a view of its own, so nothing of this page carries over into
        // its counts.
        delete view_;
        view_ = nullptr;
    }
}

// Three answers end the page with the provider's words: a 403 with a JSON msg, a 401 whose plain
// text is the message, and a 200 whose JSON code is not 0. The 502 is treated as a failure to
// reach the provider: the view reports it, waits a second and loads again.
TEST_F(LumbrixPageGuardTest, AProvidersRefusalEndsThePageWithItsMessageAndOnlyFailuresToReachItAreRetried) {
    tltest::ManualClockScope clock;
    struct Row {
        const char* name;
        demo::Reply reply;
        QString notice;  // the page ends with it; empty: retried as a network failure
    };
    const Row rows[] = {
        {"expired (403)", demo::Reply::json(403, R"({"code":403,"msg":"access token expired"})"), "access token expired"},
        {"refused (401, no JSON)", [] {
             // Built by hand because the reply needs a plain text body, which itself becomes the
             // notice.
             demo::Reply r;
             r.status = 401;
             r.contentType = "text/plain";
             r.body = "token refused";
             return r;
         }(), "token refused"},
        {"error reply (200)", demo::Reply::json(200, R"({"code":7,"msg":"room closed"})"), "room closed"},
        {"bad gateway (502)", demo::LumbrixProvider::badGatewayPage(), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        errors_.clear();
        ended_.clear();
        verifications_ = 0;
        provider().clearRequests();
        provider().faults().clear();
        // Serves a single request, so the retry after the 502 meets the provider's normal page and
        // can be verified.
        provider().faults().replyNext("/room.php", row.reply);
        LumbrixWebView& view = makeView(false);
        watchEndings(view);
        view.start(LumbrixUrlManager::getLiveApi("guard-refusal"));
        if (row.notice.isEmpty()) {
            ASSERT_TRUE(tltest::waitUntil([&] { return errors_.size() == 1; }, 20000));
            EXPECT_EQ(errors_, QStringList{"网络连接失败"});
            // The clock may move only once the retry is armed; a second that passed earlier would
            // not count for it.
            ASSERT_TRUE(tltest::waitUntil([] { return os::clock::nextFirstFiring().has_value(); }, 20000));
            clock.advanceSeconds(1);
            ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 1; }, 20000));
            EXPECT_TRUE(ended_.isEmpty());
        } else {
            ASSERT_TRUE(tltest::waitUntil([&] { return !ended_.isEmpty(); }, 20000));
            EXPECT_EQ(ended_, QStringList{row.notice});
            EXPECT_EQ(errors_, QStringList{row.notice});
            // Two minutes lie far beyond the one-second pause of a retry, so a reload still to
            // come would show in the request count.
            clock.advanceSeconds(120);
            tltest::drainEvents();
            EXPECT_EQ(pageRequests("/room.php"), 1u);
        }
        delete view_;
        view_ = nullptr;
    }
}

// The page itself tries to leave: for another host, for a room page with a different token on a
// page host, and for a data address. After each try its address has to be unchanged and its script
// still running.
TEST_F(LumbrixPageGuardTest, TheMainFrameStaysOnThePageTheSdkLoaded) {
    ASSERT_TRUE(open("guard-stay", false));
    const QUrl page = view_->page()->url();
    const std::string media = provider().mediaBase();
    struct Row {
        const char* name;
        std::string address;
        // Empty for the data page, which needs no request and so leaves nothing to look for in the
        // provider's log.
        std::string refusedPath;  // on the provider's hosts: never asked for
    };
    const Row rows[] = {
        {"a second loopback host", media + "/elsewhere.html", "/elsewhere.html"},
        {"another page on a page host", "https://" + provider().secondaryHost() + "/room.php?access_token=other", "/room.php"},
        {"a data page", "data:text/html,<p>gone</p>", ""},
    };
    // Opening the page has already asked for /room.php, so the row that aims at the same path is
    // compared with this count and not with 0.
    const size_t roomPages = pageRequests("/room.php");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        provider().navigatePage("guard-stay", row.address);
        // Asked before the address is compared, so the checks below look at a page known to be
        // still running its script.
        ASSERT_TRUE(pageAnswers("guard-stay")) << errors_.join(", ").toStdString() << " at "
                                               << view_->page()->url().toString().left(80).toStdString();
        EXPECT_EQ(view_->page()->url(), page);
        if (row.refusedPath == "/room.php") {
            EXPECT_EQ(pageRequests("/room.php"), roomPages);
        } else if (!row.refusedPath.empty()) {
            EXPECT_EQ(pageRequests(row.refusedPath), 0u);
        }
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(", ").toStdString();
}

// Pages that replace the room page without the view being asked: the
// engine's own "about:blank#blocked" for a message past its 2 MiB address
// limit, and "about:blank", which needs no request and so never reaches the
// navigation policy. The page comes back once with its notice. Its reload
// goes to the engine only after the run of the replacing page ended: a load
// handed over during another run gets no run of its own, and when that run
// ends with the replacing page, nothing reports the reload. The reload is held
// at the provider until both were seen.
TEST_F(LumbrixPageGuardTest, APageReplacedWithoutTheViewBeingAskedComesBackWithItsNotice) {
    // The filler alone is 2 * 1024 * 1024 = 2097152 characters, so with the JSON around it the
    // message is sure to exceed the limit.
    const std::string tooLong = R"({"text":")" + std::string(2 * 1024 * 1024, 'x') + R"("})";
    struct Row {
        const char* token;
        std::function<void()> replace;
    };
    const Row rows[] = {
        {"guard-long", [&] { provider().sendPageMessage("guard-long", "too:long", tooLong); }},
        {"guard-blank", [&] { provider().navigatePage("guard-blank", "about:blank"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.token);
        errors_.clear();
        verifications_ = 0;
        loaded_ = failed_ = 0;
        ASSERT_TRUE(open(row.token, false));
        const QUrl page = view_->page()->url();
        // The load made by open is already in this count, so exactly one more request stands for
        // the reload.
        const size_t pages = pageRequests("/room.php");
        bool replacingRunEnded = false;
        os::web::WebPage* engine = view_->page();
        // Notes the end of the replacing page's run whatever its result, since each status but
        // Started counts. Comparing the scheme covers both about:blank and about:blank#blocked.
        QObject::connect(engine, &os::web::WebPage::loadingChanged, engine, [&](const os::web::LoadingInfo& info) {
            if (info.status != os::web::LoadingInfo::Status::Started && info.url.scheme() == "about")
                replacingRunEnded = true;
        });
        // Armed before the page is replaced, so that the reload is the request it catches.
        provider().faults().holdNext("/room.php");
        row.replace();
        // One held request shows that the reload has reached the provider, and the flag that the
        // replacing run is over; the order in which they come does not matter here.
        ASSERT_TRUE(tltest::waitUntil([&] { return provider().heldCount() == 1 && replacingRunEnded; }, 20000))
            << errors_.join(", ").toStdString() << " held " << provider().heldCount() << " at "
            << view_->page()->url().toString().left(80).toStdString();
        provider().releaseHeld();
        // The first verification came from open, the second comes from the reloaded page.
        ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 2; }, 20000))
            << errors_.join(", ").toStdString() << " loads " << loaded_ << "/" << failed_ << " at "
            << view_->page()->url().toString().left(80).toStdString();
        EXPECT_EQ(errors_, QStringList{"加载失败！"});
        EXPECT_EQ(pageRequests("/room.php"), pages + 1);
        EXPECT_EQ(view_->page()->url(), page);
        EXPECT_TRUE(pageAnswers(row.token));
        delete view_;
        view_ = nullptr;
    }
}

// Killing the render process makes the view lose its page. The first loss brings one reload and a
// notice; the second ends the page with another message and no request. A new start then gives the
// view a working page again.
TEST_F(LumbrixPageGuardTest, ALostPageComesBackOnceThenTheViewReportsItsEnd) {
    ASSERT_TRUE(open("guard-lost", false));
    watchEndings(*view_);
    const size_t pages = pageRequests("/room.php");
    const qint64 first = view_->page()->renderProcessPid();
    // The pid has to be positive before it goes to kill: a pid of 0 would signal the whole process
    // group, this test included.
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 2; }, 20000));
    EXPECT_EQ(errors_, QStringList{"加载失败！"});
    EXPECT_EQ(pageRequests("/room.php"), pages + 1);
    EXPECT_TRUE(pageAnswers("guard-lost"));

    // The reloaded page runs in a new process, so its pid is read afresh.
    const qint64 second = view_->page()->renderProcessPid();
    ASSERT_GT(second, 0);
    ASSERT_EQ(::kill(pid_t(second), SIGKILL), 0);
    ASSERT_TRUE(tltest::waitUntil([&] { return !ended_.isEmpty(); }, 20000));
    EXPECT_EQ(ended_, QStringList{"房间页面加载失败"});
    EXPECT_EQ(errors_, (QStringList{"加载失败！", "房间页面加载失败"}));
    tltest::drainEvents();
    // Still one above the starting count: the second loss asked for nothing.
    EXPECT_EQ(pageRequests("/room.php"), pages + 1);

    // A page asked for anew is the view's again.
    view_->start(LumbrixUrlManager::getLiveApi("guard-lost"));
    // Three verifications by now: from open, from the reload after the first loss, and from this
    // start.
    ASSERT_TRUE(tltest::waitUntil([&] { return verifications_ == 3; }, 20000));
}

// Checks the rule that tells a bridge message from an ordinary navigation by the current page, the
// navigation type and the frame. Link clicks, redirects and Other pass from the main frame on
// either page host; typed addresses, forms, history moves and reloads do not.
TEST(LumbrixBridgeMessages, OnlyTheMainFrameOnAPageHostsPageSpeaksByScript) {
    // No fixture prepares this test, so it sets up a data root of its own before the settings are
    // written.
    tltest::TempDataRoot root;
    tltest::LumbrixProvider::applySettings();
    const QUrl room(tltest::LumbrixProvider::pageUrl("/room.php?access_token=t"));
    const QUrl second(tltest::LumbrixProvider::pageUrl("/room.php?access_token=t", true));
    // Has the same path and query as room, so its refusal has to come from the host it is on.
    const QUrl media(QString::fromStdString(tltest::LumbrixProvider::shared().mediaBase()) + "/room.php?access_token=t");
    using Type = os::web::NavigationType;
    struct Row {
        QUrl current;
        Type type;
        bool mainFrame;
        bool accepted;
    };
    // The last row keeps the host and port of room but uses http, so a matching authority alone is
    // not enough to be accepted.
    const Row rows[] = {
        {room, Type::LinkClicked, true, true},
        {room, Type::Other, true, true},
        {second, Type::Redirect, true, true},
        {room, Type::LinkClicked, false, false},
        {room, Type::Typed, true, false},
        {room, Type::FormSubmitted, true, false},
        {room, Type::BackForward, true, false},
        {room, Type::Reload, true, false},
        {media, Type::LinkClicked, true, false},
        {QUrl("about:blank#blocked"), Type::Other, true, false},
        {QUrl("http://" + room.authority() + "/room.php"), Type::Other, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.current.toString().toStdString() + " " + std::to_string(int(row.type)) +
                     (row.mainFrame ? " main" : " child"));
        EXPECT_EQ(LumbrixWebView::isBridgeMessage(row.current, row.type, row.mainFrame), row.accepted);
    }
}

}  // namespace
