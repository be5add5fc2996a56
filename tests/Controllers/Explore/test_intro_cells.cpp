/*
 * Fills the rows of a course's, plan's or classroom's introduction with small records and reads
 * back what their labels, buttons and pictures show. Most rows do their work inside the setter, so
 * they can be checked right after it. The members row sends a request from its setter and the
 * description row finishes its text later, so those tests wait for the result. School-wide
 * options, the student count and the membership levels, come from the shared TLConfig and have to
 * be set before a cell is filled.
 */
#include "Controllers/Explore/TLCIntroMembersCell.h"
#include "Controllers/Explore/TLCIntroSuitableCell.h"
#include "Controllers/Explore/TLCIntroTeachersCell.h"
#include "Controllers/Explore/TLCIntroTitleCell.h"
#include "Controllers/Explore/TLCIntroVipCell.h"
#include "Controllers/Explore/TLCourseAboutCell.h"
#include "Controllers/Explore/TLServiceCell.h"
#include "Models/TLCourseSettingData.h"
#include "Models/TLVipLevelData.h"
#include "os/ui/Button.h"
#include "os/ui/Image.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using coursetest::str;

class IntroCells : public coursetest::CourseTest {
protected:
    // Takes effect on cells filled afterwards; a cell already filled is not told of the change.
    void showStudentNumbers(const char* flag) {
        auto settings = std::make_shared<TLCourseSettingData>();
        settings->showStudentNumEnabled = QString::fromLatin1(flag);
        TLConfig::sharedConfig()->setCourseSetting(settings);
    }
    // Looks at the first character only, which is enough for a price struck through as a whole. An
    // empty text counts as not struck, and the length check keeps attributesAt(0) from being asked
    // about a character that isn't there.
    static bool struckThrough(const os::Label* label) {
        const os::AttributedString text = label->attributedText();
        return text.length() > 0 && text.attributesAt(0).strikethroughStyle == os::UnderlineStyle::Single;
    }
};

// The list prices are fixed at 50.00 to 80.00, above or around the selling prices of the cases. A
// missing list price is therefore due to the discount passed in and not to a missing value.
std::shared_ptr<TLCourseInfoData> courseSet(const char* minPrice, const char* maxPrice, const char* discount) {
    auto set = std::make_shared<TLCourseInfoData>();
    set->title = QStringLiteral("摄影入门");
    set->rating = QStringLiteral("4.5");
    set->studentNum = QStringLiteral("12");
    set->minCoursePrice = QString::fromLatin1(minPrice);
    set->maxCoursePrice = QString::fromLatin1(maxPrice);
    set->minOriginPrice = QStringLiteral("50.00");
    set->maxOriginPrice = QStringLiteral("80.00");
    set->discount = QString::fromLatin1(discount);
    return set;
}

