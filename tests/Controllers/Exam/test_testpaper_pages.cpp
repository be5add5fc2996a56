// The testpaper pages against the demo school: the information page, the
// answering pager with its timer, the question-type pages and the result
// page, alone and as one flow.
#include "Controllers/Exam/TLPaperResultsData.h"
#include "Controllers/Exam/TLTPResultController.h"
#include "Controllers/Exam/TLTPSubjectController.h"
#include "Controllers/Exam/TLTestpaperContentController.h"
#include "Controllers/Exam/TLTestpaperInfoController.h"
#include "Models/TLLessonData.h"
#include "demo/FaultScripts.h"
#include "os/ui/Application.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Exam/exam_flow_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace examtest;

// A lesson as the information page receives it: mediaId carries the paper's id,
// internalBaseClassIdentifier the lesson's, and the last attempt travels in the content object.
std::shared_ptr<TLLessonData> lessonOf(const QString& testId, const QString& lessonId, const QString& status = {},
                                       const QString& resultId = {}) {
    auto lesson = std::make_shared<TLLessonData>();
    lesson->title = QStringLiteral("单元测验");
    lesson->mediaId = testId;
    lesson->internalBaseClassIdentifier = lessonId;
    QJsonObject content;
    // An empty status leaves the key out altogether instead of storing an empty string, which is
    // how a lesson without an attempt is described here.
    if (!status.isEmpty())
        content.insert(QStringLiteral("status"), status);
    if (!resultId.isEmpty())
        content.insert(QStringLiteral("resultId"), resultId);
    lesson->content = content;
    return lesson;
}

// Opens the information page or the pager in a presented container and keeps a pointer to it for
// the checks. The result page tests build on this class too, mainly for handIn.
class TestpaperPagesTest : public ExamFlowTest {
protected:
    // The information page as the lesson directory opens it: presented in a container.
    TLTestpaperInfoController* openInfo(const std::shared_ptr<TLLessonData>& lesson) {
        info_ = new TLTestpaperInfoController(lesson);
        presentStack(info_);
        return info_;
    }
    // Meant as a condition for waitUntil. It is false while the request is running and also when
    // the page has gone, so it can be called at any time.
    bool summaryShown() const { return info_ && info_->testpaperInfo() != nullptr; }

    // The pager presented in a container, its paper loaded.
    // The kinds in each demo paper's order, as the information page hands them on.
    static QStringList kindsOf(const QString& testId) {
        // Paper 301 is the one with every kind, in the order of kindKeys, so a tab's index there
        // equals the kind's place in that list.
        if (testId == QLatin1String("301"))
            return TLAnswerForm::kindKeys();
        if (testId == QLatin1String("302"))
            return {QStringLiteral("single_choice"), QStringLiteral("essay")};
        // "drawing" is a kind without a tab. It sits between two known kinds so that a test can
        // see it skipped without disturbing the order.
        if (testId == QLatin1String("303"))
            return {QStringLiteral("single_choice"), QStringLiteral("drawing"), QStringLiteral("determine")};
        // Any other id, such as 304, is taken as a paper of determine questions.
        return {QStringLiteral("determine")};
    }
    TLTestpaperContentController* openPager(const QString& testId, const QString& lessonId, int mode = 0) {
        // The kinds are set before the page is presented, because presenting it starts the load
        // and the tabs are built in that order.
        pager_ = new TLTestpaperContentController(testId, lessonId, mode, nullptr);
        pager_->setTypeSeq(kindsOf(testId));
        presentStack(pager_);
        // EXPECT is used since ASSERT can't return from a function with a result. A failed wait is
        // therefore recorded and the caller still gets the pager.
        EXPECT_TRUE(tltest::waitUntil([&] { return pager_ && pager_->contentsData() != nullptr; }));
        tltest::drainEvents();
        return pager_;
    }
    // Null when another page is on top, so it serves both as a check and as access to the sheet.
    TLTPAnswerSheetController* sheetOnTop() const { return topAs<TLTPAnswerSheetController>(); }
    // Looks through the whole stack, not just its top, so a second sheet pushed over or under
    // another one would be counted.
    int sheetsPushed() const {
        int sheets = 0;
        for (os::ViewController* controller : navigation_->viewControllers())
            sheets += qobject_cast<TLTPAnswerSheetController*>(controller) != nullptr;
        return sheets;
    }

    // Hands paper `testId` in for `lessonId` with `form`; the result's id.
    QString handIn(const QString& testId, const QString& lessonId, const Form& form) {
        // Handing in takes two requests: the paper is fetched first, because the result id that
        // the hand-in must name comes with it.
        std::shared_ptr<TLTPContentData> paper;
        TLTPContentData::requestTPContentDataByParameters(
            {{QStringLiteral("testId"), testId}, {QStringLiteral("targetType"), QStringLiteral("lesson")},
             {QStringLiteral("targetId"), lessonId}},
            TLConfig::sharedConfig()->userToken(),
            [&](std::shared_ptr<TLTPContentData> content, std::optional<os::Error>) { paper = content; });
        EXPECT_TRUE(tltest::waitUntil([&] { return paper != nullptr; }));
        // The failed wait above doesn't end the function, so this keeps the next line from reading
        // a null paper. The caller gets an empty id.
        if (!paper)
            return {};
        const QString resultId = paper->testpaperResult->testpaperResultIdentifier;
        QVariantMap params{{QStringLiteral("id"), resultId},
                           {QStringLiteral("targetType"), QStringLiteral("lesson")},
                           {QStringLiteral("targetId"), lessonId},
                           {QStringLiteral("usedTime"), QStringLiteral("60")}};
        // The answers go flat beside the four parameters. insert replaces an existing key, so the
        // form must not use names like "id" or "usedTime"; answer keys such as data[41][] don't
        // collide.
        for (auto it = form.begin(); it != form.end(); ++it)
            params.insert(it.key(), it.value());
        bool done = false;
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("Testpaper/finishTestpaper"), TLConfig::sharedConfig()->userToken(), params,
            TLNetAPIClient::POST, [&](QJsonValue, std::optional<os::Error> error) {
                // The message is printed with the failure, so a rejected hand-in tells its reason
                // at once instead of showing up later as a strange result page.
                EXPECT_FALSE(error.has_value()) << (error ? error->userInfo().value(QStringLiteral("message")).toString().toStdString() : std::string());
                // Set on failure as well, so that the wait below ends with the answer and not with
                // its time limit.
                done = true;
            });
        EXPECT_TRUE(tltest::waitUntil([&] { return done; }));
        return resultId;
    }

    // These are QPointers because a page can be destroyed once its container is dismissed; they
    // then read as null instead of dangling.
    QPointer<TLTestpaperInfoController> info_;
    QPointer<TLTestpaperContentController> pager_;
};

// ---- Information page ---------------------------------------------------------------

