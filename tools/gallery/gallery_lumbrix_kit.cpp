/*
 * Builds still pictures of the classroom widgets, one registered entry for each picture. Each
 * entry is a namespace-scope bool, so gallery::add receives its name and builder during static
 * initialisation. A builder makes a fixed-size canvas, places the widgets by hand, feeds them
 * literal sample data and returns the canvas through gallery::of; the panels that are view
 * controllers go through gallery::ofController instead. The chat entry also measures its rows,
 * because its canvas height depends on the text.
 */
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/ChatCell.h"
#include "LumbrixClassroom/ChoiceButton.h"
#include "LumbrixClassroom/LotteryViewController.h"
#include "LumbrixClassroom/LumbrixFunctionView.h"
#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/LumbrixVideoControlView.h"
#include "LumbrixClassroom/MyLotteryViewController.h"
#include "LumbrixClassroom/UIView+LumbrixActivityIndicator.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Slider.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

os::Label* lumbrixKitCaption(const os::Rect& frame, const QString& text) {
    auto* label = new os::Label(frame);
    label->setFont(os::systemFont(11));
    label->setTextColor(gallery::kText);
    label->setText(text);
    return label;
}

// The row height the chat list gives an entry: a notice at least 40, a
// message its measured body and the header.
double lumbrixKitRowHeight(const QJsonObject& row, double width) {
    // The height of the text wrapped to width w; 9999 stands for unlimited height, so only the
    // width forces line breaks.
    auto measured = [](const QString& text, double w) {
        return os::boundingRectOfText(text, {w, 9999}, os::systemFont(14)).height();
    };
    // The first key found decides the kind of row, and the function returns from inside the loop.
    // A row with none of these keys falls through to the message case below.
    for (const char* key : {"vote:new", "vote:pub", "lottery:stop", "broadcast", "chat:disable", "member:kick"}) {
        if (row.contains(QLatin1String(key))) {
            // Vote notices wrap in a narrower column than the others: at a width of 375 they get
            // 295 and the rest 335. The two widths have to follow the cell's own layout, or long
            // notices would be measured with the wrong number of lines.
            const bool vote = QLatin1String(key).startsWith(QLatin1String("vote"));
            return std::max(measured(row.value(QLatin1String(key)).toString(), width - (vote ? 80 : 40)), 40.0);
        }
    }
    // A row without "msg" counts as a flower row, and its text is made from the amount; a missing
    // amount reads as 0.
    const QString body = row.contains(QLatin1String("msg")) ? row.value(QLatin1String("msg")).toString()
                                                            : ChatCell::flowerText(row.value(QLatin1String("amount")).toDouble());
    // The body wraps at the width less 20, which is 355 here, and the added 40 leaves room for the
    // header.
    return measured(body, width - 20) + 40;
}

const bool lumbrixKitChatCells = gallery::add(QStringLiteral("lumbrix-kit/chat-cells"), [] {
    const char* rows[] = {
        R"({"vote:new":"王老师发起了投票：今天的例题听懂了吗？","nickname":"王老师","vid":"12"})",
        R"({"vote:pub":"王老师公布了投票结果","nickname":"王老师","vid":"12"})",
        R"({"lottery:stop":"李助教抽奖：小明 中奖","launch_nickname":"李助教","nickname":"小明"})",
        R"({"broadcast":"系统广播：第二节课十分钟后开始","mess":"第二节课"})",
        R"({"chat:disable":"小红 已被禁言","nickname":"小红"})",
        R"({"member:kick":"小刚 被请出了教室","nickname":"小刚"})",
        R"({"msg":"大家好，今天讲第三章","nickname":"王老师","role":"spadmin","time":"1700000000"})",
        R"({"msg":"板书已上传[good]","nickname":"李助教","role":"admin","time":"1700000060"})",
        R"({"msg":"老师讲得好[aha][love]👍","nickname":"小明","role":"user","time":"1700000120","private":"1"})",
        R"({"amount":3,"nickname":"小红","time":"09:42"})",
    };
    const double width = 375;
    double y = 0;
    // Each parsed row is kept with its top edge. The canvas needs its full height when it is made,
    // so a first pass sums the heights and a second one creates the cells.
    std::vector<std::pair<QJsonObject, double>> laid;
    for (const char* text : rows) {
        const QJsonObject row = QJsonDocument::fromJson(text).object();
        laid.emplace_back(row, y);
        y += lumbrixKitRowHeight(row, width);
    }
    auto* root = gallery::canvas(width, y);
    for (const auto& [row, top] : laid) {
        auto* cell = new ChatCell();
        // The height comes from the same function and width as in the first pass, so every cell
        // ends exactly where the next one starts.
        cell->setFrame(os::Rect(0, top, width, lumbrixKitRowHeight(row, width)));
        // Private is the string "1", not a JSON number or boolean; a row without the key gives an
        // empty string and counts as public.
        cell->setIsPrivate(row.value(QLatin1String("private")).toString() == QLatin1String("1"));
        // A block that does nothing, set before the model so that the cell has one from the start.
        cell->setBtnBlock([](bool, const QString&) {});
        cell->setModel(ChatModel::modelWithDictionary(row));
        root->addSubview(cell);
    }
    return gallery::of(root);
});