// One table for all three kinds of record. Each case fills a new cell through its own setter, and
// the same checks then read the price, its colour, the list price and the discount tag.
TEST_F(IntroCells, TitleRowPricesByRecord) {
    struct Case {
        const char* name;
        std::function<void(TLCIntroTitleCell&)> fill;
        const char* price;
        bool orange;
        bool listPriceShown;
        const char* listPrice;
    };
    // A plan has a single price and a single list price, and says in a field of its own whether it
    // is free.
    auto plan = [](const char* price, const char* origin, const char* isFree) {
        auto p = std::make_shared<TLCProjectData>();
        p->title = QStringLiteral("基础计划");
        p->price = QString::fromLatin1(price);
        p->originPrice = QString::fromLatin1(origin);
        p->isFree = QString::fromLatin1(isFree);
        return p;
    };
    auto classroom = [](const char* price) {
        auto c = std::make_shared<TLClassroomData>();
        c->title = QStringLiteral("摄影班");
        c->price = QString::fromLatin1(price);
        return c;
    };
    // For a course set the discount decides: "10.00" shows no list price although 30.00 is below
    // 50.00, "8.00" does. For a plan the two prices are compared: 20.00 against 20.00 shows
    // nothing, against 40.00 it shows "¥40.00", even when the plan is free. Course set prices
    // become a range only if lowest and highest differ.
    const Case cases[] = {
        {"course set, one price", [](auto& c) { c.setCourseData(courseSet("30.00", "30.00", "10.00")); }, "¥ 30.00",
         false, false, ""},
        {"course set, a range, discounted",
         [](auto& c) { c.setCourseData(courseSet("30.00", "60.00", "8.00")); }, "¥ 30.00-60.00", false, true,
         "¥50.00-80.00"},
        {"course set, free", [](auto& c) { c.setCourseData(courseSet("0.00", "0.00", "10.00")); }, "免费", true, false,
         ""},
        {"classroom priced", [&](auto& c) { c.setClassroomData(classroom("99.00")); }, "¥ 99.00", false, false, ""},
        {"classroom free", [&](auto& c) { c.setClassroomData(classroom("0.00")); }, "免费", true, false, ""},
        {"plan, same list price", [&](auto& c) { c.setProjectInfo(plan("20.00", "20.00", "0")); }, "¥ 20.00", false,
         false, ""},
        {"plan, discounted", [&](auto& c) { c.setProjectInfo(plan("20.00", "40.00", "0")); }, "¥ 20.00", false, true,
         "¥40.00"},
        {"plan, free", [&](auto& c) { c.setProjectInfo(plan("0.00", "40.00", "1")); }, "免费", true, true, "¥40.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLCIntroTitleCell cell;
        c.fill(cell);
        EXPECT_EQ(str(cell.priceLabel()->text()), c.price);
        // Compares both ways: a free record must be orange, and a priced one must not be.
        EXPECT_EQ(cell.priceLabel()->textColor() == os::rgb(255, 114, 0), c.orange);
        EXPECT_EQ(!cell.originalPrice()->hidden(), c.listPriceShown);
        // The discount tag and the list price appear and vanish together.
        EXPECT_EQ(!cell.discountTag()->hidden(), c.listPriceShown);
        if (c.listPriceShown) {
            EXPECT_EQ(str(cell.originalPrice()->text()), c.listPrice);
            EXPECT_TRUE(struckThrough(cell.originalPrice()));
        }
    }
}

TEST_F(IntroCells, TitleRowShowsTitleRatingAndStudentsOnlyWhenTheSchoolSaysSo) {
    for (const char* flag : {"1", "0", ""}) {
        SCOPED_TRACE(flag);
        showStudentNumbers(flag);
        TLCIntroTitleCell cell;
        cell.setCourseData(courseSet("1.00", "1.00", "10.00"));
        EXPECT_EQ(str(cell.cellTitleLabel()->text()), "摄影入门");
        EXPECT_DOUBLE_EQ(cell.rateStarView()->rating(), 4.5);
        EXPECT_EQ(str(cell.cellSubTitleLabel()->text()), "12名学生");
        // The text is written whatever the flag says; only "1" leaves it visible, so "0" and an
        // unset flag behave alike.
        EXPECT_EQ(cell.cellSubTitleLabel()->hidden(), std::string(flag) != "1");
    }
    // Hidden once, hidden for good.
    showStudentNumbers("0");
    TLCIntroTitleCell cell;
    cell.setCourseData(courseSet("1.00", "1.00", "10.00"));
    showStudentNumbers("1");
    cell.setCourseData(courseSet("1.00", "1.00", "10.00"));
    EXPECT_TRUE(cell.cellSubTitleLabel()->hidden());
}

TEST_F(IntroCells, VipRowNamesTheSchoolsLevel) {
    auto level = std::make_shared<TLVipLevelData>();
    level->vipLevelIdentifier = QStringLiteral("2");
    level->name = QStringLiteral("黄金");
    // The school knows level 2 only, which makes "9" below a level that cannot be found.
    TLConfig::sharedConfig()->setVipLevels({level});
    struct Case {
        const char* levelId;
        const char* text;
    };
    // Level "2" puts its name into the sentence. "0" and the unknown "9" both fall back to the
    // row's standard text.
    for (const Case& c : {Case{"2", "成为黄金会员，免费学习大量课程"}, Case{"0", nullptr}, Case{"9", nullptr}}) {
        SCOPED_TRACE(c.levelId);
        auto plan = std::make_shared<TLCProjectData>();
        plan->vipLevelId = QString::fromLatin1(c.levelId);
        TLCIntroVipCell cell;
        cell.setProjectInfoData(plan);
        EXPECT_EQ(cell.vipDescriptionLabel()->text(), c.text ? QString::fromUtf8(c.text) : TLCIntroVipCell::kResourceText);
    }
}

// A plan shows a teacher from its list, a classroom its head teacher, and the row's title changes
// with the kind.
TEST_F(IntroCells, TeacherRowForAPlanAndForAClassroom) {
    auto teacher = std::make_shared<TLTeacherData>();
    teacher->nickname = QStringLiteral("王老师");
    teacher->title = QStringLiteral("摄影师");
    auto plan = std::make_shared<TLCProjectData>();
    plan->teachers = {teacher};
    TLCIntroTeachersCell planCell;
    planCell.setProjectInfoData(plan);
    EXPECT_EQ(str(planCell.titleLabel()->text()), "讲师");
    EXPECT_EQ(str(planCell.nameLabel()->text()), "王老师");
    EXPECT_EQ(str(planCell.descriptionLabel()->text()), "摄影师");
    EXPECT_TRUE(planCell.userInteractionEnabled());

    // No teachers: the title, an empty teacher, and no taps.
    TLCIntroTeachersCell empty;
    empty.setProjectInfoData(std::make_shared<TLCProjectData>());
    EXPECT_EQ(str(empty.titleLabel()->text()), "讲师");
    EXPECT_TRUE(empty.nameLabel()->text().isEmpty());
    // With no teacher there is no page to open, so the row must not react to a tap.
    EXPECT_FALSE(empty.userInteractionEnabled());

    auto head = std::make_shared<TLTeacherData>();
    head->nickname = QStringLiteral("李班主任");
    auto classroom = std::make_shared<TLClassroomData>();
    classroom->headTeacher = head;
    TLCIntroTeachersCell classroomCell;
    classroomCell.setClassroomData(classroom);
    EXPECT_EQ(str(classroomCell.titleLabel()->text()), "班主任");
    EXPECT_EQ(str(classroomCell.nameLabel()->text()), "李班主任");
    // The head teacher was given no title, so the description stays empty and does not repeat the
    // name.
    EXPECT_TRUE(classroomCell.descriptionLabel()->text().isEmpty());

    classroomCell.removeTitleLabel();
    // The accessor returns null after the removal, so code that uses the label later has to check
    // for it.
    EXPECT_EQ(classroomCell.titleLabel(), nullptr);
}

// Gives the entries without the surrounding brackets, because each reply wraps them differently.
// For 2 the result holds the members "0" and "1", named 学员0 and 学员1, with one comma between them;
// for 0 it is empty.
std::string memberEntries(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        if (i)
            list += ",";
        list += R"({"id":")" + std::to_string(i) + R"(","user":{"id":")" + std::to_string(i) +
                R"(","nickname":"学员)" + std::to_string(i) + R"("}})";
    }
    return list;
}

