// The answer sheet against the demo school: its sections and circles, the
// bar buttons, cell taps, and each kind of submission with the page it
// pushes, "ExamFinished", the failures kept on screen, retries and taps that
// come twice.
#include "Controllers/Exam/TLHEContentController.h"
#include "Controllers/Exam/TLHEResultController.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTPResultController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Exam/exam_screen_support.h"

namespace {

using namespace examtest;

// The path a finished paper is posted to. The tests both count requests here and swap the reply by
// this exact string, while homework and exercises post to other paths, so finishRequests() never
// counts them.
const char* const kFinishPath = "/mapi_v2/Testpaper/finishTestpaper";
// The same id goes into the paper's load and into the sheet, and the hand-in test expects it back
// as the literal "601", so the two have to change together.
const QString kLesson = QStringLiteral("601");

// Holds the stack and the sheet under test. SetUp() presents the stack, then pushSheet() or
// pushHomeworkSheet() must run before circleAt(), lookOf() or submit(), because those three work
// on whatever sheet_ points to. Each push replaces sheet_, so after a second push the helpers
// speak for the newer sheet.
class AnswerSheetTest : public ExamScreenTest {
protected:
    void SetUp() override {
        ExamScreenTest::SetUp();
        // The answering flow: a navigation stack presented over the root page.
        navigation_ = new os::NavigationController(new os::ViewController);
        // The stack starts with one blank page, so its depth tells the state: 1 means the sheet
        // was popped, 2 that it is on top, 3 that a result was pushed over it. Presenting it from
        // the root page lets tests tell a popped sheet from a closed flow through
        // presentedViewController().
        window()->rootViewController()->presentViewController(navigation_, false);
        tltest::drainEvents();
    }

    // The demo paper 301 as the pager loads it for lesson 601: a new open result.
    std::shared_ptr<TLTPContentData> loadPaper() {
        std::shared_ptr<TLTPContentData> paper;
        // Kept apart from the paper so that a load answering with an error also ends the wait. The
        // paper is then null, which is why callers assert on it before going on.
        bool done = false;
        // The callback writes into this function's locals by reference, so the wait below has to
        // come before the return.
        TLTPContentData::requestTPContentDataByParameters(
            {{QStringLiteral("testId"), QStringLiteral("301")},
             {QStringLiteral("targetType"), QStringLiteral("lesson")},
             {QStringLiteral("targetId"), kLesson}},
            TLConfig::sharedConfig()->userToken(), [&](std::shared_ptr<TLTPContentData> content, std::optional<os::Error>) {
                paper = content;
                done = true;
            });
        EXPECT_TRUE(tltest::waitUntil([&] { return done; }));
        return paper;
    }
    // The questions of a homework or exercise in page order, materials by their sub-questions.
    QList<std::shared_ptr<TLHEQuestionData>> loadQuestions(bool homework) {
        std::shared_ptr<TLHEContentData> content;
        auto take = [&](std::shared_ptr<TLHEContentData> c) { content = c; };
        if (homework)
            TLHEContentData::requestContentHomeworkWithHomeworkId(QStringLiteral("401"), take);
        else
            TLHEContentData::requestContentExerciseWithExerciseId(QStringLiteral("402"), take);
        // Waits for content that is not null, so a load that delivers nothing runs into the wait's
        // limit and fails here.
        EXPECT_TRUE(tltest::waitUntil([&] { return content != nullptr; }));
        // A material gives its sub-questions in its own place and is left out itself: a choice, a
        // material of two and a fill make four entries. With no content the loop runs over an
        // empty list and the result is empty.
        QList<std::shared_ptr<TLHEQuestionData>> questions;
        for (const auto& question : content ? content->items : QList<std::shared_ptr<TLHEQuestionData>>{})
            questions += question->type == QStringLiteral("material") ? question->items : QList{question};
        return questions;
    }

