// The homework and exercise pages against the demo school: both
// generations of the description page, the answering page, the exercise's
// result and the homework result page, alone and as whole flows.
#include "Controllers/Exam/TLDescriptionData.h"
#include "Controllers/Exam/TLHEContentController.h"
#include "Controllers/Exam/TLHEDescriptionController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Models/TLPTaskData.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Exam/exam_flow_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace examtest;

// Turns an object into single-line JSON text, the form in which setReply takes a canned body.
std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Puts a lesson screen at the bottom of a navigation stack and gives the tests helpers that push a
// page and wait until it has loaded. The loaders turn callback requests into plain return values.
// Tests that go through several rows pop back to the root after each one, so that stack positions
// and the top screen mean the same in every round.
class HomeworkPagesTest : public ExamFlowTest {
protected:
    void SetUp() override {
        ExamFlowTest::SetUp();
        lessonScreen_ = new os::ViewController;
        lessonScreen_->setTitle(QStringLiteral("课程目录"));
        presentStack(lessonScreen_);
    }

    // Loads a task of course 1 and blocks until the callback has run. The callback writes to
    // locals held by reference, so the wait must end before the function returns. The error is
    // dropped: a failed load shows up as a null task, which the caller has to check.
    std::shared_ptr<TLPTaskData> loadTask(const QString& taskId) {
        std::shared_ptr<TLPTaskData> task;
        bool done = false;
        TLPTaskData::requestTaskDataByCourseId(QStringLiteral("1"), taskId, TLConfig::sharedConfig()->userToken(),
                                               [&](std::shared_ptr<TLPTaskData> t, std::optional<os::Error>) {
                                                   task = t;
                                                   done = true;
                                               });
        EXPECT_TRUE(tltest::waitUntil([&] { return done; }));
        return task;
    }
    // The same blocking pattern for the second generation's data, looked up by lesson and kind.
    // The tests pass 0 for homework and 1 for exercises.
    std::shared_ptr<V9TLDescriptionData> loadV9(const QString& lessonId, unsigned type) {
        std::shared_ptr<V9TLDescriptionData> description;
        bool done = false;
        V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(
            lessonId, type, [&](std::shared_ptr<V9TLDescriptionData> d, std::optional<os::Error>) {
                description = d;
                done = true;
            });
        EXPECT_TRUE(tltest::waitUntil([&] { return done; }));
        return description;
    }
    // The first generation's page as the course directory opens it, loaded.
    TLHEDescriptionController* openDescription(const QString& taskId) {
        auto* page = new TLHEDescriptionController(loadTask(taskId));
        push(page);
        // Either outcome ends the wait, the description or an error message, so a failed load does
        // not run into the time limit. The caller tells them apart by looking at descriptionData.
        EXPECT_TRUE(tltest::waitUntil([&] { return page->descriptionData() != nullptr || !hudText().isEmpty(); }));
        tltest::drainEvents();
        return page;
    }
    // The answering page, its content loaded.
    TLHEContentController* openAnswering(const QString& id, const QString& type, const QString& lessonId,
                                         bool showResult = false) {
        auto* page = new TLHEContentController(id, type, lessonId, showResult);
        push(page);
        // A message still on screen from an earlier load would end this wait at once, before the
        // new page has loaded. Tests that cause failures in a loop therefore clear messages
        // between rounds.
        EXPECT_TRUE(tltest::waitUntil([&] { return !page->questions().isEmpty() || !hudText().isEmpty(); }));
        tltest::drainEvents();
        return page;
    }
    // Reduces the questions to their ids in page order, so that a whole sequence can be compared
    // at once.
    static QStringList idsOf(const QList<std::shared_ptr<TLHEQuestionData>>& questions) {
        QStringList ids;
        for (const auto& question : questions)
            ids << question->Id;
        return ids;
    }
    // Answers every question of the page, one of each kind.
    void answerAll(TLHEContentController* page) {
        for (int i = 0; i < page->questions().size(); ++i) {
            SCOPED_TRACE(i);
            const auto question = page->questions()[i];
            // Swiped to its page.
            os::ScrollView* scroll = page->scrollView();
            // Question i sits i page widths from the left, so question 2 on a page 320 wide is at
            // 640. Setting the offset is not a finished swipe, so the delegate is told by hand
            // that scrolling has come to rest.
            scroll->setContentOffset({i * scroll->bounds().width(), 0});
            scroll->delegate()->scrollViewDidEndDecelerating(scroll);
            // The counter on screen starts at 1 while the index starts at 0.
            EXPECT_EQ(page->currenQuestionNum()->text(), QString::number(i + 1));
            // Asks for the view without counting on it being made here: the swipe must already
            // have produced it. The fatal check only leaves this helper, and the calling test goes
            // on.
            TLTPSubjectView* view = page->questionViewIfMade(i);
            ASSERT_NE(view, nullptr);
            // Uses the question's own answer list, so the hand-in should be marked right. An essay
            // gets free text in its place, as it is left to the teacher.
            QStringList values = question->answer;
            if (question->type == QLatin1String("essay"))
                values = {QStringLiteral("我的作答")};
            answer(view, question->type, values);
        }
    }
    // Opens the answer sheet through the page's right bar button. The result is null when some
    // other screen is on top, so callers assert on it first.
    TLTPAnswerSheetController* openSheet(TLHEContentController* page) {
        page->navigationItem()->rightBarButtonItem()->trigger();
        tltest::drainEvents();
        return topAs<TLTPAnswerSheetController>();
    }