const bool lumbrixKitInputBars = gallery::add(QStringLiteral("lumbrix-kit/input-bars"), [] {
    // Four rows of 72 and 10 spare make 298. The last bar starts at 20 + 3 * 72 = 236 and ends at
    // 286, inside the canvas.
    auto* root = gallery::canvas(375, 4 * 72 + 10);
    const QString captions[] = {QStringLiteral("chat, flower button with count"), QStringLiteral("chat, send button"),
                                QStringLiteral("question"), QStringLiteral("long (landscape), pointer shown")};
    for (int i = 0; i < 4; ++i) {
        // Within a row the caption takes 4 to 20 and the bar 20 to 70, which leaves 6 before the
        // next caption at 76.
        root->addSubview(lumbrixKitCaption(os::Rect(8, 4 + i * 72, 360, 16), captions[i]));
        auto* bar = new LumbrixTextfieldView(os::Rect(0, 20 + i * 72, 375, 50));
        // Rows 0 and 1 share the chat layout and differ only in the calls below; this index has to
        // stay in step with the captions array.
        if (i == 2)
            bar->createAskTFView({}, {});
        else if (i == 3)
            bar->createLongTFView({}, {});
        else
            bar->createChatTFView({}, {});
        if (i == 0 || i == 3)
            bar->flowerBubble(true, QStringLiteral("3"));
        if (i == 1)
            bar->showSendButton(true);
        if (i == 3)
            bar->flowerBubbleCornerImageViewShow(true);
        root->addSubview(bar);
    }
    return gallery::of(root);
});

const bool lumbrixKitTabBar = gallery::add(QStringLiteral("lumbrix-kit/tab-bar-and-emoji-panel"), [] {
    auto* root = gallery::canvas(375, 240);
    root->setBackgroundColor(os::rgb(240, 240, 240));
    // The backdrop goes in first so that the later views lie over it. It covers 60 to 240, and the
    // expression panel takes the lowest 40 of that.
    os::View* backdrop = UIViewLumbrixView::initShadowViewWithFrame(os::Rect(0, 60, 375, 180));
    root->addSubview(backdrop);
    os::View* tabs = UIViewLumbrixView::initBtnViewWithFrame(os::Rect(0, 20, 375, 35), {},
                                                             {QStringLiteral("聊天"), QStringLiteral("问答"),
                                                              QStringLiteral("公告"), QStringLiteral("更多")});
    root->addSubview(tabs);
    // The factory returns a plain view, so the button is looked up by its tag and cast before it
    // can be marked as selected.
    qobject_cast<os::Button*>(tabs->viewWithTag(UIViewLumbrixView::kTabButtonTag))->setSelected(true);
    // A subview of the tab bar, so its frame is in the bar's coordinates: 33 to 35 is the bottom
    // edge of the bar, which is 35 high.
    tabs->addSubview(UIViewLumbrixView::initSelectViewWithFrame(os::Rect(10, 33, 40, 2)));
    UIViewLumbrixView::askMessageCome(tabs);
    os::View* panel = UIViewLumbrixView::initExpressionViewWithFrame(os::Rect(0, 200, 375, 40), {});
    panel->setHidden(false);
    root->addSubview(panel);
    return gallery::of(root);
});

