/*
 * Drives the second generation intro page, its cells and the course page that loads their data,
 * using canned server replies and replaceable page routes. JSON builders at the top make the
 * course, classroom and review records. Tests parse these into bundles for a page, or have the
 * server return them so that the page does its own loading. Replies arrive asynchronously, so
 * tests wait for a visible effect or a recorded request before checking results. The installed
 * routes, recorded requests, status bar style, default locale and data cache outlive a single
 * page, so tests set, clear or restore them in a deliberate order.
 */
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Exam/ExamRoutes.h"
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Explore/TLCourseAboutCell.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLReviewsTime.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "Controllers/Explore/V9TLCIntroViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLDataCache.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Explore/course_test_support.h"
#include "tests/support/Pictures.h"

#include <cmath>
#include <memory>
#include <optional>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using coursetest::str;

// Numbers travel as strings here, as in the other records below. The ids matter to later checks:
// course 7 and teacher 77 reappear in web addresses, and VIP level 2 matches the level that
// courseBundle lists. A parentId of "0" means a course that stands alone, while the "3" passed by
// one case places it in a classroom.
QJsonObject v9Course(const QString& parentId = QStringLiteral("0")) {
    return QJsonObject{{"id", "7"},
                       {"title", "摄影进阶"},
                       {"about", "<p>短介绍</p>"},
                       {"price", "20.00"},
                       {"originPrice", "30.00"},
                       {"discount", "8.00"},
                       {"studentNum", "120"},
                       {"rating", "4"},
                       {"parentId", parentId},
                       {"vipLevelId", "2"},
                       {"middlePicture", "http://127.0.0.1:9/m.png"},
                       {"audiences", QJsonArray{"新手"}},
                       {"teachers", QJsonArray{QJsonObject{{"id", "77"}, {"nickname", "王老师"}}}}};
}

// Membership is expressed only by the presence of the "member" object; a visitor's bundle leaves
// the key out instead of sending an empty one. Parsing goes through the real model code, so a
// bundle here has the same shape as one that came from the server.
std::shared_ptr<V9TLCourseAllData> courseBundle(bool member, QJsonObject course = v9Course()) {
    QJsonObject json{{"course", course},
                     {"vipLevels", QJsonArray{QJsonObject{{"id", "2"}, {"name", "黄金会员"}}}}};
    if (member)
        json.insert("member", QJsonObject{{"id", "1"}, {"courseId", "7"}, {"userId", "41"}});
    std::optional<os::Error> error;
    auto bundle = V9TLCourseAllData::modelFromJSON(json, &error);
    // EXPECT does not stop the function, so a failed parse is reported with its error text and the
    // null bundle still goes back to the caller.
    EXPECT_NE(bundle, nullptr) << (error ? str(error->localizedDescription()) : std::string());
    return bundle;
}

// A headTeacherId of "0" stands for no head teacher, which removes the teachers row from the intro
// page. The zero vipLevelId and empty vipLevels list describe a classroom with no VIP offer.
std::shared_ptr<V9TLClassroomAllData> classroomBundle(bool member, const QString& headTeacherId) {
    QJsonObject json{{"classRoom", QJsonObject{{"id", "8"}, {"title", "摄影班"}, {"price", "0.00"},
                                               {"headTeacherId", headTeacherId}, {"vipLevelId", "0"},
                                               {"middlePicture", "http://127.0.0.1:9/c.png"},
                                               {"service", QJsonArray{QJsonObject{{"fullName", "直播答疑"}}}}}},
                     {"vipLevels", QJsonArray{}}};
    if (member)
        json.insert("member", QJsonObject{{"id", "1"}, {"classroomId", "8"}, {"userId", "41"}});
    std::optional<os::Error> error;
    auto bundle = V9TLClassroomAllData::modelFromJSON(json, &error);
    EXPECT_NE(bundle, nullptr) << (error ? str(error->localizedDescription()) : std::string());
    return bundle;
}

// The first `replies` entries get parentId "9" and count as answers to another review; the rest
// get "0" and are top level. `total` is independent of the list length, which lets a test claim
// that more reviews exist than were sent. For example, (5, 2, 6) gives ids 0 to 4, of which 2, 3
// and 4 are top level, and a total of 6.
std::string mobileReviews(int count, int replies, int total) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)}, {"content", "好"}, {"rating", "5"},
                                {"parentId", i < replies ? "9" : "0"},
                                {"createdTime", "2026-02-01T10:00:00+08:00"},
                                {"user", QJsonObject{{"id", QString::number(300 + i)}, {"nickname", "学员"}}}});
    return QJsonDocument(QJsonObject{{"data", list}, {"total", total}}).toJson().toStdString();
}

