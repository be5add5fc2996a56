// The hybrid page container: the hosts' user agent, "objc" callbacks, the
// page bridge's plug-in calls and replies, the whitelist and the alert hook.

#include "os/web/HybridConfiguration.h"
#include "os/web/WebProfile.h"
#include "tests/os/web/web_test_support.h"
#include "tests/support/EventLoop.h"

#include <QJsonArray>
#include <QJsonObject>

namespace webtest {
namespace {

// Adds helpers for calling native commands from a page and for reaching the same server under
// another host name. The suite's plug-in records the calls it receives, which lets a test tell a
// refused call from one that was carried out.
class ContainerTest : public WebSuite {
protected:
    // Calls `command` of the page's feature object with `args` (JS text);
    // returns ["ok" | "fail", value as JSON text].
    static QVariantList callFromPage(const QString& command, const QString& args, const QString& feature = "TLNativeCore")
    {
        // Whichever callback runs stores its status and value, then sets the done mark. All three
        // texts go in through one arg() call, so a percent sign in one is not taken for another's
        // place marker. The arguments are inserted as raw script, so they must be a valid
        // expression.
        return evalAsync(QStringLiteral(
                             "window.%1.%2(%3, function (v) { window.__result = ['ok', JSON.stringify(v)]; window.__done = true; },"
                             " function (v) { window.__result = ['fail', JSON.stringify(v)]; window.__done = true; });")
                             .arg(feature, command, args))
            .toList();
    }
    // Only the host name changes: the same server answers on the same port, but the browser sees a
    // different origin, one that is not in the whitelist.
    static QUrl otherHostUrl(const QString& path)
    {
        QUrl url = s_server->url(path);
        url.setHost(QStringLiteral("localhost"));
        return url;
    }
};

TEST_F(ContainerTest, TheHostsUserAgentCarriesTheTag)
{
    EXPECT_TRUE(os::web::hostsUserAgent().contains(QStringLiteral("iOS-pavlek")));
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    const auto requests = s_server->requestsTo("GET", "/page.html");
    // ASSERT, because the next line reads the first element.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].header("User-Agent").find("iOS-pavlek"), std::string::npos);
    // Scripts must see the tag as well as the server, since a page may read either one.
    EXPECT_TRUE(eval(QStringLiteral("navigator.userAgent")).toString().contains(QStringLiteral("iOS-pavlek")));
}

TEST_F(ContainerTest, CommandsAnswerWithTheirResults)
{
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    // Values are compared as JSON text, so "héllo" keeps its quotes. The empty value of "fail"
    // means that the callback received undefined, as for okNone.
    const struct {
        const char* command;
        const char* args;
        const char* status;
        const char* value;
    } cases[] = {
        {"okNone", "[]", "ok", ""},  // JSON.stringify(undefined) is undefined
        {"okText", "['héllo']", "ok", "\"héllo\""},
        {"okObject", "[1, 2]", "ok", "{\"n\":2,\"token\":\"t1\"}"},
        {"okArray", "[1, 'two', {\"k\": [3]}]", "ok", "[1,\"two\",{\"k\":[3]}]"},
        {"fail", "[]", "fail", ""},
        {"unknownCommand", "[]", "fail", "\"unknown command: unknownCommand\""},
    };
    for (const auto& c : cases) {
        const QVariantList reply = callFromPage(QString::fromLatin1(c.command), QString::fromUtf8(c.args));
        ASSERT_EQ(reply.size(), 2) << c.command;
        EXPECT_EQ(reply[0].toString(), QString::fromLatin1(c.status)) << c.command;
        EXPECT_EQ(reply[1].toString(), QString::fromUtf8(c.value)) << c.command;
    }
    // Six commands were sent but five are recorded: the unknown one is answered with an error
    // without adding to the plug-in's list. Index 2 is okObject because the calls arrive in the
    // table's order.
    ASSERT_EQ(s_plugin->calls.size(), 5);
    EXPECT_EQ(s_plugin->calls[2].command, QStringLiteral("okObject"));
    EXPECT_EQ(s_plugin->calls[2].arguments, (QJsonArray{1, 2}));
    // The generic form and a feature without a plug-in.
    EXPECT_EQ(evalAsync(QStringLiteral("TLNativeCore.exec('okText', ['x'], function (v) { window.__result = v;"
                                       " window.__done = true; });"))
                  .toString(),
              QStringLiteral("x"));
    EXPECT_EQ(eval(QStringLiteral("typeof window.NoSuchFeature")).toString(), QStringLiteral("undefined"));
}

TEST_F(ContainerTest, EachCallIsAnsweredOnce)
{
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    // The second command marks the end: once its answer is in, twice has had its turn. Another
    // answer from twice reaching the page would stand in the list and change the joined text.
    eval(QStringLiteral("window.answers = []; TLNativeCore.twice([], function (v) { window.answers.push(v); });"
                        "TLNativeCore.okText(['after'], function (v) { window.answers.push(v); });"));
    ASSERT_TRUE(tltest::waitUntil([] { return eval(QStringLiteral("window.answers.length")).toInt() == 2; }, kWaitMs));
    EXPECT_EQ(eval(QStringLiteral("window.answers.join(',')")).toString(), QStringLiteral("first,after"));
}

TEST_F(ContainerTest, PagesOutsideTheWhitelistLoadButTheirCommandsGetAnError)
{
    ASSERT_TRUE(load(otherHostUrl(QStringLiteral("page.html"))));
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("School page"));
    const QVariantList reply = callFromPage(QStringLiteral("okText"), QStringLiteral("['x']"));
    ASSERT_EQ(reply.size(), 2);
    EXPECT_EQ(reply[0].toString(), QStringLiteral("fail"));
    EXPECT_TRUE(reply[1].toString().contains(QStringLiteral("not available"))) << reply[1].toString().toStdString();
    // The refusal comes before the plug-in, so nothing was carried out and then reported as
    // failed.
    EXPECT_TRUE(s_plugin->calls.isEmpty());