    // A guarded pointer that turns null if the screen is destroyed, so comparing it with the top
    // screen never uses a stale address.
    QPointer<os::ViewController> lessonScreen_;
};

// ---- Description pages -------------------------------------------------------------

TEST_F(HomeworkPagesTest, TheFirstGenerationLoadsItsTasksDescription) {
    // Tasks 7 and 8 point to contents 401 and 402. The answering page must get both numbers: the
    // content id to load questions and the task id as its lesson id.
    const struct {
        const char* taskId;
        const char* typeString;
        const char* contentId;
        const char* title;
        const char* text;
    } rows[] = {{"7", "作业", "401", "第一课 作业", "完成以下 作业"}, {"8", "练习", "402", "第一课 练习", "课后练习"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.taskId);
        auto* page = new TLHEDescriptionController(loadTask(QString::fromLatin1(row.taskId)));
        // Builds the view without pushing it, so the button can be checked before the event loop
        // has had a chance to deliver the description.
        page->loadViewIfNeeded();
        // Nothing to answer before the description is there.
        EXPECT_FALSE(page->enterButton()->enabled());
        push(page);
        EXPECT_EQ(page->typeString(), QString::fromUtf8(row.typeString));
        ASSERT_TRUE(tltest::waitUntil([&] { return page->descriptionData() != nullptr; }));
        EXPECT_TRUE(page->enterButton()->enabled());
        EXPECT_EQ(page->title(), QString::fromUtf8(row.title));
        // The lesson id here is the task's id, not the 601 that other tests use.
        EXPECT_EQ(page->descriptionData()->lessonId, QString::fromLatin1(row.taskId));
        // The headers start with a space and are built from the kind's name, which gives for
        // instance \" 作业名称\" for homework.
        EXPECT_EQ(page->headerText(0), QStringLiteral(" %1名称").arg(QString::fromUtf8(row.typeString)));
        EXPECT_EQ(page->headerText(1), QStringLiteral(" %1说明").arg(QString::fromUtf8(row.typeString)));
        EXPECT_EQ(page->headerText(2), QStringLiteral(" 所属课程"));
        EXPECT_EQ(page->rowText(1), QString::fromUtf8(row.text));
        EXPECT_EQ(page->rowText(2), QStringLiteral("示例课程"));
        EXPECT_EQ(page->tableView()->numberOfSections(), 3);
        // The button's own action: a synthesised touch can land on the
        // last round's push animation, still running on a loaded machine.
        page->enterButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        tltest::drainEvents();
        auto* answering = topAs<TLHEContentController>();
        ASSERT_NE(answering, nullptr);
        EXPECT_EQ(answering->contentId(), QString::fromLatin1(row.contentId));
        EXPECT_EQ(answering->type(), QString::fromUtf8(row.typeString));
        EXPECT_EQ(answering->lessonId(), QString::fromLatin1(row.taskId));
        EXPECT_FALSE(answering->showResult());
        // Back to the lesson screen, so the next row starts from the same stack.
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(HomeworkPagesTest, AFailedDescriptionIsShownAndTheStartStaysOff) {
    auto task = loadTask(QStringLiteral("7"));
    ASSERT_NE(task, nullptr);
    // Changed before the page is built, so the page asks for a description that the school does
    // not have. The id then turns up in the error text, which ties the message to this request.
    task->activity->mediaId = QStringLiteral("999");
    auto* page = new TLHEDescriptionController(task);
    push(page);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_TRUE(hudText().contains(QStringLiteral("999")));
    EXPECT_FALSE(page->enterButton()->enabled());
    // The rows stay empty after a failure. A null QString and an empty one compare as equal, so
    // either would pass.
    EXPECT_EQ(page->rowText(0), QString());
}

TEST_F(HomeworkPagesTest, TheSecondGenerationShowsWhatItIsGiven) {
    // The kind is a number here: 0 stands for homework and 1 for exercises.
    const struct {
        unsigned type;
        const char* typeString;
        const char* contentId;
    } rows[] = {{0, "作业", "401"}, {1, "练习", "402"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        // The description is loaded before the page exists and is handed to the constructor. That
        // is why the button can be expected to work straight after the push, with no wait as in
        // the first generation.
        auto* page = new V9TLHEDescriptionController(loadV9(QStringLiteral("601"), row.type), row.type);
        push(page);
        EXPECT_EQ(page->typeString(), QString::fromUtf8(row.typeString));
        EXPECT_EQ(page->headerText(1), QStringLiteral(" %1说明").arg(QString::fromUtf8(row.typeString)));
        // The first generation takes its title from the description; here the title stays empty.
        EXPECT_TRUE(page->title().isEmpty());
        EXPECT_TRUE(page->enterButton()->enabled());
        // The button's own action: a synthesised touch can land on the
        // last round's push animation, still running on a loaded machine.
        page->enterButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        tltest::drainEvents();
        auto* answering = topAs<TLHEContentController>();
        ASSERT_NE(answering, nullptr);
        EXPECT_EQ(answering->contentId(), QString::fromLatin1(row.contentId));
        EXPECT_EQ(answering->type(), QString::fromUtf8(row.typeString));
        // The lesson id is the one the description was requested for, in contrast to the first
        // generation, where it is the task's id.
        EXPECT_EQ(answering->lessonId(), QStringLiteral("601"));
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// ---- Answering ----------------------------------------------------------------------

TEST_F(HomeworkPagesTest, PlainQuestionsComeBeforeTheSubQuestions) {
    // Builds a question as the server would send it. A parentId of 0 marks a top-level question; a
    // sub-question names its material there and also sits in that material's items.
    const auto question = [](const QString& id, const QString& type, const QJsonArray& items = {},
                             const QString& parentId = QStringLiteral("0")) {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("type"), type}, {QStringLiteral("parentId"), parentId},
                           {QStringLiteral("stem"), QStringLiteral("题") + id},
                           {QStringLiteral("metas"), QJsonArray{QStringLiteral("甲"), QStringLiteral("乙")}},
                           {QStringLiteral("answer"), QJsonArray{QStringLiteral("0")}},
                           {QStringLiteral("items"), items}};
    };
    // The reply lists 1, then material 2 holding 21 and 22, then 3. Order matters: with the essay
    // after the material, a page that kept the server's order would show 1, 21, 22, 3 and fail
    // below.
    server_.setReply("GET", "/api/homework/499", 200,
                     compact({{QStringLiteral("id"), QStringLiteral("499")},
                              {QStringLiteral("items"),
                               QJsonArray{question(QStringLiteral("1"), QStringLiteral("single_choice")),
                                          question(QStringLiteral("2"), QStringLiteral("material"),
                                                   QJsonArray{question(QStringLiteral("21"), QStringLiteral("single_choice"), {},
                                                                       QStringLiteral("2")),
                                                              question(QStringLiteral("22"), QStringLiteral("determine"), {},
                                                                       QStringLiteral("2"))}),
                                          question(QStringLiteral("3"), QStringLiteral("essay"))}}}));
    TLHEContentController* page = openAnswering(QStringLiteral("499"), QStringLiteral("作业"), QStringLiteral("601"));
    // The material gets no page of its own, so five question objects become four pages, and its
    // sub-questions move behind question 3.
    EXPECT_EQ(idsOf(page->questions()), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("21"),
                                                     QStringLiteral("22")}));
    EXPECT_EQ(page->questionCount()->text(), QStringLiteral("/4"));
    EXPECT_EQ(page->currenQuestionNum()->text(), QStringLiteral("1"));
    EXPECT_EQ(page->title(), QStringLiteral("作业"));
    EXPECT_EQ(page->typeTitle()->text(), QStringLiteral("作业题目"));
    EXPECT_EQ(page->scrollView()->contentSize().width, 4 * page->scrollView()->bounds().width());
    // A sub-question under its material's text.
    TLTPSubjectView* sub = page->questionViewAt(2);
    // Index 2 is question 21, the first sub-question after the two plain ones.
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->materialStem(), nullptr);
    EXPECT_TRUE(sub->materialStem()->attributedString().string().contains(QStringLiteral("题2")));
    // The sheet's circle 3 shows the third page.
    os::NotificationCenter::defaultCenter().post(TLTPAnswerSheetController::kGoToPageNumberNotification,
                                                 QVariant::fromValue(os::IndexPath{0, 2}));
    // The notification carries a row counted from 0, so row 2 gives the number 3 and an offset of
    // two page widths.
    EXPECT_EQ(page->currenQuestionNum()->text(), QStringLiteral("3"));
    EXPECT_EQ(page->scrollView()->contentOffset().x, 2 * page->view()->bounds().width());
    EXPECT_EQ(page->navigationItem()->leftBarButtonItem(), nullptr) << "the ordinary back button";
}