    // Pushes a sheet for a paper. The form is the set of answers given so far, keyed like
    // data[11][], and the defaults describe a sheet that may be both left and handed in after 300
    // units of used time.
    TLTPAnswerSheetController* pushSheet(const std::shared_ptr<TLTPContentData>& paper, const Form& form,
                                         bool canDismiss = true, bool canSubmit = true, long timeUsed = 300) {
        sheet_ = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), paper, kLesson, form,
                                               timeUsed, canDismiss);
        // Set before the push, so the bar buttons read after the push already reflect it.
        sheet_->setCanSubmit(canSubmit);
        navigation_->pushViewController(sheet_, false);
        tltest::drainEvents();
        // Lays the grid out at once, so that its sections and cells can be asked for as soon as
        // this returns.
        sheet_->collectionView()->layoutIfNeeded();
        return sheet_;
    }
    // Homework and exercises have no paper: the constructor gets null and a used time of 0, and
    // the type, content id and questions come in through setters. All of them are set before the
    // push, so the sheet appears with its content in place.
    TLTPAnswerSheetController* pushHomeworkSheet(const QString& type, const QString& contentId,
                                                 const QList<std::shared_ptr<TLHEQuestionData>>& questions,
                                                 const Form& form, bool canSubmit = true) {
        sheet_ = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), nullptr, kLesson, form,
                                               0, true);
        sheet_->setCanSubmit(canSubmit);
        sheet_->setContentType(type);
        sheet_->setContentId(contentId);
        sheet_->setQuestionArray(questions);
        navigation_->pushViewController(sheet_, false);
        tltest::drainEvents();
        sheet_->collectionView()->layoutIfNeeded();
        return sheet_;
    }

    os::Button* circleAt(int section, int row) const {
        // The item is scrolled into view and laid out before its cell is asked for, since a
        // collection view holds cells only for items on screen. The circle is taken as the first
        // subview of the cell's content view; a missing cell, no subview or another kind of view
        // there gives null.
        os::CollectionView* grid = sheet_->collectionView();
        grid->scrollToItemAtIndexPath(os::IndexPath{section, row}, os::CollectionViewScrollPosition::None, false);
        grid->layoutIfNeeded();
        os::CollectionViewCell* cell = grid->cellForItemAtIndexPath(os::IndexPath{section, row});
        return cell ? qobject_cast<os::Button*>(cell->contentView()->subviews().value(0)) : nullptr;
    }
    // What the cell shows: its number and, when filled, the filled image.
    QString lookOf(int section, int row) const {
        // Gives texts such as "1 Circle_select" for a filled first question and "1 Circle" for an
        // open one. A missing circle reads "none", so a comparison fails with a readable message
        // instead of a null access.
        os::Button* circle = circleAt(section, row);
        if (!circle)
            return QStringLiteral("none");
        return circle->currentTitle() + QLatin1Char(' ') + circle->currentBackgroundImage().name();
    }
    // Triggers the bar item directly rather than through a tap on the screen. The assertion leaves
    // only this helper, not the calling test, so a sheet without a submit button is reported but
    // the test runs on.
    void submit() {
        ASSERT_NE(sheet_->submitItem(), nullptr);
        sheet_->submitItem()->trigger();
    }
    // Returns a list by value, holding the requests received up to this call. Tests that expect
    // nothing to be sent therefore let the loop settle first.
    std::vector<demo::RecordedRequest> finishRequests() const { return server_.requestsTo("POST", kFinishPath); }

    // Both pointers become null by themselves when their object is destroyed, so popping or
    // dismissing cannot leave them dangling. Comparisons with other controllers go through data().
    QPointer<os::NavigationController> navigation_;
    QPointer<TLTPAnswerSheetController> sheet_;
};