TEST_F(TestpaperPagesTest, TheInformationRowsDescribeThePaper) {
    openInfo(lessonOf(QStringLiteral("302"), QStringLiteral("602")));
    ASSERT_TRUE(tltest::waitUntil([&] { return summaryShown(); }));
    EXPECT_EQ(info_->title(), QStringLiteral("单元测验"));
    EXPECT_EQ(info_->detailOfRow(0), QStringLiteral("第二单元测验"));
    EXPECT_EQ(info_->detailOfRow(1),
              QStringLiteral("考试题目：单选题5题，问答题2题，总分100分。\n\n考试时间：60分钟"));
    // The rows have to be laid out before the table can be asked for a cell.
    info_->tableView()->layoutIfNeeded();
    auto* row = qobject_cast<TLTestpaperInfoCell*>(info_->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 1}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->infoName(), QStringLiteral("试卷简介"));
    EXPECT_EQ(row->detail()->text(), info_->detailOfRow(1));
    // The description holds two paragraphs while row 0 holds a short name, so equal heights would
    // mean that the row isn't sized by its text.
    EXPECT_GT(info_->tableView()->rectForRowAtIndexPath(os::IndexPath{0, 1}).height(),
              info_->tableView()->rectForRowAtIndexPath(os::IndexPath{0, 0}).height());

    // An untimed paper.
    navigation_->dismissViewControllerAnimated(false);
    // Lets the dismissal finish before the next page is presented from the same window.
    tltest::drainEvents();
    openInfo(lessonOf(QStringLiteral("304"), QStringLiteral("604")));
    ASSERT_TRUE(tltest::waitUntil([&] { return summaryShown(); }));
    EXPECT_TRUE(info_->detailOfRow(1).endsWith(QStringLiteral("考试时间：无限制")));
}

// The status of the last attempt decides which buttons the toolbar carries. An unfinished attempt
// is offered as a start, the same as no attempt, and a paper under review can't be taken again.
TEST_F(TestpaperPagesTest, TheButtonsFollowTheLastAttempt) {
    const struct {
        const char* status;
        bool start, redo, result;
    } rows[] = {{"", true, false, false}, {"doing", true, false, false},
                {"finished", false, true, true}, {"reviewing", false, false, true}};
    // The summary is held at the school, so the page is seen while it loads.
    const auto faults = demo::FaultScripts::installOn(server_);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        // Armed again for each row, as a hold applies to the next request for this path. It has to
        // come before openInfo, which sends that request.
        faults->holdNext("/mapi_v2/Lesson/getTestpaperInfo");
        openInfo(lessonOf(QStringLiteral("301"), QStringLiteral("601"), QString::fromLatin1(row.status),
                          QStringLiteral("7001")));
        // Waiting until the request is held proves that the page is still loading when the hidden
        // toolbar is checked. Without it the check could run before anything was asked or after
        // the reply.
        ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
        EXPECT_TRUE(info_->toolBarView()->isHidden());
        server_.releaseHeld();
        ASSERT_TRUE(tltest::waitUntil([&] { return summaryShown(); }));
        EXPECT_FALSE(info_->toolBarView()->isHidden());
        EXPECT_EQ(info_->toolBarView()->frame().maxY(), info_->view()->bounds().height());
        // A button counts as offered when it has been added to a parent view. The button objects
        // exist in every row, so a null check on them would tell nothing.
        EXPECT_EQ(info_->enterTP()->superview() != nullptr, row.start);
        EXPECT_EQ(info_->redoTP()->superview() != nullptr, row.redo);
        EXPECT_EQ(info_->showTPResultButton()->superview() != nullptr, row.result);
        // Only the "reviewing" row gets here: there the result button stands alone and begins at
        // 26. In the "finished" row it shares the bar with the retake button, and its place isn't
        // checked.
        if (row.result && !row.redo) {
            EXPECT_EQ(info_->showTPResultButton()->frame().x(), 26);
        }
        EXPECT_EQ(info_->enterTP()->backgroundColor(), os::rgb(255, 114, 0));
        navigation_->dismissViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// Follows a tap through to the request: the button picks the mode, and the mode picks the path the
// pager posts to. Start gives mode 0 and retake gives mode 2.
TEST_F(TestpaperPagesTest, StartAndRetakeOpenThePagerInTheirModesInAContainer) {
    const struct {
        const char* status;
        int mode;
        const char* path;
    } rows[] = {{"", 0, "/mapi_v2/Testpaper/doTestpaper"}, {"finished", 2, "/mapi_v2/Testpaper/reDoTestpaper"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        // The record is emptied so that the wait at the end of the loop can't be met by a request
        // from an earlier row.
        server_.clearRequests();
        openInfo(lessonOf(QStringLiteral("302"), QStringLiteral("602"), QString::fromLatin1(row.status)));
        ASSERT_TRUE(tltest::waitUntil([&] { return summaryShown(); }));
        os::synth::tap(row.mode == 0 ? info_->enterTP() : info_->redoTP());
        tltest::drainEvents();
        // The pager comes in a container of its own, presented over the information page's one.
        // navigation_ still means the lower container, so this one is looked up from the front.
        auto* container = qobject_cast<os::NavigationController*>(frontmost());
        ASSERT_NE(container, nullptr);
        auto* pager = qobject_cast<TLTestpaperContentController*>(container->viewControllers().value(0));
        ASSERT_NE(pager, nullptr);
        EXPECT_EQ(pager->enterType(), row.mode);
        EXPECT_EQ(pager->testID(), QStringLiteral("302"));
        EXPECT_EQ(pager->lessonID(), QStringLiteral("602"));
        // The kinds were never set by the test; the information page must have taken them from the
        // summary and handed them on in the paper's order.
        EXPECT_EQ(pager->typeSeq(), (QStringList{QStringLiteral("single_choice"), QStringLiteral("essay")}));
        EXPECT_EQ(pager->title(), QStringLiteral("单元测验"));
        ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("POST", row.path).empty(); }));
        // Closed from the front backwards: the pager's container first, then the one it was
        // presented from.
        container->dismissViewControllerAnimated(false);
        navigation_->dismissViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// No paper 999 exists at the demo school, so the summary fails with the school's own message. The
// page stays open with an empty description, and its toolbar, which is hidden during the load, is
// never shown.
TEST_F(TestpaperPagesTest, AFailedSummaryIsShownAndLeavesNoToolbar) {
    openInfo(lessonOf(QStringLiteral("999"), QStringLiteral("601")));
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(hudText(), QStringLiteral("试卷不存在"));
    EXPECT_TRUE(info_->toolBarView()->isHidden());
    EXPECT_EQ(info_->detailOfRow(1), QString());
    // Cancel still closes it.
    info_->navigationItem()->leftBarButtonItem()->trigger();
    tltest::drainEvents();
    // Nothing presented is left over the root, so the container has gone along with the page.
    EXPECT_EQ(window()->rootViewController()->presentedViewController(), nullptr);
}

// ---- Pager -----------------------------------------------------------------------

TEST_F(TestpaperPagesTest, AFailedPaperRequestIsShownAndLeavesThePagerWithItsCancelButton) {
    // The reply has HTTP status 200 and carries the error in its body, so the failure has to be
    // recognised from the body. Only the pager's request is replaced; the summary still loads,
    // which is what makes the start button available.
    server_.setReply("POST", "/mapi_v2/Testpaper/doTestpaper", 200,
                     R"({"error":{"code":4101,"message":"试卷已关闭"}})");
    openInfo(lessonOf(QStringLiteral("302"), QStringLiteral("602")));
    ASSERT_TRUE(tltest::waitUntil([&] { return summaryShown(); }));
    os::synth::tap(info_->enterTP());
    tltest::drainEvents();
    auto* container = qobject_cast<os::NavigationController*>(frontmost());
    ASSERT_NE(container, nullptr);
    auto* pager = qobject_cast<TLTestpaperContentController*>(container->viewControllers().value(0));
    ASSERT_NE(pager, nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }));
    EXPECT_EQ(hudText(), QStringLiteral("试卷已关闭"));
    // With no paper there are no kinds to show, so not a single question-type page may have been
    // made.
    EXPECT_TRUE(pager->switchSubjectViews().isEmpty());
    container->dismissViewControllerAnimated(false);
    navigation_->dismissViewControllerAnimated(false);
    tltest::drainEvents();
}

