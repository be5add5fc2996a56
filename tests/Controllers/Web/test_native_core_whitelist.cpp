// Native commands and the user's token answer only pages of the school's
// own host and of the local bundle: a page of another host still loads,
// but every call it makes gets an error and the token never reaches it.

#include "tests/Controllers/Web/native_page_support.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "Helpers/TLHtmlBundle.h"
#include "demo/SchoolServer.h"
#include "tests/support/EventLoop.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace {

using webtest::str;

class NativeCoreWhitelistTest : public webtest::WebHostTest {
protected:
    // Every value the host sent to its pages.
    void recordReplies(TLBaseWebviewController* host) {
        QObject::connect(host, &os::web::HybridViewController::pluginResultSent, host,
                         [this](const QString&, bool, const QJsonValue& value) {
                             sent_.append(QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)));
                         });
    }
    bool tokenWasSent() const {
        for (const QString& reply : sent_) {
            if (reply.contains(QStringLiteral("secret-token")))
                return true;
        }
        return false;
    }
    QStringList sent_;
};

// A second loopback host: its pages may carry bundle paths, but its origin
// is not the school's.
class SecondHostTest : public NativeCoreWhitelistTest {
protected:
    static void SetUpTestSuite() {
        second_ = new demo::SchoolServer;
        ASSERT_GT(second_->start(0, "127.0.0.2"), 0) << second_->lastError();
    }
    static void TearDownTestSuite() {
        delete second_;
        second_ = nullptr;
    }
    void SetUp() override {
        NativeCoreWhitelistTest::SetUp();
        // The bundle's index is the page that calls native commands.
        QFile page(QString::fromStdString(demo::SchoolServer::defaultFixturesDir()) + QStringLiteral("/web/native.html"));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        QFile index(QDir(TLHtmlBundle::folderPath()).filePath(QStringLiteral("index.html")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(page.readAll());
    }
    static QString secondUrl(const QString& path) {
        return QString::fromStdString(second_->baseUrl()).chopped(1) + path;  // path from "/"
    }
    static inline demo::SchoolServer* second_ = nullptr;
};

TEST_F(NativeCoreWhitelistTest, PageOfAnotherHostIsRefusedEveryCommandAndTheToken) {
    logIn(QStringLiteral("5"), QStringLiteral("secret-token"));
    TLBaseWebviewController* host = openHost(foreignUrl(QStringLiteral("web/native.html")));
    recordReplies(host);
    ASSERT_EQ(loads(host).finished, 1);  // the page itself loads
    EXPECT_EQ(host->currentUrl().host(), QStringLiteral("localhost"));
    EXPECT_FALSE(host->isUrlWhitelisted(host->currentUrl()));

    const webtest::CallOutcome token = callNative(host, QStringLiteral("t1"), QStringLiteral("getUserToken"));
    EXPECT_TRUE(token.error());
    EXPECT_FALSE(token.value.toString().contains(QStringLiteral("secret-token")));
    EXPECT_EQ(host->loginObservationCount(TLTools::kUserLogoutNotification), 0);  // the command never ran

    // Commands that would act without a reply are refused too.
    const webtest::CallOutcome logout = callNative(host, QStringLiteral("m1"), QStringLiteral("sendNativeMessage"),
                                                   {QStringLiteral("token_lose")});
    EXPECT_TRUE(logout.error());
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("secret-token"));
    const webtest::CallOutcome opened = callNative(host, QStringLiteral("w1"), QStringLiteral("openWebView"),
                                                   {nativePageUrl()});
    EXPECT_TRUE(opened.error());
    EXPECT_EQ(top(), host);
    EXPECT_FALSE(tokenWasSent());
}

TEST_F(NativeCoreWhitelistTest, SchoolPageThatOpensAnotherHostKeepsTheTokenToItself) {
    logIn(QStringLiteral("5"), QStringLiteral("secret-token"));
    TLBaseWebviewController* school = openHost(nativePageUrl());
    recordReplies(school);
    const webtest::CallOutcome own = callNative(school, QStringLiteral("t1"), QStringLiteral("getUserToken"));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value.toObject().value(QStringLiteral("token")).toString(), QStringLiteral("secret-token"));