TEST_F(AnswerSheetTest, TestpaperSectionsFollowTheTypeOrderWithTheMaterialsJoined) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    pushSheet(paper, {});
    EXPECT_EQ(sheet_->headerTitles(), (QStringList{QStringLiteral("单选题"), QStringLiteral("多选题"),
                                                   QStringLiteral("不定项选择题"), QStringLiteral("填空题"),
                                                   QStringLiteral("判断题"), QStringLiteral("问答题"),
                                                   QStringLiteral("材料题")}));
    ASSERT_EQ(sheet_->collectionArray().size(), 7);
    int subQuestions = 0;
    // Adds up the sub-questions over all materials, since the sheet is expected to show them as
    // one section instead of one per material.
    for (const auto& material : paper->items->material)
        subQuestions += int(material->items.size());
    // With a single sub-question the joined numbering could not be told from one that starts again
    // at each material.
    ASSERT_GT(subQuestions, 1);
    // Materials are the last of the seven titles above, hence section 6. Numbers start at 1 and
    // run on across materials, so with three sub-questions the item at row 2 shows "3".
    EXPECT_EQ(sheet_->collectionView()->numberOfItemsInSection(6), subQuestions);
    EXPECT_EQ(lookOf(6, subQuestions - 1), QString::number(subQuestions) + QStringLiteral(" Circle"));
    auto* header = sheet_->collectionView()->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader,
                                                                             os::IndexPath{0, 0});
    ASSERT_NE(header, nullptr);
    auto* label = qobject_cast<os::Label*>(header->viewWithTag(TLTPAnswerSheetController::kHeaderLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("单选题"));
    EXPECT_EQ(header->frame().height(), 30);

    // An unknown kind gets no section.
    paper->testpaper->metas->questionTypeSeq = {QStringLiteral("essay"), QStringLiteral("drawing")};
    // The sheet is handed the same object again after the change in place, and the titles must be
    // built anew from the new order: "essay" yields its section and "drawing" yields none, leaving
    // one title.
    sheet_->setTpContentData(paper);
    EXPECT_EQ(sheet_->headerTitles(), QStringList{QStringLiteral("问答题")});
}

