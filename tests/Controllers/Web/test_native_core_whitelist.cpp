// Native commands and the user's token answer only pages of the school's
// own host and of the local bundle: a page of another host still loads,
// but every call it makes gets an error and the token never reaches it.

#include "tests/Controllers/Web/native_page_support.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "tests/support/EventLoop.h"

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

}  // namespace
