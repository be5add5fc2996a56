// The about list and the school's about page, against the demo school.
#include "Controllers/Me/TLAboutViewController.h"
#include "Controllers/Me/TLSAboutsViewController.h"

#include "Controllers/Common/TLGroupedTableViewCell.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QWidget>

namespace {

using toolstest::str;

// Opens the about list and the school's about page on a navigation stack and checks them against
// the demo server. The list tests read the cells directly and tap them, with the version row taken
// from the user defaults. The page tests load real content into a web view, so they wait for the
// load signal before reading the address, the text or the server's record of requests. Two static
// helpers turn the web view's asynchronous answers into plain return values.
class AboutPagesTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        navigation_ = new os::NavigationController(new os::ViewController);
        // As the app's look has it: pages start below the bar.
        navigation_->navigationBar()->setTranslucent(false);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
    }

    TLSAboutsViewController* showList() {
        auto* list = new TLSAboutsViewController;
        navigation_->pushViewController(list, false);
        // The view is loaded and laid out explicitly, so that the table has its cells by the time
        // a test asks for one.
        list->loadViewIfNeeded();
        list->view()->layoutIfNeeded();
        toolstest::drainEvents();
        return list;
    }
    static os::TableViewCell* cellAt(TLSAboutsViewController* list, int row) {
        return list->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0));
    }

    // Waits for the page's first load to end; true when it loaded.
    static bool waitForLoad(TLAboutViewController* page) {
        // An empty value means the load has not ended, which keeps a timeout apart from a load
        // that ended in failure. Later signals do not overwrite the first result.
        std::optional<bool> loaded;
        QObject::connect(page, &os::web::HybridViewController::loadFinished, page, [&loaded](bool ok) {
            if (!loaded)
                loaded = ok;
        });
        const bool ended = tltest::waitUntil([&] { return loaded.has_value(); }, 30000);
        // The lambda refers to a variable of this function, so it must be disconnected before
        // returning; a later load would otherwise write to a variable that is gone.
        QObject::disconnect(page, &os::web::HybridViewController::loadFinished, page, nullptr);
        // The order matters: after a timeout `loaded` is empty and must not be read.
        return ended && *loaded;
    }
    static QString evaluate(TLAboutViewController* page, const QString& script) {
        std::optional<QString> result;
        page->evaluateScript(script, [&result](const QVariant& value) { result = value.toString(); });
        // A script that never answers is recorded as a failure along with its text, and the caller
        // then gets an empty string.
        EXPECT_TRUE(tltest::waitUntil([&] { return result.has_value(); }, 30000)) << str(script);
        return result.value_or(QString());
    }

    // A QPointer turns null when the controller is destroyed, so the fixture neither owns the
    // stack nor keeps a stale address.
    QPointer<os::NavigationController> navigation_;
};