TEST_F(AnswerSheetTest, BarButtonsFollowWhatTheSheetMayDo) {
    // The left button and the hidden back button both follow canDismiss, the right one follows
    // canSubmit, and its wording follows the type, where an empty type stands for a paper. "time
    // up" may be submitted but not left, "judged" may be left but not submitted.
    const struct {
        const char* name;
        QString type;
        bool canDismiss, canSubmit;
        QString left, right;
        bool hidesBack;
    } rows[] = {
        {"paper", {}, true, true, QStringLiteral("取消"), QStringLiteral("提交试卷"), false},
        {"time up", {}, false, true, {}, QStringLiteral("提交试卷"), true},
        {"homework", QStringLiteral("作业"), true, true, QStringLiteral("取消"), QStringLiteral("提交作业"), false},
        {"exercise", QStringLiteral("练习"), true, true, QStringLiteral("取消"), QStringLiteral("提交练习"), false},
        {"judged", QStringLiteral("作业"), true, false, QStringLiteral("取消"), {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The paper is null in each row, even the two paper ones, so the buttons have to come from
        // the flags and the type alone.
        sheet_ = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), nullptr, kLesson, {}, 0,
                                               row.canDismiss);
        sheet_->setCanSubmit(row.canSubmit);
        sheet_->setContentType(row.type);
        navigation_->pushViewController(sheet_, false);
        tltest::drainEvents();
        os::NavigationItem* item = sheet_->navigationItem();
        EXPECT_EQ(sheet_->title(), QStringLiteral("答题卡"));
        // A missing button is read as an empty string, which is how the rows write "no button".
        EXPECT_EQ(item->leftBarButtonItem() ? item->leftBarButtonItem()->title() : QString(), row.left);
        EXPECT_EQ(item->rightBarButtonItem() ? item->rightBarButtonItem()->title() : QString(), row.right);
        EXPECT_EQ(item->hidesBackButton(), row.hidesBack);
        EXPECT_EQ(sheet_->collectionView()->backgroundColor(), os::rgb(246, 246, 246));
        // Takes the stack back to its blank page, so each row is pushed onto the same starting
        // state.
        navigation_->popViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

TEST_F(AnswerSheetTest, ACircleFillsWhenTheFormCarriesItsQuestionsWholeId) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    // 11 answered; 123 is not question 12; nothing for 13.
    pushSheet(paper, {{QStringLiteral("data[11][]"), QStringLiteral("1")},
                      {QStringLiteral("data[123][0]"), QStringLiteral("0")}});
    // Sections 0, 1 and 2 open with questions 11, 12 and 13. The key data[123][0] contains the
    // text "12", so a match on part of the id would wrongly fill section 1.
    EXPECT_EQ(lookOf(0, 0), QStringLiteral("1 Circle_select"));
    EXPECT_EQ(circleAt(0, 0)->currentTitleColor(), os::white());
    EXPECT_EQ(lookOf(1, 0), QStringLiteral("1 Circle"));
    EXPECT_EQ(circleAt(1, 0)->currentTitleColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(lookOf(2, 0), QStringLiteral("1 Circle"));
    // The circle takes no touches itself, so a tap on it goes to the cell beneath. The cell tap
    // test depends on this when it taps a circle.
    EXPECT_FALSE(circleAt(0, 0)->userInteractionEnabled());
    EXPECT_EQ(circleAt(0, 0)->frame(), os::Rect(0, 0, 40, 40));
}

TEST_F(AnswerSheetTest, AJudgedSheetShowsEachQuestionsVerdict) {
    // The given answers are compared with the right ones in order: {0} against {0, 2} is partial,
    // {2, 0} against {0, 2} is wrong, and no answer at all is wrong. A fill question with its
    // first blank right, {3} against {3, 4}, is partial too.
    const struct {
        const char* name;
        QString kind;
        QStringList right, given;
        QString image;
    } rows[] = {
        {"right", QStringLiteral("choice"), {QStringLiteral("0"), QStringLiteral("2")},
         {QStringLiteral("0"), QStringLiteral("2")}, QStringLiteral("Circle_select")},
        {"part of the choices", QStringLiteral("choice"), {QStringLiteral("0"), QStringLiteral("2")},
         {QStringLiteral("0")}, QStringLiteral("PartialCell")},
        {"choices out of order", QStringLiteral("choice"), {QStringLiteral("0"), QStringLiteral("2")},
         {QStringLiteral("2"), QStringLiteral("0")}, QStringLiteral("WrongCell")},
        {"first blank only", QStringLiteral("fill"), {QStringLiteral("3"), QStringLiteral("4")}, {QStringLiteral("3")},
         QStringLiteral("PartialCell")},
        {"no answer", QStringLiteral("determine"), {QStringLiteral("1")}, {}, QStringLiteral("WrongCell")},
    };
    QList<std::shared_ptr<TLHEQuestionData>> questions;
    for (const auto& row : rows) {
        // The id comes from the list's current length, so the questions get 70 to 74 and stay
        // distinct.
        auto question = questionOf(row.kind, QString::number(questions.size() + 70), QStringLiteral("题"), {}, row.right);
        // Each question is given the status "wrong", the fully right one included. Its expected
        // image is still the filled circle, which shows that the verdict comes from comparing the
        // answers and not from this status.
        giveResult(*question, row.given, QStringLiteral("wrong"));
        questions << question;
    }
    pushHomeworkSheet(QStringLiteral("作业"), QStringLiteral("401"), questions, {}, false);
    EXPECT_EQ(sheet_->submitItem(), nullptr);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(rows[i].name);
        // Questions of different kinds share section 0 here and are numbered 1 to 5 in list order,
        // unlike a paper, which has a section for each kind.
        EXPECT_EQ(lookOf(0, i), QString::number(i + 1) + QLatin1Char(' ') + rows[i].image);
    }
    auto* header = sheet_->collectionView()->supplementaryViewForElementKind(os::kCollectionElementKindSectionHeader,
                                                                             os::IndexPath{0, 0});
    ASSERT_NE(header, nullptr);
    // The label is looked up by the number 44 rather than by the controller's constant, so a
    // changed tag has to be changed here as well.
    EXPECT_EQ(qobject_cast<os::Label*>(header->viewWithTag(44))->text(), QStringLiteral("答题卡"));
}

TEST_F(AnswerSheetTest, ACellTapPostsItsPlaceAndPopsOnlyWhenTheSheetMayBeLeft) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    // The sheet that may be left goes first: its tap pops it, so the second sheet is pushed onto
    // the blank page alone.
    for (bool canDismiss : {true, false}) {
        SCOPED_TRACE(canDismiss);
        // Made anew in each pass and before the tap, so it counts only what this pass posts.
        Posted pages(TLTPAnswerSheetController::kGoToPageNumberNotification);
        pushSheet(paper, {}, canDismiss);
        ASSERT_NE(os::synth::tap(circleAt(3, 0)), nullptr);
        tltest::drainEvents();
        if (canDismiss) {
            ASSERT_EQ(pages.objects.size(), 1);
            // The notification carries the index path of the tapped cell itself, here the first
            // question of the fourth section.
            EXPECT_EQ(pages.objects[0].value<os::IndexPath>(), (os::IndexPath{3, 0}));
            EXPECT_EQ(navigation_->viewControllers().size(), 1);
        } else {
            EXPECT_TRUE(pages.objects.isEmpty());
            EXPECT_EQ(navigation_->topViewController(), sheet_.data());
        }
    }
}