class V9IntroPage : public coursetest::CourseTest {
protected:
    // The base fixture is set up first. Both review endpoints then get an empty default answer,
    // because an intro page asks for reviews even in tests that are about something else; a test
    // that needs reviews replaces the reply before it pushes the page.
    void SetUp() override {
        coursetest::CourseTest::SetUp();
        reply("GET", "/mapi_v2/Course/getReviews", mobileReviews(0, 0, 0));
        reply("GET", "/mapi_v2/ClassRoom/getReviews", mobileReviews(0, 0, 0));
        // Starting from a copy of the installed routes keeps the others working while only the
        // chat room route is replaced.
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        // Records the requested room and returns a blank page, so the test can inspect what was
        // asked for without a real chat screen. The lambda captures the fixture, so it must not
        // stay installed after the test ends.
        routes.makeChatRoomPage = [this](std::shared_ptr<TLChatRoomData> room) -> os::ViewController* {
            chatRooms_.append(room);
            return new os::ViewController;
        };
        // install() hands back the routes it replaces, and these are what TearDown puts back.
        saved_ = tltest::PageRoutes::install(routes);
    }
    void TearDown() override {
        // Restored before the base teardown, while the fixture captured by the chat room route
        // still exists.
        tltest::PageRoutes::install(std::move(saved_));
        coursetest::CourseTest::TearDown();
    }
    tltest::PageRoutes saved_;
    // Rooms gather in the order they were opened, so a test that opens two finds the second at
    // index 1.
    QList<std::shared_ptr<TLChatRoomData>> chatRooms_;
};

