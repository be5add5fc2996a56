// Paying in cash: the school's web payment page in the HTML host, its
// callback and success addresses, and what the page may not do.
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "os/web/HtmlViewController.h"
#include "tests/Controllers/Pay/pay_test_support.h"

#include "os/web/WebPage.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using paytest::orderInfo;
using paytest::orderJson;
using toolstest::PostedNotifications;

class PayWeb : public paytest::PayPageTest {
protected:
    // Course page, a screen standing for the confirm-order page, then the pay
    // screen paying in cash up to the web payment page.
    void openPaymentPage() {
        logIn();
        course_ = TLCourseViewController::initWithCourseId(QStringLiteral("1"));
        navigation_->pushViewController(course_, false);
        navigation_->pushViewController(new os::ViewController, false);
        open(orderInfo(orderJson(false)), nullptr, QStringLiteral("19.90"));
        pay();
        ASSERT_TRUE(page_->paymentPage());
        ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->topViewController() == page_->paymentPage(); }, 10000));
        web_ = page_->paymentPage();
        // Every address the page is about to open is noted, then goes on to the pay screen.
        web_->shouldStartLoad = [this, forward = web_->shouldStartLoad](
                                    const QUrl& url, os::web::NavigationType type, bool isMainFrame) {
            told_.push_back({url.toString(), isMainFrame});
            if (forward)
                forward(url, type, isMainFrame);
        };
        EXPECT_FALSE(navigation_->navigationBarHidden());
        ASSERT_TRUE(tltest::waitUntil([&] { return eval("document.getElementById('pay') !== null").toBool(); }, 20000));
    }
    QVariant eval(const QString& script) {
        if (!web_)
            return {};
        std::optional<QVariant> result;
        web_->page()->runJavaScript(script, os::web::ScriptWorld::Main, [&result](const QVariant& value) { result = value; });
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, 20000));
        return result.value_or(QVariant());
    }
    void click(const char* id) { eval(QStringLiteral("document.getElementById('%1').click(); true").arg(id)); }
    // How many addresses starting with `prefix` the page was about to open in that frame kind.
    size_t toldOf(const QString& prefix, bool mainFrame) const {
        return std::count_if(told_.begin(), told_.end(), [&](const std::pair<QString, bool>& t) {
            return t.first.startsWith(prefix) && t.second == mainFrame;
        });
    }

    QPointer<TLCourseViewController> course_;
    QPointer<os::web::HtmlViewController> web_;
    std::vector<std::pair<QString, bool>> told_;
};

TEST_F(PayWeb, TheCallbackLinkPaysAndReturnsToTheCoursePage) {
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    const auto paid = requestsTo("POST", "/api/pay_center");
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0].formValue("payment"), "alipay");
    PostedNotifications posted(TLNotificationNames::kPaySucceedNotification);
    click("pay");
    ASSERT_TRUE(tltest::waitUntil([&] { return shownHUDText() == QStringLiteral("购买成功"); }, 20000));
    dismissHUD();
    EXPECT_EQ(posted.posted.size(), 1u);
    EXPECT_EQ(navigation_->topViewController(), course_.data());
}

TEST_F(PayWeb, TheSuccessShowLinkOnlyReturnsToThePayScreen) {
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    PostedNotifications posted(TLNotificationNames::kPaySucceedNotification);
    click("done");
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->topViewController() == page_.data(); }, 20000));
    toolstest::drainEvents();
    EXPECT_TRUE(posted.posted.empty());
    EXPECT_TRUE(shownHUDText().isEmpty());
    EXPECT_FALSE(navigation_->navigationBarHidden());
}

TEST_F(PayWeb, FramesAndOtherSchemesDoNothing) {
    ASSERT_NO_FATAL_FAILURE(openPaymentPage());
    PostedNotifications posted(TLNotificationNames::kPaySucceedNotification);
    const QString before = eval("location.href").toString();
    // A callback from a frame, a file address, a data page and a script
    // address: none counts, none loads.
    eval("var f = document.createElement('iframe'); f.id = 'frame'; f.src = 'objc://alipayCallback';"
         " document.body.appendChild(f); true");
    eval("var g = document.createElement('iframe'); g.src = 'about:blank'; document.body.appendChild(g);"
         " g.contentWindow.location.href = 'objc://alipayCallback'; true");
    eval("location.href = 'file:///etc/hostname'; true");
    eval("location.href = 'data:text/html,<p id=x>x</p>'; true");
    // Both frame callbacks and the file address reached the pay screen, and
    // what it queued for them has run.
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return toldOf(QStringLiteral("objc://"), false) >= 2 && toldOf(QStringLiteral("file:"), true) >= 1; },
        20000));
    toolstest::drainEvents();
    // The page still stands and its own callback still works: the refused
    // addresses came before it.
    EXPECT_EQ(eval("location.href").toString(), before);
    EXPECT_TRUE(eval("document.getElementById('pay') !== null").toBool());
    EXPECT_TRUE(shownHUDText().isEmpty());
    EXPECT_TRUE(posted.posted.empty());
    EXPECT_EQ(navigation_->topViewController(), web_.data());
    EXPECT_FALSE(os::web::HtmlViewController::isLoadableAddress(QUrl(QStringLiteral("file:///etc/hostname"))));
    EXPECT_FALSE(os::web::HtmlViewController::isLoadableAddress(QUrl(QStringLiteral("objc://alipayCallback"))));
    EXPECT_TRUE(os::web::HtmlViewController::isLoadableAddress(QUrl(QStringLiteral("https://pay.example.test/"))));
    click("pay");
    ASSERT_TRUE(tltest::waitUntil([&] { return shownHUDText() == QStringLiteral("购买成功"); }, 20000));
}

TEST_F(PayWeb, CashRepliesWithoutAPageOrAlreadyPaid) {
    logIn();
    struct Row {
        const char* name;
        const char* reply;
        const char* hud;
    };
    const Row rows[] = {
        {"unpaid without a page", R"({"id":"1","status":"created"})", "未取得支付页面，请稍后重试"},
        {"unpaid with a blank page", R"({"id":"1","status":"created","paymentHtml":"  "})",
         "未取得支付页面，请稍后重试"},
        {"paid at once", R"({"id":"1","status":"paid"})", "购买成功"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.setReply("POST", "/api/pay_center", 200, row.reply);
        open(orderInfo(orderJson(false)), nullptr, QStringLiteral("19.90"));
        pay();
        EXPECT_EQ(shownHUDText(), QString::fromUtf8(row.hud));
        EXPECT_FALSE(page_->paymentPage());
        EXPECT_EQ(navigation_->topViewController(), page_.data());
        dismissHUD();
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

}  // namespace