// The pager's first argument goes out under a different name depending on the mode: "id" for
// showTestpaper, "testId" for the other two. The target fields are the same in all three.
TEST_F(TestpaperPagesTest, EachModeRequestsItsPaper) {
    const struct {
        int mode;
        const char* path;
        const char* idKey;
    } rows[] = {{0, "/mapi_v2/Testpaper/doTestpaper", "testId"},
                {1, "/mapi_v2/Testpaper/showTestpaper", "id"},
                {2, "/mapi_v2/Testpaper/reDoTestpaper", "testId"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        server_.clearRequests();
        // Built directly instead of through openPager, which would also wait for a loaded paper.
        // Here the request is enough, whatever the reply is.
        pager_ = new TLTestpaperContentController(QStringLiteral("301"), QStringLiteral("601"), row.mode, nullptr);
        presentStack(pager_);
        ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("POST", row.path).empty(); }));
        // Copied out of the record, so the checks that follow don't depend on the list it came
        // from.
        const demo::RecordedRequest request = server_.requestsTo("POST", row.path).front();
        EXPECT_EQ(request.formValue(row.idKey), "301");
        EXPECT_EQ(request.formValue("targetType"), "lesson");
        EXPECT_EQ(request.formValue("targetId"), "601");
        EXPECT_EQ(pager_->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("取消"));
        navigation_->dismissViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// The paper lists single_choice, drawing and determine. The middle one has no tab, so two remain
// and keep their order.
TEST_F(TestpaperPagesTest, TabsFollowThePapersOrderAndSkipUnknownKinds) {
    openPager(QStringLiteral("303"), QStringLiteral("603"));
    EXPECT_EQ(pager_->subjectTitles(), (QStringList{QStringLiteral("单选题"), QStringLiteral("判断题")}));
    EXPECT_EQ(pager_->numberOfPages(), 2);
    EXPECT_EQ(pager_->titleColor(), os::rgb(43, 51, 59));
    EXPECT_EQ(pager_->selectedTitleColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(pager_->underlineHeight(), 3);
    EXPECT_EQ(pager_->titleBarHeight(), 50);
}

// The index path names a tab by its section and a question by its row, both counted from zero.
// Sections outside the tabs must leave the current page alone.
TEST_F(TestpaperPagesTest, GoToPageNumberMovesToAValidTabOnly) {
    openPager(QStringLiteral("301"), QStringLiteral("601"));
    ASSERT_EQ(pager_->numberOfPages(), 7);
    auto post = [](int section, int row) {
        os::NotificationCenter::defaultCenter().post(TLTPAnswerSheetController::kGoToPageNumberNotification,
                                                     QVariant::fromValue(os::IndexPath{section, row}));
        tltest::drainEvents();
    };
    // Seven tabs are numbered 0 to 6, so 7 is the first section past the end and -1 the first
    // before the start.
    post(7, 0);
    EXPECT_EQ(pager_->currentPage(), 0);
    post(-1, 0);
    EXPECT_EQ(pager_->currentPage(), 0);
    // Section 6 is the material tab and row 1 its second question, so the page index reads 1 while
    // the number shown to the user reads 2.
    post(6, 1);
    EXPECT_EQ(pager_->currentPage(), 6);
    TLTPSubjectController* material = pager_->switchSubjectViews().value(6);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->page(), 1);
    EXPECT_EQ(material->currentSubjectNum(), QStringLiteral("2"));
}

// The two texts differ in form. The limit pads its hours, as in 01:30:00, while the time left
// doesn't, as in 1:29:59, and it drops the hours below one hour: 60 minutes less a second reads
// 59:59.
TEST_F(TestpaperPagesTest, TheTimerLabelReadsTheLimitThenTheTimeLeft) {
    const struct {
        long minutes;
        const char* before;
        const char* after;
    } rows[] = {{30, "30:00", "29:59"}, {60, "01:00:00", "59:59"}, {90, "01:30:00", "1:29:59"}, {5, "05:00", "04:59"}};
    for (const auto& row : rows) {
        EXPECT_EQ(TLTestpaperContentController::limitText(row.minutes), QString::fromLatin1(row.before));
        // One second after the start: 30 minutes give 30 * 60 - 1 = 1799 seconds, shown as 29:59.
        EXPECT_EQ(TLTestpaperContentController::remainingText(row.minutes * 60 - 1), QString::fromLatin1(row.after));
    }
    // On screen: the first tick comes at once, the next after a second.
    const struct {
        // The three papers have limits of 30, 60 and 90 minutes, so together they cover the text
        // without hours, the drop below the hour and the text with hours.
        const char* testId;
        const char* now;
        const char* next;
    } papers[] = {{"301", "29:59", "29:58"}, {"302", "59:59", "59:58"}, {"303", "1:29:59", "1:29:58"}};
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.testId);
        openPager(QString::fromLatin1(paper.testId), QStringLiteral("601"));
        ASSERT_NE(pager_->timeLeft(), nullptr);
        // One second is already gone when the page is ready, because the first tick comes with the
        // start of the timer and not a second later.
        EXPECT_EQ(pager_->timeLeft()->text(), QString::fromLatin1(paper.now));
        // The time and the answer sheet button. A paper without a limit has the second alone.
        EXPECT_EQ(pager_->navigationItem()->rightBarButtonItems().size(), 2);
        passSeconds(1);
        EXPECT_EQ(pager_->timeLeft()->text(), QString::fromLatin1(paper.next));
        navigation_->dismissViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(TestpaperPagesTest, BecomingInactivePausesWithAnAlertAndContinueTakesASecond) {
    openPager(QStringLiteral("301"), QStringLiteral("601"));
    // 30 minutes are 1800 seconds, and the tick at the start has taken one.
    EXPECT_EQ(pager_->timeCountNum(), 1799);
    os::NotificationCenter::defaultCenter().post(os::Application::willResignActiveNotification);
    tltest::drainEvents();
    EXPECT_FALSE(pager_->isTimerRunning());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), QStringLiteral("考试暂停"));
    EXPECT_EQ(alert()->message(), QStringLiteral("考试已暂停，点击继续"));
    EXPECT_EQ(alert()->actions().value(0).title, QStringLiteral("继续"));
    // The count must not move while the alert is up, nor may the lost seconds be taken off
    // afterwards; the check after the tap would show that.
    passSeconds(5);
    EXPECT_EQ(pager_->timeCountNum(), 1799);
    tapAlertButton(0);
    EXPECT_TRUE(pager_->isTimerRunning());
    // Continuing starts the timer anew, and its immediate tick takes a second: 1799 becomes 1798,
    // though no time has been let pass since the tap.
    EXPECT_EQ(pager_->timeCountNum(), 1798);
    EXPECT_EQ(pager_->timeLeft()->text(), QStringLiteral("29:58"));
}