// Membership removes the VIP row and the price header and brings in the study room button. The
// button also needs a course outside any classroom: with parentId "3" a member gets neither header
// nor button. A classroom without a head teacher loses its teachers row but keeps the button.
TEST_F(V9IntroPage, RowsPriceHeaderAndStudyRoomFollowTheBundleAndMembership) {
    struct Case {
        const char* name;
        // A factory instead of a ready page, so that each page is built inside its own iteration,
        // under that case's trace.
        std::function<V9TLCIntroViewController*()> make;
        QStringList rows;
        bool priceHeader;
        bool studyRoom;
    };
    const Case cases[] = {
        {"course, visitor", [] { return V9TLCIntroViewController::initWithCourseAllData(courseBundle(false)); },
         {"V9TLCIntroTitleCell", "V9TLCIntroVipCell", "V9TLCIntroSuitableCell", "V9TLCIntroTeachersCell",
          "V9TLCIntroMembersCell", "V9TLCIntroReviewsViewCell"},
         true, false},
        {"course, member", [] { return V9TLCIntroViewController::initWithCourseAllData(courseBundle(true)); },
         {"V9TLCIntroTitleCell", "V9TLCIntroSuitableCell", "V9TLCIntroTeachersCell", "V9TLCIntroMembersCell",
          "V9TLCIntroReviewsViewCell"},
         false, true},
        {"course of a classroom, member",
         [] { return V9TLCIntroViewController::initWithCourseAllData(courseBundle(true, v9Course("3"))); },
         {"V9TLCIntroTitleCell", "V9TLCIntroSuitableCell", "V9TLCIntroTeachersCell", "V9TLCIntroMembersCell",
          "V9TLCIntroReviewsViewCell"},
         false, false},
        {"classroom without head teacher, member",
         [] { return V9TLCIntroViewController::initWithClassroomAllData(classroomBundle(true, "0")); },
         {"V9TLCIntroTitleCell", "V9TLCIntroSuitableCell", "V9TLCIntroMembersCell", "V9TLCIntroReviewsViewCell"},
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V9TLCIntroViewController* page = push(c.make());
        EXPECT_EQ(page->rowIdentifiers(), c.rows);
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), c.rows.size());
        // The cast gives null both for a missing header and for one of another type, so a single
        // comparison covers the two.
        EXPECT_EQ(dynamic_cast<V9TLCIntroPriceHeaderView*>(page->tableView()->tableHeaderView()) != nullptr,
                  c.priceHeader);
        // The button's visibility and its layout constraint are separate states that have to
        // change together; a constraint left active under a hidden button would keep affecting the
        // layout.
        EXPECT_EQ(!page->studyRoomButton()->hidden(), c.studyRoom);
        EXPECT_EQ(page->studyRoomConstraintActive(), c.studyRoom);
        // The page is popped without animation and pending events are run, so the next case starts
        // from the same navigation stack.
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// The current price has a space after the yen sign and the struck list price has none; the
// expected strings depend on this difference.
TEST_F(V9IntroPage, ThePriceHeaderShowsFreeOrTheStruckListPrice) {
    V9TLCIntroPriceHeaderView header(os::Rect(0, 0, 375, 64));
    auto course = V9TLCourseData::modelFromJSON(v9Course());
    header.setCourseData(course);
    EXPECT_EQ(str(header.currentPriceLabel()->text()), "¥ 20.00");
    EXPECT_FALSE(header.originPriceLabel()->hidden());
    EXPECT_EQ(str(header.originPriceLabel()->text()), "¥30.00");
    // The header shares this course object, so editing it in place is enough to change its data.
    // The labels are rewritten only when configuerView() runs again, hence the explicit call
    // below.
    course->price = QStringLiteral("0.00");
    course->discount = QStringLiteral("10.00");
    header.configuerView();
    EXPECT_EQ(str(header.currentPriceLabel()->text()), "免费");
    EXPECT_EQ(header.currentPriceLabel()->textColor(), os::rgb(255, 114, 0));
    EXPECT_TRUE(header.originPriceLabel()->hidden());
}

// The room takes its id, title and picture from the bundle, and its type tells courses from
// classrooms. That type matters because course and classroom ids are separate number series that
// could coincide.
TEST_F(V9IntroPage, TheStudyRoomOpensTheMappedGroupChat) {
    V9TLCIntroViewController* page = push(V9TLCIntroViewController::initWithCourseAllData(courseBundle(true)));
    page->studyRoomButtonClicked();
    toolstest::drainEvents();
    ASSERT_EQ(chatRooms_.size(), 1);
    EXPECT_EQ(str(chatRooms_[0]->chatRoomIdentifier), "7");
    EXPECT_EQ(str(chatRooms_[0]->type), "course");
    EXPECT_EQ(str(chatRooms_[0]->title), "摄影进阶");
    EXPECT_EQ(str(chatRooms_[0]->picture), "http://127.0.0.1:9/m.png");
    // One page was already on the stack; the intro page and the chat room opened from it make
    // three.
    EXPECT_EQ(navigation_->viewControllers().size(), 3);

    // Pushed on top of the first chat room. The recorded list is not cleared, so the classroom's
    // room is expected as the second entry.
    V9TLCIntroViewController* classroom =
        push(V9TLCIntroViewController::initWithClassroomAllData(classroomBundle(true, "90")));
    classroom->studyRoomButtonClicked();
    toolstest::drainEvents();
    ASSERT_EQ(chatRooms_.size(), 2);
    EXPECT_EQ(str(chatRooms_[1]->type), "classroom");
    EXPECT_EQ(str(chatRooms_[1]->chatRoomIdentifier), "8");
}

TEST_F(V9IntroPage, RowTapsOpenTheirRoutesAndTheVipListAsksForALogin) {
    V9TLCIntroViewController* page = push(V9TLCIntroViewController::initWithCourseAllData(courseBundle(false)));
    // Finds the row through its identifier instead of a fixed index, because the rows present
    // depend on the bundle. An identifier that is not on the page would give row -1, so the bundle
    // must be one that shows the row.
    auto tap = [&](const QString& identifier) {
        page->didSelectRowAtIndexPath(page->tableView(),
                                      os::IndexPath{0, int(page->rowIdentifiers().indexOf(identifier))});
        toolstest::drainEvents();
    };
    tap(QStringLiteral("V9TLCIntroMembersCell"));
    EXPECT_EQ(topWebAddress(), schoolBase() + "/mobile/main#/studentlist/course/7");
    navigation_->popViewControllerAnimated(false);
    // The 77 in the address is the id of the only teacher in v9Course.
    tap(QStringLiteral("V9TLCIntroTeachersCell"));
    EXPECT_EQ(topWebAddress(), schoolBase() + "/mobile/main#/userinfo/77");
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();
    // Logged out: the login page instead of the VIP list.
    tap(QStringLiteral("V9TLCIntroVipCell"));
    // The login page is presented over the stack, not pushed onto it, so the intro page remains
    // the top page.
    EXPECT_EQ(topPage(), page);
    EXPECT_NE(navigation_->presentedViewController(), nullptr);
    // The login page has to go before the second tap, which repeats the same action with a user
    // logged in and is expected to push the VIP list.
    navigation_->dismissViewControllerAnimated(false);
    toolstest::drainEvents();
    logIn();
    tap(QStringLiteral("V9TLCIntroVipCell"));
    EXPECT_EQ(topWebAddress(), schoolBase() + "/mobile/main#/viplist");
}

// Title row.

TEST_F(V9IntroPage, ExcerptsKeepFiftyCharactersAndCutLongerOnesWithoutSplittingACharacter) {
    // Tests both sides of the limit: 50 characters come back unchanged, while 51 are cut to 45
    // plus the two-character ellipsis, 47 in all. The spaces inside the second paragraph check
    // that trimming happens before counting.
    const QString fifty = QString(50, QLatin1Char('a'));
    const QString fiftyOne = QString(51, QLatin1Char('a'));
    EXPECT_EQ(V9TLCIntroTitleCell::excerptOfDescription("<p>" + fifty + "</p>"), fifty);
    EXPECT_EQ(V9TLCIntroTitleCell::excerptOfDescription("<p> " + fiftyOne + " </p>"),
              QString(45, QLatin1Char('a')) + QStringLiteral("……"));
    // 51 characters outside the basic plane: 45 whole characters stay.
    QString faces;
    // Each face takes two UTF-16 units in a QString, so this string has 51 characters but a size()
    // of 102. A cut that counted units would keep only 22 faces and half of another.
    for (int i = 0; i < 51; ++i)
        faces += QString::fromUcs4(U"\U0001F600", 1);
    const QString cut = V9TLCIntroTitleCell::excerptOfDescription(faces);
    // 45 faces plus the two ellipsis characters, counted as whole code points.
    EXPECT_EQ(cut.toUcs4().size(), 47);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("……")));
    // The result has 92 units, 90 for the faces and 2 for the ellipsis. Index 89 is therefore the
    // last unit of the 45th face, and a high surrogate there would mean that its second half was
    // lost.
    EXPECT_FALSE(cut.at(cut.size() - 3).isHighSurrogate());
}