const bool lumbrixKitFeedback = gallery::add(QStringLiteral("lumbrix-kit/toast-indicator-warning-bar"), [] {
    auto* root = gallery::canvas(375, 260);
    root->setBackgroundColor(os::rgb(245, 245, 245));
    // This call returns a view that the caller must add, while the toast and the indicator below
    // are only given the root to work on.
    root->addSubview(UIViewLumbrixActivityIndicator::networkUnusualView(root));
    // 187.5 is half the canvas width.
    UIViewLumbrixActivityIndicator::toast(root, QStringLiteral("发送成功！"), {187.5, 200});
    UIViewLumbrixActivityIndicator::startAnimation(root);
    return gallery::of(root);
});

// One result shared by the panel and the winner page, so both pictures name the same winner.
QJsonObject lumbrixKitLotteryResult() {
    return QJsonDocument::fromJson(R"({"result":[{"nickname":"小明","xid":"7"}],"launch_nickname":"李助教"})").object();
}

const bool lumbrixKitLotteryDrawing = gallery::add(QStringLiteral("lumbrix-kit/lottery-drawing"), [] {
    auto* panel = new LotteryViewController();
    // With nullopt the panel gets no result, unlike the next entry, which passes one.
    panel->refreshUIWithInfo(std::nullopt);
    panel->recursive();
    return gallery::ofController(panel);
});

const bool lumbrixKitLotteryResultEntry = gallery::add(QStringLiteral("lumbrix-kit/lottery-result"), [] {
    auto* panel = new LotteryViewController();
    panel->refreshUIWithInfo(lumbrixKitLotteryResult());
    return gallery::ofController(panel);
});

const bool lumbrixKitWinnerPage = gallery::add(QStringLiteral("lumbrix-kit/winner-page"), [] {
    auto* page = new MyLotteryViewController();
    page->refreshUIWithInfo(lumbrixKitLotteryResult());
    return gallery::ofController(page);
});

const bool lumbrixKitControls = gallery::add(QStringLiteral("lumbrix-kit/function-column-choices-play-bar"), [] {
    auto* root = gallery::canvas(375, 260);
    auto* slides = new os::View(os::Rect(0, 0, 375, 211));
    slides->setBackgroundColor(os::rgb(60, 70, 80));
    root->addSubview(slides);
    auto* column = new LumbrixFunctionView(os::Rect(325, 10, 40, 190));
    column->liveStart(true);
    slides->addSubview(column);
    // The two keys differ on purpose: the caption promises one button with an icon and one
    // without.
    const char* choices[] = {R"({"key":"vote","name":"电信线路"})", R"({"key":"unknown","name":"联通线路"})"};
    for (int i = 0; i < 2; ++i) {
        // Buttons are 35 high at a step of 45, so they take 20 to 55 and 65 to 100.
        auto* choice = new ChoiceButton(os::Rect(20, 20 + i * 45, 200, 35));
        choice->setBackgroundColor(os::white());
        choice->setCornerRadius(4);
        choice->setNetwork(NetworkModel::modelWithDictionary(QJsonDocument::fromJson(choices[i]).object()));
        slides->addSubview(choice);
    }
    auto* bar = new LumbrixVideoControlView(os::Rect(0, 176, 375, LumbrixVideoControlView::kHeight));
    // The maximum is set first so that 1200 is within range when it arrives. The slider then
    // stands at a third, and 1200 seconds agree with the 00:20:00 on the label, which is set by
    // hand.
    bar->slider()->setMaximumValue(3600);
    bar->slider()->setValue(1200);
    bar->timeLabel()->setText(QStringLiteral("  00:20:00"));
    bar->playBtnImageView()->setImage(os::Image::named(QStringLiteral("pause")));
    slides->addSubview(bar);
    root->addSubview(lumbrixKitCaption(os::Rect(8, 220, 360, 30),
                                       QStringLiteral("function column (live), choice buttons with and without an icon, play bar")));
    return gallery::of(root);
});

}  // namespace
