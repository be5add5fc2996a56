/*
 * Builds the gallery's exam screens out of made-up questions and registers each under an
 * "exam/..." name while static variables are initialised. sampleOf picks the question text and
 * answers for a kind, itemOf turns that into the model objects the app's views take, and each
 * builder lambda feeds them to a real view or controller. Single questions go through
 * questionView, which waits for pictures and can imitate a user's input. The two answer sheets and
 * the question-type page are put on a navigation stack by onAStack first.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Exam/TLHEContentData.h"
#include "Controllers/Exam/TLTPAnswerSheetController.h"
#include "Controllers/Exam/TLTPContentData.h"
#include "Controllers/Exam/TLTPSubjectController.h"
#include "Controllers/Exam/TLTPSubjectView.h"
#include "os/ui/Animation.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TextField.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// One sample question of each kind, with a right answer and the user's.
struct Sample {
    QString kind;
    // HTML. In a fill question each [[...]] marks a blank and holds its right text, in the same
    // order as the entries of right.
    QString stem;
    // Option texts, empty for kinds without options. questionView takes a non-empty list as the
    // sign that rows can be selected.
    QStringList metas;
    // For the choice kinds these are positions in metas written as text, counted from 0. For fill
    // they are the words themselves, one per blank.
    QStringList right;
    QStringList given;
    // The verdict is written out by hand and not computed from right and given, so the three have
    // to be kept in step when a sample changes.
    QString status;
    QString analysis;
};

// The one picture among the sample stems, used by the determine question. It gives
// letPicturesArrive something to wait for.
const QString kPicture = QStringLiteral("qrc:/images/LaunchIcon.svg");

// Picks the sample by kind, and any kind without its own branch gets the essay text while keeping
// the kind it was called with. Example for single_choice: right "1" points at metas[1], which is
// "2", and given "2" points at metas[2], which is "3", hence the status "wrong".
Sample sampleOf(const QString& kind) {
    if (kind == QStringLiteral("single_choice"))
        return {kind, QStringLiteral("<p>1 + 1 = ?</p>"), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
                {QStringLiteral("1")}, {QStringLiteral("2")}, QStringLiteral("wrong"), QStringLiteral("<p>一加一等于二。</p>")};
    // The right options are 0 and 2, the texts "2" and "4". The user gave 0 alone, which is why
    // the status is "partRight".
    if (kind == QStringLiteral("choice"))
        return {kind, QStringLiteral("<p>哪些是偶数？</p>"), {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")},
                {QStringLiteral("0"), QStringLiteral("2")}, {QStringLiteral("0")}, QStringLiteral("partRight"), {}};
    if (kind == QStringLiteral("uncertain_choice"))
        return {kind, QStringLiteral("<p>哪些是颜色？</p>"), {QStringLiteral("红"), QStringLiteral("猫"), QStringLiteral("蓝")},
                {QStringLiteral("0"), QStringLiteral("2")}, {QStringLiteral("0"), QStringLiteral("2")}, QStringLiteral("right"), {}};
    if (kind == QStringLiteral("fill"))
        return {kind, QStringLiteral("<p>中国的首都是[[北京]]，最大的城市是[[上海]]。</p>"), {},
                {QStringLiteral("北京"), QStringLiteral("上海")}, {QStringLiteral("北京"), QStringLiteral("广州")},
                QStringLiteral("partRight"), QStringLiteral("<p>第二空是上海。</p>")};
    if (kind == QStringLiteral("determine"))
        return {kind, QStringLiteral("<p>地球是圆的。</p><p><img src=\"%1\"></p>").arg(kPicture), {}, {QStringLiteral("1")},
                {QStringLiteral("1")}, QStringLiteral("right"), QStringLiteral("<p>见图。</p>")};
    return {kind, QStringLiteral("<p>谈谈你的学习计划。</p>"), {}, {QStringLiteral("按周安排复习")},
            {QStringLiteral("每天读书一小时")}, QStringLiteral("reviewing"), {}};
}

// Makes a fresh object tree on each call, so a caller may alter its item, as the question-type
// page does with the score. The kind is written to both the item and its question. The user's
// answer and the verdict go into testResult, apart from the right answer.
std::shared_ptr<TLTPSubjectData> itemOf(const Sample& sample, const QString& questionId, const QString& parentId = {}) {
    auto item = std::make_shared<TLTPSubjectData>();
    item->questionId = questionId;
    item->questionType = sample.kind;
    item->parentId = parentId;
    item->question = std::make_shared<TLTPQuestionData>();
    item->question->type = sample.kind;
    item->question->stem = sample.stem;
    item->question->metas = sample.metas;
    item->question->answer = sample.right;
    item->question->analysis = sample.analysis;
    item->question->testResult = std::make_shared<TLTestResultData>();
    item->question->testResult->answer = sample.given;
    item->question->testResult->status = sample.status;
    // Only an essay carries a teacher's remark; for the other kinds the field stays as
    // constructed.
    if (sample.kind == QStringLiteral("essay"))
        item->question->testResult->teacherSay = QStringLiteral("计划清楚，再具体些。");
    return item;
}

// Lets the pictures of the rich texts arrive (a bound, not a wait for time).
void letPicturesArrive(TLTPSubjectView* view) {
    // Event processing is what lets the loads finish, so it runs before each check. A stem without
    // pictures leaves after one round, and a picture that never loads costs two seconds at most.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        QCoreApplication::processEvents();
        // A picture counts as missing while its original size is empty. Only the stem is looked
        // at, not the analysis.
        bool pending = false;
        for (const auto& attachment : view->stem()->attributedString().attachments())
            pending = pending || view->stem()->originalSizeOfAttachment(attachment).isEmpty();
        if (!pending)
            break;
    }
    // Reached on arrival and on timeout alike, so the table is laid out again with whatever sizes
    // are known by then.
    view->tableView()->layoutIfNeeded();
}

// A question view as a question-type page shows it, answered by hand or in result mode.
gallery::Built questionView(const QString& kind, bool result) {
    // Lives until the function returns, so it covers the simulated input as well as the building
    // of the view.
    os::AnimationsEnabledScope still(false);
    auto* root = gallery::canvas(375, 600);
    auto* view = new TLTPSubjectView(root->bounds());
    root->addSubview(view);
    // sampleOf has no branch for material and would answer with the essay. A material page
    // therefore shows a single-choice question, and only the parent id and the text in materials
    // make it a material one.
    const Sample sample = sampleOf(kind == QStringLiteral("material") ? QStringLiteral("single_choice") : kind);
    QMap<QString, QString> materials;
    QString parentId;
    if (kind == QStringLiteral("material")) {
        // The item's parentId and the key in materials must be the same string, as this is the
        // only link between the question and its passage.
        parentId = QStringLiteral("17");
        materials.insert(parentId, QStringLiteral("<p>阅读下面的材料：春天来了，[[花]]开了。</p>"));
    }
    view->subjectData(itemOf(sample, QStringLiteral("12"), parentId), 3, materials, result, {});
    // Set before the input below, since that input may report an answer. The gallery has nowhere
    // to keep one, so the callback does nothing.
    view->subjectAnswerChange = [](const TLAnswerForm::Form&) {};
    letPicturesArrive(view);
    // In result mode nothing is imitated: the user's answer is already in the item's testResult.
    if (!result) {
        // What a user has done on the question so far.
        os::TableView* table = view->tableView();
        if (!sample.metas.isEmpty()) {
            // Options are in section 1 and each given entry is a row number. For uncertain_choice,
            // "0" and "2" select the rows "红" and "蓝".
            for (int row = 0; row < sample.given.size(); ++row)
                table->selectRowAtIndexPath(os::IndexPath{1, sample.given[row].toInt()}, false,
                                            os::TableViewScrollPosition::None);
        } else if (kind == QStringLiteral("fill")) {
            // Only the first given answer is typed, so one blank is filled and the rest stay open.
            // The cast yields null when no text field has this tag, and the step is then skipped.
            if (auto* field = qobject_cast<os::TextField*>(view->tobeAnsweredCell()->viewWithTag(4000)))
                field->setText(sample.given.value(0));
        } else if (kind == QStringLiteral("determine")) {
            view->wrongButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
        } else if (kind == QStringLiteral("essay")) {
            view->essayTextView()->setText(sample.given.value(0));
        }
    }
    // The input may have changed the cells, so the table is laid out once more before the view is
    // handed over.
    view->tableView()->layoutIfNeeded();
    return gallery::of(root);
}

// Must be defined above questionsRegistered, which walks it during static initialisation; within
// one source file that runs from top to bottom. The order also serves as the paper's
// questionTypeSeq and as the order of the judged homework.
const QStringList kKinds{QStringLiteral("single_choice"), QStringLiteral("choice"), QStringLiteral("uncertain_choice"),
                         QStringLiteral("fill"), QStringLiteral("determine"), QStringLiteral("essay"),
                         QStringLiteral("material")};

// The variable exists for its initialiser, which adds two entries per kind, 14 in all, such as
// "exam/question-fill" and "exam/question-fill-result". The lambdas capture kind by value because
// they outlive the loop's reference.
const bool questionsRegistered = [] {
    for (const QString& kind : kKinds) {
        gallery::add(QStringLiteral("exam/question-%1").arg(kind), [kind] { return questionView(kind, false); });
        gallery::add(QStringLiteral("exam/question-%1-result").arg(kind), [kind] { return questionView(kind, true); });
    }
    return true;
}();

// Puts the screen second on the stack, over an empty root controller, so the navigation bar has a
// screen to go back to.
os::NavigationController* onAStack(os::ViewController* screen) {
    auto* navigation = new os::NavigationController(new os::ViewController);
    navigation->navigationBar()->setTranslucent(false);
    os::AnimationsEnabledScope still(false);
    navigation->pushViewController(screen, false);
    return navigation;
}

// A paper of every kind with some questions answered, as the pager hands it over.
const bool answeredSheet = gallery::add(QStringLiteral("exam/answer-sheet-answered"), [] {
    auto content = std::make_shared<TLTPContentData>();
    content->testpaper = std::make_shared<TLTPInfoData>();
    content->testpaper->metas = std::make_shared<TLTPMetasData>();
    content->testpaper->metas->questionTypeSeq = kKinds;
    content->items = std::make_shared<TLTPItemsData>();
    content->testpaperResult = std::make_shared<TLTPResultData>();
    content->testpaperResult->testpaperResultIdentifier = QStringLiteral("1");
    // Shared by all group calls through the reference capture, so their order fixes the ids:
    // single choice 10 to 21, choice 22 to 25, uncertain 26 to 28, fill 29 to 33, determine 34 to
    // 39, essay 40 and 41, and the material's children 42 to 44.
    int id = 10;
    auto group = [&](int count, const QString& kind) {
        TLTPItemsData::Group items;
        for (int i = 0; i < count; ++i)
            items << itemOf(sampleOf(kind), QString::number(id++));
        return items;
    };
    content->items->singleChoice = group(12, QStringLiteral("single_choice"));
    content->items->choice = group(4, QStringLiteral("choice"));
    content->items->uncertainChoice = group(3, QStringLiteral("uncertain_choice"));
    content->items->fill = group(5, QStringLiteral("fill"));
    content->items->determine = group(6, QStringLiteral("determine"));
    content->items->essay = group(2, QStringLiteral("essay"));
    // The parent borrows the essay sample and has a hand-set id outside the counter's run. Its
    // questions hang below it in items.
    auto material = itemOf(sampleOf(QStringLiteral("essay")), QStringLiteral("90"));
    material->items = group(3, QStringLiteral("single_choice"));
    content->items->material = {material};
    TLAnswerForm::Form form;
    // Answers 11 of the 35 questions: four single choice, two choice, one uncertain, two fill and
    // two determine. The ids depend on the group sizes above, so changing a count moves these
    // answers to other questions.
    for (int q : {10, 11, 12, 15, 22, 23, 26, 30, 31, 35, 38})
        form.insert(QStringLiteral("data[%1][]").arg(q), QStringLiteral("1"));
    auto* sheet = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), content,
                                                QStringLiteral("601"), form, 300, true);
    sheet->setCanSubmit(true);
    return gallery::ofController(onAStack(sheet));
});

// A homework after handing in: each question judged.
const bool judgedSheet = gallery::add(QStringLiteral("exam/answer-sheet-judged"), [] {
    // Two questions for each kind but material, 12 in all with ids 4001 to 4012. No status is
    // filled in; the right answer and the user's sit side by side. For single_choice, 4001 has "1"
    // for both, while 4002 has "2" against the right "1".
    QList<std::shared_ptr<TLHEQuestionData>> questions;
    int id = 4001;
    for (const QString& kind : kKinds) {
        if (kind == QStringLiteral("material"))
            continue;
        for (bool right : {true, false}) {
            const Sample sample = sampleOf(kind);
            auto question = std::make_shared<TLHEQuestionData>();
            question->Id = QString::number(id++);
            question->type = kind;
            question->answer = sample.right;
            question->result = std::make_shared<TLHEResultData>();
            question->result->answer = right ? sample.right : sample.given;
            questions << question;
        }
    }
    // There is no paper here, so content is null and the form empty. The questions come in through
    // setQuestionArray instead.
    auto* sheet = new TLTPAnswerSheetController(std::make_unique<os::CollectionViewFlowLayout>(), nullptr,
                                                QStringLiteral("601"), {}, 0, true);
    sheet->setCanSubmit(false);
    sheet->setContentType(QStringLiteral("作业"));
    sheet->setContentId(QStringLiteral("401"));
    sheet->setQuestionArray(questions);
    return gallery::ofController(onAStack(sheet));
});


// A paper's single-choice tab: the kind's title, total, number and count
// over the first question.
const bool subjectPage = gallery::add(QStringLiteral("exam/question-type-page"), [] {
    // Ids 10 to 14 with a score of 4 each, so the tab has 5 questions and 20 points. The score is
    // set here because itemOf doesn't fill it.
    QList<std::shared_ptr<TLTPSubjectData>> items;
    for (int i = 0; i < 5; ++i) {
        auto item = itemOf(sampleOf(QStringLiteral("single_choice")), QString::number(10 + i));
        item->score = QStringLiteral("4");
        items << item;
    }
    auto* page = new TLTPSubjectController(TLAnswerForm::SingleChoice, items, false, {});
    page->setTitle(QStringLiteral("第一单元测验"));
    return gallery::ofController(onAStack(page));
});

}  // namespace