TEST_F(AnswerSheetTest, OfflineItSaysSoAndSendsNothing) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    pushSheet(paper, {{QStringLiteral("data[11][]"), QStringLiteral("1")}});
    // Switched off only after the paper has loaded, because the load needs the server.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    submit();
    EXPECT_EQ(hudText(), QStringLiteral("网络不可用"));
    // Gives a request sent late the time to arrive, so that the empty list below means something.
    tltest::settle();
    EXPECT_TRUE(finishRequests().empty());
    EXPECT_EQ(navigation_->topViewController(), sheet_.data());
    EXPECT_TRUE(sheet_->submitItem()->enabled());
}

TEST_F(AnswerSheetTest, APaperIsHandedInWithItsFourEntriesOverTheFormAndOpensItsResult) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    // Loading the paper opened this attempt. The id is noted now so it can be compared with both
    // the posted form and the result page.
    const QString resultId = paper->testpaperResult->testpaperResultIdentifier;
    ASSERT_FALSE(resultId.isEmpty());
    // Starts listening before the submission, so a notification posted while it runs is counted.
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    // The form carries a usedTime of 99999 and an id of 1 on purpose. The sheet's own four entries
    // must replace them, so the request shows 300 and the attempt's id, while answers such as
    // data[14][0] go through unchanged.
    pushSheet(paper,
              {{QStringLiteral("data[11][]"), QStringLiteral("1")},
               {QStringLiteral("data[12][0]"), QStringLiteral("0")},
               {QStringLiteral("data[12][1]"), QStringLiteral("2")},
               {QStringLiteral("data[14][0]"), QStringLiteral("北京")},
               {QStringLiteral("data[15][]"), QStringLiteral("1")},
               {QStringLiteral("data[16][]"), QStringLiteral("按周复习")},
               {QStringLiteral("usedTime"), QStringLiteral("99999")},
               {QStringLiteral("id"), QStringLiteral("1")}},
              true, true, 300);
    submit();
    // Checked right after the trigger, before any reply is handled: the button goes off at once,
    // not when the answer comes.
    EXPECT_FALSE(sheet_->submitItem()->enabled());
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->viewControllers().size() == 3; }));
    auto* result = qobject_cast<TLTPResultController*>(navigation_->topViewController());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->resultID(), resultId);
    EXPECT_TRUE(result->pushedByFinishTest());
    EXPECT_EQ(finished.objects.size(), 1);
    // The notification is posted without an object, so its value is an invalid variant.
    EXPECT_FALSE(finished.objects[0].isValid());
    EXPECT_TRUE(sheet_->isPaperFinished());
    const auto requests = finishRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("token"), demo::Accounts::kStudentToken);
    EXPECT_EQ(requests[0].formValue("id"), resultId.toStdString());
    EXPECT_EQ(requests[0].formValue("usedTime"), "300");
    EXPECT_EQ(requests[0].formValue("targetType"), "lesson");
    EXPECT_EQ(requests[0].formValue("targetId"), "601");
    EXPECT_EQ(requests[0].formValue("data[14][0]"), "北京");
    // The school counts no open attempt any more. After a refused submission the same count is 1.
    EXPECT_EQ(server_.examSchool().openResultCount(), 0u);

    // Leaving now closes the whole flow.
    sheet_->dismissSelf();
    tltest::drainEvents();
    EXPECT_EQ(window()->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(AnswerSheetTest, HomeworkAndExerciseAreHandedInAndOpenTheirResults) {
    for (bool homework : {true, false}) {
        SCOPED_TRACE(homework ? "homework" : "exercise");
        const auto questions = loadQuestions(homework);
        ASSERT_FALSE(questions.isEmpty());
        const QString id = questions[0]->Id;
        // The two kinds use different keys: data[id][] for homework and data[id][answer][] for an
        // exercise.
        const Form form = homework ? Form{{QStringLiteral("data[%1][]").arg(id), QStringLiteral("1")}}
                                   : Form{{QStringLiteral("data[%1][answer][]").arg(id), QStringLiteral("1")}};
        Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
        const QString contentId = homework ? QStringLiteral("401") : QStringLiteral("402");
        pushHomeworkSheet(homework ? QStringLiteral("作业") : QStringLiteral("练习"), contentId, questions, form);
        // Measured after the push instead of assumed, since the second pass starts from the stack
        // that dismissSelf() left at the end of the first.
        const int depth = int(navigation_->viewControllers().size());
        submit();
        ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->viewControllers().size() == depth + 1; }));
        EXPECT_EQ(finished.objects.size(), 1);
        // Homework opens a result page of its own, while an exercise opens the content page again
        // with its results showing.
        if (homework) {
            auto* result = qobject_cast<TLHEResultController*>(navigation_->topViewController());
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->lessonId(), kLesson);
            EXPECT_FALSE(result->sheetControllerPush());
        } else {
            auto* page = qobject_cast<TLHEContentController*>(navigation_->topViewController());
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->contentId(), QStringLiteral("402"));
            EXPECT_EQ(page->type(), QStringLiteral("练习"));
            EXPECT_EQ(page->lessonId(), kLesson);
            EXPECT_TRUE(page->showResult());
        }
        const std::string path = homework ? "/api/homework_results/401" : "/api/exercise_results/402";
        const auto requests = server_.requestsTo("POST", path);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("X-AUTH-TOKEN"), demo::Accounts::kStudentToken);
        // The form goes out with its single answer and nothing added, unlike a paper, which gets
        // four entries more.
        EXPECT_EQ(requests[0].form.size(), 1u);
        EXPECT_EQ(requests[0].formValue(form.firstKey().toStdString()), "1");
        // The finished flag belongs to papers only and stays false here although the submission
        // succeeded.
        EXPECT_FALSE(sheet_->isPaperFinished());
        sheet_->dismissSelf();
        tltest::drainEvents();
    }
}

