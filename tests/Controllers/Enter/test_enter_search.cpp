// Searching from the school entry screen against the demo school: keywords
// go to the maker's directory, addresses enter the school; history and
// result rows enter their school.
#include "tests/Controllers/Enter/enter_test_support.h"

namespace {

using entertest::EnterTest;
using entertest::str;

// Runs several table rows inside one test, although the framework calls SetUp and TearDown just
// once around a test body. Tests begin each row with restart() and then showAsRoot(), so no
// screen, request log or stored history carries over from the row before.
class EnterSearchTest : public EnterTest {
protected:
    // A fresh app, data root, school and screen for each row of a table.
    void restart() {
        // Undoes the framework's own SetUp on the first row and the previous row's SetUp on later
        // ones. The SetUp made by the last restart() is undone by the framework's TearDown after
        // the body.
        TearDown();
        // The last row's root goes first: roots give back the root they replaced.
        rowRoot_.reset();
        // Without the reset above, this assignment would build the new root before destroying the
        // old one, and the old destructor would then put its predecessor back over the new root.
        rowRoot_ = std::make_unique<tltest::TempDataRoot>();
        // delegate_ only borrows the object. The application takes ownership through the
        // unique_ptr below, so the two are renewed together and delegate_ must not be deleted
        // here.
        delegate_ = new toolstest::WindowDelegate;
        app_ = std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
        // The server is not rebuilt here, so a canned reply or logged request from the last row
        // would still be there and break the checks for exactly one request.
        server_.clearReplies();
        server_.clearRequests();
        // SetUp needs the new root and application in place. The address below is set afterwards
        // so that nothing SetUp configures can replace it; a later match with schoolAPIBase() then
        // shows that entering the school changed it.
        SetUp();
        // Another school is the configured one until a new one is entered.
        TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:9/mapi_v2"));
    }

    // Types `text` in search mode and presses the keyboard's search key.
    void search(const QString& text) {
        // TheSearchButtonSearchesToo repeats the first two steps and ends with a tap on the button
        // instead of the key.
        enterSearchMode();
        type(text);
        pressSearchKey();
    }

    // Fills the %1 in address rows, because the server's port is known only at run time.
    QString port() const { return QString::number(server_.port()); }