    // A link the school page opens in a new host: loaded, but refused.
    ASSERT_TRUE(callNative(school, QStringLiteral("w1"), QStringLiteral("openWebView"),
                           {foreignUrl(QStringLiteral("web/native.html"))}).ok());
    auto* other = qobject_cast<TLBaseWebviewController*>(top());
    ASSERT_NE(other, school);
    ASSERT_TRUE(waitForLoadsEnded(other, 1));
    sent_.clear();
    recordReplies(other);
    EXPECT_TRUE(callNative(other, QStringLiteral("t2"), QStringLiteral("getUserToken")).error());

    // The school page itself navigating away to another host loses its access.
    navigation()->popToViewController(school, false);
    evaluate(school, QStringLiteral("location.href = %1; true")
                         .arg(QString::fromUtf8(QJsonDocument(QJsonArray{foreignUrl(QStringLiteral("web/native.html?away"))})
                                                    .toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    ASSERT_TRUE(waitForLoadsEnded(school, 2));
    EXPECT_EQ(school->currentUrl().host(), QStringLiteral("localhost"));
    EXPECT_TRUE(callNative(school, QStringLiteral("t3"), QStringLiteral("getUserToken")).error());
    EXPECT_FALSE(tokenWasSent());
}

TEST_F(SecondHostTest, BundlePagesUnderAnotherHostGetNoToken) {
    logIn(QStringLiteral("5"), QStringLiteral("secret-token"));
    // The school's own bundle page is answered.
    TLBaseWebviewController* school = openHost(schoolUrl(QStringLiteral("mapi_v2/mobile/main#/index")));
    const webtest::CallOutcome own = callNative(school, QStringLiteral("t1"), QStringLiteral("getUserToken"));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(own.value.toObject().value(QStringLiteral("token")).toString(), QStringLiteral("secret-token"));

    // The same bundle page under the second host's address loads from the
    // bundle, and is refused; so is the second host's own page at a bundle
    // path whose file the bundle lacks.
    QFile page(QString::fromStdString(demo::SchoolServer::defaultFixturesDir()) + QStringLiteral("/web/native.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    second_->setReply("GET", "/anything/main/own.html", 200, page.readAll().toStdString(), "text/html; charset=utf-8");
    for (const QString& path : {QStringLiteral("/x/main/index.html"), QStringLiteral("/anything/main/index.html"),
                                QStringLiteral("/anything/main/own.html")}) {
        TLBaseWebviewController* host = openHost(secondUrl(path));
        recordReplies(host);
        ASSERT_EQ(loads(host).finished, 1) << str(path);
        EXPECT_EQ(evaluate(host, QStringLiteral("document.title")).toString(), QStringLiteral("原生功能"));
        EXPECT_EQ(host->currentUrl().host(), QStringLiteral("127.0.0.2"));
        EXPECT_TRUE(callNative(host, QStringLiteral("t2"), QStringLiteral("getUserToken")).error()) << str(path);
        EXPECT_TRUE(callNative(host, QStringLiteral("w2"), QStringLiteral("openWebView"), {nativePageUrl()}).error());
        EXPECT_EQ(top(), host);
    }
    EXPECT_TRUE(second_->requestsTo("GET", "/x/main/index.html").empty());  // answered by the bundle
    EXPECT_EQ(second_->requestsTo("GET", "/anything/main/own.html").size(), 1u);
    EXPECT_FALSE(tokenWasSent());
}

TEST_F(SecondHostTest, APageThatRewritesItsAddressStaysRefused) {
    logIn(QStringLiteral("5"), QStringLiteral("secret-token"));
    TLBaseWebviewController* host = openHost(secondUrl(QStringLiteral("/web/native.html")));
    recordReplies(host);
    ASSERT_EQ(loads(host).finished, 1);
    ASSERT_EQ(second_->requestsTo("GET", "/web/native.html").size(), 1u);
    const QString schoolPath = QUrl(schoolUrl(QStringLiteral("mapi_v2/mobile/main"))).path();
    for (const QString& path : {QStringLiteral("/x/main/index.html"), schoolPath}) {
        evaluate(host, QStringLiteral("history.pushState({}, '', '%1'); true").arg(path));
        ASSERT_EQ(host->currentUrl().path(), path);
        EXPECT_TRUE(callNative(host, QStringLiteral("t-") + path, QStringLiteral("getUserToken")).error()) << str(path);
        EXPECT_TRUE(callNative(host, QStringLiteral("m-") + path, QStringLiteral("sendNativeMessage"),
                               {QStringLiteral("token_lose")}).error());
    }
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("secret-token"));
    EXPECT_FALSE(tokenWasSent());
}

}  // namespace
