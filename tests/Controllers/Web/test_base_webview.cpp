// The web host: page look and orientation, the navigation bar and title
// rule, alerts as HUD messages, failed loads, the payment callback and the
// login observation that a token request leaves.

#include "tests/Controllers/Web/native_page_support.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLTools.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/ProgressHUD.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SourceTree.h"

#include <QDirIterator>
#include <QFile>
#include "os/web/WebPage.h"

namespace {

using webtest::str;

class BaseWebviewTest : public webtest::WebHostTest {};

TEST_F(BaseWebviewTest, SchoolPageShowsTheBarTakesTheTitleAndKeepsPortrait) {
    navigation()->setNavigationBarHidden(true);  // as the tab controllers leave it
    TLBaseWebviewController* host = openHost(nativePageUrl());
    EXPECT_EQ(loads(host).finished, 1);
    EXPECT_FALSE(navigation()->navigationBarHidden());
    EXPECT_TRUE(tltest::waitUntil([&] { return host->title() == QStringLiteral("原生功能"); }, 30000))
        << str(host->title());
    EXPECT_EQ(host->page()->backgroundColor(), QColor(249, 249, 249));

    EXPECT_EQ(host->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_EQ(host->preferredInterfaceOrientationForPresentation(), os::InterfaceOrientation::Portrait);
    host->view()->setFrame(os::Rect(0, 0, 375, 667));
    EXPECT_FALSE(host->shouldAutorotate());
    host->view()->setFrame(os::Rect(0, 0, 667, 375));  // shown in landscape: turns back
    EXPECT_TRUE(host->shouldAutorotate());
}

// A page that names itself after its load (or whose title the first reading
// missed) still gets its name on the bar.
TEST_F(BaseWebviewTest, ATitleThePageSetsAfterItsLoadReachesTheBar) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    ASSERT_TRUE(tltest::waitUntil([&] { return host->title() == QStringLiteral("原生功能"); }, 30000))
        << str(host->title());
    evaluate(host, QStringLiteral("document.title = '稍后的标题', true"));
    EXPECT_TRUE(tltest::waitUntil([&] { return host->title() == QStringLiteral("稍后的标题"); }, 30000))
        << str(host->title());
}

// A host at the root of a stack (a tab of its own) leaves the bar to the
// bundle's page, which draws its own header.
TEST_F(BaseWebviewTest, BundlePageAtAStacksRootLeavesAHiddenBarAndTheTitleAlone) {
    auto* host = new TLBaseWebviewController(schoolUrl(QStringLiteral("mapi_v2/mobile/main#/course/1")));
    loads(host);
    navigation()->setViewControllers({host}, false);
    navigation()->setNavigationBarHidden(true);
    ASSERT_TRUE(waitForLoadsEnded(host, 1));
    // The bundle's own index answered, under the school's address.
    EXPECT_EQ(evaluate(host, QStringLiteral("document.title")).toString(), QStringLiteral("bundle page"));
    EXPECT_EQ(host->currentUrl().path(), QStringLiteral("/mapi_v2/mobile/main"));
    EXPECT_TRUE(navigation()->navigationBarHidden());
    EXPECT_TRUE(host->title().isEmpty());
}

// A pushed page is left by the app's own back control, whatever the page
// draws (this bundle's page draws no way back at all): the bar the tab
// controllers hid comes back with the host, and again when it shows again.
TEST_F(BaseWebviewTest, APushedBundlePageKeepsTheAppsBarAndItsBackControlLeavesIt) {
    os::ViewController* below = top();
    navigation()->setNavigationBarHidden(true);  // as the tab controllers leave it
    TLBaseWebviewController* host = openHost(schoolUrl(QStringLiteral("mapi_v2/mobile/main#/course/1")));
    ASSERT_EQ(top(), host);
    EXPECT_FALSE(navigation()->navigationBarHidden());
    EXPECT_EQ(evaluate(host, QStringLiteral("!!document.getElementById('back')")).toBool(), false);
    auto* above = new os::ViewController;
    navigation()->pushViewController(above, false);
    navigation()->setNavigationBarHidden(true);
    navigation()->popViewControllerAnimated(false);
    ASSERT_EQ(top(), host);
    EXPECT_FALSE(navigation()->navigationBarHidden());
    os::View* back = navigation()->navigationBar()->backButtonView();
    ASSERT_NE(back, nullptr);
    ASSERT_FALSE(back->hidden());
    os::synth::tap(back);
    EXPECT_TRUE(tltest::waitUntil([&] { return top() == below; }, 30000));
}

// Every bundle the app may show (the two built in, the demo school's) brings
// a back control of its own too, for a page shown at a stack's root.
TEST_F(BaseWebviewTest, EveryShippedBundleHasABackControlThatLeavesThePage) {
    for (const char* source : {"resources/www/iOS", "resources/www/iOSV9", "demo/fixtures/bundle/src"}) {
        SCOPED_TRACE(source);
        const QDir from(tltest::sourceTreePath(QString::fromLatin1(source)));
        const QDir to(TLHtmlBundle::folderPath());
        for (QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
            const QString file = files.next();
            const QString target = to.filePath(from.relativeFilePath(file));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(file, target)) << str(file);
        }
        navigation()->setNavigationBarHidden(true);
        TLBaseWebviewController* host =
            openHost(schoolUrl(QStringLiteral("mapi_v2/mobile/main#/courselist/normal/?categoryId=1")));
        ASSERT_EQ(top(), host);
        ASSERT_TRUE(tltest::waitUntil(
            [&] { return evaluate(host, QStringLiteral("!!document.getElementById('back')")).toBool(); }, 30000));
        EXPECT_EQ(evaluate(host, QStringLiteral("document.getElementById('back').textContent")).toString(),
                  QStringLiteral("返回"));
        evaluate(host, QStringLiteral("document.getElementById('back').click(), true"));
        EXPECT_TRUE(tltest::waitUntil([&] { return top() != host; }, 30000));
        webtest::drainEvents();
    }
}

