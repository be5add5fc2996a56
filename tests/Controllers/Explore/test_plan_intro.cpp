/*
 * Checks the study progress card, the two kinds of course list row, and the intro page of a joined
 * plan. The card and row tests fill cells from records built in memory, and the card's delayed
 * bars are driven by a test clock. The page tests open a page from a progress record naming plan 6
 * and course set 5; the page then asks for the plan and for the set's plans, two replies that may
 * arrive in either order. Call serve before open, and set asked_ back to 0 before reusing it in a
 * loop.
 */
#include "Controllers/Explore/TLCProjectViewCell.h"
#include "Controllers/Explore/TLCourseListViewCell.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLPlanIntroViewController.h"
#include "Controllers/Explore/TLStudyProgressCell.h"
#include "os/ui/PanGestureRecognizer.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Controllers/Explore/course_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>

namespace {

using coursetest::str;

// Goes through the JSON parser, so the cells see what a server reply would give them. The ids 6
// and 5 decide which two paths PlanIntro has to serve.
std::shared_ptr<TLLearnProgressData> learnProgress(const QString& deadline, const QString& mine, const QString& planned) {
    QJsonObject member{{"courseId", "6"}, {"courseSetId", "5"}};
    // A null deadline leaves the key out altogether, while one that is present but empty is still
    // sent; the validity test needs both forms.
    if (!deadline.isNull())
        member.insert("deadline", deadline);
    // Counts come both as numbers and as strings, and the card has to read either: taskCount 12
    // and planStudyTaskCount "5" end up together as 5/12.
    const QJsonObject json{{"member", member},          {"progress", mine},     {"planProgressProgress", planned},
                           {"taskResultCount", 3},      {"taskCount", 12},      {"planStudyTaskCount", "5"},
                           {"nextTask", QJsonObject{}}};
    auto record = TLLearnProgressData::modelFromJSON(json);
    // An ASSERT cannot be used here, since it returns without a value and this function has to
    // return the record.
    EXPECT_NE(record, nullptr);
    return record;
}

// Study progress card.

class StudyProgressCard : public coursetest::CourseTest {};

// Only the date part is shown. A deadline that is missing, empty or "0" reads as valid for ever.
TEST_F(StudyProgressCard, ValidityLinesFollowTheDeadline) {
    struct Case {
        const char* name;
        QString deadline;
        const char* expected;
    };
    // Noon is local time, then written with the offset +08:00, and the line has to show the local
    // date. On a machine five hours behind UTC the string says 01:00 on 10 March, yet the card
    // must still say 9 March.
    const QDateTime noon(QDate(2027, 3, 9), QTime(12, 0));
    const Case cases[] = {
        {"date, time and zone", noon.toOffsetFromUtc(8 * 3600).toString(Qt::ISODate), "学习有效期：2027-03-09"},
        {"empty", QStringLiteral(""), "学习有效期：永久有效"},
        {"bare zero", QStringLiteral("0"), "学习有效期：永久有效"},
        {"none", QString(), "学习有效期：永久有效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLStudyProgressCell cell;
        cell.setLearnProgress(learnProgress(c.deadline, "45", "60"));
        EXPECT_EQ(str(cell.learnValidity()->text()), c.expected);
    }
}

TEST_F(StudyProgressCard, BarsMoveAfterAFractionOfASecondAndCountsShowAtOnce) {
    TLStudyProgressCell cell;
    cell.setLearnProgress(learnProgress(QString(), "45", "60"));
    // Percentages arrive as text and are kept as fractions: "45" becomes 0.45.
    EXPECT_DOUBLE_EQ(cell.myProgressNumber(), 0.45);
    EXPECT_DOUBLE_EQ(cell.planProgressNumber(), 0.6);
    EXPECT_EQ(str(cell.myProgressLabel()->text()), "已完成任务：3/12");
    EXPECT_EQ(str(cell.planProgressLabel()->text()), "计划完成任务：5/12");
    clock_.advanceSeconds(0.29);
    EXPECT_DOUBLE_EQ(cell.myProgress()->progress(), 0);
    EXPECT_DOUBLE_EQ(cell.planProgress()->progress(), 0);
    // Brings the total to 0.31 seconds, just past the delay.
    clock_.advanceSeconds(0.02);
    EXPECT_FLOAT_EQ(cell.myProgress()->progress(), 0.45f);
    EXPECT_FLOAT_EQ(cell.planProgress()->progress(), 0.6f);
}

// A planned progress of "0" means that the second bar and its label are absent, not merely empty.
// The user's own bar still has its timer waiting.
TEST_F(StudyProgressCard, NoPlannedProgressLeavesOnlyTheUsersBarAndTheTimerEndsWithTheCell) {
    auto cell = std::make_unique<TLStudyProgressCell>();
    cell->setLearnProgress(learnProgress(QString(), "45", "0"));
    toolstest::drainEvents();
    EXPECT_EQ(cell->planProgress(), nullptr);
    EXPECT_EQ(cell->planProgressLabel(), nullptr);
    ASSERT_NE(cell->myProgress(), nullptr);
    EXPECT_TRUE(os::clock::nextFirstFiring().has_value());
    // Destroying the cell has to cancel its timer. Moving the clock on afterwards would fire a
    // leftover one into a cell that no longer exists.
    cell.reset();
    EXPECT_FALSE(os::clock::nextFirstFiring().has_value());
    clock_.advanceSeconds(1);
}

// Only the text "0.00" counts as free; "0" is printed as a price, ¥0. For a member the price is
// hidden and its top constraint goes from 5 to -13.5.
TEST_F(StudyProgressCard, CourseListRowsShowPriceOrMembershipAndTheLearningState) {
    auto set = std::make_shared<TLCourseInfoData>();
    set->title = QStringLiteral("摄影入门");
    struct Case {
        const char* name;
        QString price;
        bool joined;
        const char* priceText;  // null: hidden
        QColor color;
        double top;
    };
    const Case cases[] = {
        {"free", "0.00", false, "免费", os::rgb(255, 114, 0), 5},
        {"zero is not free", "0", false, "¥0", os::rgb(253, 72, 82), 5},
        {"priced", "20.00", false, "¥20.00", os::rgb(253, 72, 82), 5},
        {"member", "20.00", true, nullptr, QColor(), -13.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = std::make_shared<TLCProjectData>();
        plan->title = QStringLiteral("基础计划");
        plan->price = c.price;
        plan->courseSet = set;
        TLCourseListViewCell first;
        first.setCourseData(plan, c.joined);
        EXPECT_EQ(str(first.titleLabel()->text()), "基础计划");
        EXPECT_EQ(str(first.sourceCourse()->text()), "来自课程 | 摄影入门");
        EXPECT_EQ(first.priceTopConstraint()->constant(), c.top);
        EXPECT_EQ(first.priceLabel()->hidden(), c.priceText == nullptr);
        // The member case has no text to compare with, so the label's text and colour are checked
        // only when it is visible.
        if (c.priceText) {
            EXPECT_EQ(str(first.priceLabel()->text()), c.priceText);
            EXPECT_EQ(first.priceLabel()->textColor(), c.color);
        }

        // The second kind of row follows the same price rules but hides the source course, and
        // shows the number of students only to those who have not joined.
        auto course = std::make_shared<V9TLCourseData>();
        course->price = c.price;
        course->studentNum = QStringLiteral("120");
        V9TLCourseListViewCell second;
        second.setCourseData(course, c.joined);
        EXPECT_TRUE(second.sourceCourse()->hidden());
        EXPECT_EQ(second.priceTopConstraint()->constant(), c.top);
        EXPECT_EQ(second.studentNumLabel()->hidden(), c.joined);
        if (!c.joined) {
            EXPECT_EQ(str(second.studentNumLabel()->text()), "120人参与");
            EXPECT_EQ(str(second.priceLabel()->text()), c.priceText);
        }
    }
    // The learning state takes over the price label. One row is used for both states, so the
    // second call has to replace the text and the colour left by the first.
    TLCourseListViewCell row;
    row.setLearnStatus({{"progressValue", "30"}});
    EXPECT_EQ(str(row.priceLabel()->text()), "有学习");
    EXPECT_EQ(row.priceLabel()->textColor(), os::rgb(255, 114, 0));
    row.setLearnStatus({{"progressValue", "0"}});
    EXPECT_EQ(str(row.priceLabel()->text()), "未开始学习");
    EXPECT_EQ(row.priceLabel()->textColor(), os::rgb(113, 119, 125));
}

// Plan intro page.

const char* const kJoinedPlanJSON =
    R"({"id":"6","title":"基础计划","summary":"计划介绍","price":"20.00",)"
    R"("services":[{"code":"homeworkReview","shortName":"练","fullName":"作业批改"}],)"
    R"("teachers":[{"id":"77","nickname":"王老师"},{"id":"78","nickname":"李老师"},{"id":"79","nickname":"赵老师"}],)"
    R"("courseSet":{"id":"5","title":"摄影入门","cover":{"large":"http://127.0.0.1:9/c.png"}}})";
// Has neither services, teachers nor a cover, which gives the smallest page: one header row and an
// empty teacher section.
const char* const kBareJoinedPlanJSON = R"({"id":"6","title":"基础计划"})";

// The string starts as "[", so a size above 1 means that an entry is already there and a comma is
// due. Ids 6 and 7 give two objects titled 计划6 and 计划7; no ids give an empty array.
std::string siblingPlansJSON(std::initializer_list<const char*> ids) {
    std::string json = "[";
    for (const char* id : ids)
        json += std::string(json.size() > 1 ? "," : "") + R"({"id":")" + id + R"(","title":"计划)" + id + R"("})";
    return json + "]";
}

// Supplies the two replies the page needs, and can hold one back to fix the order in which they
// are applied.
class PlanIntro : public coursetest::CourseTest {
protected:
    // Serves the plan and the course set's plans; `holdFirst` holds the
    // reply named so until the other has been applied.
    void serve(const char* plan, const std::string& plans, const char* held = nullptr) {
        // The handler outlives this call, so it copies what it uses. For plan and held that copies
        // only the pointer, so the text behind them has to last as long as the handler; the tests
        // pass string literals and constants.
        server_.setHandler("GET", "/api/courses/6", [=, this](const demo::RecordedRequest&) {
            // Counts the request as it arrives. The reply may be applied much later, or be held,
            // so tests wait for the page's data separately.
            ++asked_;
            demo::Reply reply = demo::Reply::json(200, plan);
            return held && std::string(held) == "plan" ? demo::Reply::held(reply) : reply;
        });
        server_.setHandler("GET", "/api/course_sets/5/courses", [=, this](const demo::RecordedRequest&) {
            ++asked_;
            demo::Reply reply = demo::Reply::json(200, plans);
            return held && std::string(held) == "plans" ? demo::Reply::held(reply) : reply;
        });
    }
    TLPlanIntroViewController* open() {
        return push(TLPlanIntroViewController::initWithLearnProgressData(learnProgress(QString(), "45", "60")));
    }
    // Atomic so that the handlers and the waiting test can use it from different threads.
    std::atomic<int> asked_{0};
};

// The server's list includes the current plan, and the page has to drop it. It can do so only once
// it has both replies, so each order is forced in turn and both must end with plan 7 alone.
TEST_F(PlanIntro, TheCurrentPlanLeavesTheSiblingsInEitherReplyOrder) {
    for (const char* held : {"plan", "plans"}) {
        SCOPED_TRACE(held);
        asked_ = 0;
        serve(kJoinedPlanJSON, siblingPlansJSON({"6", "7"}), held);
        TLPlanIntroViewController* page = open();
        EXPECT_TRUE(navigation_->navigationBarHidden());
        // Both requests must have come in before the release below, or there might be no held
        // reply to let go.
        ASSERT_TRUE(tltest::waitUntil([&] { return asked_ == 2; }));
        // The reply that was not held is applied first.
        ASSERT_TRUE(tltest::waitUntil([&] {
            // Waits for just the reply that was let through. With the plan held, the list need
            // only be non-empty, as its final content depends on the plan.
            return std::string(held) == "plan" ? !page->relevantProjects().isEmpty() : page->projectData() != nullptr;
        }));
        server_.releaseHeld();
        ASSERT_TRUE(tltest::waitUntil([&] { return page->projectData() && !page->relevantProjects().isEmpty(); }));
        toolstest::drainEvents();
        ASSERT_EQ(page->relevantProjects().size(), 1);
        EXPECT_EQ(str(page->relevantProjects().first()->courseId), "7");
        EXPECT_EQ(page->tableView()->numberOfSections(), 3);
        EXPECT_EQ(str(page->titleLabel()->text()), "基础计划");
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
        // The page hides the navigation bar while it is shown and has to give it back when popped.
        EXPECT_FALSE(navigation_->navigationBarHidden());
    }
}

// Section 0 is the header, with a second row when there are services, and section 1 holds the
// teachers, even if there are none. Section 2 appears only if a plan other than the current one is
// left: a list of just plan 6 gives two sections.
TEST_F(PlanIntro, SectionsFollowThePlan) {
    struct Case {
        const char* name;
        const char* plan;
        std::string plans;
        int headerRows, teacherRows, sections;
    };
    const Case cases[] = {
        {"services, three teachers, one sibling", kJoinedPlanJSON, siblingPlansJSON({"6", "7"}), 2, 3, 3},
        {"only the current plan", kJoinedPlanJSON, siblingPlansJSON({"6"}), 2, 3, 2},
        {"no services or teachers", kBareJoinedPlanJSON, siblingPlansJSON({}), 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked_ = 0;
        serve(c.plan, c.plans);
        TLPlanIntroViewController* page = open();
        ASSERT_TRUE(tltest::waitUntil([&] { return asked_ == 2 && page->projectData() != nullptr; }));
        // The plan may be applied before its siblings, so this waits for the table to catch up.
        // The result is not used, because the next line fails with the actual number.
        tltest::waitUntil([&] { return page->tableView()->numberOfSections() == c.sections; });
        EXPECT_EQ(page->tableView()->numberOfSections(), c.sections);
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), c.headerRows);
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(1), c.teacherRows);
        EXPECT_EQ(page->learnHeaders().first(), page->progressCell());
        if (c.teacherRows == 3) {
            for (int row = 0; row < 3; ++row) {
                auto* cell = dynamic_cast<TLCIntroTeachersCell*>(
                    page->tableView()->cellForRowAtIndexPath(os::IndexPath{1, row}));
                ASSERT_NE(cell, nullptr);
                // Only the first teacher row carries the heading. The others may lack the label or
                // have one that is not attached to any view.
                EXPECT_EQ(cell->titleLabel() != nullptr && cell->titleLabel()->superview() != nullptr, row == 0);
            }
        }
        if (c.sections == 3) {
            EXPECT_EQ(page->tableView()->rectForHeaderInSection(2).height(), 40);
            // A sibling opens a course page whose siblings end with the plan being left.
            page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath{2, 0});
            toolstest::drainEvents();
            auto* course = qobject_cast<TLCourseViewController*>(topPage());
            ASSERT_NE(course, nullptr);
            ASSERT_FALSE(course->relatedCProjects().isEmpty());
            EXPECT_EQ(str(course->relatedCProjects().last()->courseId), "6");
            // Returns to the intro page first, so that the teacher's profile opens from there.
            navigation_->popViewControllerAnimated(false);
            toolstest::drainEvents();
            // A teacher row opens the teacher's profile.
            page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath{1, 1});
            toolstest::drainEvents();
            // Row 1 is the second teacher in the reply, id 78.
            EXPECT_EQ(topWebAddress(), schoolBase() + "/mobile/main#/userinfo/78");
            navigation_->popViewControllerAnimated(false);
        }
        // The intro page is on top again in every case, since the block above pops what it opened.
        // This pop removes the page itself.
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// The inset follows the offset down to -45 and stays there: 30 gives -30, 100 gives -45. Pulling
// down to -20 changes nothing.
TEST_F(PlanIntro, ScrollingMovesTheTopInsetAndPullingDownLeavesIt) {
    serve(kBareJoinedPlanJSON, siblingPlansJSON({}));
    TLPlanIntroViewController* page = open();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->projectData() != nullptr; }));
    os::TableView* table = page->tableView();
    struct Step {
        double offset, top;
    };
    // The steps share one table and depend on their order: the last expects the -45 left by the
    // step before it.
    for (const Step& s : {Step{30, -30}, Step{100, -45}, Step{-20, -45}}) {
        table->setContentOffset(os::Point(0, s.offset));
        page->scrollViewDidScroll(table);
        EXPECT_EQ(table->contentInset().top, s.top) << s.offset;
    }
}