// Paper 304 has no limit. Without a timer there is nothing to pause, so the same notification that
// brings the alert for a timed paper must pass without one.
TEST_F(TestpaperPagesTest, AnUntimedPaperHasNoTimerAndNoPauseAlert) {
    openPager(QStringLiteral("304"), QStringLiteral("604"));
    EXPECT_EQ(pager_->timeLeft(), nullptr);
    EXPECT_FALSE(pager_->isTimerRunning());
    ASSERT_EQ(pager_->navigationItem()->rightBarButtonItems().size(), 1);
    EXPECT_EQ(pager_->navigationItem()->rightBarButtonItem(), pager_->answerSheetItem());
    os::NotificationCenter::defaultCenter().post(os::Application::willResignActiveNotification);
    tltest::drainEvents();
    EXPECT_EQ(alert(), nullptr);
    pager_->answerSheetItem()->trigger();
    tltest::drainEvents();
    ASSERT_NE(sheetOnTop(), nullptr);
    // With no countdown to subtract from, the time used is handed on as "0".
    EXPECT_EQ(sheetOnTop()->timeUsed(), QStringLiteral("0"));
}

TEST_F(TestpaperPagesTest, TheSheetFromTheButtonGetsTheTimeUsedAndTheClockStopsWhileItShows) {
    openPager(QStringLiteral("301"), QStringLiteral("601"));
    // The tick at the start left 1799, and 299 more leave 1500.
    passSeconds(299);
    ASSERT_EQ(pager_->timeCountNum(), 1500);
    // An answer given on the single-choice page travels with the sheet.
    TLTPSubjectController* page = pager_->switchSubjectViews().value(0);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->questionViewAt(0), nullptr);
    // The single-choice question of this paper has the id 11, which is why its answer is later
    // found under data[11][].
    answer(page->questionViewAt(0), QStringLiteral("single_choice"), {QStringLiteral("1")});
    pager_->answerSheetItem()->trigger();
    tltest::drainEvents();
    ASSERT_NE(sheetOnTop(), nullptr);
    // The time used is the limit less the time left: 1800 - 1500 = 300 seconds, the first tick
    // included.
    EXPECT_EQ(sheetOnTop()->timeUsed(), QStringLiteral("300"));
    EXPECT_TRUE(sheetOnTop()->canDismiss());
    EXPECT_TRUE(sheetOnTop()->canSubmit());
    EXPECT_EQ(sheetOnTop()->answersData().value(QStringLiteral("data[11][]")), QStringLiteral("1"));
    EXPECT_FALSE(pager_->isTimerRunning());
    // The pager is still alive under the sheet, so a timer left running would show here as a count
    // below 1500.
    passSeconds(10);
    EXPECT_EQ(pager_->timeCountNum(), 1500);
    // Back to the questions: running again, with the tick at once.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    EXPECT_TRUE(pager_->isTimerRunning());
    // Reappearing starts the timer again, and the tick that comes with the start takes one from
    // 1500.
    EXPECT_EQ(pager_->timeCountNum(), 1499);
}

// When the count reaches zero the pager pushes the sheet by itself and shows an alert over it. The
// sheet can't be left any more, but handing in remains the user's own step.
TEST_F(TestpaperPagesTest, TimeUpOpensOneSheetAndTheTapHandsInTheWholeLimit) {
    openPager(QStringLiteral("301"), QStringLiteral("601"));
    TLTPSubjectController* page = pager_->switchSubjectViews().value(0);
    answer(page->questionViewAt(0), QStringLiteral("single_choice"), {QStringLiteral("1")});
    // After the tick at the start 1799 seconds are left, so this brings the count exactly to zero.
    passSeconds(1799);
    EXPECT_EQ(pager_->timeCountNum(), 0);
    EXPECT_EQ(pager_->timeLeft()->text(), QStringLiteral("00:00"));
    // The sheet is there before the alert is answered; the button named 查看答题卡 just uncovers it.
    ASSERT_NE(sheetOnTop(), nullptr);
    EXPECT_FALSE(sheetOnTop()->canDismiss());
    EXPECT_TRUE(sheetOnTop()->navigationItem()->hidesBackButton());
    // With nothing left the time used is the full limit, 1800 - 0.
    EXPECT_EQ(sheetOnTop()->timeUsed(), QStringLiteral("1800"));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->alertTitle(), QStringLiteral("考试结束"));
    EXPECT_EQ(alert()->message(), QStringLiteral("时间到，请交卷"));
    EXPECT_EQ(alert()->actions().value(0).title, QStringLiteral("查看答题卡"));
    tapAlertButton(0);
    // Later ticks, becoming active again and re-appearing open nothing more.
    passSeconds(5);
    // Leaving and returning would normally pause the timer and bring the pause alert. After the
    // time is up neither may happen.
    os::NotificationCenter::defaultCenter().post(os::Application::willResignActiveNotification);
    os::NotificationCenter::defaultCenter().post(os::Application::didBecomeActiveNotification);
    tltest::drainEvents();
    // Called by hand because the pager lies under the sheet and wouldn't appear by itself.
    // Appearing is also what restarts the clock after a normal visit to the sheet, so it must not
    // do so here.
    pager_->viewDidAppear(false);
    tltest::drainEvents();
    // Counting the stack catches a second sheet, which a look at the top page alone would miss.
    EXPECT_EQ(sheetsPushed(), 1);
    EXPECT_EQ(alert(), nullptr);
    // Running out of time sends nothing on its own; the request may come only from the tap below.
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/Testpaper/finishTestpaper").empty());
    // The user hands in.
    submit(sheetOnTop());
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLTPResultController>() != nullptr; }));
    const auto finished = server_.requestsTo("POST", "/mapi_v2/Testpaper/finishTestpaper");
    // Exactly one, so neither the time running out nor the later events added a hand-in of their
    // own.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].formValue("usedTime"), "1800");
    EXPECT_EQ(finished[0].formValue("data[11][]"), "1");
}

// ---- Question-type page ---------------------------------------------------------------