// Each kind of record has its own address and its own shape of reply: a bare list for the course
// set, "data" with a paging total written as text for the plan, "resources" with a numeric total
// for the classroom.
TEST_F(IntroCells, MembersRowFetchesByKindAndShowsFive) {
    reply("GET", "/api/course_sets/5/latest_members", "[" + memberEntries(7) + "]");
    reply("GET", "/api/courses/6/members", R"({"data":[)" + memberEntries(2) + R"(],"paging":{"total":"23"}})");
    reply("GET", "/api/classrooms/8/members", R"({"resources":[)" + memberEntries(3) + R"(],"total":3})");

    TLCIntroMembersCell courseSetCell;
    courseSetCell.setCourseId(QStringLiteral("5"));
    ASSERT_TRUE(waitForRequest("GET", "/api/course_sets/5/latest_members"));
    // The school sends seven members although five were asked for, so the row itself has to stop
    // at five.
    ASSERT_TRUE(tltest::waitUntil([&] { return courseSetCell.membersArray().size() == 5; }));
    for (int i = 0; i < 5; ++i) {
        // The name labels carry the tags 200 to 204, in the order of the members.
        auto* name = qobject_cast<os::Label*>(courseSetCell.contentView()->viewWithTag(200 + i));
        ASSERT_NE(name, nullptr);
        EXPECT_FALSE(name->hidden());
        EXPECT_EQ(str(name->text()), "学员" + std::to_string(i));
    }
    // Null and not just hidden: the placeholder is made only when there is nobody to show.
    EXPECT_EQ(courseSetCell.emptyPlaceHolderLabel(), nullptr);
    const auto latest = server_.requestsTo("GET", "/api/course_sets/5/latest_members").front();
    EXPECT_EQ(latest.queryValue("offset"), "0");
    EXPECT_EQ(latest.queryValue("limit"), "5");

    TLCIntroMembersCell planCell;
    planCell.setProjectId(QStringLiteral("6"));
    // The count is the reply's total of 23, not the two members that came with it.
    ASSERT_TRUE(tltest::waitUntil([&] { return planCell.studentNum() == 23; }));
    EXPECT_EQ(str(planCell.titleLabel()->text()), "计划学员");
    EXPECT_EQ(server_.requestsTo("GET", "/api/courses/6/members").front().queryValue("role"), "student");

    // Logs in before the classroom's cell is filled, since the setter sends the request and the
    // token must be on it.
    logIn();
    auto classroom = std::make_shared<TLClassroomData>();
    classroom->classroomIdentifier = QStringLiteral("8");
    TLCIntroMembersCell classroomCell;
    classroomCell.setClassroomData(classroom);
    ASSERT_TRUE(tltest::waitUntil([&] { return classroomCell.membersArray().size() == 3; }));
    EXPECT_EQ(str(classroomCell.titleLabel()->text()), "班级学员");
    EXPECT_EQ(classroomCell.studentNum(), 3);
    const auto members = server_.requestsTo("GET", "/api/classrooms/8/members").front();
    // The classroom's request calls this parameter "limits", the course set's "limit"; the two are
    // not interchangeable here.
    EXPECT_EQ(members.queryValue("limits"), "5");
    EXPECT_EQ(members.header("X-Auth-Token"), kUserToken);
}