    // Null until the first restart(). As a member of the derived class it is destroyed before the
    // base fixture's members, so it gives back the earlier root while they still exist.
    std::unique_ptr<tltest::TempDataRoot> rowRoot_;
};

// A keyword must lead to one directory request and no systeminfo request, because it must not be
// tried as a school's address.
TEST_F(EnterSearchTest, KeywordsGoToTheDirectoryEscaped) {
    struct Row {
        const char* name;
        QString typed;
        // The raw query shows the escaping as sent, and the decoded keyword shows that it reads
        // back unchanged. Sent bare, C&C=1 would read as keyword=C followed by a second parameter.
        std::string rawQuery;
        std::string keyword;
    };
    const Row rows[] = {
        {"single word", QStringLiteral("demo"), "keyword=demo", "demo"},
        {"spaces and tabs around a word", QStringLiteral(" \t demo  "), "keyword=demo", "demo"},
        {"Chinese keyword", QString::fromUtf8("北方摄影"), "keyword=%E5%8C%97%E6%96%B9%E6%91%84%E5%BD%B1",
         "北方摄影"},
        {"Chinese words with a space", QString::fromUtf8("摄影 学院"),
         "keyword=%E6%91%84%E5%BD%B1%20%E5%AD%A6%E9%99%A2", "摄影 学院"},
        {"query delimiters", QStringLiteral("C&C=1"), "keyword=C%26C%3D1", "C&C=1"},
        {"host name without a dot", QStringLiteral("localhost"), "keyword=localhost", "localhost"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        TLEnterViewController* screen = showAsRoot();
        search(row.typed);
        // Checked before the event loop waits for the reply: the button and the status text must
        // change on the key press itself.
        EXPECT_FALSE(screen->shouldBeSearchButton());
        EXPECT_EQ(shownHUDText(), QString::fromUtf8("搜索中"));
        // Fatal on timeout, since the checks below read the reply's rows. It ends the whole test,
        // so later table rows are not run either.
        ASSERT_TRUE(tltest::waitUntil([&] { return !screen->searchResultArray().isEmpty(); }, 10000));

        const auto requests = directoryRequests();
        // Fatal because front() on an empty list is undefined.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().rawQuery, row.rawQuery);
        EXPECT_EQ(requests.front().queryValue("keyword"), row.keyword);
        EXPECT_TRUE(systeminfoRequests().empty());

        // The results show, the keyboard went down and so did the status.
        EXPECT_EQ(screen->searchTableView()->numberOfRowsInSection(0), 3);
        QStringList names;
        // Reads the labels of the cells on screen rather than the result array, so the test covers
        // what the table drew. Comparing lists also fixes the order of the schools.
        for (os::TableViewCell* cell : screen->searchTableView()->visibleCells())
            names << qobject_cast<TLSchoolSearchResultCell*>(cell)->schoolNameLabel()->text();
        EXPECT_EQ(names, (QStringList{QStringLiteral("Tolvane Demo School"), QString::fromUtf8("北方摄影学院"),
                                      QString::fromUtf8("环球英语网校")}));
        EXPECT_FALSE(screen->topSearchBar()->textField()->isEditing());
        EXPECT_EQ(shownHUD(), nullptr);
        EXPECT_FALSE(schoolEntered());
    }
}

TEST_F(EnterSearchTest, AddressesEnterTheSchool) {
    struct Row {
        const char* name;
        QString typed;
    };
    const Row rows[] = {
        {"IPv4 address with a port", QStringLiteral("127.0.0.1:%1")},
        {"spaces around an address", QStringLiteral("  127.0.0.1:%1\t")},
        {"no scheme, trailing slash", QStringLiteral("127.0.0.1:%1/")},
        {"http with a trailing slash", QStringLiteral("http://127.0.0.1:%1/")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        TLEnterViewController* screen = showAsRoot();
        search(row.typed.arg(port()));
        EXPECT_FALSE(screen->shouldBeSearchButton());
        ASSERT_TRUE(waitForSchoolEntered());

        // An address goes straight to the school, so the directory must not be asked even once.
        EXPECT_TRUE(directoryRequests().empty());
        const auto systeminfo = systeminfoRequests();
        ASSERT_EQ(systeminfo.size(), 1u);
        EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
        // A typed school is entered for the first time: the new root shows the splash pages.
        auto* root = qobject_cast<TLTabViewController*>(rootScreen());
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->hasSplashs());
        // Lets the new root's pending work run before the next restart() replaces the application
        // under it.
        toolstest::settle();
    }
}

// Covers the two checks made before a search is sent. The last row fails both, with blank text and
// no network, and expects the network message, so the network check has to come first.
TEST_F(EnterSearchTest, InputThatSearchesNothing) {
    struct Row {
        const char* name;
        QString typed;
        bool reachable;
        QString hudText;
        // An empty icon name means the message is shown without an icon, as for blank input; the
        // network message carries one.
        QString hudIcon;
    };
    const Row rows[] = {
        {"spaces only", QStringLiteral("   "), true, QString::fromUtf8("搜索内容不能为空"), {}},
        {"tabs and spaces", QStringLiteral("\t \t"), true, QString::fromUtf8("搜索内容不能为空"), {}},
        {"no network, keyword", QStringLiteral("demo"), false, QString::fromUtf8("网络不可用"),
         QStringLiteral("error")},
        {"no network, address", QStringLiteral("127.0.0.1:%1"), false, QString::fromUtf8("网络不可用"),
         QStringLiteral("error")},
        {"no network, nothing typed", QStringLiteral(" "), false, QString::fromUtf8("网络不可用"),
         QStringLiteral("error")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        // Set after restart(), which runs TearDown and SetUp, and before the screen is shown, so
        // the screen starts without a network.
        if (!row.reachable)
            os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
        TLEnterViewController* screen = showAsRoot();
        // Only rows with the marker go through arg(), because Qt logs a warning when arg() finds
        // no place to fill.
        search(row.typed.contains(QLatin1String("%1")) ? row.typed.arg(port()) : row.typed);
        EXPECT_EQ(shownHUDText(), row.hudText);
        EXPECT_EQ(shownHUDIcon(), row.hudIcon);
        // A request sent by mistake would reach the server only after events run, so a count of
        // zero taken at once would prove nothing.
        toolstest::settle();
        EXPECT_EQ(server_.requestCount(), 0u);
        EXPECT_TRUE(screen->searchResultArray().isEmpty());
        // The field keeps its text and the search button.
        EXPECT_TRUE(screen->shouldBeSearchButton());
        EXPECT_FALSE(schoolEntered());
    }
}

// An empty list, a failed status, an error object under status 200 and a body that is not JSON
// must look the same to the user. One request in the log means the search is not repeated by
// itself.
TEST_F(EnterSearchTest, DirectoryWithoutAnswerShowsNoResult) {
    struct Row {
        const char* name;
        demo::Reply reply;
    };
    const Row rows[] = {
        {"no school found", demo::Reply::json(200, R"({"resources": [], "total": 0})")},
        {"directory failure", demo::Reply::json(503, R"({"message": "busy"})")},
        {"reply error", demo::Reply::json(200, R"({"error": {"code": 429, "message": "too many"}})")},
        {"not JSON", demo::Reply::json(200, "<html>down</html>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        restart();
        // Must follow restart(), which clears the canned replies.
        server_.setReply("GET", "/api/v1/schools", row.reply);
        TLEnterViewController* screen = showAsRoot();
        search(QStringLiteral("nothing"));
        // Waits for the message because the result array is empty both before and after the reply,
        // so it cannot tell when the answer came.
        ASSERT_TRUE(waitForHUDText(QString::fromUtf8("未搜索到相关信息")));
        EXPECT_EQ(shownHUDIcon(), QString());
        EXPECT_EQ(directoryRequests().size(), 1u);
        EXPECT_TRUE(screen->searchResultArray().isEmpty());
        EXPECT_EQ(screen->searchTableView()->numberOfRowsInSection(0), 0);
        // The keyboard stays up for another try.
        EXPECT_TRUE(screen->topSearchBar()->textField()->isEditing());
    }
}

TEST_F(EnterSearchTest, TheSearchButtonSearchesToo) {
    restart();
    TLEnterViewController* screen = showAsRoot();
    enterSearchMode();
    type(QStringLiteral("demo"));
    os::synth::tap(screen->topSearchButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return !screen->searchResultArray().isEmpty(); }, 10000));
    EXPECT_EQ(directoryRequests().size(), 1u);
    // The cancel button must still be fully visible after the search, so the user can leave search
    // mode.
    EXPECT_EQ(screen->topCancelButton()->alpha(), 1);
}

TEST_F(EnterSearchTest, ResultRowEntersItsSchoolForTheFirstTime) {
    restart();
    // The first entry points at another port. If a tap on the second row used the first row's
    // address, the API base would not match schoolAPIBase().
    server_.setReply("GET", "/api/v1/schools", 200,
                     R"({"resources": [{"siteName": "Other", "siteUrl": "http://127.0.0.1:9"},
                                       {"siteName": "Tolvane Demo School", "siteUrl": ")" +
                         str(server_.urlString().chopped(1)) + R"("}], "total": 2})");
    TLEnterViewController* screen = showAsRoot();
    search(QStringLiteral("demo"));
    // Waits for exactly two rows, which also shows that the canned reply was used and not the demo
    // school's usual three.
    ASSERT_TRUE(tltest::waitUntil([&] { return screen->searchResultArray().size() == 2; }, 10000));
    os::TableViewCell* second = screen->searchTableView()->cellForRowAtIndexPath(os::IndexPath::forRow(1, 0));
    ASSERT_NE(second, nullptr);
    os::synth::tap(second);
    ASSERT_TRUE(waitForSchoolEntered());
    EXPECT_EQ(systeminfoRequests().size(), 1u);
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
    auto* root = qobject_cast<TLTabViewController*>(rootScreen());
    ASSERT_NE(root, nullptr);
    // A school chosen from the results counts as entered for the first time, unlike one from the
    // history.
    EXPECT_TRUE(root->hasSplashs());
    toolstest::settle();
}

TEST_F(EnterSearchTest, HistoryRowEntersItsSchoolAgain) {
    restart();
    storeHistory({QStringLiteral("Tolvane Demo School"), QStringLiteral("Closed School")}, schoolAPIBase());
    TLEnterViewController* screen = showAsRoot();
    os::TableViewCell* first = screen->tableView()->cellForRowAtIndexPath(os::IndexPath::forRow(0, 0));
    ASSERT_NE(first, nullptr);
    os::synth::tap(first);
    ASSERT_TRUE(waitForSchoolEntered());
    // The entry's address without its last eight characters is the school's.
    const auto systeminfo = systeminfoRequests();
    ASSERT_EQ(systeminfo.size(), 1u);
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
    auto* root = qobject_cast<TLTabViewController*>(rootScreen());
    ASSERT_NE(root, nullptr);
    // The opposite of the search tests: a school from the history was entered before, so its
    // splash pages are not shown again.
    EXPECT_FALSE(root->hasSplashs());
    toolstest::settle();
}

}  // namespace
