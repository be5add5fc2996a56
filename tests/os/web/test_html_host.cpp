// The HTML text host: text shown with no base address, every address told
// to its listener with the frame it comes from, only http(s) and "about:"
// loading, no native commands and no script dialogs.
#include "os/web/HtmlViewController.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"

#include "os/web/WebPage.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Upper limit in milliseconds for each wait, 20 seconds; a wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 20000;

// One address reported by the host, with whether it came from the main frame or from a frame
// inside the page.
struct Told {
    QUrl url;
    bool mainFrame = false;
};

class HtmlHost : public ::testing::Test {
protected:
    void SetUp() override {
        server_.setReply("GET", "/next.html", 200, "<html><body><p id='next'>next</p></body></html>",
                         "text/html; charset=utf-8");
        host_ = std::make_unique<os::web::HtmlViewController>();
        // The hook returns nothing: it only records. Whether an address loads is decided by the
        // host, so the tests compare this record with what the page did.
        host_->shouldStartLoad = [this](const QUrl& url, os::web::NavigationType, bool isMainFrame) {
            told_.push_back({url, isMainFrame});
        };
    }
    // Connects before loading, so the finish cannot be missed, and disconnects before the captured
    // local goes away. A timeout leaves the result empty, which counts as a failure. ASSERT only
    // leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    void show(const QString& html) {
        std::optional<bool> finished;
        const QMetaObject::Connection connection =
            QObject::connect(host_->page(), &os::web::WebPage::loadFinished, [&](bool ok) { finished = ok; });
        host_->loadHTMLString(html);
        tltest::waitUntil([&] { return finished.has_value(); }, kWaitMs);
        QObject::disconnect(connection);
        ASSERT_TRUE(finished.value_or(false));
    }
    // Turns the asynchronous script call into a plain return value by waiting for its callback. A
    // timeout is recorded as a failure and gives an invalid QVariant.
    QVariant eval(const QString& script) {
        std::optional<QVariant> result;
        host_->page()->runJavaScript(script, os::web::ScriptWorld::Main, [&](const QVariant& v) { result = v; });
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, kWaitMs));
        return result.value_or(QVariant());
    }
    // Both the prefix and the kind of frame must match, so the same address from an iframe and
    // from the main frame can be told apart.
    bool toldOf(const QString& prefix, bool mainFrame) const {
        return std::any_of(told_.begin(), told_.end(), [&](const Told& t) {
            return t.url.toString().startsWith(prefix) && t.mainFrame == mainFrame;
        });
    }

    tltest::DemoServer server_{std::string()};
    std::unique_ptr<os::web::HtmlViewController> host_;
    std::vector<Told> told_;
};

TEST_F(HtmlHost, ShowsTheTextWithNoBaseAddressAndNoNativeCommands) {
    ASSERT_NO_FATAL_FAILURE(show(QStringLiteral("<html><body><p id='t'>收银台</p></body></html>")));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('t').textContent")).toString(), QStringLiteral("收银台"));
    // No page bridge: neither the web channel's transport nor a feature object.
    EXPECT_EQ(eval(QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined"));
    EXPECT_EQ(eval(QStringLiteral("typeof TLNativeCore")).toString(), QStringLiteral("undefined"));
    // Script dialogs answer at once without showing.
    EXPECT_EQ(eval(QStringLiteral("alert('x'); confirm('y')")).toBool(), false);
    // A dismissed prompt gives the script null, which arrives as a null QVariant.
    EXPECT_TRUE(eval(QStringLiteral("prompt('z')")).isNull());
}

TEST_F(HtmlHost, TellsEveryAddressAndLoadsOnlyWebPages) {
    const QString next = server_.urlString(QStringLiteral("next.html"));
    ASSERT_NO_FATAL_FAILURE(show(QStringLiteral("<html><body><p id='t'>start</p></body></html>")));
    // Refused, but told with their frame.
    eval(QStringLiteral("var f = document.createElement('iframe'); f.src = 'objc://alipayCallback';"
                        " document.body.appendChild(f); true"));
    eval(QStringLiteral("location.href = 'objc://alipayCallback'; true"));
    eval(QStringLiteral("location.href = 'file:///etc/hostname'; true"));
    // The file address is requested last, so the test waits for it and then looks for the two
    // earlier ones. They are compared in lower case because QUrl lowercases the host.
    ASSERT_TRUE(tltest::waitUntil([&] { return toldOf(QStringLiteral("file:"), true); }, kWaitMs));
    EXPECT_TRUE(toldOf(QStringLiteral("objc://alipaycallback"), false));
    EXPECT_TRUE(toldOf(QStringLiteral("objc://alipaycallback"), true));
    // The first text is still there, so none of the refused addresses replaced the document.
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('t').textContent")).toString(), QStringLiteral("start"));
    // A school page loads.
    eval(QStringLiteral("location.href = '%1'; true").arg(next));
    // The request reaches the server before the new document is in place, so a second wait polls
    // for an element that only the next page has.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.requestsTo("GET", "/next.html").size() == 1; }, kWaitMs));
    ASSERT_TRUE(tltest::waitUntil(
        [&] { return eval(QStringLiteral("document.getElementById('next') !== null")).toBool(); }, kWaitMs));
    EXPECT_TRUE(toldOf(next, true));
    EXPECT_TRUE(os::web::HtmlViewController::isLoadableAddress(QUrl(QStringLiteral("about:blank"))));
    EXPECT_FALSE(os::web::HtmlViewController::isLoadableAddress(QUrl(QStringLiteral("data:text/html,x"))));
    EXPECT_FALSE(os::web::HtmlViewController::isLoadableAddress(QUrl(QStringLiteral("javascript:alert(1)"))));
}

}  // namespace
