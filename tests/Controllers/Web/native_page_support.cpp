/*
 * Runs web host pages against a local demo school and lets a test act as the page's script. SetUp
 * points the configuration at that server and puts a navigation stack on a window; openHost then
 * pushes a host and waits for its first load. Native calls are started by a script in the page,
 * which keeps the results, and the helpers poll that page until an outcome appears. Load counts
 * live in a child object of each host. Shared singletons are reset both before and after a test.
 */
#include "tests/Controllers/Web/native_page_support.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Web/TLURLProtocol.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLHtmlBundle.h"
#include "Helpers/TLMakerStatistics.h"
#include "Models/TLSiteRequest.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "app/AppScreenHooks.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Label.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/ViewController.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>

namespace webtest {

namespace {

// Creates missing folders and replaces an existing file. A failed ASSERT leaves only this
// function, so the caller carries on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Makes a quoted and escaped JavaScript string by writing a one-element JSON array and cutting off
// its brackets: a"b becomes ["a\"b"] and then "a\"b".
QString jsText(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

void WebHostTest::SetUp() {
    ASSERT_TRUE(server_.isRunning());
    installAppScreenHooks();
    // Instances left by an earlier test are dropped first, so that the settings below go into new
    // ones.
    TLConfig::resetSharedConfig();
    TLNetAPIClient::resetSharedClient();
    TLHUDView::resetSharedInstance();
    // The maker's cloud and statistics that logins and logouts reach: the demo school too.
    os::UserDefaults& defaults = os::UserDefaults::standard();
    defaults.setValue(TLNetAPIClient::kPushCloudBaseURLKey, server_.urlString(QStringLiteral("v2/")));
    defaults.setValue(kTLMakerStatisticsBaseURLKey, server_.urlString());
    defaults.setValue(kTLMakerOpenAPIBaseURLKey, server_.urlString());
    defaults.setValue(kTLMakerSiteBaseURLKey, server_.urlString());
    defaults.synchronize();
    TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2")));
    setSchoolVersion(QStringLiteral("8.0.14"));
    // "Nothing newer": an empty record is no record.
    server_.setReply("GET", "/mapi_v2/mobile/main/version", 200, "{}");

    // A small bundle in place, so that hosts do not extract the built-in one.
    const QString bundle = TLHtmlBundle::folderPath();
    writeFile(QDir(bundle).filePath(QStringLiteral("version.json")), R"({"code":"tolvanev4","version":"1.0.0"})");
    writeFile(QDir(bundle).filePath(QStringLiteral("index.html")),
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>bundle page</title></head>"
              "<body><h3>bundle</h3></body></html>");
    TLURLProtocol::registerClass();

    window_ = std::make_unique<os::Window>();
    navigation_ = new os::NavigationController(new os::ViewController);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
}

// The window goes first, and the events this queues run while the URL protocol, API client and
// configuration are still in place. The navigation stack was handed to the window, so it is not
// deleted here.
void WebHostTest::TearDown() {
    TLHUDView::resetSharedInstance();
    window_.reset();
    drainEvents();
    TLURLProtocol::unregisterClass();
    TLNetAPIClient::resetSharedClient();
    TLConfig::resetSharedConfig();
}

// Only the host name changes; port and path stay, so the same server answers.
QString WebHostTest::foreignUrl(const QString& relative) const {
    QUrl url = server_.url(relative);
    url.setHost(QStringLiteral("localhost"));
    return url.toString();
}

// Returns the host's counter and creates it on the first call. Events before that call are not
// counted, so call it before the load to be watched.
const LoadCounter& WebHostTest::loads(TLBaseWebviewController* host) {
    // Found by name: the counter has no meta-object of its own to cast to.
    if (auto* counter = host->findChild<QObject*>(LoadCounter::kName, Qt::FindDirectChildrenOnly))
        return *static_cast<LoadCounter*>(counter);
    // The host is the parent and the counter is the connections' context, so both end with the
    // host.
    auto* counter = new LoadCounter(host);
    QObject::connect(host, &os::web::HybridViewController::loadStarted, counter, [counter] { ++counter->started; });
    QObject::connect(host, &os::web::HybridViewController::loadFinished, counter, [counter](bool ok) {
        ++(ok ? counter->finished : counter->failed);
    });
    return *counter;
}

// The count is a total since the counter was made, with failures included: after openHost, waiting
// for one further load takes a count of 2.
bool WebHostTest::waitForLoadsEnded(TLBaseWebviewController* host, int count, int timeoutMs) {
    // If the host is destroyed during the wait, the pointer turns null and the wait runs to its
    // timeout instead of reading a deleted counter.
    QPointer<const LoadCounter> counter = &loads(host);
    return tltest::waitUntil([counter, count] { return counter && counter->finished + counter->failed >= count; },
                             timeoutMs);
}

TLBaseWebviewController* WebHostTest::openHost(const QString& startPage) {
    auto* host = new TLBaseWebviewController(startPage);
    // Attached before the push so that the first load cannot end uncounted.
    loads(host);
    navigation_->pushViewController(host, false);
    EXPECT_TRUE(waitForLoadsEnded(host, 1)) << "the page did not load: " << str(startPage);
    return host;
}

// The result comes through a callback, so this runs the event loop until it arrives. A timeout
// records a failure and returns an invalid QVariant.
QVariant WebHostTest::evaluate(TLBaseWebviewController* host, const QString& script) {
    bool done = false;
    QVariant result;
    host->evaluateScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(tltest::waitUntil([&] { return done; }, 30000)) << "no result of: " << str(script);
    return result;
}

void WebHostTest::startCall(TLBaseWebviewController* host, const QString& id, const QString& command,
                            const QJsonArray& arguments) {
    const QString args = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    // The three texts are filled in by one arg() call, so a "%2" inside the id is not replaced in
    // turn. The closing "true" gives the script a simple result instead of whatever callNative
    // returns.
    evaluate(host, QStringLiteral("callNative(%1, %2, %3); true").arg(jsText(id), jsText(command), args));
}

// Reads the page's JSON record of the call without waiting. "pending" becomes an empty state, and
// so does text that does not parse, as its object has no state.
CallOutcome WebHostTest::outcome(TLBaseWebviewController* host, const QString& id) {
    const QVariant text = evaluate(host, QStringLiteral("resultOf(%1)").arg(jsText(id)));
    const QJsonObject result = QJsonDocument::fromJson(text.toString().toUtf8()).object();
    CallOutcome out;
    const QString state = result.value(QStringLiteral("state")).toString();
    out.state = state == QLatin1String("pending") ? QString() : state;
    out.hasValue = result.value(QStringLiteral("hasValue")).toBool();
    out.value = result.value(QStringLiteral("value"));
    return out;
}

// Asks the page again and again until the state is filled. A timeout records no failure here: the
// caller gets an empty state and has to check it.
CallOutcome WebHostTest::callNative(TLBaseWebviewController* host, const QString& id, const QString& command,
                                    const QJsonArray& arguments) {
    startCall(host, id, command, arguments);
    CallOutcome out;
    tltest::waitUntil([&] {
        out = outcome(host, id);
        return !out.state.isEmpty();
    }, 30000);
    return out;
}

// The probe has an id of its own, so it leaves the watched call's record alone. It has to succeed,
// since its reply is what shows that the page and the app had their turn.
bool WebHostTest::staysPending(TLBaseWebviewController* host, const QString& id) {
    // A reply sent at once would arrive before the probe's reply.
    const CallOutcome probe = callNative(host, QStringLiteral("__probe_") + id, QStringLiteral("getThirdConfig"));
    EXPECT_TRUE(probe.ok());
    drainEvents();
    return outcome(host, id).state.isEmpty();
}

QStringList WebHostTest::pageEvents(TLBaseWebviewController* host) {
    // Two events arrive as "a|b" and are split again. With no events the text is empty, and
    // skipping empty parts gives an empty list instead of one empty name.
    return evaluate(host, QStringLiteral("window.events.join('|')")).toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// Writes the user and token straight into the shared configuration, without a login request to the
// school.
void WebHostTest::logIn(const QString& userId, const QString& token) {
    auto user = std::make_shared<TLUserData>();
    user->userIdentifier = userId;
    user->nickname = QStringLiteral("学员") + userId;
    TLConfig::sharedConfig()->setUserData(user);
    TLConfig::sharedConfig()->setUserToken(token);
}

// Replaces the whole site record, so fields other than the version return to their defaults.
void WebHostTest::setSchoolVersion(const QString& version) {
    auto site = std::make_shared<TLSiteData>();
    site->systemVersion = version;
    TLConfig::sharedConfig()->setSiteData(site);
}

os::ProgressHUD* WebHostTest::shownHUD() const { return os::ProgressHUD::HUDForView(window_.get()); }

// A missing HUD and one without text both read as empty; shownHUD() tells them apart.
QString WebHostTest::hudText() const {
    os::ProgressHUD* hud = shownHUD();
    return hud ? hud->labelText() : QString();
}

}  // namespace webtest