TEST_F(PlanIntro, SharingSendsFiveItems) {
    // Starts from the installed routes and replaces only showShare, so the other routes work as
    // before.
    tltest::PageRoutes routes = tltest::PageRoutes::installed();
    QVariantList shared;
    routes.showShare = [&](os::ViewController*, const QVariantList& items) { shared = items; };
    // install hands back the routes it replaces. They are put back at the end because the new one
    // refers to a local variable of this test.
    tltest::PageRoutes saved = tltest::PageRoutes::install(routes);
    struct Case {
        const char* name;
        const char* plan;
        const char* cover;
    };
    for (const Case& c : {Case{"with cover", kJoinedPlanJSON, "http://127.0.0.1:9/c.png"}, Case{"no cover", kBareJoinedPlanJSON, ""}}) {
        SCOPED_TRACE(c.name);
        serve(c.plan, siblingPlansJSON({}));
        TLPlanIntroViewController* page = open();
        ASSERT_TRUE(tltest::waitUntil([&] { return page->projectData() != nullptr; }));
        page->clickShareButton();
        // The size is checked before any item is read by index. Each share replaces the list, so
        // the second case also expects five and not ten.
        ASSERT_EQ(shared.size(), 5);
        QUrl site(schoolBase());
        // Resolving a relative path replaces whatever follows the last slash of the school's
        // address, while the in-app address below keeps the whole path and adds to it.
        EXPECT_EQ(str(shared[0].toString()), str(site.resolved(QUrl("course/6")).toString()));
        EXPECT_EQ(str(shared[1].toString()), "基础计划");
        EXPECT_EQ(str(shared[3].toString()), c.cover);
        // The in-app address is the school's own, port included.
        ASSERT_NE(site.port(), -1);
        EXPECT_EQ(str(shared[4].toString()),
                  "http://127.0.0.1:" + std::to_string(site.port()) + str(site.path()) + "/mobile/main#/course/6");
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    // From here on nothing refers to the local list of shared items.
    tltest::PageRoutes::install(std::move(saved));
}

}  // namespace