    // The same page of a whitelisted host is answered; so is the bundle
    // page under the whitelisted origin, but not under another host's.
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    EXPECT_EQ(callFromPage(QStringLiteral("okText"), QStringLiteral("['x']")).value(0).toString(), QStringLiteral("ok"));
    ASSERT_TRUE(load(s_server->url(QStringLiteral("start"))));
    EXPECT_EQ(eval(QStringLiteral("window.appLoaded")).toString(), QStringLiteral("yes"));
    EXPECT_EQ(callFromPage(QStringLiteral("okText"), QStringLiteral("['x']")).value(0).toString(), QStringLiteral("ok"));
    ASSERT_TRUE(load(otherHostUrl(QStringLiteral("start"))));
    EXPECT_EQ(eval(QStringLiteral("window.appLoaded")).toString(), QStringLiteral("yes"));  // the bundle's own page
    EXPECT_EQ(callFromPage(QStringLiteral("okText"), QStringLiteral("['x']")).value(0).toString(), QStringLiteral("fail"));
    // Four calls were made in this test, and only the two from the whitelisted host reached the
    // plug-in.
    EXPECT_EQ(s_plugin->calls.size(), 2);
}

TEST_F(ContainerTest, CallsAreJudgedByTheCallingDocumentsOriginNeverByItsPath)
{
    // A page of another host that gives itself a bundle address stays refused.
    ASSERT_TRUE(load(otherHostUrl(QStringLiteral("page.html"))));
    // pushState() may change the path but not the origin, so the page now looks like a bundle page
    // by its path alone.
    eval(QStringLiteral("history.pushState({}, '', '/main/index.html'); true"));
    // Makes sure that the controller really reports the borrowed path; otherwise the refusal below
    // would prove nothing.
    ASSERT_EQ(s_controller->currentUrl().path(), QStringLiteral("/main/index.html"));
    EXPECT_EQ(callFromPage(QStringLiteral("okText"), QStringLiteral("['x']")).value(0).toString(), QStringLiteral("fail"));
    eval(QStringLiteral("history.pushState({}, '', '/start'); true"));
    EXPECT_EQ(callFromPage(QStringLiteral("okText"), QStringLiteral("['x']")).value(0).toString(), QStringLiteral("fail"));
    EXPECT_TRUE(s_plugin->calls.isEmpty());

    // The page's own scripts never hold the channel, so they cannot send it
    // a call of their own.
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    // The page's scripts see the feature object but not the transport beneath it, and the call
    // below shows that the object works all the same.
    EXPECT_EQ(eval(QStringLiteral("typeof window.qt")).toString(), QStringLiteral("undefined"));
    EXPECT_EQ(eval(QStringLiteral("typeof window.TLNativeCore")).toString(), QStringLiteral("object"));
    EXPECT_EQ(callFromPage(QStringLiteral("okText"), QStringLiteral("['x']")).value(0).toString(), QStringLiteral("ok"));
}

TEST(WhitelistEntries, MatchOriginsHostsAndDomains)
{
    // An entry with a scheme must match scheme, host and port, with port 80 assumed for http. A
    // bare host fits any scheme and port. "*." covers the domain itself and its subdomains, and
    // matching keeps to whole labels, so "evil-school.example" does not pass as "school.example".
    const struct {
        const char* url;
        const char* entry;
        bool matches;
    } cases[] = {
        {"http://school.example:8080/a", "http://school.example:8080", true},
        {"http://school.example:8081/a", "http://school.example:8080", false},
        {"https://school.example/a", "http://school.example", false},
        {"http://school.example/a", "http://school.example:80", true},
        {"http://SCHOOL.example/a", "school.example", true},
        {"https://school.example:9/a", "school.example", true},
        {"http://evil-school.example/a", "school.example", false},
        {"http://m.school.example/a", "*.school.example", true},
        {"http://school.example/a", "*.school.example", true},
        {"http://school.example.evil/a", "*.school.example", false},
        {"http://school.example/a", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::web::urlMatchesWhitelistEntry(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.entry)),
                  c.matches)
            << c.url << " " << c.entry;
    os::web::HybridConfiguration configuration;
    configuration.setWhitelistProvider([] { return QStringList{QStringLiteral("school.example")}; });
    EXPECT_TRUE(configuration.isWhitelisted(QUrl(QStringLiteral("http://school.example/x"))));
    // A bundle address passes whatever its host, although the provider names only one. This goes
    // by the scheme: a bundle page shown under an http address is judged by that address.
    EXPECT_TRUE(configuration.isWhitelisted(QUrl(QStringLiteral("tlbundle://any/main/index.html"))));
    EXPECT_FALSE(configuration.isWhitelisted(QUrl(QStringLiteral("http://other.example/x"))));
}

TEST_F(ContainerTest, CallbackAddressesArriveAndNeverLoad)
{
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    QList<QUrl> opened;
    auto connection = QObject::connect(s_controller, &os::web::HybridViewController::callbackUrlOpened,
                                       [&](const QUrl& url) { opened.append(url); });
    eval(QStringLiteral("location.href = 'objc://alipayCallback?result=1';"));
    // The address arrives as a signal some time after the script has run, so the test waits for
    // it.
    ASSERT_TRUE(tltest::waitUntil([&] { return opened.size() >= 1; }, kWaitMs));
    const QUrl url = opened.at(0);
    // QUrl lowercases the host, so the comparison with "alipayCallback" has to ignore case.
    EXPECT_TRUE(os::web::isCallbackUrl(url, QStringLiteral("alipayCallback"))) << url.toString().toStdString();
    EXPECT_FALSE(os::web::isCallbackUrl(url, QStringLiteral("otherHost")));
    // The host alone is not enough: the same name under http is an ordinary address.
    EXPECT_FALSE(os::web::isCallbackUrl(QUrl(QStringLiteral("http://alipayCallback/")), QStringLiteral("alipayCallback")));
    // A frame opening one calls back too; the page stays.
    eval(QStringLiteral("var f = document.createElement('iframe'); f.src = 'OBJC://Second'; document.body.appendChild(f);"));
    ASSERT_TRUE(tltest::waitUntil([&] { return opened.size() >= 2; }, kWaitMs));
    QObject::disconnect(connection);
    // Neither "OBJC" nor "Second" is in lower case in the page, so scheme and host are both
    // matched without regard to case.
    EXPECT_TRUE(os::web::isCallbackUrl(opened.at(1), QStringLiteral("second")));
    // Neither the main frame's attempt nor the iframe's moved the page: address and title are
    // those of the page loaded first.
    EXPECT_EQ(s_controller->currentUrl().path(), QStringLiteral("/page.html"));
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("School page"));
}