// An empty list and a failed request must end in the same state, so both go through the same
// checks.
TEST_F(IntroCells, MembersRowWithoutMembersShowsItsPlaceholderAndTakesNoTaps) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    for (const Case& c : {Case{"empty list", 200, "[]"}, Case{"failure", 500, R"({"error":{"code":1,"message":"x"}})"}}) {
        SCOPED_TRACE(c.name);
        reply("GET", "/api/course_sets/5/latest_members", c.body, c.status);
        // Forgets the former round's request; otherwise the wait below would be satisfied by it at
        // once.
        server_.clearRequests();
        TLCIntroMembersCell cell;
        cell.setCourseId(QStringLiteral("5"));
        ASSERT_TRUE(waitForRequest("GET", "/api/course_sets/5/latest_members"));
        // Switching taps off is the visible sign that the reply has been dealt with, so the
        // placeholder is checked only after it.
        ASSERT_TRUE(tltest::waitUntil([&] { return !cell.userInteractionEnabled(); }));
        ASSERT_NE(cell.emptyPlaceHolderLabel(), nullptr);
        EXPECT_FALSE(cell.emptyPlaceHolderLabel()->hidden());
        // Gives late work a chance to run before the test claims that no member views were added.
        // Tag 204 would be the fifth name.
        tltest::settle();
        EXPECT_EQ(cell.contentView()->viewWithTag(100), nullptr);
        EXPECT_EQ(cell.contentView()->viewWithTag(204), nullptr);
    }
}

TEST_F(IntroCells, AudienceRowListsAudiencesOrServicesOnce) {
    auto set = std::make_shared<TLCourseInfoData>();
    set->audiences = {QStringLiteral("新手"), QStringLiteral("爱好者")};
    TLCIntroSuitableCell cell;
    cell.setCoureseData(set);
    // Each entry gets two spaces and a bullet, with a line break between entries and none after
    // the last.
    EXPECT_EQ(str(cell.listLabel()->text()), "  • 新手\n  • 爱好者");
    // Written while the list is empty only.
    auto plan = std::make_shared<TLCProjectData>();
    plan->audiences = {QStringLiteral("其他")};
    cell.setProjectInfoData(plan);
    EXPECT_EQ(str(cell.listLabel()->text()), "  • 新手\n  • 爱好者");

    auto service = std::make_shared<TLPServiceData>();
    service->fullName = QStringLiteral("作业批改");
    auto classroom = std::make_shared<TLClassroomData>();
    // For a classroom the same row lists its services by their full names, under another title.
    classroom->service = {service};
    TLCIntroSuitableCell classroomCell;
    classroomCell.setClassroomData(classroom);
    EXPECT_EQ(str(classroomCell.titleLabel()->text()), "提供服务");
    EXPECT_EQ(str(classroomCell.listLabel()->text()), "  • 作业批改");
}