TEST_F(AboutPagesTest, ListsTheSchoolPageAndTheRecordedVersion) {
    // Written before the list is created, so the value is there whenever the list reads it.
    os::UserDefaults::standard().setValue(QStringLiteral("appVersion"), QStringLiteral("3.6.0 (512)"));
    TLSAboutsViewController* list = showList();
    EXPECT_EQ(list->title(), QStringLiteral("关于"));
    EXPECT_EQ(list->aboutsArray(), (QStringList{QStringLiteral("关于网校"), QStringLiteral("当前版本")}));
    os::TableView* table = list->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    ASSERT_NE(table->tableHeaderView(), nullptr);
    EXPECT_EQ(table->tableHeaderView()->frame().height(), 15);
    ASSERT_NE(table->tableFooterView(), nullptr);
    EXPECT_EQ(table->tableFooterView()->frame().height(), 0);

    os::TableViewCell* school = cellAt(list, 0);
    ASSERT_NE(school, nullptr);
    EXPECT_NE(qobject_cast<TLGroupedTableViewCell*>(school), nullptr);
    // The two rows have separate reuse identifiers, which keeps a plain cell from being reused
    // where the version row needs a detail label.
    EXPECT_EQ(school->reuseIdentifier(), QStringLiteral("aboutsCell"));
    EXPECT_EQ(school->textLabel()->text(), QStringLiteral("关于网校"));
    EXPECT_EQ(school->accessoryType(), os::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_NE(school->selectionStyle(), os::TableViewCellSelectionStyle::None);

    auto* version = qobject_cast<TLGroupedTableViewCell*>(cellAt(list, 1));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->reuseIdentifier(), QStringLiteral("aboutsDetailCell"));
    EXPECT_EQ(version->textLabel()->text(), QStringLiteral("当前版本"));
    EXPECT_EQ(version->detailTextLabel()->text(), QStringLiteral("3.6.0 (512)"));
    // Matches what the rows do: this one opens nothing and shows no selection, while the first row
    // keeps a selection style.
    EXPECT_EQ(version->selectionStyle(), os::TableViewCellSelectionStyle::None);
    EXPECT_TRUE(version->isLastCell());
    EXPECT_EQ(list->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
}

TEST_F(AboutPagesTest, WithoutARecordedVersionTheRowShowsNone) {
    // The defaults are removed explicitly, since a version stored earlier would make the row show
    // text. The label itself must still exist.
    os::UserDefaults::standard().remove(QStringLiteral("appVersion"));
    TLSAboutsViewController* list = showList();
    auto* version = qobject_cast<TLGroupedTableViewCell*>(cellAt(list, 1));
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->detailTextLabel()->text().isEmpty());
}

TEST_F(AboutPagesTest, OnlyTheFirstRowOpensTheSchoolPage) {
    TLSAboutsViewController* list = showList();
    // The version row is tapped first, while the list is on top, so a page opened by mistake would
    // show as a changed top page.
    os::synth::tap(cellAt(list, 1));
    toolstest::drainEvents();
    EXPECT_EQ(navigation_->topViewController(), list);

    os::synth::tap(cellAt(list, 0));
    // Read straight after the tap without running events, so the push has to happen within the tap
    // itself.
    auto* page = qobject_cast<TLAboutViewController*>(navigation_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("关于网校"));
    // The three are the empty root page from SetUp, the list and the about page.
    EXPECT_EQ(navigation_->viewControllers().size(), 3);
    ASSERT_TRUE(waitForLoad(page));
}

TEST_F(AboutPagesTest, TheAboutPageLoadsTheSchoolsPageOnce) {
    auto* page = new TLAboutViewController;
    EXPECT_EQ(page->title(), QStringLiteral("关于网校"));
    const QString address = server_.urlString(QStringLiteral("mapi_v2/School/getSchoolInfo"));
    EXPECT_EQ(TLAboutViewController::schoolInfoAddress(), address);
    navigation_->pushViewController(page, false);
    page->loadViewIfNeeded();
    ASSERT_TRUE(waitForLoad(page));

    EXPECT_EQ(page->currentUrl().toString(), address);
    EXPECT_TRUE(evaluate(page, QStringLiteral("document.body.innerText")).contains(QStringLiteral("Tolvane Demo School")));
    // Exactly one request by now, after loading, reading the address and running a script, so none
    // of these steps fetched the page again.
    EXPECT_EQ(server_.requestsTo("GET", "/mapi_v2/School/getSchoolInfo").size(), 1u);
    // The web view fills the page.
    EXPECT_EQ(QSizeF(page->webView()->geometry().size()), page->view()->bounds().size.toQt());
    EXPECT_FALSE(page->shouldAutorotate());
}

TEST_F(AboutPagesTest, AnAPIBaseEndingInASlashGivesTheSameAddress) {
    // With the slash already in the base, simply joining the parts with another would give
    // "mapi_v2//School/getSchoolInfo"; the address must come out with a single one.
    TLConfig::sharedConfig()->setApiBaseURLString(server_.urlString(QStringLiteral("mapi_v2/")));
    EXPECT_EQ(TLAboutViewController::schoolInfoAddress(), server_.urlString(QStringLiteral("mapi_v2/School/getSchoolInfo")));
}

}  // namespace