TEST_F(BaseWebviewTest, AlertsBecomeHUDInfoMessagesAfterEveryLoad) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    evaluate(host, QStringLiteral("alert('第一条'); true"));
    EXPECT_EQ(hudText(), QStringLiteral("第一条"));
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);  // no dialog

    evaluate(host, QStringLiteral("location.reload(); true"));
    ASSERT_TRUE(waitForLoadsEnded(host, 2));
    evaluate(host, QStringLiteral("alert(42); true"));
    EXPECT_EQ(hudText(), QStringLiteral("42"));
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);
}

TEST_F(BaseWebviewTest, FailedLoadShowsTheBarAndEndsTheLoadingHUD) {
    int closedPort = 0;
    {
        tltest::DemoServer gone;
        closedPort = gone.port();
    }
    navigation()->setNavigationBarHidden(true);
    TLHUDView::showLoading();
    ASSERT_NE(TLHUDView::sharedInstance()->hud(), nullptr);
    TLBaseWebviewController* host =
        openHost(QStringLiteral("http://127.0.0.1:%1/web/native.html").arg(closedPort));
    EXPECT_EQ(loads(host).failed, 1);
    EXPECT_FALSE(navigation()->navigationBarHidden());
    EXPECT_EQ(TLHUDView::sharedInstance()->hud(), nullptr);
    EXPECT_EQ(top(), host);  // the host stays for the user to leave
}

TEST_F(BaseWebviewTest, PaymentCallbackPopsTheHostAndOtherCallbacksGoToTheContainer) {
    TLBaseWebviewController* payment = openHost(schoolUrl(QStringLiteral("web/pay.html")));
    QList<QUrl> callbacks;
    QObject::connect(payment, &os::web::HybridViewController::callbackUrlOpened, payment,
                     [&callbacks](const QUrl& url) { callbacks.append(url); });

    evaluate(payment, QStringLiteral("location.href = 'objc://showSomething'; true"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !callbacks.isEmpty(); }, 30000));
    EXPECT_EQ(callbacks.first().host(), QStringLiteral("showsomething"));  // hosts arrive lower-cased
    EXPECT_EQ(top(), payment);

    QPointer<TLBaseWebviewController> watched(payment);
    evaluate(payment, QStringLiteral("document.getElementById('done').click(); true"));
    ASSERT_TRUE(tltest::waitUntil([&] { return stack().size() == 1; }, 30000));
    EXPECT_EQ(callbacks.size(), 1);  // the payment's end never reaches the container
    webtest::drainEvents();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(BaseWebviewTest, TokenRequestMakesTheHostFollowLoginChanges) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    const QString login = TLTools::kUserLoginNotification;
    const QString logout = TLTools::kUserLogoutNotification;

    EXPECT_TRUE(callNative(host, QStringLiteral("t1"), QStringLiteral("getUserToken")).error());
    EXPECT_EQ(host->loginObservationCount(login), 1);
    EXPECT_EQ(host->loginObservationCount(logout), 0);

    // A login reloads the page once, then the host waits for the logout.
    os::NotificationCenter::defaultCenter().post(login);
    ASSERT_TRUE(waitForLoadsEnded(host, 2));
    EXPECT_EQ(loads(host).started, 2);
    EXPECT_EQ(host->loginObservationCount(login), 0);
    EXPECT_EQ(host->loginObservationCount(logout), 1);

    os::NotificationCenter::defaultCenter().post(logout);
    ASSERT_TRUE(waitForLoadsEnded(host, 3));
    EXPECT_EQ(host->loginObservationCount(login), 1);
    EXPECT_EQ(host->loginObservationCount(logout), 0);

    // A direct call reloads and leaves nothing observed.
    host->reloadCurrentWebView();
    ASSERT_TRUE(waitForLoadsEnded(host, 4));
    EXPECT_EQ(host->loginObservationCount(login), 0);
    EXPECT_EQ(host->loginObservationCount(logout), 0);
    os::NotificationCenter::defaultCenter().post(login);
    EXPECT_EQ(loads(host).started, 4);

    // Asked twice: reloaded twice at the next change.
    EXPECT_TRUE(callNative(host, QStringLiteral("t2"), QStringLiteral("getUserToken")).error());
    EXPECT_TRUE(callNative(host, QStringLiteral("t3"), QStringLiteral("getUserToken")).error());
    EXPECT_EQ(host->loginObservationCount(login), 2);
    os::NotificationCenter::defaultCenter().post(login);
    EXPECT_EQ(host->loginObservationCount(login), 0);
    EXPECT_EQ(host->loginObservationCount(logout), 2);
}

}  // namespace