TEST_F(HomeworkPagesTest, AnswersAreKeyedByTheFormOfTheirKind) {
    // The same answer to the first question must be filed under a different key for each kind:
    // homework uses data[id][], an exercise data[id][answer][]. These are the styles the school
    // insists on.
    const struct {
        const char* id;
        const char* type;
        const char* key;
    } rows[] = {{"401", "作业", "data[4001][]"}, {"402", "练习", "data[5001][answer][]"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        TLHEContentController* page =
            openAnswering(QString::fromLatin1(row.id), QString::fromUtf8(row.type), QStringLiteral("601"));
        ASSERT_FALSE(page->questions().isEmpty());
        answer(page->questionViewAt(0), QStringLiteral("single_choice"), {QStringLiteral("1")});
        // Comparing the whole dictionary also shows that unanswered questions leave no entry, not
        // even an empty one.
        EXPECT_EQ(page->answerDictionary(), (Form{{QString::fromLatin1(row.key), QStringLiteral("1")}}));
        TLTPAnswerSheetController* sheet = openSheet(page);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->contentType(), QString::fromUtf8(row.type));
        EXPECT_EQ(sheet->contentId(), QString::fromLatin1(row.id));
        EXPECT_EQ(sheet->questionArray().size(), page->questions().size());
        // The sheet must start with exactly the answers collected by the page, because the hand-in
        // is made from there.
        EXPECT_EQ(sheet->answersData(), page->answerDictionary());
        // One answer is enough; the remaining questions may be blank.
        EXPECT_TRUE(sheet->canSubmit());
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(HomeworkPagesTest, AFailedLoadIsShownAndLeavesThePageEmpty) {
    // Runs both kinds, each for answering and for showing a result, with an id that fails to load
    // in all four.
    const struct {
        const char* type;
        bool showResult;
    } rows[] = {{"作业", false}, {"练习", false}, {"作业", true}, {"练习", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + (row.showResult ? " result" : ""));
        TLHEContentController* page =
            openAnswering(QStringLiteral("999"), QString::fromUtf8(row.type), QStringLiteral("601"), row.showResult);
        EXPECT_TRUE(hudText().contains(QStringLiteral("999"))) << hudText().toStdString();
        EXPECT_TRUE(page->questions().isEmpty());
        // The total stays blank after a failure and does not read \"/0\".
        EXPECT_TRUE(page->questionCount()->text().isEmpty());
        EXPECT_EQ(page->madeQuestionViewCount(), 0);
        // Without this the next round's wait would end on the old message, and the check for 999
        // would pass without a new failure.
        letMessagesGo();
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(HomeworkPagesTest, AnExercisesResultGoesBackPastFourScreensOrToTheRoot) {
    // The stack is the lesson screen, one more screen, the fillers and the result. With 3 fillers
    // the result has index 5, and four back is 1; with 4 it is 6 and lands on 2. With 1 or 0
    // fillers it sits at 3 or 2, where four back would fall below the bottom, so the root is
    // expected.
    const struct {
        int fillers;          // screens between the lesson screen and the result
        int landingIndex;     // where the back lands
    } rows[] = {{3, 1}, {4, 2}, {1, 0}, {0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fillers);
        auto* lesson = new os::ViewController;
        push(lesson);
        for (int i = 0; i < row.fillers; ++i)
            push(new os::ViewController);
        auto* result = new TLHEContentController(QStringLiteral("402"), QStringLiteral("练习"), QStringLiteral("601"), true);
        push(result);
        // Copied before the button is pressed, because the landing screen is looked up by its
        // position in the stack as it was.
        const QList<os::ViewController*> stack = navigation_->viewControllers();
        ASSERT_NE(result->navigationItem()->leftBarButtonItem(), nullptr);
        EXPECT_EQ(result->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("返回"));
        result->navigationItem()->leftBarButtonItem()->trigger();
        tltest::drainEvents();
        EXPECT_EQ(top(), stack.value(row.landingIndex));
        letMessagesGo();
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
    // A homework's analysis keeps the ordinary back button.
    auto* analysis = new TLHEContentController(QStringLiteral("7001"), QStringLiteral("作业"), QStringLiteral("601"), true);
    push(analysis);
    // No button of its own means that the navigation bar's usual back is used, which goes back one
    // screen.
    EXPECT_EQ(analysis->navigationItem()->leftBarButtonItem(), nullptr);
}

// ---- Homework result page ---------------------------------------------------------------

class HomeworkResultTest : public HomeworkPagesTest {
protected:
    // Serves the given reply for result 77 and opens the page on it. Both the reply and the flag
    // that decides how far back goes are set before the push. The wait ends only when result data
    // arrives, so this helper suits replies that load; failures are tested without it.
    TLHEResultController* openResult(const QJsonObject& reply, bool fromLessonScreen = true) {
        server_.setReply("GET", "/api/homework_results/77", 200, compact(reply));
        auto* page = new TLHEResultController(QStringLiteral("77"));
        page->setSheetControllerPush(fromLessonScreen);
        push(page);
        EXPECT_TRUE(tltest::waitUntil([&] { return page->resultData() != nullptr; }));
        tltest::drainEvents();
        return page;
    }
    // Result items name their kind questionType, unlike the questions themselves, which use type.
    static QJsonObject item(const QString& type, const QString& status) {
        return {{QStringLiteral("questionType"), type}, {QStringLiteral("status"), status}};
    }
};

TEST_F(HomeworkResultTest, RowsCountRightOfAllInTheirOwnOrder) {
    // Four items that test the counting: two of one kind with another between them, a status
    // written \"Right\" with a capital, and a kind the page has no row for.
    TLHEResultController* page = openResult(
        {{QStringLiteral("id"), QStringLiteral("7001")}, {QStringLiteral("homeworkId"), QStringLiteral("401")},
         {QStringLiteral("lessonId"), QStringLiteral("601")}, {QStringLiteral("status"), QStringLiteral("finished")},
         {QStringLiteral("items"), QJsonArray{item(QStringLiteral("determine"), QStringLiteral("right")),
                                              item(QStringLiteral("single_choice"), QStringLiteral("wrong")),
                                              item(QStringLiteral("determine"), QStringLiteral("Right")),
                                              item(QStringLiteral("drawing"), QStringLiteral("right"))}}});
    // The three lists run in parallel, one index per row. Single choice comes first although a
    // determine item opens the reply, so the order is the page's own. The capitalised \"Right\"
    // adds to the total of 2 but not to the right count of 1, and the drawing item is left out.
    EXPECT_EQ(page->typeArray(), (QStringList{QStringLiteral("单选题"), QStringLiteral("判断")}));
    EXPECT_EQ(page->rightArray(), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(page->totalArray(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // Cells exist only once the table has been laid out, so this has to come before asking for
    // one.
    page->tableView()->layoutIfNeeded();
    // The cast gives null for a missing cell as well as for one of another class, and the check
    // below covers both.
    auto* row = qobject_cast<TLHEResultCell*>(page->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 1}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->questionTypeLabel()->text(), QStringLiteral("判断"));
    EXPECT_EQ(row->rightLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(row->totalLabel()->text(), QStringLiteral("/2"));
    auto* first = page->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0});
    EXPECT_EQ(first->contentView()->backgroundColor(), os::rgb(246, 246, 246));
}

TEST_F(HomeworkResultTest, TheAssessmentAndButtonsFollowTheStatus) {
    // A missing passedStatus on a finished result reads as passed. While the review is pending the
    // status wins over an unpassed mark and hides both buttons. A status with no wording of its
    // own leaves the text empty and the buttons visible.
    const struct {
        const char* status;
        const char* passed;  // null: absent
        const char* assess;
        bool buttons;
    } rows[] = {{"finished", "unpassed", "不合格", true},
                {"finished", "passed", "合格", true},
                {"finished", nullptr, "合格", true},
                {"reviewing", "unpassed", "请耐心等待老师批阅", false},
                {"doing", nullptr, "", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.status) + "/" + (row.passed ? row.passed : "none"));
        QJsonObject reply{{QStringLiteral("id"), QStringLiteral("7001")},
                          {QStringLiteral("status"), QString::fromLatin1(row.status)},
                          {QStringLiteral("items"), QJsonArray{}}};
        // The key is left out altogether when there is no value, since an empty string would be a
        // different case.
        if (row.passed)
            reply.insert(QStringLiteral("passedStatus"), QString::fromLatin1(row.passed));
        TLHEResultController* page = openResult(reply);
        EXPECT_EQ(page->assessLabel()->text(), QString::fromUtf8(row.assess));
        EXPECT_EQ(page->againButton()->isHidden(), !row.buttons);
        EXPECT_EQ(page->analysisButton()->isHidden(), !row.buttons);
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(HomeworkResultTest, AFailedLoadIsShownAndHidesTheButtons) {
    // Here 404 is the result id given to the page; the error text must mention it.
    auto* page = new TLHEResultController(QStringLiteral("404"));
    push(page);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_TRUE(hudText().contains(QStringLiteral("404"))) << hudText().toStdString();
    // Both buttons need a loaded result to act on, so they must not be offered after a failure.
    EXPECT_TRUE(page->againButton()->isHidden());
    EXPECT_TRUE(page->analysisButton()->isHidden());
    EXPECT_TRUE(page->typeArray().isEmpty());
}

TEST_F(HomeworkResultTest, BackPopsOneFromALessonScreenAndPastFourAfterASubmission) {
    // The result page has index 5 with 3 fillers. Coming from a lesson screen, back pops one and
    // lands on 4; after a submission it goes four back to 1. With 1 filler the page is at 3, and
    // four back falls short of the root, so it lands on 0.
    const struct {
        bool fromLessonScreen;
        int fillers;
        int landingIndex;
    } rows[] = {{true, 3, 4}, {false, 3, 1}, {false, 1, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fillers);
        push(new os::ViewController);
        for (int i = 0; i < row.fillers; ++i)
            push(new os::ViewController);
        server_.setReply("GET", "/api/homework_results/77", 200, R"({"id":"1","status":"finished","items":[]})");
        auto* page = new TLHEResultController(QStringLiteral("77"));
        page->setSheetControllerPush(row.fromLessonScreen);
        push(page);
        const QList<os::ViewController*> stack = navigation_->viewControllers();
        // Pressed without waiting for the result, so going back must not depend on loaded data.
        page->navigationItem()->leftBarButtonItem()->trigger();
        tltest::drainEvents();
        EXPECT_EQ(top(), stack.value(row.landingIndex));
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// ---- Whole flows, as a new user goes through them ---------------------------------------------

TEST_F(HomeworkPagesTest, AHomeworkIsHandedInReviewedRedoneAndLeftForTheLessonScreen) {
    // Task 7 stands for homework 401. From here on the stack grows one screen at a time:
    // description, answering page, sheet, result. The way back is counted on exactly these four.
    TLHEDescriptionController* description = openDescription(QStringLiteral("7"));
    ASSERT_NE(description->descriptionData(), nullptr);
    os::synth::tap(description->enterButton());
    tltest::drainEvents();
    auto* answering = topAs<TLHEContentController>();
    ASSERT_NE(answering, nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return !answering->questions().isEmpty(); }));
    answerAll(answering);
    TLTPAnswerSheetController* sheet = openSheet(answering);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->submitItem()->title(), QStringLiteral("提交作业"));
    submit(sheet);
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLHEResultController>() != nullptr; }));
    auto* result = topAs<TLHEResultController>();
    // The task's id has travelled through the answering page and the sheet to the result page.
    EXPECT_EQ(result->lessonId(), QStringLiteral("7"));
    // False marks a result reached by handing in, which makes its back button skip the four
    // screens of the flow.
    EXPECT_FALSE(result->sheetControllerPush());
    ASSERT_TRUE(tltest::waitUntil([&] { return result->resultData() != nullptr; }));
    // With an essay the teacher reviews first: no buttons yet.
    EXPECT_EQ(result->assessLabel()->text(), QStringLiteral("请耐心等待老师批阅"));
    EXPECT_TRUE(result->againButton()->isHidden());
    // The sub-questions count under their own types.
    EXPECT_EQ(result->typeArray().size(), 6);
    EXPECT_EQ(result->rightArray().value(0), QStringLiteral("2"));

    // The analysis shows the handed-in answers by the result's id.
    result->analysisButtonClick();
    tltest::drainEvents();
    // The analysis button is hidden while the teacher's review is pending, so its handler was
    // called directly and not through a tap.
    auto* analysis = topAs<TLHEContentController>();
    ASSERT_NE(analysis, nullptr);
    EXPECT_TRUE(analysis->showResult());
    // The analysis is loaded by the id of this result and not by the homework's id 401, since it
    // has to show this user's answers.
    EXPECT_EQ(analysis->contentId(), result->resultData()->Id);
    ASSERT_TRUE(tltest::waitUntil([&] { return !analysis->questions().isEmpty(); }));
    ASSERT_NE(analysis->questions().value(0)->result, nullptr);
    EXPECT_EQ(analysis->questions().value(0)->result->answer, QStringList{QStringLiteral("1")});
    // Takes the analysis off again, so the result page is on top when its back action runs.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();

    // Back from the result of a first hand-in: the lesson screen.
    result->backButtonClick();
    tltest::drainEvents();
    // The result was at index 4, and four back is index 0, the lesson screen.
    EXPECT_EQ(top(), lessonScreen_.data());

    // Once the teacher has reviewed it, the lesson screen opens the result, and the user redoes it.
    server_.setReply("GET", "/api/homework_results/7", 200,
                     compact({{QStringLiteral("id"), result->resultData()->Id},
                              {QStringLiteral("homeworkId"), QStringLiteral("401")},
                              {QStringLiteral("lessonId"), QStringLiteral("7")},
                              {QStringLiteral("status"), QStringLiteral("finished")},
                              {QStringLiteral("passedStatus"), QStringLiteral("passed")},
                              {QStringLiteral("items"), QJsonArray{}}}));
    // Opened with the lesson's id 7, which matches the path of the canned reply above.
    auto* reviewed = new TLHEResultController(QStringLiteral("7"));
    // True marks a page opened from a lesson screen, as a user would return to a reviewed
    // homework.
    reviewed->setSheetControllerPush(true);
    push(reviewed);
    ASSERT_TRUE(tltest::waitUntil([&] { return reviewed->resultData() != nullptr; }));
    EXPECT_EQ(reviewed->assessLabel()->text(), QStringLiteral("合格"));
    ASSERT_FALSE(reviewed->againButton()->isHidden());
    os::synth::tap(reviewed->againButton());
    tltest::drainEvents();
    auto* redo = topAs<TLHEContentController>();
    ASSERT_NE(redo, nullptr);
    // Redoing must load the homework named in the reply, 401, and neither the result's own id nor
    // the 7 the page was opened with.
    EXPECT_EQ(redo->contentId(), QStringLiteral("401"));
    EXPECT_EQ(redo->lessonId(), QStringLiteral("7"));
    EXPECT_FALSE(redo->showResult());
    ASSERT_TRUE(tltest::waitUntil([&] { return !redo->questions().isEmpty(); }));
    answerAll(redo);
    sheet = openSheet(redo);
    ASSERT_NE(sheet, nullptr);
    // The school drops the hand-in once; the retry sends the same answers.
    server_.setDropConnection("POST", "/api/homework_results/401");
    submit(sheet);
    // Waits for the attempt to end and not for a new screen, because a dropped connection brings
    // none.
    ASSERT_TRUE(tltest::waitUntil([&] { return !sheet->isSubmitting(); }));
    // After the failure the sheet is still in place with its button enabled, so the answers are
    // not lost and can be sent again.
    EXPECT_EQ(top(), sheet);
    EXPECT_TRUE(sheet->submitItem()->enabled());
    // Takes the dropped connection away, so that the retry is answered by the demo school.
    server_.removeReply("POST", "/api/homework_results/401");
    letMessagesGo();
    submit(sheet);
    // The earlier result page has the same class and still lies in the stack, so it is ruled out
    // by address.
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLHEResultController>() != nullptr && top() != reviewed; }));
    const auto handed = server_.requestsTo("POST", "/api/homework_results/401");
    // At least three requests: the first homework, the dropped one and the retry. The check is
    // fatal because the next line reads the last two.
    ASSERT_GE(handed.size(), 3u);
    EXPECT_EQ(handed.back().form, handed[handed.size() - 2].form);
    topAs<TLHEResultController>()->backButtonClick();
    tltest::drainEvents();
    // The reviewed page, the redo page, the sheet and the new result are four screens, so back
    // again ends on the lesson screen.
    EXPECT_EQ(top(), lessonScreen_.data());
}

