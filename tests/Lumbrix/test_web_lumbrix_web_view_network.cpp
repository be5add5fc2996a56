/*
 * Checks the calls a view makes into its page, the answers it passes back, and the extra scrolling
 * a keyboard allows. The page reports calls to the provider as JSON, and the fixture below picks
 * them out by token and call name, so tests that open a page use tokens of their own. Reports
 * arrive after the call has returned, so a test waits for them before comparing.
 */
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "tests/Lumbrix/lumbrix_web_test_support.h"

namespace lumbrix_web_view_network_test {
namespace {

using lumbrixtest::LumbrixWebViewTest;

class LumbrixWebViewNetworkTest : public LumbrixWebViewTest {
protected:
    // The arguments of the page's calls of `name`, in order, as compact JSON.
    QStringList callsOf(const std::string& token, const QString& name) const {
        QStringList args;
        for (const std::string& call : provider().pageCalls(token)) {
            const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(call)).object();
            if (object.value("name") == name)
                args << lumbrixtest::compact(object.value("args"));
        }
        return args;
    }
    // Waits for at least count calls, not exactly that many, so a test that must rule out extra
    // calls compares the full list afterwards.
    bool waitForCalls(const std::string& token, const QString& name, int count) const {
        return tltest::waitUntil([&] { return callsOf(token, name).size() >= count; }, 10000);
    }
};

// The keys hold quotes, a backslash, a newline, a non-ASCII character and U+2028, which would
// break or end a script string if inserted as they are. Each must arrive unchanged as the single
// argument of its own call.
TEST_F(LumbrixWebViewNetworkTest, TheOperatorKeyReachesThePageAsOneString) {
    ASSERT_TRUE(open("network-operator", false));
    const QStringList keys = {"telecom", R"(a"); window.hacked = 1; //)", "back\\slash ' \n 中 \u2028"};
    for (const QString& key : keys)
        view_->networkSetOperator(key);
    ASSERT_TRUE(waitForCalls("network-operator", "MT.network.setOperator", int(keys.size())));
    QStringList expected;
    for (const QString& key : keys)
        expected << lumbrixtest::compact(QJsonArray{key});
    // The page reports each call on its own request, so they may arrive in any order.
    QStringList got = callsOf("network-operator", "MT.network.setOperator");
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

TEST_F(LumbrixWebViewNetworkTest, TheLineListBlockFollowsTheSubscriberOfEveryAnswer) {
    ASSERT_TRUE(open("network-lines", false));
    QStringList got;
    view_->on("network:select", [&](const QJsonValue& data) { got << "subscriber " + lumbrixtest::compact(data); });
    // The block is given once but must run for both answers, each time after the subscriber. The
    // page's message is named getOperators, while the subscriber listens for network:select.
    view_->getNetworkList([&](const QJsonValue& data) { got << "block " + lumbrixtest::compact(data); });
    ASSERT_TRUE(waitForCalls("network-lines", "MT.network.getOperators", 1));
    ASSERT_TRUE(pageSends("network-lines", "getOperators", R"({"data":[1]})"));
    ASSERT_TRUE(pageSends("network-lines", "getOperators", R"({"data":[2]})"));
    EXPECT_EQ(got, (QStringList{"subscriber {\"data\":[1]}", "block {\"data\":[1]}", "subscriber {\"data\":[2]}",
                                "block {\"data\":[2]}"}));

    view_->onReconnect();
    ASSERT_TRUE(waitForCalls("network-lines", "SDK.onReconnect", 1));
    EXPECT_EQ(callsOf("network-lines", "SDK.onReconnect"), QStringList{"[]"});
}

// On a phone the allowance is the keyboard height less 44: 300 gives 256. A tablet keeps the full
// 300, and an unspecified device is treated like a phone, so 216 gives 172.
TEST_F(LumbrixWebViewNetworkTest, TheKeyboardLetsThePageScrollFurtherLessThePhonesBar) {
    struct Row {
        const char* name;
        os::UserInterfaceIdiom idiom;
        double height;
        double allowance;
    };
    const Row rows[] = {
        {"phone", os::UserInterfaceIdiom::Phone, 300, 256},
        {"tablet", os::UserInterfaceIdiom::Pad, 300, 300},
        {"unspecified device", os::UserInterfaceIdiom::Unspecified, 216, 172},
    };
    LumbrixWebView& view = makeView(false);
    EXPECT_EQ(view.keybroadHeight(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        os::Screen::Metrics metrics = os::Screen::main().metrics();
        metrics.idiom = row.idiom;
        // The metrics must be in force before the keyboard call, because the allowance is worked
        // out from the device type at that moment.
        os::ScreenMetricsScope device(metrics);
        view.onKeyboardDidShowWithWidth(375, row.height);
        EXPECT_EQ(view.keybroadHeight(), row.allowance);
    }
    // The allowance lengthens the page's scroll limit (mode 1 always limits).
    EXPECT_EQ(LumbrixWebView::limitedScrollOffset(1, 900, 1000, 400, 0), std::optional<double>(600));
    // The limit becomes 1000 - 400 + 172 = 772, so 900 is pulled back to it. An offset of 700 is
    // past the plain limit of 600 but within the longer one, so it is left alone.
    EXPECT_EQ(LumbrixWebView::limitedScrollOffset(1, 900, 1000, 400, 172), std::optional<double>(772));
    EXPECT_EQ(LumbrixWebView::limitedScrollOffset(1, 700, 1000, 400, 172), std::nullopt);
}

TEST_F(LumbrixWebViewNetworkTest, ARecordedPageIsToldItsPlayerIsSetUp) {
    ASSERT_TRUE(open("network-vod-init", true));
    view_->vodPlayInit();
    ASSERT_TRUE(waitForCalls("network-vod-init", "SDK.vodPlayInit", 1));
    EXPECT_EQ(callsOf("network-vod-init", "SDK.vodPlayInit"), QStringList{"[]"});
}

}  // namespace
}  // namespace lumbrix_web_view_network_test