class SubjectPageTest : public ExamFlowTest {
protected:
    // Shows a single question-type page without the pager around it. The layout gives the views
    // their sizes, and draining the events lets the neighbouring question views be made, which
    // happens a turn later.
    TLTPSubjectController* show(int kind, const QList<std::shared_ptr<TLTPSubjectData>>& subjects,
                                bool showResult = false) {
        page_ = new TLTPSubjectController(kind, subjects, showResult, {QStringLiteral("11")});
        presentStack(page_);
        page_->view()->layoutIfNeeded();
        tltest::drainEvents();
        return page_;
    }
    QPointer<TLTPSubjectController> page_;
};

// The sub-questions get the material's id with their index appended, so 51 has 510 and 511, and
// each names the material as its parent.
std::shared_ptr<TLTPSubjectData> materialOf(const QString& id, const QString& stem, int subQuestions) {
    auto material = subjectOf(QStringLiteral("material"), id, stem);
    for (int i = 0; i < subQuestions; ++i)
        material->items << subjectOf(QStringLiteral("single_choice"), id + QString::number(i), QStringLiteral("小题"),
                                     {QStringLiteral("甲"), QStringLiteral("乙")}, {QStringLiteral("0")}, id);
    return material;
}

TEST_F(SubjectPageTest, MaterialsGiveTheirSubQuestionsUnderTheirTexts) {
    show(TLAnswerForm::Material, {materialOf(QStringLiteral("51"), QStringLiteral("材料一"), 2),
                                  materialOf(QStringLiteral("52"), QStringLiteral("材料二"), 3)});
    EXPECT_EQ(page_->subjectInfo(), QStringLiteral("材料题"));
    // The page counts sub-questions, not materials: 2 + 3 = 5.
    EXPECT_EQ(page_->questionCount(), 5);
    EXPECT_EQ(page_->subjectCount(), QStringLiteral("/5"));
    // Each question made by the helper counts 2 points here, so five give 10.
    EXPECT_EQ(page_->totalScore(), QStringLiteral("共10分"));
    // One text is kept for each material, however many sub-questions share it.
    EXPECT_EQ(page_->materialStemsDict().size(), 2);
    // The material expected over each question, by the question's index: two questions under the
    // first text, then three under the second.
    const QStringList materials{QStringLiteral("材料一"), QStringLiteral("材料一"), QStringLiteral("材料二"),
                                QStringLiteral("材料二"), QStringLiteral("材料二")};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // questionViewAt gives a view for any of the five questions, though the page hasn't been
        // scrolled to the later ones.
        TLTPSubjectView* view = page_->questionViewAt(i);
        ASSERT_NE(view, nullptr);
        // The numbers run on across the materials, so the first question of the second material is
        // number 3 and doesn't start again at 1.
        EXPECT_TRUE(view->stem()->attributedString().string().startsWith(QString::number(i + 1) + QLatin1Char('.')));
        EXPECT_TRUE(view->materialStem()->attributedString().string().contains(materials[i]));
        // The questions lie side by side, one page width each, which is also why the content is
        // five widths wide.
        EXPECT_EQ(view->frame().x(), i * page_->contentScrollView()->bounds().width());
    }
    EXPECT_EQ(page_->contentScrollView()->contentSize().width, 5 * page_->contentScrollView()->bounds().width());
}

// The head's texts are drawn by the page's view and not by labels, so their places are read from
// frameOf and their presence is judged from the pixels.
TEST_F(SubjectPageTest, ThePageDrawsItsHeadWhosePartsKeepTheirDistanceToTheRightEdge) {
    show(TLAnswerForm::SingleChoice, {subjectOf(QStringLiteral("single_choice"), QStringLiteral("70"),
                                                QStringLiteral("题"), {QStringLiteral("甲"), QStringLiteral("乙")})});
    TLTPSubjectPageView* head = page_->pageView();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head, page_->view());
    // No label of its own on the page: its view draws the four texts, and
    // the questions start under them.
    EXPECT_TRUE(page_->view()->findChildren<os::Label*>().isEmpty());
    EXPECT_EQ(page_->contentScrollView()->superview(), head);
    EXPECT_EQ(page_->contentScrollView()->frame().y(), TLTPSubjectPageView::kHeadHeight);
    EXPECT_EQ(page_->subjectInfo(), QStringLiteral("单选题"));
    EXPECT_EQ(page_->subjectCount(), QStringLiteral("/1"));
    const double width = head->bounds().width();
    const struct {
        TLTPSubjectPageView::Part part;
        double left;    // at a width of 375
        bool followsRightEdge;
    } rows[] = {{TLTPSubjectPageView::Title, 15, false},
                {TLTPSubjectPageView::TotalScore, 165, true},
                {TLTPSubjectPageView::CurrentNumber, 255, true},
                {TLTPSubjectPageView::Count, 305, true}};
    // Widened after the first layout, so the parts have to follow a change of size and not merely
    // start in the right place.
    head->setFrame(os::Rect(0, 0, width + 100, head->bounds().height()));
    // At scale 1 a pixel of the picture is one unit of the view, so the boxes can be used as pixel
    // coordinates directly.
    const QImage shot = head->snapshot(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.part));
        // The left values hold at a width of 375, so the window's difference and the added 100
        // move the parts tied to the right edge. In a window 375 wide the total score goes from
        // 165 to 265, while the title stays at 15.
        const double expected = row.left + (width - 375) + (row.followsRightEdge ? 100 : 0);
        const os::Rect box = head->frameOf(row.part);
        EXPECT_EQ(box.x(), row.followsRightEdge ? expected : row.left);
        EXPECT_EQ(box.height(), TLTPSubjectPageView::kHeadHeight);
        // Its text is drawn inside its box, on the page's white.
        int inked = 0;
        // Counts the pixels that aren't pure white. The extra limit on x keeps the loop inside the
        // picture if a box reaches past its right edge.
        for (int y = int(box.y()); y < int(box.maxY()); ++y)
            for (int x = int(box.x()); x < int(box.maxX()) && x < shot.width(); ++x)
                inked += shot.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        EXPECT_GT(inked, 0);
    }
}