TEST_F(ContainerTest, AlertsReachTheHookWithoutADialog)
{
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    QStringList alerts;
    auto connection = QObject::connect(s_controller, &os::web::HybridViewController::alertRaised,
                                       [&](const QString& text) { alerts.append(text); });
    // The mark is set after alert() returns, so finding it shows that the script went on and was
    // not left waiting on a dialog.
    eval(QStringLiteral("alert('Saved 保存'); window.afterAlert = true;"));
    // Waits for the signal, which need not have arrived when eval() returns.
    ASSERT_TRUE(tltest::waitUntil([&] { return alerts.size() == 1; }, kWaitMs));
    QObject::disconnect(connection);
    EXPECT_EQ(alerts.at(0), QStringLiteral("Saved 保存"));
    EXPECT_TRUE(eval(QStringLiteral("window.afterAlert")).toBool());
}

TEST_F(ContainerTest, HistoryAndFailedLoads)
{
    ASSERT_TRUE(load(s_server->url(QStringLiteral("page.html"))));
    ASSERT_TRUE(loadBundleStart());
    // Two pages were loaded one after the other, so the bundle page has the school page behind it
    // in the history.
    EXPECT_TRUE(s_controller->canGoBack());
    std::optional<bool> finished;
    auto connection = QObject::connect(s_controller, &os::web::HybridViewController::loadFinished,
                                       [&](bool ok) { finished = ok; });
    s_controller->goBack();
    // The outcome of the wait is not checked here; a step back that did not happen shows in the
    // path below.
    tltest::waitUntil([&] { return finished.has_value(); }, kWaitMs);
    QObject::disconnect(connection);
    EXPECT_EQ(s_controller->currentUrl().path(), QStringLiteral("/page.html"));
    // A port nobody listens on: the load fails and the hook hears it.
    QUrl closed = s_server->url(QStringLiteral("page.html"));
    closed.setPort(1);
    EXPECT_FALSE(load(closed));
}

}  // namespace
}  // namespace webtest