TEST_F(AnswerSheetTest, AFailedSubmissionSaysWhyKeepsTheSheetAndARetrySendsTheSameForm) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    // Spans both attempts, so the empty check at the end covers the refusal as well as the false
    // reply.
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    const Form form{{QStringLiteral("data[11][]"), QStringLiteral("1")},
                    {QStringLiteral("data[999][]"), QStringLiteral("1")}};
    pushSheet(paper, form);
    // The school refuses the field it cannot place.
    submit();
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("data[999][]"); })) << str(hudText());
    EXPECT_TRUE(sheet_->submitItem()->enabled());
    EXPECT_EQ(navigation_->topViewController(), sheet_.data());
    // The answers held by the sheet must be exactly those it was given, without the entries added
    // for sending, so that a retry starts from the same form.
    EXPECT_EQ(sheet_->answersData(), form);
    // Clears the message of the first attempt, so the next wait can only be met by a new one.
    letMessagesGo();

    // A reply that is not true.
    server_.setReply("POST", kFinishPath, 200, "false");
    submit();
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("提交失败，请重试"); })) << str(hudText());
    EXPECT_TRUE(sheet_->submitItem()->enabled());
    const auto requests = finishRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].form, requests[1].form);
    EXPECT_TRUE(finished.objects.isEmpty());
    EXPECT_FALSE(sheet_->isPaperFinished());
    EXPECT_EQ(server_.examSchool().openResultCount(), 1u) << "the attempt stays open";
}

