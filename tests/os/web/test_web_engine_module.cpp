// The web engine comes from its module on first use; a module that cannot
// be had is each web screen's error, shown in its view, never a crash.
#include "os/module/ModuleLoader.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"
#include "os/web/HtmlViewController.h"
#include "os/web/HybridViewController.h"
#include "os/web/WebEngineModule.h"
#include "os/web/WebProfile.h"
#include "tests/support/EventLoop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Points the loader at other folders for a test, and back after.
class ModuleFolders {
public:
    // Scopes must not nest: the end of one sets an empty list and does not bring back folders set
    // before it.
    explicit ModuleFolders(const QStringList& folders) { os::modules::setSearchFolders(folders); }
    ~ModuleFolders() { os::modules::setSearchFolders({}); }
};

// The texts of the labels in `view`'s tree.
QStringList labelTexts(os::View* view) {
    QStringList texts;
    // The search goes through children at every depth, so a label deep inside the view counts too;
    // `view` itself is not looked at.
    for (os::Label* label : view->findChildren<os::Label*>())
        texts.append(label->text());
    return texts;
}

TEST(WebEngineModule, PagesComeFromTheModuleAndAreThePrograms) {
    const std::variant<os::web::WebEngine*, os::Error> engine = os::web::webEngine();
    ASSERT_TRUE(std::holds_alternative<os::web::WebEngine*>(engine));
    const std::variant<os::web::WebProfile*, os::Error> profile = os::web::hostsProfile();
    ASSERT_TRUE(std::holds_alternative<os::web::WebProfile*>(profile));
    QWidget host;
    os::web::WebPage* page =
        std::get<os::web::WebEngine*>(engine)->makePage(std::get<os::web::WebProfile*>(profile), &host);
    ASSERT_NE(page, nullptr);
    // The module's page is one of the program's: its meta-object derives
    // from the program's own WebPage, and it goes with its widget.
    EXPECT_TRUE(page->metaObject()->inherits(&os::web::WebPage::staticMetaObject));
    EXPECT_EQ(page->widget()->parentWidget(), &host);
    // The guarded pointer turns null once the page is destroyed, so it shows that the page went
    // with its widget. Deleting the widget also takes it off `host`'s children, so `host` does not
    // delete it again at the end of the test.
    QPointer<os::web::WebPage> guarded(page);
    delete page->widget();
    EXPECT_TRUE(guarded.isNull());
}

struct MissingCase {
    const char* name;
    QByteArray fileContents;  // empty: no file at all
    int moduleCode;
};

class MissingWebEngineTest : public ::testing::TestWithParam<MissingCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The two causes differ only here: an empty folder gives a lookup that finds nothing,
        // while a file of the right name with plain text in it is found but cannot be loaded.
        if (!GetParam().fileContents.isEmpty()) {
            QFile file(folder_.filePath(os::web::kWebEngineModuleName));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(GetParam().fileContents);
        }
        folders_ = std::make_unique<ModuleFolders>(QStringList{folder_.path()});
    }
    // Ends the folder scope while the directory still exists, as `folder_` removes it only when
    // the fixture is destroyed.
    void TearDown() override { folders_.reset(); }

    void expectCause(const std::optional<os::Error>& cause) const {
        ASSERT_TRUE(cause.has_value());
        EXPECT_EQ(cause->domain(), os::kModuleErrorDomain);
        EXPECT_EQ(cause->code(), GetParam().moduleCode);
        EXPECT_EQ(cause->userInfo().value(os::kModuleNameKey).toString(), os::web::kWebEngineModuleName);
    }
    // The screen's view says why, naming the module.
    void expectShown(os::View* view, const os::Error& cause) const {
        const QStringList texts = labelTexts(view);
        EXPECT_TRUE(texts.contains(os::web::webEngineUnavailableText(cause))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.join('|').contains(os::web::kWebEngineModuleName)) << texts.join('|').toStdString();
    }

    QTemporaryDir folder_;
    std::unique_ptr<ModuleFolders> folders_;
};

TEST_P(MissingWebEngineTest, TheEngineIsAnError) {
    const std::variant<os::web::WebEngine*, os::Error> engine = os::web::webEngine();
    ASSERT_TRUE(std::holds_alternative<os::Error>(engine));
    expectCause(std::get<os::Error>(engine));
}

TEST_P(MissingWebEngineTest, TheContainerShowsWhyAndEachLoadFailsLater) {
    os::web::HybridViewController container;
    container.loadViewIfNeeded();
    EXPECT_EQ(container.webView(), nullptr);
    EXPECT_EQ(container.page(), nullptr);
    expectCause(container.engineError());
    expectShown(container.view(), *container.engineError());

    QList<bool> finished;
    QObject::connect(&container, &os::web::HybridViewController::loadFinished, [&](bool ok) { finished.append(ok); });
    container.loadRequest(QUrl(QStringLiteral("http://127.0.0.1:1/start")));
    // The failure must arrive through the event loop, so nothing may be reported before
    // loadRequest() returns.
    EXPECT_TRUE(finished.isEmpty()) << "reported inside the call";
    ASSERT_TRUE(tltest::waitUntil([&] { return !finished.isEmpty(); }));
    container.reload();
    ASSERT_TRUE(tltest::waitUntil([&] { return finished.size() == 2; }));
    // Running the loop once more lets a surplus report arrive, so the comparison also fails when
    // one load reports twice.
    tltest::drainEvents();
    EXPECT_EQ(finished, (QList<bool>{false, false}));
    // A valid starting value tells a callback that never ran from one that got an invalid result.
    // No events run before the check, so, unlike the loads, the callback has to come inside the
    // call.
    QVariant result = QStringLiteral("unset");
    container.evaluateScript(QStringLiteral("1 + 1"), [&](const QVariant& value) { result = value; });
    EXPECT_FALSE(result.isValid());
}

TEST_P(MissingWebEngineTest, TheHtmlHostShowsWhy) {
    os::web::HtmlViewController host;
    host.loadHTMLString(QStringLiteral("<p>pay</p>"));
    EXPECT_EQ(host.webView(), nullptr);
    EXPECT_EQ(host.page(), nullptr);
    // The cause must be known without a loadViewIfNeeded() call or a wait: the test runs no events
    // after loadHTMLString().
    expectCause(host.engineError());
    expectShown(host.view(), *host.engineError());
}

// The last argument turns each case's name into the test's suffix, as in
// TheEngineIsAnError/NotInstalled, so names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Causes, MissingWebEngineTest,
                         ::testing::Values(MissingCase{"NotInstalled", {}, os::ModuleErrorNotFound},
                                           MissingCase{"NotALibrary", "not a shared library",
                                                       os::ModuleErrorLoadFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