// The description is three characters once its tags are gone, far below the 50 limit. With nothing
// to expand, the cell shows no button, sets no fixed height, ignores touches on the text and
// leaves no gap beneath it.
TEST_F(V9IntroPage, AShortDescriptionShowsWholeWithNoExpandControl) {
    auto course = V9TLCourseData::modelFromJSON(v9Course());
    V9TLCIntroTitleCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 200));
    cell.setCourseData(course);
    // The text is prepared after setCourseData() returns, so the view state is meaningful only
    // once the attributed string exists.
    ASSERT_TRUE(tltest::waitUntil([&] { return cell.aboutAttributedString().has_value(); }));
    EXPECT_TRUE(cell.expandButton()->hidden());
    EXPECT_EQ(cell.aboutViewHeightConstraint(), nullptr);
    EXPECT_FALSE(cell.courseAboutView()->userInteractionEnabled());
    EXPECT_EQ(cell.aboutViewBottomConstraint()->constant(), 0);
}

TEST_F(V9IntroPage, ALongDescriptionTogglesBetweenExcerptAndWholeAndSizesItsPictures) {
    const QByteArray png = tltest::pngOf(200, 100);
    server_.setReply("GET", "/files/about.png", 200, png.toStdString(), "image/png");
    // Sent with status 200 and an image type, so the download succeeds and only the decoding
    // fails.
    server_.setReply("GET", "/files/broken.png", 200, "not an image", "image/png");
    // Sixty characters per paragraph puts even the first one over the 50 limit, so the collapsed
    // excerpt is its first 45 characters.
    const QString text = QString(60, QChar(0x8BFE));
    QJsonObject json = v9Course();
    // The template puts no slash between the server address and "files", so it relies on
    // urlString() ending in one.
    json.insert("about", QStringLiteral("<p>%1</p><p>%1</p><p>%1</p><img src=\"%2files/about.png\">"
                                        "<img src=\"%2files/broken.png\" width=\"20\">")
                             .arg(text, server_.urlString()));
    auto course = V9TLCourseData::modelFromJSON(json);
    V9TLCIntroTitleCell cell;
    cell.setFrame(os::Rect(0, 0, 375, 200));
    int expands = 0;
    // Counts the notices to the owner of the cell, which needs to know when the row's height
    // changes. It is set before the data so that an early notice would be counted too.
    cell.expandView = [&] { ++expands; };
    cell.setCourseData(course);
    ASSERT_TRUE(tltest::waitUntil([&] { return cell.aboutAttributedString().has_value(); }));
    const auto attachments = cell.aboutAttributedString()->attachments();
    ASSERT_EQ(attachments.size(), 2u);
    // The width comes from the screen, less 50 and truncated to a whole number, and not from the
    // cell's 375 wide frame. The height keeps the picture's 200 to 100 proportion: on a screen 375
    // wide that gives 325 by 162.5.
    const double width = std::trunc(os::Screen::main().bounds().width() - 50);
    EXPECT_EQ(attachments[0]->displaySize.width, width);
    EXPECT_EQ(attachments[0]->displaySize.height, width / 200 * 100);
    // The picture that does not decode keeps the renderer's size.
    const auto rendered = TLCourseAboutCell::descriptionText(course->about).attachments();
    ASSERT_EQ(rendered.size(), 2u);
    EXPECT_EQ(attachments[1]->displaySize.width, rendered[1]->displaySize.width);
    EXPECT_EQ(attachments[1]->displaySize.height, rendered[1]->displaySize.height);
    // Scaling by the proportions of a picture with no decoded size would divide by zero and give
    // an infinite or undefined height, which would break the layout.
    EXPECT_TRUE(std::isfinite(attachments[1]->displaySize.height));
    // Collapsed: the excerpt.
    EXPECT_FALSE(cell.isExpand());
    EXPECT_FALSE(cell.expandButton()->hidden());
    EXPECT_EQ(cell.courseAboutView()->attributedString().string(), text.left(45) + QStringLiteral("……"));
    cell.expandButtonClicked();
    EXPECT_TRUE(cell.isExpand());
    EXPECT_EQ(expands, 1);
    // The whole text decides its own height, so the constraint for the collapsed state has to be
    // gone while expanded.
    EXPECT_EQ(cell.aboutViewHeightConstraint(), nullptr);
    // Two paragraphs joined by a line break can occur only in the whole text, since the excerpt
    // ends inside the first paragraph.
    EXPECT_TRUE(cell.courseAboutView()->attributedString().string().contains(text + QChar('\n') + text));
    cell.expandButtonClicked();
    EXPECT_FALSE(cell.isExpand());
    // Collapsing again must bring back both the height constraint and the excerpt.
    EXPECT_NE(cell.aboutViewHeightConstraint(), nullptr);
    EXPECT_EQ(cell.courseAboutView()->attributedString().string(), text.left(45) + QStringLiteral("……"));
}