// The number must agree with the page however the page was reached: scrolled by hand, set from
// code, or moved on by an answer.
TEST_F(SubjectPageTest, TheNumberFollowsScrollingSetPageAndNextPage) {
    QList<std::shared_ptr<TLTPSubjectData>> subjects;
    for (int i = 0; i < 4; ++i)
        subjects << subjectOf(QStringLiteral("single_choice"), QString::number(60 + i), QStringLiteral("题"),
                              {QStringLiteral("甲"), QStringLiteral("乙")});
    show(TLAnswerForm::SingleChoice, subjects);
    os::ScrollView* scroll = page_->contentScrollView();
    const double width = scroll->bounds().width();
    EXPECT_EQ(page_->currentSubjectNum(), QStringLiteral("1"));
    // By hand to the third question.
    scroll->setContentOffset({2 * width, 0});
    // Setting the offset from code isn't a drag, so the end of the movement is reported to the
    // delegate by hand.
    scroll->delegate()->scrollViewDidEndDecelerating(scroll);
    EXPECT_EQ(page_->currentSubjectNum(), QStringLiteral("3"));
    // Pages count from zero and the shown number from one, so page 1 is number 2.
    page_->setPage(1);
    EXPECT_EQ(scroll->contentOffset().x, width);
    EXPECT_EQ(page_->currentSubjectNum(), QStringLiteral("2"));
    // A single choice moves on, except on the last question.
    answer(page_->questionViewAt(1), QStringLiteral("single_choice"), {QStringLiteral("0")});
    // Answering the second question brings the third into view, at an offset of two widths.
    EXPECT_EQ(scroll->contentOffset().x, 2 * width);
    EXPECT_EQ(page_->currentSubjectNum(), QStringLiteral("3"));
    page_->setPage(3);
    // There is no question after the fourth, so the offset has to stay at three widths.
    answer(page_->questionViewAt(3), QStringLiteral("single_choice"), {QStringLiteral("1")});
    EXPECT_EQ(scroll->contentOffset().x, 3 * width);
    EXPECT_EQ(page_->currentSubjectNum(), QStringLiteral("4"));
    // The ids run from 60 to 63, and the second and fourth questions were answered. The ones
    // merely scrolled past leave no entry.
    EXPECT_EQ(page_->subjectAnswers(), (Form{{QStringLiteral("data[61][]"), QStringLiteral("0")},
                                             {QStringLiteral("data[63][]"), QStringLiteral("1")}}));
}

// The ids are chosen to look alike: 12 is contained in 112, and question 21 has 12 as its answer.
// Matching by a part of the key, or by the value, would remove the wrong entries.
TEST_F(SubjectPageTest, GivingUpAChoiceKeepsOtherQuestionsWithLikeIds) {
    show(TLAnswerForm::Choice, {subjectOf(QStringLiteral("choice"), QStringLiteral("12"), QStringLiteral("甲")),
                                subjectOf(QStringLiteral("choice"), QStringLiteral("112"), QStringLiteral("乙")),
                                subjectOf(QStringLiteral("choice"), QStringLiteral("21"), QStringLiteral("丙"))});
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(page_->questionViewAt(i), nullptr);
    // A multiple choice takes one entry for each chosen position, numbered by a second index: slot
    // 0 holds choice 0 and slot 1 holds choice 2.
    page_->questionViewAt(0)->subjectAnswerChange(entry(QStringLiteral("data[12][0]"), QStringLiteral("0")));
    page_->questionViewAt(0)->subjectAnswerChange(entry(QStringLiteral("data[12][1]"), QStringLiteral("2")));
    page_->questionViewAt(1)->subjectAnswerChange(entry(QStringLiteral("data[112][0]"), QStringLiteral("1")));
    page_->questionViewAt(2)->subjectAnswerChange(entry(QStringLiteral("data[21][0]"), QStringLiteral("12")));
    // Giving up choice 0 leaves choice 2 alone. All of question 12's entries are replaced by the
    // ones passed in, so the 2 moves from slot 1 to slot 0 and no old slot 1 remains.
    page_->questionViewAt(0)->subjectAnswerClear(QStringLiteral("data[12][0]"),
                                                 entry(QStringLiteral("data[12][0]"), QStringLiteral("2")));
    EXPECT_EQ(page_->subjectAnswers(), (Form{{QStringLiteral("data[12][0]"), QStringLiteral("2")},
                                             {QStringLiteral("data[112][0]"), QStringLiteral("1")},
                                             {QStringLiteral("data[21][0]"), QStringLiteral("12")}}));
    // The key "nill" is a signal, not an answer: its value names the entry to take out. This is
    // how the last choice of a question is given up, when nothing is left to put in its place.
    page_->questionViewAt(2)->subjectAnswerChange(entry(QStringLiteral("nill"), QStringLiteral("data[21][0]")));
    EXPECT_FALSE(page_->subjectAnswers().contains(QStringLiteral("data[21][0]")));
}

// No questions must still give a complete head, with a count and a score of zero, and a content
// width of 0, so there is nothing to scroll to.
TEST_F(SubjectPageTest, AnEmptyPageShowsNoQuestions) {
    show(TLAnswerForm::Essay, {});
    EXPECT_EQ(page_->subjectCount(), QStringLiteral("/0"));
    EXPECT_EQ(page_->totalScore(), QStringLiteral("共0分"));
    EXPECT_EQ(page_->madeQuestionViewCount(), 0);
    EXPECT_EQ(page_->contentScrollView()->contentSize().width, 0);
}

// Views are made for the page in view and its direct neighbours, not for the whole list, and are
// kept once made. The counts below depend on that timing.
TEST_F(SubjectPageTest, QuestionViewsAreMadeAroundThePageInViewAndKept) {
    QList<std::shared_ptr<TLTPSubjectData>> subjects;
    for (int i = 0; i < 40; ++i)
        subjects << subjectOf(QStringLiteral("essay"), QString::number(100 + i), QStringLiteral("题"));
    show(TLAnswerForm::Essay, subjects);
    EXPECT_EQ(page_->subjectCount(), QStringLiteral("/40"));
    EXPECT_EQ(page_->totalScore(), QStringLiteral("共80分"));
    // The first page has a neighbour on one side only, so the views are 0 and 1.
    EXPECT_EQ(page_->madeQuestionViewCount(), 2);
    // questionViewIfMade looks without making, which matters here: asking through questionViewAt
    // would create the very view whose absence is checked.
    EXPECT_NE(page_->questionViewIfMade(1), nullptr);
    EXPECT_EQ(page_->questionViewIfMade(2), nullptr);
    page_->setPage(20);
    // The page in view at once, its neighbours on the next turn.
    EXPECT_EQ(page_->madeQuestionViewCount(), 3);
    EXPECT_NE(page_->questionViewIfMade(20), nullptr);
    tltest::drainEvents();
    // The next turn adds 19 and 21, so the views are now 0, 1, 19, 20 and 21.
    EXPECT_EQ(page_->madeQuestionViewCount(), 5);
    for (int i : {19, 20, 21})
        EXPECT_NE(page_->questionViewIfMade(i), nullptr) << i;
    page_->setPage(0);
    EXPECT_NE(page_->questionViewIfMade(20), nullptr) << "made views are kept";
    // The kept view is still the one for index 20, which is question 21 to the user.
    EXPECT_EQ(page_->questionViewIfMade(20)->stem()->attributedString().string().left(3), QStringLiteral("21."));
}

// ---- Result page ------------------------------------------------------------------------

class ResultPageTest : public TestpaperPagesTest {
protected:
    // The result page is pushed onto a stack that already has a page, since its back button and
    // the way it closes depend on that.
    TLTPResultController* openResult(const QString& resultId, bool afterSubmit) {
        presentStack();
        result_ = new TLTPResultController(resultId, afterSubmit);
        push(result_);
        // Ends on a message as well as on a result, so the same helper serves the failing load
        // without running into the time limit.
        EXPECT_TRUE(tltest::waitUntil([&] { return result_->paperResultsData() != nullptr || !hudText().isEmpty(); }));
        tltest::drainEvents();
        return result_;
    }
    QPointer<TLTPResultController> result_;
};

