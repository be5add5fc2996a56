/*
 * Registers pictures of the classroom's question list, its vote pages, the question cells of a
 * recording and two information strips. The builders feed fixed JSON or variant maps straight into
 * the views' own entry points, so the texts and counts are the same in each run. Whole pages are
 * returned through gallery::ofController, while loose views are first placed on a canvas of a
 * chosen size and returned through gallery::of. The vote pictures share one ballot, so a change to
 * it shows in both.
 */
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/LumbrixHornView.h"
#include "LumbrixClassroom/LumbrixMessageView.h"
#include "LumbrixClassroom/PlaybackQuestionModel.h"
#include "LumbrixClassroom/QuestionTableViewCell.h"
#include "LumbrixClassroom/QuestionTableViewController.h"
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Text that fails to parse, or whose top level is an array, yields an empty object and no error,
// so a slip in a literal shows up as a picture without its content.
QJsonObject lumbrixQuestionsJson(const char* text) { return QJsonDocument::fromJson(text).object(); }

const bool lumbrixQuestionsList = gallery::add(QStringLiteral("lumbrix-questions/question-list"), [] {
    auto* list = new QuestionTableViewController;
    // The table gets its size before the data, so the rows are made for a width of 375 from the
    // start.
    list->tableView()->setFrame(os::Rect(0, 0, 375, 420));
    os::Notification full;
    // The viewer is "me". The four entries cover a question of the viewer's own, one from another
    // user without an answer, a message from an spadmin, and another user's question with two
    // answers, one by an admin and one by an spadmin.
    full.userInfo = {
        {QStringLiteral("xid"), lumbrixQuestionsJson(R"({"xid":"me"})")},
        {QStringLiteral("mess"), lumbrixQuestionsJson(R"({"data":{
            "3":{"qid":3,"content":"第二题的第二步怎么来的？","nickname":"小明","xid":"me","role":"user","time":1700000000},
            "4":{"qid":4,"content":"别人的问题（只有提问者可见）","nickname":"小红","xid":"u2","role":"user","time":1700000060},
            "5":{"qid":5,"content":"大家先看课本第 12 页[good]","nickname":"王老师","xid":"t","role":"spadmin","time":1700000120},
            "6":{"qid":6,"content":"作业什么时候交？","nickname":"小刚","xid":"u3","role":"user","time":1700000180,
                 "answer":[{"qid":61,"content":"周五之前交给课代表","nickname":"李助教","role":"admin","time":1700000240},
                           {"qid":62,"content":"记得写名字","nickname":"王老师","role":"spadmin","time":1700000300}]}}})")}};
    // The handler is called directly with a hand-made notification, so nothing is posted and no
    // other observer is reached.
    list->questionList(full);
    return gallery::ofController(list);
});

// Four options, the last one long enough to test how a row copes with its text.
QJsonObject lumbrixQuestionsBallot() {
    return lumbrixQuestionsJson(R"({"vid":"12","optional":2,"info":{"nickname":"王老师",
        "startTime":"2026-12-19 10:25:00","title":"今天的例题你听懂了几道？"},
        "opList":["第一道","第二道","第三道","都没听懂，想请老师再讲一遍后面两道"]})");
}

const bool lumbrixQuestionsVoteBallot = gallery::add(QStringLiteral("lumbrix-questions/vote-ballot"), [] {
    auto* page = new VoteViewController;
    page->refreshUIWithParams(lumbrixQuestionsBallot());
    // The buttons are dereferenced without a check, so the ballot has to be filled in first;
    // indexes 0 and 2 are the first and third of its four options.
    page->voteVCBtnClicked(*page->optionButton(0));
    page->voteVCBtnClicked(*page->optionButton(2));
    return gallery::ofController(page);
});

const bool lumbrixQuestionsVoteResult = gallery::add(QStringLiteral("lumbrix-questions/vote-result"), [] {
    auto* page = new VoteViewController;
    page->refreshUIWithParams(lumbrixQuestionsBallot());
    // The ballot goes in first and the result follows on the same page. Each percent is the
    // option's count out of 12, the highest count: 6 gives 50, 12 gives 100, 3 gives 25 and 0
    // gives 0, so they don't add up to 100.
    page->refreshUIWithResult(lumbrixQuestionsJson(R"({"info":{"title":"今天的例题你听懂了几道？","nickname":"王老师",
        "endTime":"2026-12-19 10:30:00"},"statsList":[{"op":"第一道","opNum":6,"percent":50},
        {"op":"第二道","opNum":12,"percent":100},{"op":"第三道","opNum":3,"percent":25},
        {"op":"都没听懂","opNum":0,"percent":0}]})"));
    return gallery::ofController(page);
});

const bool lumbrixQuestionsVoteDone = gallery::add(QStringLiteral("lumbrix-questions/vote-confirmation"), [] {
    auto* page = new VoteEndViewController;
    // Loads the view before its title label is reached for.
    page->loadViewIfNeeded();
    page->voteTitle()->setText(QStringLiteral("投票成功"));
    page->setMessage(QStringLiteral("投票成功"));
    page->refreshUIWithAfterCommitted();
    return gallery::ofController(page);
});