TEST_F(AnswerSheetTest, AFailedHomeworkSubmissionSaysWhyAndStays) {
    const auto questions = loadQuestions(true);
    ASSERT_FALSE(questions.isEmpty());
    // The order of the rows matters. A reply that has been set is not taken back in this loop, so
    // the row that needs the school's own answer has to come first.
    const struct {
        const char* name;
        std::optional<std::string> reply;  // none: the school's own answer
        QString message;
    } rows[] = {
        {"a field the school cannot place", std::nullopt, QStringLiteral("data[999][]")},
        {"a reply without content", std::string("null"), QStringLiteral("提交失败，请重试")},
    };
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    pushHomeworkSheet(QStringLiteral("作业"), QStringLiteral("401"), questions,
                      {{QStringLiteral("data[999][]"), QStringLiteral("1")}});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.reply)
            server_.setReply("POST", "/api/homework_results/401", 200, *row.reply);
        submit();
        ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == row.message; })) << str(hudText());
        EXPECT_TRUE(sheet_->submitItem()->enabled());
        EXPECT_EQ(navigation_->topViewController(), sheet_.data());
        // Lets the message go before the next row, which would otherwise start with the old text
        // still showing.
        letMessagesGo();
    }
    EXPECT_TRUE(finished.objects.isEmpty());
    EXPECT_EQ(server_.requestsTo("POST", "/api/homework_results/401").size(), 2u);
}

TEST_F(AnswerSheetTest, ATapThatComesTwiceSendsOnceAndPushesOnce) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    // Holding the reply back keeps the submission under way, so the repeated taps surely fall
    // between the request and its answer.
    server_.setReply("POST", kFinishPath, demo::Reply::held(demo::Reply::json(200, "true")));
    Posted finished(TLTPAnswerSheetController::kExamFinishedNotification);
    pushSheet(paper, {{QStringLiteral("data[11][]"), QStringLiteral("1")}});
    submit();
    submit();
    // A direct call besides the two button triggers: the guard has to sit in the submission
    // itself, as a disabled button would not stop this one.
    sheet_->finishTestpaper();
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }));
    EXPECT_FALSE(sheet_->submitItem()->enabled());
    EXPECT_TRUE(sheet_->isSubmitting());
    server_.releaseHeld();
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->viewControllers().size() == 3; }));
    // Waits on after the first push, since a second request, page or notification could still
    // follow it.
    tltest::settle();
    EXPECT_EQ(finishRequests().size(), 1u);
    EXPECT_EQ(navigation_->viewControllers().size(), 3);
    EXPECT_EQ(finished.objects.size(), 1);
}

TEST_F(AnswerSheetTest, APaperWithoutItsResultSendsNothingAndSaysSo) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    // Dropped after the load, so the questions are in place but there is no attempt whose id could
    // be sent.
    paper->testpaperResult.reset();
    pushSheet(paper, {{QStringLiteral("data[11][]"), QStringLiteral("1")}});
    submit();
    // Read straight after the trigger without waiting, so the message has to appear within the
    // call. Its wording is left open.
    EXPECT_FALSE(hudText().isEmpty());
    tltest::settle();
    EXPECT_TRUE(finishRequests().empty());
    EXPECT_TRUE(sheet_->submitItem()->enabled());
}

TEST_F(AnswerSheetTest, LeavingBeforeHandingInPopsTheSheetOnly) {
    const auto paper = loadPaper();
    ASSERT_NE(paper, nullptr);
    pushSheet(paper, {});
    sheet_->navigationItem()->leftBarButtonItem()->trigger();
    tltest::drainEvents();
    // Only the sheet goes and the flow stays presented. After a paper has been handed in, leaving
    // closes the whole flow instead.
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
    EXPECT_EQ(window()->rootViewController()->presentedViewController(), navigation_.data());
}

}  // namespace