// Reviews block.

TEST_F(V9IntroPage, TheReviewsBlockListsTopLevelReviewsAndLinksToAllOfThem) {
    // Three numbers are kept apart here: rows count only top level reviews, the title shows the
    // server's total, and the link to all reviews appears when that total exceeds the number
    // received. With five received and two of them replies there are 3 rows; a total of 5 shows no
    // link although only 3 are visible, and a total of 6 does. A failed request looks the same as
    // an empty list.
    struct Case {
        const char* name;
        std::string reply;
        int rows;
        bool more;
        bool empty;
        const char* title;
    };
    const Case cases[] = {
        {"five with two replies, total 5", mobileReviews(5, 2, 5), 3, false, false, "课程评价（5）"},
        {"five with two replies, total 6", mobileReviews(5, 2, 6), 3, true, false, "课程评价（6）"},
        {"none", mobileReviews(0, 0, 0), 0, false, true, "课程评价（0）"},
        {"failed", R"({"error":{"code":500,"message":"坏了"}})", 0, false, true, "课程评价（0）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the earlier cases' requests, so that front() below is the one sent by this cell.
        server_.clearRequests();
        reply("GET", "/mapi_v2/Course/getReviews", c.reply);
        V9TLCIntroReviewsViewCell cell;
        cell.setFrame(os::Rect(0, 0, 375, 300));
        // Setting the course is what starts the request, so the canned reply must already be in
        // place.
        cell.setCourseData(V9TLCourseData::modelFromJSON(v9Course()));
        ASSERT_TRUE(waitForRequest("GET", "/mapi_v2/Course/getReviews"));
        // The title stays blank until the answer has been handled, including a failed one, which
        // makes it the sign that the other views are up to date.
        ASSERT_TRUE(tltest::waitUntil([&] { return !cell.titleLabel()->text().isEmpty(); }));
        const demo::RecordedRequest sent = server_.requestsTo("GET", "/mapi_v2/Course/getReviews").front();
        EXPECT_EQ(sent.queryValue("courseId"), "7");
        EXPECT_EQ(sent.queryValue("limit"), "5");
        EXPECT_EQ(sent.queryValue("start"), "0");
        EXPECT_EQ(str(cell.titleLabel()->text()), c.title);
        EXPECT_EQ(cell.reviewsArray().size(), c.rows);
        EXPECT_EQ(cell.tableView()->hidden(), c.empty);
        EXPECT_EQ(!cell.moreButton()->hidden(), c.more);
        EXPECT_EQ(!cell.emptyPlaceHolderLabel()->hidden(), c.empty);
        EXPECT_EQ(!cell.emptyPlaceHolderImageVIew()->hidden(), c.empty);
        // The row count is checked only when the table is visible; otherwise the placeholder
        // stands in for it.
        if (!c.empty) {
            EXPECT_EQ(cell.tableView()->numberOfRowsInSection(0), c.rows);
        }
    }
}

TEST_F(V9IntroPage, TheAllReviewsLinkOpensTheSecondGenerationList) {
    // Five received out of a total of 9 makes the link to all reviews appear. This replaces the
    // empty default from SetUp and must come before the page is pushed, since the reviews cell
    // sends its request from there.
    reply("GET", "/mapi_v2/Course/getReviews", mobileReviews(5, 0, 9));
    V9TLCIntroViewController* page = push(V9TLCIntroViewController::initWithCourseAllData(courseBundle(true)));
    // The table is laid out first, so that the cell lookup below has a cell to return. The reviews
    // block is the last row in each of the row lists checked above, hence size() - 1.
    page->tableView()->layoutIfNeeded();
    auto* block = dynamic_cast<V9TLCIntroReviewsViewCell*>(
        page->tableView()->cellForRowAtIndexPath(os::IndexPath{0, int(page->rowIdentifiers().size()) - 1}));
    ASSERT_NE(block, nullptr);
    // The link is hidden until the reply has been handled, so the tap has to wait for it.
    ASSERT_TRUE(tltest::waitUntil([&] { return !block->moreButton()->hidden(); }));
    block->moreButtonClicked();
    toolstest::drainEvents();
    auto* all = qobject_cast<V9TLReviewsViewController*>(topPage());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(str(all->courseId()), "7");
}

TEST_F(V9IntroPage, ReviewRowsShowHowLongAgoOnTheManualClock) {
    // The short time format and the word "Yesterday" depend on the default locale, so it is fixed
    // before any text is produced.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Uses the same clock as the code under test, so "now" and "a day ago" are exact whatever the
    // real time is.
    const QDateTime now = NSDateReviews::currentDate();
    struct Case {
        const char* name;
        QDateTime written;
        // A predicate, because today's row must equal the short time exactly, while yesterday's is
        // checked only by its leading word.
        std::function<bool(const QString&)> check;
    };
    const QString shortTime = QLocale().toString(now.toLocalTime().time(), QLocale::ShortFormat);
    const Case cases[] = {
        {"just now", now, [&](const QString& t) { return t == shortTime; }},
        {"a day ago", now.addDays(-1), [](const QString& t) { return t.startsWith(QStringLiteral("Yesterday ")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto review = std::make_shared<V9TLReviewsData>();
        // Writes the same instant with a +08:00 offset (8 * 3600 = 28800 seconds), so 02:00 UTC is
        // written as 10:00+08:00. The row has to convert it back to local time to match.
        review->createdTime = c.written.toOffsetFromUtc(8 * 3600).toString(Qt::ISODate);
        review->parentId = QStringLiteral("0");
        V9TLCIntroReviewsCell row;
        row.setReviewsData(review);
        EXPECT_TRUE(c.check(row.timeLabel()->text())) << str(row.timeLabel()->text());
    }
    // The default locale belongs to the whole process, so it is set to C for the tests that
    // follow. The loop uses only EXPECT, so a failed check does not skip this line.
    QLocale::setDefault(QLocale::c());
}

}  // namespace

namespace {

// Second generation course page.

class V9CoursePage : public coursetest::CourseTest {
protected:
    // The page loads its own bundle here, so the replies stand for the server's records. Neither
    // bundle has a "member" object, which makes the user a visitor in both, and the review replies
    // serve the intro tab.
    void SetUp() override {
        coursetest::CourseTest::SetUp();
        reply("GET", "/mapi_v2/Course/getReviews", mobileReviews(0, 0, 0));
        reply("GET", "/mapi_v2/ClassRoom/getReviews", mobileReviews(0, 0, 0));
        const QJsonObject bundle{{"course", v9Course()}, {"vipLevels", QJsonArray{}}};
        reply("POST", "/mapi_v2/Course/getCourse", QJsonDocument(bundle).toJson().toStdString());
        const QJsonObject room{{"classRoom", QJsonObject{{"id", "8"}, {"title", "摄影班"}, {"price", "0.00"}}},
                               {"vipLevels", QJsonArray{}}};
        reply("*", "/mapi_v2/ClassRoom/getClassRoom", QJsonDocument(room).toJson().toStdString());
    }
};

// The same life cycle is checked for the three ways of constructing the page: from a first
// generation record, a second generation course and a classroom. Each starts with just an id, and
// the rest comes from the server.
TEST_F(V9CoursePage, TheBundleComesWithTheTokenAndReloadsOnCourseDeleteOutWhileThePageLives) {
    logIn();
    struct Case {
        const char* name;
        std::function<V9TLCourseViewController*()> make;
        std::string path;
        std::string idKey, id;
    };
    const Case cases[] = {
        {"course from a first generation record",
         [] {
             auto course = std::make_shared<TLCourseData>();
             course->courseId = QStringLiteral("7");
             return new V9TLCourseViewController(course);
         },
         "/mapi_v2/Course/getCourse", "courseId", "7"},
        {"course",
         [] { return new V9TLCourseViewController(V9TLCourseData::modelFromJSON(QJsonObject{{"id", "7"}})); },
         "/mapi_v2/Course/getCourse", "courseId", "7"},
        {"classroom",
         [] {
             auto classroom = std::make_shared<V9TLClassroomData>();
             classroom->classroomIdentifier = QStringLiteral("8");
             return new V9TLCourseViewController(classroom);
         },
         "/mapi_v2/ClassRoom/getClassRoom", "id", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.clearRequests();
        // The style is changed after construction to show that the page remembers the one in force
        // when it was created, not the current one.
        os::StatusBar::shared().setStyle(os::StatusBarStyle::Default);
        V9TLCourseViewController* page = c.make();
        os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
        EXPECT_EQ(page->preferredStatusBarStyle(), os::StatusBarStyle::Default);
        // Allows time for a stray request: creating the page must send nothing, and loading starts
        // once it is pushed.
        tltest::settle();
        EXPECT_TRUE(server_.requestsTo("*", c.path).empty());
        push(page);
        ASSERT_TRUE(tltest::waitUntil([&] { return server_.requestsTo("*", c.path).size() == 1; }));
        const demo::RecordedRequest sent = server_.requestsTo("*", c.path).front();
        EXPECT_EQ(sent.header("token"), kUserToken);
        // The id may travel in the form body or in the query, so either place is accepted.
        EXPECT_TRUE(sent.formValue(c.idKey) == c.id || sent.queryValue(c.idKey) == c.id) << sent.body;
        // A page fills only the bundle of its own kind, so the course or the classroom one is
        // enough.
        ASSERT_TRUE(tltest::waitUntil([&] { return page->courseAllData() || page->classroomAllData(); }));
        // The intro tab shows the bundle.
        ASSERT_TRUE(tltest::waitUntil([&] { return page->introViewController() != nullptr; }));
        EXPECT_TRUE(page->introViewController()->courseAllData() || page->introViewController()->classroomAllData());

        // The notification makes a living page fetch its bundle again, which raises the count from
        // 1 to 2.
        os::NotificationCenter::defaultCenter().post(TLCourseViewController::kCourseDeleteOutNotification);
        ASSERT_TRUE(tltest::waitUntil([&] { return server_.requestsTo("*", c.path).size() == 2; }));
        // QPointer turns null when the page is destroyed, which shows that popping really frees it
        // and that nothing, such as the notification observer, keeps it alive.
        QPointer<V9TLCourseViewController> gone(page);
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
        tltest::settle();
        EXPECT_TRUE(gone.isNull());
        // Posted once more with the page gone: the count staying at 2 shows that the observer went
        // with it.
        os::NotificationCenter::defaultCenter().post(TLCourseViewController::kCourseDeleteOutNotification);
        tltest::settle();
        EXPECT_EQ(server_.requestsTo("*", c.path).size(), 2u);
    }
}

TEST_F(V9CoursePage, TheQuestionsTabIsMadeByTheThreadsScreensWithThePagesCourseAndMembership) {
    tltest::PageRoutes routes = tltest::PageRoutes::installed();
    std::optional<tltest::PageRoutes::ThreadsTab> asked;
    // Keeps a copy of the request, callback included, for checking after the tab is made. The
    // lambda refers to a local variable, so the earlier routes are put back before the test ends.
    routes.makeThreadsTab = [&asked](const tltest::PageRoutes::ThreadsTab& tab) -> os::ViewController* {
        asked = tab;
        return new os::ViewController;
    };
    const tltest::PageRoutes before = tltest::PageRoutes::install(routes);
    V9TLCourseViewController* page =
        push(new V9TLCourseViewController(V9TLCourseData::modelFromJSON(QJsonObject{{"id", "7"}})));
    // The tab's course title comes from the loaded bundle, so the tab is built only after the
    // bundle has arrived.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->courseAllData() != nullptr; }));
    page->setClassroomTitle(QStringLiteral("周末班"));
    // The returned tab is never added to the page here, so the test owns it and frees it.
    std::unique_ptr<os::ViewController> questions(page->setupDetailView());
    // Restored ahead of the assertions, because a failed ASSERT returns at once and would leave
    // the local lambda installed.
    tltest::PageRoutes::install(before);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(str(asked->courseId), "7");
    EXPECT_TRUE(asked->classroomId.isEmpty());
    // False because the bundle from SetUp carries no membership.
    EXPECT_FALSE(asked->joined);
    EXPECT_EQ(asked->courseTitle, page->courseAllData()->course->title);
    EXPECT_EQ(asked->classroomTitle, QStringLiteral("周末班"));
    ASSERT_TRUE(asked->scrolled);
    // The tab reports scrolling back through this callback, and the page answers by raising its
    // content.
    asked->scrolled(true);
    EXPECT_TRUE(page->isContentRaised());
}

TEST_F(V9CoursePage, WithoutTheThreadsScreensTheQuestionsTabIsAnEmptyPage) {
    tltest::PageRoutes routes = tltest::PageRoutes::installed();
    // A null route stands for an app without the threads feature; the page must still get a
    // controller to show instead of a null one.
    routes.makeThreadsTab = nullptr;
    const tltest::PageRoutes before = tltest::PageRoutes::install(routes);
    V9TLCourseViewController* page =
        push(new V9TLCourseViewController(V9TLCourseData::modelFromJSON(QJsonObject{{"id", "7"}})));
    std::unique_ptr<os::ViewController> questions(page->setupDetailView());
    tltest::PageRoutes::install(before);
    EXPECT_NE(questions, nullptr);
}

TEST_F(V9CoursePage, ALessonsHomeworkAndExerciseAreKeptAndSetTheirRedDots) {
    logIn();
    installExamRoutes();
    // A lesson the school answers with an empty body: no task, no error.
    reply("GET", "/api/homework/603", "");
    reply("GET", "/api/exercise/603", "");
    // Held by a shared pointer, so a reply that arrives late still has somewhere valid to write,
    // even for a question nobody waits on any more.
    struct Outcome {
        bool called = false;
        std::optional<os::Error> error;
    };
    V9TLCourseViewController* page =
        push(new V9TLCourseViewController(V9TLCourseData::modelFromJSON(QJsonObject{{"id", "1"}})));
    // Returns at once with an outcome that is filled in later; callers wait on `called`. The check
    // inside catches a completion that runs once for homework and again for exercise.
    const auto ask = [&](const char* lesson) {
        auto outcome = std::make_shared<Outcome>();
        page->homeworkAndexerciseWithLessonId(QString::fromLatin1(lesson), [outcome](std::optional<os::Error> error) {
            EXPECT_FALSE(outcome->called) << "called twice";
            outcome->called = true;
            outcome->error = std::move(error);
        });
        return outcome;
    };
    // A null record and one of another type both read as "none", so the checks below can compare
    // plain strings.
    const auto titleOf = [](const std::shared_ptr<TLBaseModel>& record) {
        auto description = std::dynamic_pointer_cast<V9TLDescriptionData>(record);
        return description ? str(description->lessonTitle) : std::string("none");
    };

    // Lesson 601 holds course 1's homework (task 7) and exercise (task 8).
    auto both = ask("601");
    ASSERT_TRUE(tltest::waitUntil([&] { return both->called; }));
    EXPECT_FALSE(both->error);
    EXPECT_EQ(titleOf(page->homeworkDescription()), "第一课 作业");
    EXPECT_EQ(titleOf(page->exerciseDescription()), "第一课 练习");
    EXPECT_TRUE(V9TLCourseViewController::homeworkMaskRed(QStringLiteral("601")));
    EXPECT_TRUE(V9TLCourseViewController::exerciseMaskRed(QStringLiteral("601")));
    for (const char* path : {"/api/homework/601", "/api/exercise/601"}) {
        const auto sent = server_.requestsTo("GET", path);
        ASSERT_EQ(sent.size(), 1u) << path;
        EXPECT_EQ(sent[0].rawQuery, "_idType=lesson");
        EXPECT_EQ(sent[0].header("X-AUTH-TOKEN"), kUserToken);
    }
    // The dots are cached per school, with the host name at the end of the key, as a map from
    // lesson id to true.
    const QString host = QUrl(schoolBase()).host();
    EXPECT_EQ(TLDataCache::sharedCache()->cachedDataWithKey(QStringLiteral("homeworkMaskRed") + host).toMap(),
              (QVariantMap{{QStringLiteral("601"), true}}));

    // The school says lesson 603 has none: the dots go off. A failed request
    // (lesson 42 is unknown) reports its error and leaves the dot as it was.
    const QString lesson603 = QStringLiteral("603");
    // Lights the exercise dots of 603 and 42 by hand, so that one can be seen going off and the
    // other staying on.
    TLDataCache::sharedCache()->cacheData(QVariantMap{{lesson603, true}, {QStringLiteral("42"), true}},
                                          QStringLiteral("exerciseMaskRed") + host);
    auto none = ask("603");
    ASSERT_TRUE(tltest::waitUntil([&] { return none->called; }));
    EXPECT_FALSE(none->error);
    // Lesson 601's records from the earlier question must not linger once 603 turns out to have
    // none.
    EXPECT_EQ(titleOf(page->homeworkDescription()), "none");
    EXPECT_EQ(titleOf(page->exerciseDescription()), "none");
    EXPECT_FALSE(V9TLCourseViewController::homeworkMaskRed(lesson603));
    EXPECT_FALSE(V9TLCourseViewController::exerciseMaskRed(lesson603));
    auto failed = ask("42");
    ASSERT_TRUE(tltest::waitUntil([&] { return failed->called; }));
    EXPECT_TRUE(failed->error);
    EXPECT_TRUE(V9TLCourseViewController::exerciseMaskRed(QStringLiteral("42")));
    // Updating one lesson's dot must leave the other lessons' entries in the map intact.
    EXPECT_TRUE(V9TLCourseViewController::homeworkMaskRed(QStringLiteral("601")));

    // Replies for a lesson asked before the latest one are dropped.
    auto earlier = ask("601");
    auto latest = ask("603");
    ASSERT_TRUE(tltest::waitUntil([&] { return latest->called; }));
    // The first request for 601 came from the opening question, so a second one proves that the
    // outdated question did reach the server. Its completion is still never called, and the
    // records stay those of lesson 603.
    ASSERT_TRUE(waitForRequest("GET", "/api/homework/601", 2));
    EXPECT_FALSE(earlier->called);
    EXPECT_EQ(titleOf(page->homeworkDescription()), "none");

    // With no route to the exams feature the page reports it.
    tltest::PageRoutes::install(tltest::PageRoutes());
    // There is nothing to wait for without a route, so the completion must already have run when
    // ask() returns.
    auto unrouted = ask("601");
    ASSERT_TRUE(unrouted->called);
    ASSERT_TRUE(unrouted->error);
    EXPECT_EQ(unrouted->error->code(), TLPageRouter::kTLPageRouterNoRouteError);
}

}  // namespace