// The exercise flow ends on an answering page in result mode instead of the homework result page.
// An extra lesson screen is pushed first, which puts the result at index 5; four back is then 1,
// and a mere return to the root would be noticed.
TEST_F(HomeworkPagesTest, AnExerciseIsHandedInAndItsResultLeadsBackToTheLessonScreen) {
    auto* lesson = new os::ViewController;
    push(lesson);
    TLHEDescriptionController* description = openDescription(QStringLiteral("8"));
    os::synth::tap(description->enterButton());
    tltest::drainEvents();
    auto* answering = topAs<TLHEContentController>();
    ASSERT_NE(answering, nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return !answering->questions().isEmpty(); }));
    answerAll(answering);
    TLTPAnswerSheetController* sheet = openSheet(answering);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->submitItem()->title(), QStringLiteral("提交练习"));
    submit(sheet);
    // Class alone is not enough here: the page being answered and the page showing the result are
    // both TLHEContentController, and only showResult tells them apart.
    ASSERT_TRUE(tltest::waitUntil([&] {
        auto* shown = topAs<TLHEContentController>();
        return shown && shown->showResult();
    }));
    auto* result = topAs<TLHEContentController>();
    EXPECT_EQ(result->type(), QStringLiteral("练习"));
    ASSERT_TRUE(tltest::waitUntil([&] { return !result->questions().isEmpty(); }));
    ASSERT_NE(result->questions().value(0)->result, nullptr);
    // The first question was answered with its own answer list, so its verdict has to be right.
    EXPECT_EQ(result->questions().value(0)->result->status, QStringLiteral("right"));
    // Its sheet shows the verdicts and offers no hand-in.
    TLTPAnswerSheetController* judged = openSheet(result);
    ASSERT_NE(judged, nullptr);
    // No submit item at all, not just a disabled one, so a marked exercise cannot be handed in
    // from here.
    EXPECT_EQ(judged->submitItem(), nullptr);
    // The sheet has to go first, so that the result page is on top when its back button is
    // triggered.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    result->navigationItem()->leftBarButtonItem()->trigger();
    tltest::drainEvents();
    EXPECT_EQ(top(), lesson);
}

}  // namespace