// Paper 304 has determine questions alone, so it needs no teacher and its score is there at once.
TEST_F(ResultPageTest, AFinishedResultGivesItsScoreAndPostsIt) {
    const QString resultId = handIn(QStringLiteral("304"), QStringLiteral("604"), {{QStringLiteral("data[41][]"), QStringLiteral("1")}});
    // Created after the hand-in and before the page, so what it records comes from opening the
    // result.
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    openResult(resultId, false);
    ASSERT_NE(result_->paperResultsData(), nullptr);
    EXPECT_EQ(result_->title(), QStringLiteral("考试结果"));
    EXPECT_EQ(result_->totalScoreLabel()->text(), QStringLiteral("总分:10"));
    EXPECT_EQ(result_->testResultLabel()->text(), QStringLiteral("评语: 没有评语"));
    // Posted once, and as the bare score in text form, without the 总分 in front that the label has.
    EXPECT_EQ(finished.objects, QVariantList{QStringLiteral("10")});
    EXPECT_EQ(result_->typeArray(), QStringList{QStringLiteral("判断题")});
    EXPECT_FALSE(result_->seeAnalysisView()->isHidden());
    EXPECT_EQ(result_->seeAnalysisView()->frame().maxY(), result_->view()->bounds().height());
    EXPECT_EQ(result_->navigationItem()->leftBarButtonItem(), nullptr) << "the ordinary back button";
}