// The row has a fixed set of buttons. Those without a service stay blank, and services beyond the
// last button are left out.
TEST_F(IntroCells, ServiceRowLabelsAsManyButtonsAsThereAreServices) {
    auto service = [](const char* name) {
        auto s = std::make_shared<TLPServiceData>();
        s->fullName = QString::fromUtf8(name);
        return s;
    };
    TLServiceCell one;
    one.setServicesData({service("答疑")});
    // The title starts with a space, which sets it off from the icon beside it.
    EXPECT_EQ(str(one.servers().at(0)->titleForState(os::ControlStateNormal)), " 答疑");
    EXPECT_EQ(str(one.servers().at(0)->imageForState(os::ControlStateNormal).name()), "serviceIcon");
    for (int i = 1; i < one.servers().size(); ++i) {
        EXPECT_TRUE(one.servers().at(i)->titleForState(os::ControlStateNormal).isEmpty());
        EXPECT_TRUE(one.servers().at(i)->imageForState(os::ControlStateNormal).isNull());
    }

    TLServiceCell many;
    many.setServicesData({service("一"), service("二"), service("三"), service("四")});
    // Three buttons for four services: the third still gets its own, the fourth is not shown.
    ASSERT_EQ(many.servers().size(), 3);
    EXPECT_EQ(str(many.servers().at(2)->titleForState(os::ControlStateNormal)), " 三");
}

// Only the source's scheme varies between the cases; "http" and "https" are kept, the other three
// are not.
TEST_F(IntroCells, DescriptionPicturesComeFromWebAddressesOnly) {
    struct Case {
        const char* src;
        bool kept;
    };
    for (const Case& c : {Case{"http://127.0.0.1:1/a.png", true}, Case{"https://127.0.0.1:1/b.png", true},
                          Case{"file:///etc/passwd", false}, Case{"qrc:/images/courseDefault.png", false},
                          Case{"ftp://127.0.0.1/c.png", false}}) {
        SCOPED_TRACE(c.src);
        const os::AttributedString text = TLCourseAboutCell::descriptionText(
            QStringLiteral("<p>介绍</p><img src=\"%1\" width=\"10\" height=\"10\">").arg(QString::fromLatin1(c.src)));
        const auto attachments = text.attachments();
        // A refused picture still leaves its attachment in the text. What it loses is the address,
        // so there is nothing to load for it.
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_EQ(attachments.front()->contentURL.isEmpty(), !c.kept);
        EXPECT_TRUE(text.string().contains(QStringLiteral("介绍")));
    }
}

// The setter returns while the text is still being prepared. The test checks the state in between
// first, then waits for the finished one.
TEST_F(IntroCells, DescriptionRowLoadsThenAsksForAHeightOnce) {
    TLCourseAboutCell cell;
    int reloads = 0;
    // Set before the record is handed over, so that no call for a new height can be missed.
    cell.reloadCell = [&] { ++reloads; };
    auto set = std::make_shared<TLCourseInfoData>();
    set->summary = QStringLiteral("<p>从零开始学<b>摄影</b></p>");
    cell.setCourseData(set);
    EXPECT_TRUE(cell.isLoadingText());
    EXPECT_NE(cell.viewWithTag(TLHUDView::kNativeLoadingTag), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return !cell.isLoadingText(); }));
    // The markup is gone from the finished text, and the bold part runs on without a gap.
    EXPECT_EQ(str(cell.textView()->attributedString().string()), "从零开始学摄影");
    EXPECT_EQ(cell.viewWithTag(TLHUDView::kNativeLoadingTag), nullptr);
    // The row's height depends on the finished text, so the table has to be asked at least once;
    // the check leaves room for further calls.
    EXPECT_GE(reloads, 1);
}

}  // namespace