const bool lumbrixQuestionsRecorded = gallery::add(QStringLiteral("lumbrix-questions/recorded-cells"), [] {
    const char* records[] = {
        R"({"content":"这里为什么要取对数？","nickname":"小明","startTime":125,"role":"user",
            "answer":[{"content":"为了把乘法变成加法","nickname":"王老师","starttime":190,"role":"spadmin"}]})",
        R"({"content":"听懂了[gz][fl]","nickname":"小红","startTime":3725,"role":"user"})",
        R"({"content":"下课前会发讲义","nickname":"李助教","startTime":3900,"role":"admin"})",
    };
    // Static because the cells are given pointers to these two containers and go on living after
    // the builder returns; as locals they would leave the pointers dangling. The replies are keyed
    // by row index, so row 0 has one reply, 50 high.
    static QList<double> heights{70, 50, 50};
    static QHash<qint64, QList<double>> replies{{0, {50}}};
    const QHash<QString, QString> codes{{QStringLiteral("[gz]"), QStringLiteral("[good]")},
                                        {QStringLiteral("[fl]"), QStringLiteral("[rose]")}};
    const QList<int> selected{0, 0, 1, 0};
    // The canvas is the sum of a margin of 10 and the three rows: 70 plus 50 for the first with
    // its reply, then 50 and 50, which makes 230.
    auto* root = gallery::canvas(375, 10 + 120 + 50 + 50);
    double y = 10;
    for (int i = 0; i < 3; ++i) {
        // Only the first record has an answer, so only row 0 adds a reply's height: the rows start
        // at 10, 130 and 180.
        const double h = heights[i] + (i == 0 ? replies[0][0] : 0);
        auto* cell = new QuestionTableViewCell;
        cell->setFrame(os::Rect(0, y, 375, h));
        cell->number = i + 1;
        cell->heightArray = &heights;
        cell->answerHeightDict = &replies;
        cell->expressionDict = codes;
        cell->selectedArray = selected;
        // The model goes in last, when the heights, codes and selection it may be laid out with
        // are already in place.
        cell->setModel(PlaybackQuestionModel::modelWithDictionary(lumbrixQuestionsJson(records[i])));
        root->addSubview(cell);
        y += h;
    }
    return gallery::of(root);
});

const bool lumbrixQuestionsHorn = gallery::add(QStringLiteral("lumbrix-questions/horn-strip"), [] {
    auto* root = gallery::canvas(375, 60);
    auto* strip = new LumbrixHornView(os::Rect(0, 20, 375, LumbrixHornView::kHeight));
    // The nesting follows the room packet: the text and its link sit under roomInfo, announce and
    // roll.
    strip->roomInit(QVariantMap{{QStringLiteral("roomInfo"),
        QVariantMap{{QStringLiteral("announce"), QVariantMap{{QStringLiteral("roll"),
            QVariantMap{{QStringLiteral("content"), QStringLiteral("欢迎来到直播课堂，课后回放在“我的课程”里")},
                        {QStringLiteral("link"), QStringLiteral("http://127.0.0.1/")}}}}}}}});
    strip->setHidden(false);
    // Puts the label at a fixed x of 30 and keeps the width it already has, so the text starts at
    // the same place in each picture.
    strip->rollLabel()->setFrame(os::Rect(30, 0, strip->rollLabel()->frame().width(), LumbrixHornView::kHeight));
    root->addSubview(strip);
    return gallery::of(root);
});

const bool lumbrixQuestionsInfoBar = gallery::add(QStringLiteral("lumbrix-questions/info-bar"), [] {
    auto* root = gallery::canvas(375, 90);
    root->setBackgroundColor(QColor(60, 70, 80));
    auto* bar = new LumbrixMessageView(os::Rect(0, 20, 375, LumbrixMessageView::kHeight));
    // The room packet carries just the nickname here; status, head count and portrait are set on
    // the subviews directly below.
    bar->roomInit(QVariantMap{{QStringLiteral("roomInfo"),
                               QVariantMap{{QStringLiteral("zhubo"), QVariantMap{{QStringLiteral("nickname"),
                                                                                  QStringLiteral("王老师")}}}}}});
    bar->liveStatusLabel()->setText(QStringLiteral("直播中"));
    bar->renshuLabel()->setText(QStringLiteral("128人"));
    // A plain 30 by 30 colour stands in for the portrait, so no picture has to be loaded.
    bar->headImageView()->setImage(os::Image::withColor(QColor(255, 180, 120), {30, 30}));
    // Laid out after the texts are set, so that the positions are worked out from the final
    // contents.
    bar->layoutIfNeeded();
    root->addSubview(bar);
    return gallery::of(root);
});

}  // namespace
