// The maker's update files: the meta file request and the update check's
// alert, with the address opened through a recording URL opener.
#include "Models/TLAppVersion.h"
#include "Models/TLMetaData.h"
#include "os/foundation/UrlOpener.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/Models/site_test_support.h"

#include <QCoreApplication>

namespace {

using sitetest::isParseError;
using sitetest::Outcome;

using MetaOutcome = Outcome<std::shared_ptr<TLMetaData>, std::optional<os::Error>>;

class UpdateFileTest : public sitetest::SchoolTest {
protected:
    void SetUp() override {
        SchoolTest::SetUp();
        previousVersion_ = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("3.1.9"));
    }
    void TearDown() override {
        QCoreApplication::setApplicationVersion(previousVersion_);
        SchoolTest::TearDown();
    }
    QString previousVersion_;
};

// No reply is programmed here, so the demo school answers with its own file. The download address
// in it lies on that same server, whose port is not fixed, hence the expected value is built with
// server_.urlString.
TEST_F(UpdateFileTest, MetaFileIsReadFromTheMakersSite) {
    MetaOutcome outcome;
    TLMetaData::requestMetaDataWithBlock(outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/version/tolvane-iphone");
    EXPECT_TRUE(request.rawQuery.empty());
    ASSERT_TRUE(outcome.get<0>());
    EXPECT_FALSE(outcome.error());
    EXPECT_EQ(outcome.get<0>()->updateVersion, QStringLiteral("3.2.0"));
    EXPECT_EQ(outcome.get<0>()->updateUrl, server_.urlString(QStringLiteral("download/tolvane")));
}

TEST_F(UpdateFileTest, MetaFileThatDoesNotServeGivesNoModelAndAnError) {
    struct Case {
        const char* name;
        demo::Reply reply;
        // A predicate per row, because the three failures are told apart by different error
        // domains and codes.
        std::function<bool(const std::optional<os::Error>&)> error;
    };
    // The number 3.2 is valid JSON but not the text the version needs, so it must end as a type
    // mismatch and not as a parse error. The 404 body is not JSON either, yet the error must come
    // from the URL domain: the status decides before the body does.
    const Case cases[] = {
        {"not JSON", demo::Reply::json(200, "<html>404</html>"), isParseError},
        {"wrong kind", demo::Reply::json(200, R"({"version": 3.2})"),
         [](const auto& e) { return sitetest::isMappingError(e, TLModelMappingErrorCode::TypeMismatch); }},
        {"missing file", demo::Reply::json(404, "not found"),
         [](const auto& e) { return e && e->domain() == os::kURLErrorDomain; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("GET", "/version/tolvane-iphone", c.reply);
        // A fresh outcome for each row, because wait() returns as soon as calls is above zero and
        // a reused one would not wait at all.
        MetaOutcome outcome;
        TLMetaData::requestMetaDataWithBlock(outcome.callback());
        ASSERT_TRUE(outcome.wait());
        EXPECT_FALSE(outcome.get<0>());
        EXPECT_TRUE(c.error(outcome.error()));
    }
}

// A key window with a root screen for the alert.
struct KeyWindow {
    // Declared first, so animations are off before the window exists and stay off until after it
    // is destroyed.
    os::AnimationsEnabledScope animationsOff{false};
    os::Window window;
    // Handed to the window in the constructor; this struct does not delete it.
    os::ViewController* root = new os::ViewController;
    KeyWindow() {
        window.setRootViewController(root);
        window.makeKeyAndVisible();
    }
};

// The app is at 3.1.9 and the demo school's file offers 3.2.0, so the callback gets true and the
// alert is up by then. The alert shows the version and the news from the file, and its second
// action leads to the file's address.
TEST_F(UpdateFileTest, NewerVersionOffersTheDownload) {
    KeyWindow host;
    os::RecordingUrlOpener opener;
    Outcome<bool> checked;
    TLAppVersion::checkAppVersion(checked.callback());
    ASSERT_TRUE(checked.wait());
    EXPECT_TRUE(checked.get<0>());
    const demo::RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.path, "/version/tolvanev3-iphone");

    // The cast gives null both when nothing is presented and when another kind of screen is, so
    // the assertion below covers both before the alert is used.
    auto* alert = dynamic_cast<os::AlertController*>(host.root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), QStringLiteral("New version available (3.2.0)"));
    EXPECT_EQ(alert->message(), QString::fromUtf8("1. 课程目录支持自定义章节名称\n2. 修复已知问题"));
    ASSERT_EQ(alert->actions().size(), 2);
    EXPECT_EQ(alert->actions().at(0).title, QStringLiteral("Ignore"));
    EXPECT_EQ(alert->actions().at(1).title, QStringLiteral("Download"));
    alert->tapAction(1);
    EXPECT_EQ(opener.openedURLs(), QList<QUrl>{server_.url(QStringLiteral("download/tolvanev3"))});
}

// The address comes from the downloaded file, so its scheme is checked before it is opened. In all
// three rows the alert still appears; for the file: and smb: addresses, tapping Download must
// leave the opener's list empty.
TEST_F(UpdateFileTest, OnlyAnHttpDownloadAddressOpens) {
    const struct {
        const char* name;
        QString url;
        bool opens;
    } cases[] = {
        {"http", server_.urlString(QStringLiteral("download/tolvanev3")), true},
        {"a local file", QStringLiteral("file:///etc/passwd"), false},
        {"another scheme", QStringLiteral("smb://127.0.0.1/share/tolvane"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyWindow host;
        os::RecordingUrlOpener opener;
        server_.setReply("GET", "/version/tolvanev3-iphone", 200,
                         R"({"version": "3.2.0", "updateMode": "optional", "url": ")" + c.url.toStdString() +
                             R"(", "updateInfo": "news"})");
        Outcome<bool> checked;
        TLAppVersion::checkAppVersion(checked.callback());
        ASSERT_TRUE(checked.wait());
        auto* alert = dynamic_cast<os::AlertController*>(host.root->presentedViewController());
        ASSERT_NE(alert, nullptr);
        alert->tapAction(1);
        EXPECT_EQ(opener.openedURLs(), c.opens ? QList<QUrl>{QUrl(c.url)} : QList<QUrl>{});
    }
}

TEST_F(UpdateFileTest, IgnoreClosesTheAlertAndOpensNothing) {
    KeyWindow host;
    os::RecordingUrlOpener opener;
    // Without a callback there is no outcome to wait on, so the test polls until the alert is
    // presented.
    TLAppVersion::checkAppVersion();  // the form the app calls
    ASSERT_TRUE(tltest::waitUntil([&] { return host.root->presentedViewController() != nullptr; }));
    auto* alert = dynamic_cast<os::AlertController*>(host.root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    alert->tapAction(0);
    // Checked straight after the tap with no waiting, so the alert has to be gone by the time
    // tapAction returns.
    EXPECT_EQ(host.root->presentedViewController(), nullptr);
    EXPECT_TRUE(opener.openedURLs().isEmpty());
}

TEST_F(UpdateFileTest, VersionsCompareAsNumbers) {
    struct Case {
        const char* app;
        const char* file;
        bool alert;
    };
    // Compared as text, "1.10" would sort before "1.9" because '1' is less than '9'; compared part
    // by part, 10 is greater than 9. "3.2" beats "3.1.9" at the second part, although it has fewer
    // parts.
    const Case cases[] = {
        {"3.2.0", "3.2.0", false},  // the same version
        {"3.2.1", "3.2.0", false},  // older file
        {"1.9", "1.10", true},      // 1.10 is greater than 1.9
        {"3.1.9", "3.2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " vs " + c.file);
        // A new window per row, so an alert left by one row cannot be taken for the alert of the
        // next.
        KeyWindow host;
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.app));
        server_.clearRequests();
        server_.setReply("GET", "/version/tolvanev3-iphone", 200,
                         std::string(R"({"version": ")") + c.file + R"(", "url": "http://127.0.0.1/x", "updateInfo": "i"})");
        Outcome<bool> checked;
        TLAppVersion::checkAppVersion(checked.callback());
        ASSERT_TRUE(checked.wait());
        EXPECT_EQ(checked.get<0>(), c.alert);
        EXPECT_EQ(host.root->presentedViewController() != nullptr, c.alert);
    }
}

TEST_F(UpdateFileTest, FailuresShowNothing) {
    // The 500 reply carries a version far above 3.1.9, so an alert there would show that the body
    // was used despite the status. In each case, the dropped connection included, the callback
    // must still arrive, with false.
    const demo::Reply replies[] = {
        demo::Reply::json(200, "not json"),
        demo::Reply::json(200, R"({"version": 4})"),
        demo::Reply::json(500, R"({"version": "9.9.9"})"),
        demo::Reply::drop(),
    };
    for (const demo::Reply& reply : replies) {
        KeyWindow host;
        os::RecordingUrlOpener opener;
        server_.clearRequests();
        server_.setReply("GET", "/version/tolvanev3-iphone", reply);
        Outcome<bool> checked;
        TLAppVersion::checkAppVersion(checked.callback());
        ASSERT_TRUE(checked.wait());
        EXPECT_FALSE(checked.get<0>());
        EXPECT_EQ(host.root->presentedViewController(), nullptr);
        EXPECT_TRUE(opener.openedURLs().isEmpty());
    }
}

}  // namespace