// The answers include an essay, so the result waits for the teacher. No score is known, and no
// finished notification may be posted.
TEST_F(ResultPageTest, AResultUnderReviewAsksToWaitAndPostsNothing) {
    const QString resultId = handIn(QStringLiteral("302"), QStringLiteral("602"),
                                    {{QStringLiteral("data[22][]"), QStringLiteral("0")},
                                     {QStringLiteral("data[26][]"), QStringLiteral("我的回答")}});
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    // Opened as if straight after the hand-in, which replaces the back button with 完成, so the user
    // can't go back to the sheet.
    openResult(resultId, true);
    EXPECT_EQ(result_->totalScoreLabel()->text(), QStringLiteral("总分:待批阅"));
    EXPECT_EQ(result_->testResultLabel()->text(), QStringLiteral("请耐心等待老师批阅，批阅后可查看全部考试结果"));
    EXPECT_TRUE(finished.objects.isEmpty());
    EXPECT_EQ(result_->typeArray(), (QStringList{QStringLiteral("单选题"), QStringLiteral("问答题")}));
    EXPECT_FALSE(result_->seeAnalysisView()->isHidden());
    // Done closes the whole flow.
    ASSERT_NE(result_->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(result_->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("完成"));
    result_->navigationItem()->leftBarButtonItem()->trigger();
    tltest::drainEvents();
    // 完成 dismisses the presented container as a whole, not just the top page.
    EXPECT_EQ(window()->rootViewController()->presentedViewController(), nullptr);
}

// The reply is made up here so that the kinds, their order and the numbers are known exactly.
TEST_F(ResultPageTest, RowsFollowThePapersOrderWithTheirNumbers) {
    // Shared by both kinds. The score is a fraction and the total a whole number, to show that 7.5
    // keeps its decimal and 10 gets none.
    const QJsonObject acc{{QStringLiteral("right"), 3}, {QStringLiteral("all"), 5}, {QStringLiteral("score"), 7.5},
                          {QStringLiteral("totalScore"), 10}, {QStringLiteral("wrong"), 2},
                          {QStringLiteral("noAnswer"), 0}, {QStringLiteral("partRight"), 0}};
    // "drawing" stands in the order but has neither a tab nor an accuracy entry, so it must give
    // no row. The remaining two follow question_type_seq, with the essay first although
    // single_choice is the earlier kind elsewhere.
    const QJsonObject reply{
        {QStringLiteral("paperResult"),
         QJsonObject{{QStringLiteral("id"), QStringLiteral("9")}, {QStringLiteral("status"), QStringLiteral("finished")},
                     {QStringLiteral("score"), QStringLiteral("17.5")}, {QStringLiteral("teacherSay"), QStringLiteral("很好")}}},
        {QStringLiteral("testpaper"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("综合卷")},
                     {QStringLiteral("metas"),
                      QJsonObject{{QStringLiteral("question_type_seq"),
                                   QJsonArray{QStringLiteral("essay"), QStringLiteral("drawing"),
                                              QStringLiteral("single_choice")}}}}}},
        {QStringLiteral("accuracy"), QJsonObject{{QStringLiteral("essay"), acc}, {QStringLiteral("single_choice"), acc}}},
        {QStringLiteral("items"), QJsonObject{}},
        {QStringLiteral("favorites"), QJsonArray{}}};
    server_.setReply("POST", "/mapi_v2/Testpaper/getTestpaperResult", 200,
                     QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    openResult(QStringLiteral("9"), false);
    EXPECT_EQ(result_->testResultLabel()->text(), QStringLiteral("评语: 很好"));
    // The score arrives as a string in the reply and is posted as the same text.
    EXPECT_EQ(finished.objects, QVariantList{QStringLiteral("17.5")});
    EXPECT_EQ(result_->typeArray(), (QStringList{QStringLiteral("问答题"), QStringLiteral("单选题")}));
    result_->tableView()->layoutIfNeeded();
    // Row 0 is the essay, so this also ties the order of the titles to the cells really shown.
    auto* row = qobject_cast<TLTPResultCell*>(result_->tableView()->cellForRowAtIndexPath(os::IndexPath{0, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->typeLabel()->text(), QStringLiteral("问答题"));
    EXPECT_EQ(row->rightSubjetNum()->text(), QStringLiteral("3"));
    EXPECT_EQ(row->totalSubjectNum()->text(), QStringLiteral("/5"));
    EXPECT_EQ(row->rightScore()->text(), QStringLiteral("7.5"));
    EXPECT_EQ(row->totalScore()->text(), QStringLiteral("/10"));
}

TEST_F(ResultPageTest, AFailedLoadIsShownAndLeavesThePageEmpty) {
    // Again an error inside a reply with status 200. Without a result there is nothing to analyse,
    // so the analysis bar stays hidden and no kinds are listed.
    server_.setReply("POST", "/mapi_v2/Testpaper/getTestpaperResult", 200,
                     R"({"error":{"code":4104,"message":"结果不存在"}})");
    openResult(QStringLiteral("404"), false);
    EXPECT_EQ(hudText(), QStringLiteral("结果不存在"));
    EXPECT_TRUE(result_->seeAnalysisView()->isHidden());
    EXPECT_TRUE(result_->typeArray().isEmpty());
}

// The analysis reuses the pager with the result already loaded: no request, no timer, and question
// views that show the answers with their verdicts.
TEST_F(ResultPageTest, TheAnalysisIsThePagerInReviewMode) {
    const QString resultId = handIn(QStringLiteral("304"), QStringLiteral("604"), {{QStringLiteral("data[41][]"), QStringLiteral("0")}});
    openResult(resultId, false);
    // Emptied before the tap, so that the count of zero at the end speaks for the review alone.
    server_.clearRequests();
    os::synth::tap(result_->seeAnalysisButton());
    tltest::drainEvents();
    auto* pager = topAs<TLTestpaperContentController>();
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->enterType(), TLTestpaperContentController::Review);
    EXPECT_EQ(pager->title(), QStringLiteral("随堂小测"));
    EXPECT_EQ(pager->subjectTitles(), QStringList{QStringLiteral("判断题")});
    // The pager was pushed here and not presented, so it keeps the ordinary back button instead of
    // 取消.
    EXPECT_EQ(pager->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_FALSE(pager->isTimerRunning());
    TLTPSubjectController* page = pager->switchSubjectViews().value(0);
    ASSERT_NE(page, nullptr);
    // The flag goes from the pager to the type page and from there to the question view, which is
    // checked below.
    EXPECT_TRUE(page->shouldShowResult());
    pager->selectPage(0, false);
    ASSERT_NE(page->questionViewAt(0), nullptr);
    EXPECT_TRUE(page->questionViewAt(0)->shouldShowResult());
    EXPECT_EQ(server_.requestCount(), 0u) << "review mode requests nothing";
}

// ---- The whole testpaper, as a new user takes it ------------------------------------------

TEST_F(TestpaperPagesTest, ANewUserTakesThePaperHandsItInAndSeesTheScore) {
    // One run through all the pages, joined by taps as a user would do it, with a dropped
    // connection at the hand-in.
    openInfo(lessonOf(QStringLiteral("301"), QStringLiteral("601")));
    ASSERT_TRUE(tltest::waitUntil([&] { return summaryShown(); }));
    os::synth::tap(info_->enterTP());
    tltest::drainEvents();
    auto* container = qobject_cast<os::NavigationController*>(frontmost());
    ASSERT_NE(container, nullptr);
    // Until here navigation_ meant the information page's container. The sheet and the result are
    // pushed onto the pager's own stack, so the fixture has to follow that one.
    navigation_ = container;
    pager_ = qobject_cast<TLTestpaperContentController*>(container->viewControllers().value(0));
    ASSERT_TRUE(tltest::waitUntil([&] { return pager_->contentsData() != nullptr; }));
    tltest::drainEvents();
    // Every kind, tab by tab.
    const QList<std::pair<QString, QStringList>> answers{
        {QStringLiteral("single_choice"), {QStringLiteral("1")}},
        {QStringLiteral("choice"), {QStringLiteral("0"), QStringLiteral("2")}},
        {QStringLiteral("uncertain_choice"), {QStringLiteral("0")}},
        {QStringLiteral("fill"), {QStringLiteral("北京")}},
        {QStringLiteral("determine"), {QStringLiteral("1")}},
        {QStringLiteral("essay"), {QStringLiteral("我的看法")}},
        {QStringLiteral("material"), {}},
    };
    ASSERT_EQ(pager_->numberOfPages(), 7);
    // The list above is read by tab index, so its order must match the paper's tabs.
    for (int tab = 0; tab < 7; ++tab) {
        SCOPED_TRACE(tab);
        pager_->selectPage(tab, false);
        tltest::drainEvents();
        TLTPSubjectController* page = pager_->switchSubjectViews().value(tab);
        ASSERT_NE(page, nullptr);
        if (tab == 6) {
            // A material's sub-questions: each a single choice.
            for (int i = 0; i < page->questionCount(); ++i) {
                // Each question is brought into view first. Answering a single choice moves the
                // page on by itself, and setting it here keeps the loop independent of that.
                page->setPage(i);
                TLTPSubjectView* view = page->questionViewAt(i);
                answer(view, view->questionType(), {QStringLiteral("0")});
            }
            continue;
        }
        answer(page->questionViewAt(0), answers[tab].first, answers[tab].second);
    }
    pager_->answerSheetItem()->trigger();
    tltest::drainEvents();
    TLTPAnswerSheetController* sheet = sheetOnTop();
    ASSERT_NE(sheet, nullptr);
    // Each of the first six kinds has one question in this paper. The material section is left
    // out, as it lists sub-questions.
    for (int section = 0; section < 6; ++section)
        EXPECT_EQ(sheet->collectionView()->numberOfItemsInSection(section), 1);
    // The school drops the first hand-in; the same answers go again.
    server_.setDropConnection("POST", "/mapi_v2/Testpaper/finishTestpaper");
    submit(sheet);
    // Waits for the failed attempt to be over; the checks that follow are about what it leaves
    // behind.
    ASSERT_TRUE(tltest::waitUntil([&] { return !sheet->isSubmitting(); }));
    EXPECT_FALSE(hudText().isEmpty());
    // The same sheet must still be on top with its button enabled, otherwise the answers couldn't
    // be sent again.
    EXPECT_EQ(sheetOnTop(), sheet);
    EXPECT_TRUE(sheet->submitItem()->enabled());
    const Form handed = sheet->answersData();
    // The first six tabs give 1 + 2 + 1 + 1 + 1 + 1 = 7 entries, since the multiple choice takes
    // one for each of its two positions. The material's answers come on top.
    EXPECT_GE(handed.size(), 7);
    // From here the demo school answers the hand-in itself again.
    server_.removeReply("POST", "/mapi_v2/Testpaper/finishTestpaper");
    letMessagesGo();
    submit(sheet);
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLTPResultController>() != nullptr; }));
    const auto requests = server_.requestsTo("POST", "/mapi_v2/Testpaper/finishTestpaper");
    // (The transport may try a dropped request once more by itself.)
    ASSERT_GE(requests.size(), 2u);
    // The last request is the one that got through. Each entry is compared with the copy taken
    // after the failure, so nothing may be lost or changed between the two attempts.
    for (auto it = handed.begin(); it != handed.end(); ++it)
        EXPECT_EQ(requests.back().formValue(it.key().toStdString()), it.value().toStdString()) << it.key().toStdString();
    auto* result = topAs<TLTPResultController>();
    // The page is on the stack before its result has loaded, so its label can't be read yet.
    ASSERT_TRUE(tltest::waitUntil([&] { return result->paperResultsData() != nullptr; }));
    // With an essay the paper waits for the teacher; the analysis shows the answers given.
    EXPECT_EQ(result->totalScoreLabel()->text(), QStringLiteral("总分:待批阅"));
    os::synth::tap(result->seeAnalysisButton());
    tltest::drainEvents();
    auto* review = topAs<TLTestpaperContentController>();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->enterType(), TLTestpaperContentController::Review);
    // The review shows all seven tabs again, so the result page has handed on the full list of
    // kinds.
    EXPECT_EQ(review->numberOfPages(), 7);
}

}  // namespace
