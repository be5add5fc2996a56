/*
 * Drives the ballot page and the confirmation page directly, on a bare 375 by 667 view and with a
 * clock moved by hand. The ballot page is fed JSON for a ballot or a result, taps go to its option
 * handler, and what it submits is collected through the vote block. The tests then read its
 * labels, constraints, frames and drawn pixels. The confirmation page is given a message, starts a
 * countdown when refreshed, and moves on as a test advances the clock and runs queued events. Both
 * fixtures drain events in TearDown, while their pages still exist.
 */
#include "LumbrixClassroom/VoteEndViewController.h"
#include "LumbrixClassroom/VoteViewController.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ScrollView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Text that does not parse gives an empty object, so a slip in a literal shows up as failed
// expectations later on, not here.
QJsonObject voteJson(const char* text) { return QJsonDocument::fromJson(text).object(); }

// `optional` is how many options may be chosen, where 1 makes a single choice, and `options` is
// how many are offered. Option titles count from 1 while the tests' indexes count from 0.
QJsonObject ballot(int optional, int options) {
    QJsonObject vote = voteJson(R"({"vid":"77","info":{"nickname":"王老师","startTime":"2026-12-19 10:25:00",
        "title":"你学会了吗"}})");
    vote.insert("optional", optional);
    QJsonArray list;
    for (int i = 0; i < options; ++i)
        list.append(QStringLiteral("选项%1").arg(i + 1));
    vote.insert("opList", list);
    return vote;
}


// Pixels of the button's area on the screen's picture that stand out from
// `background` (a control drawn in its background's colour has none).
int standingOut(os::View& screen, os::Button& button, const QColor& background) {
    // The snapshot has two pixels per point, hence the factor 2 on the area's edges below.
    const QImage picture = screen.snapshot(2);
    const os::Rect area = button.convertRectToView(button.bounds(), &screen);
    int n = 0;
    for (int y = int(area.minY() * 2); y < int(area.maxY() * 2); ++y)
        for (int x = int(area.minX() * 2); x < int(area.maxX() * 2); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The comparison binds last, so each pixel adds 0 or 1. Against white, a grey of 200
            // differs by 3 * 55 = 165 and counts, while a grey of 210 differs by 135 and does not.
            n += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                         std::abs(c.blue() - background.blue()) > 150;
        }
    return n;
}

// Puts a ballot page on a plain view and records each submission in `sent`. The animation switch
// and the clock are declared before the page, so they are in place when it is built and are
// destroyed after it.
class VotePage : public ::testing::Test {
protected:
    os::AnimationsEnabledScope noAnimations{false};
    tltest::ManualClockScope clock;
    os::View screen{os::Rect(0, 0, 375, 667)};
    VoteViewController page;
    QList<QPair<QString, QList<int>>> sent;

    void SetUp() override {
        page.view()->setFrame(screen.bounds());
        screen.addSubview(page.view());
        // No parent controller shows the page, so the appearance calls are made by hand, once the
        // view is sized and attached.
        page.beginAppearanceTransition(true, false);
        page.endAppearanceTransition();
        page.setVoteBlock([this](const QString& vid, const QList<int>& options) { sent.append({vid, options}); });
    }
    void TearDown() override { tltest::drainEvents(); }

    // Calls the page's handler directly, so hit testing plays no part. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void tap(int option) {
        os::Button* button = page.optionButton(option);
        ASSERT_NE(button, nullptr);
        page.voteVCBtnClicked(*button);
    }
    // Does not check for null, so the option must exist in the current ballot.
    bool chosen(int option) { return page.optionButton(option)->selected(); }
    QString markOf(int option) {
        return VoteViewController::markOf(*page.optionButton(option))->image().name();
    }
};

TEST_F(VotePage, ASingleChoiceMovesTheChoiceAndSendsTheLastOption) {
    page.refreshUIWithParams(ballot(1, 2));
    EXPECT_EQ(page.vote()->text(), "投票中...");
    EXPECT_EQ(page.voteTitle()->text(), "【单选】你学会了吗");
    EXPECT_EQ(page.nickName()->text(), "王老师 2026-12-19 10:25:00 发起了投票");
    EXPECT_EQ(page.btnCount(), 2);
    EXPECT_EQ(page.vid(), "77");
    EXPECT_EQ(markOf(0), "circleUnselect");
    EXPECT_EQ(page.scrollViewToBottomConstraint()->constant(), 48);
    // 667 / 2.0 - 150 = 183.5; dividing by 2 as an integer would lose the half point.
    EXPECT_EQ(page.topSpaceConstraint()->constant(), 667 / 2.0 - 150);
    EXPECT_TRUE(page.successLabel()->hidden());
    EXPECT_TRUE(page.tick()->hidden());

    tap(0);
    tap(1);
    EXPECT_FALSE(chosen(0));
    EXPECT_TRUE(chosen(1));
    EXPECT_EQ(markOf(0), "circleUnselect");
    EXPECT_EQ(markOf(1), "circleSelect");
    page.voteBtnClicked();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, "77");
    // Options are sent counting from 1: index 1 goes out as 2. The earlier choice of index 0 must
    // not be sent as well.
    EXPECT_EQ(sent[0].second, QList<int>{2});
}

TEST_F(VotePage, TheLimitAlertRefusesAChoiceBeyondTheLimit) {
    page.refreshUIWithParams(ballot(2, 4));
    EXPECT_EQ(page.voteTitle()->text(), "【多选】你学会了吗");
    EXPECT_EQ(markOf(0), "rectUnselect");
    tap(0);
    tap(2);
    // Two options are chosen already, so this third tap has to bring up the alert and leave option
    // 3 unselected.
    tap(3);
    // The cast gives null both when nothing is presented and when it is some other controller, so
    // one check covers both.
    auto* alert = qobject_cast<os::AlertController*>(page.presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "提示");
    EXPECT_EQ(alert->message(), "最多只能选 2 项");
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions()[0].title, "确定");
    EXPECT_FALSE(chosen(3));
    alert->tapAction(0);
    EXPECT_EQ(page.presentedViewController(), nullptr);

    // Tapping a chosen option releases it, which makes room for option 3 under the limit of 2.
    // Indexes 0 and 3 remain and are sent as 1 and 4.
    tap(2);
    tap(3);
    EXPECT_EQ(page.presentedViewController(), nullptr);
    page.voteBtnClicked();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].second, (QList<int>{1, 4}));
}

TEST_F(VotePage, TheSubmitButtonRespondsOnlyWhileAnOptionIsChosen) {
    page.refreshUIWithParams(ballot(3, 3));
    // Selection, interaction and colour are read together, since they have to change as one.
    auto submitState = [&] {
        return std::tuple(page.voteBtn()->selected(), page.voteBtn()->userInteractionEnabled(),
                          page.voteBtn()->backgroundColor());
    };
    EXPECT_EQ(submitState(), std::tuple(false, false, os::rgb(212, 212, 212)));
    // The handler is called although the button takes no touches, which shows that it refuses an
    // empty choice by itself.
    page.voteBtnClicked();
    EXPECT_TRUE(sent.isEmpty());
    tap(1);
    EXPECT_EQ(submitState(), std::tuple(true, true, os::rgb(0, 180, 255)));
    tap(1);
    EXPECT_EQ(submitState(), std::tuple(false, false, os::rgb(212, 212, 212)));
    page.voteBtnClicked();
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VotePage, ResultBarsFollowTheSharesAndTheKindBeforeAnyBallotIsMultiple) {
    // The third entry carries its number and percent as strings, and they must count the same as
    // numbers do.
    page.refreshUIWithResult(voteJson(R"({"info":{"title":"你学会了吗","nickname":"王老师",
        "endTime":"2026-12-19 10:30:00"},"statsList":[{"op":"会","opNum":0,"percent":0},
        {"op":"不会","opNum":3,"percent":100},{"op":"一半","opNum":"3","percent":"50"}]})"));
    // The result does not say which kind of vote it was, and no ballot has come before it, so the
    // page falls back to multiple choice.
    EXPECT_EQ(page.voteTitle()->text(), "【多选】你学会了吗");
    EXPECT_EQ(page.vote()->text(), "投票结果");
    EXPECT_EQ(page.nickName()->text(), "王老师 2026-12-19 10:30:00 结束了投票");
    EXPECT_TRUE(page.voteBtn()->hidden());
    EXPECT_EQ(page.scrollViewToBottomConstraint()->constant(), 5);

    const double W = page.scrollView()->frame().width();
    QList<os::ImageView*> tracks, values;
    QStringList counts;
    for (os::View* child : page.scrollView()->subviews()) {
        if (child == page.scrollView()->verticalScrollIndicator() || child == page.scrollView()->horizontalScrollIndicator())
            continue;
        // Each option has a grey track and a value bar over it, told apart by image name. Count
        // labels are recognised by their ending, which leaves out the option titles.
        if (auto* image = qobject_cast<os::ImageView*>(child))
            (image->image().name() == "grayProgress" ? tracks : values).append(image);
        else if (auto* label = qobject_cast<os::Label*>(child); label && label->text().endsWith("%)"))
            counts << label->text();
    }
    // The lists are indexed below, so a wrong count has to stop the test first.
    ASSERT_EQ(tracks.size(), 3);
    ASSERT_EQ(values.size(), 3);
    // A bar is its track's width times the percentage: 0 gives no width, 100 the whole track of W
    // - 75, and 50 half of it.
    EXPECT_EQ(values[0]->frame().width(), 0);
    EXPECT_EQ(tracks[0]->frame().width(), W - 75);
    EXPECT_EQ(values[1]->frame(), tracks[1]->frame());
    EXPECT_EQ(values[2]->frame().width(), (W - 75) / 2);
    EXPECT_TRUE(values[1]->masksToBounds());
    EXPECT_EQ(counts, (QStringList{"0(0%)", "3(100%)", "3(50%)"}));

    // After a single-choice ballot the result is titled with its kind.
    page.refreshUIWithParams(ballot(1, 2));
    // The title's kind comes from the ballot just shown. The empty list also checks that a result
    // without options is accepted.
    page.refreshUIWithResult(voteJson(R"({"info":{"title":"T"},"statsList":[]})"));
    EXPECT_EQ(page.voteTitle()->text(), "【单选】T");
}

// Whether `label` draws all of its text: its picture is the left part of the
// same text drawn in a label wide enough for anything, which inks nothing
// beyond it (a cut text ends in an ellipsis instead).
bool drawsWholeText(os::Label& label) {
    // Height, font and colour are copied from the label so that the two drawings can match pixel
    // for pixel. The 400 points must exceed the text's width, or the reference itself would be
    // cut.
    os::Label wide(os::Rect(0, 0, 400, label.frame().height()));
    wide.setFont(label.font());
    wide.setTextColor(label.textColor());
    wide.setText(label.text());
    const QImage shown = label.snapshot(2).convertToFormat(QImage::Format_ARGB32);
    const QImage whole = wide.snapshot(2).convertToFormat(QImage::Format_ARGB32);
    // The loop covers the wide picture, because a cut is found in two ways: ink to the right of
    // the label's edge, or a differing pixel inside it, such as the ellipsis.
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const bool inked = qAlpha(whole.pixel(x, y)) > 0;
            if (x >= shown.width()) {
                if (inked)
                    return false;
            } else if (y < shown.height() && shown.pixel(x, y) != whole.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(VotePage, ACountOfAHundredPercentShowsWhole) {
    page.refreshUIWithResult(voteJson(R"({"info":{"title":"T","nickname":"王老师","endTime":"10:30"},
        "statsList":[{"op":"会","opNum":12,"percent":100},{"op":"不会","opNum":3,"percent":50}]})"));
    QList<os::Label*> counts;
    for (os::View* child : page.scrollView()->subviews()) {
        if (auto* label = qobject_cast<os::Label*>(child); label && label->text().endsWith("%)"))
            counts << label;
    }
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0]->text(), "12(100%)");
    const double W = page.scrollView()->frame().width();
    // The count label may grow beyond 50 points for a long text such as 12(100%), but its right
    // edge has to stay inside the scroll view.
    for (os::Label* count : counts) {
        SCOPED_TRACE(count->text().toStdString());
        EXPECT_TRUE(drawsWholeText(*count));
        EXPECT_GE(count->frame().width(), 50);
        EXPECT_LE(count->frame().maxX(), W);
    }
}

TEST_F(VotePage, TheResultShowsItsCloseButtonOnThePanelAndATapThereClosesIt) {
    page.refreshUIWithResult(voteJson(R"({"info":{"title":"你学会了吗","nickname":"王老师",
        "endTime":"2026-12-19 10:30:00"},"statsList":[{"op":"会","opNum":1,"percent":100}]})"));
    os::Button* close = page.closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->hidden());
    // Over 40 of the snapshot's pixels must differ clearly from white, so a cross drawn in white
    // fails even though the button is not hidden.
    EXPECT_GT(standingOut(screen, *close, Qt::white), 40) << "the cross shows on the white panel";
    // A tap on it, where a person sees it, closes the page (faded out, then off the class).
    os::synth::tap(close);
    tltest::drainEvents();
    EXPECT_EQ(page.view()->superview(), nullptr);
}

TEST_F(VotePage, EachBallotRebuildsTheOptionsFromScratch) {
    page.refreshUIWithParams(ballot(2, 4));
    tap(0);
    page.refreshUIWithParams(ballot(1, 2));
    // The first ballot had an option at index 2. A null here shows that its buttons are not left
    // over.
    EXPECT_EQ(page.optionButton(2), nullptr);
    EXPECT_FALSE(chosen(0));
    // A label and a button per option (taken first: asking for a scroll
    // indicator makes it).
    const auto subviews = page.scrollView()->subviews();
    const os::View* indicators[] = {page.scrollView()->verticalScrollIndicator(),
                                    page.scrollView()->horizontalScrollIndicator()};
    const auto options = std::count_if(subviews.begin(), subviews.end(), [&](const os::View* view) {
        return view != indicators[0] && view != indicators[1];
    });
    // Two options with a label and a button each make 4 views.
    EXPECT_EQ(options, 4);
    EXPECT_FALSE(page.voteBtn()->selected());
}

// Puts a confirmation page on a plain view. Animations are left to each test, because one watches
// the fade and the other wants the page gone at once.
class Confirmation : public ::testing::Test {
protected:
    tltest::ManualClockScope clock;
    os::View screen{os::Rect(0, 0, 375, 667)};
    VoteEndViewController page;

    void SetUp() override {
        page.view()->setFrame(screen.bounds());
        screen.addSubview(page.view());
    }
    void TearDown() override { tltest::drainEvents(); }
    // Moving the clock is not enough on its own: the events this makes due still have to run
    // before the page changes.
    void second() {
        clock.advanceSeconds(1);
        tltest::drainEvents();
    }
};

TEST_F(Confirmation, CountsDownOnTheClockThenFadesOut) {
    os::AnimationsEnabledScope animations(true);
    page.voteTitle()->setText("投票成功");
    // The message is set before the refresh because it forms the front part of the countdown text.
    page.setMessage("投票成功");
    page.refreshUIWithAfterCommitted();
    EXPECT_EQ(page.successLabel()->text(), "投票成功...03秒后自动关闭页面");
    // At 0.9 seconds the text must not have changed; the 0.1 added below completes the first
    // second.
    clock.advanceSeconds(0.9);
    tltest::drainEvents();
    EXPECT_EQ(page.successLabel()->text(), "投票成功...03秒后自动关闭页面");
    clock.advanceSeconds(0.1);
    ASSERT_TRUE(tltest::waitUntil([&] { return page.successLabel()->text().contains("02秒"); }));
    second();
    EXPECT_EQ(page.successLabel()->text(), "投票成功...01秒后自动关闭页面");
    EXPECT_EQ(page.view()->superview(), &screen);
    // The third second starts the fade and writes no new number, so the text stays at 01 to the
    // end.
    second();
    // The fade: half a second to transparent, then off the screen.
    EXPECT_EQ(page.view()->alpha(), 0);
    EXPECT_EQ(page.view()->superview(), &screen);
    // 0.6 seconds carries the clock past the half second of the fade, after which the view is
    // taken off its parent.
    clock.advanceSeconds(0.6);
    ASSERT_TRUE(tltest::waitUntil([&] { return page.view()->superview() == nullptr; }));
    EXPECT_EQ(page.successLabel()->text(), "投票成功...01秒后自动关闭页面");
    // A further second after the page has gone must leave the countdown at rest.
    second();
    EXPECT_EQ(page.flag(), 0);
}

TEST_F(Confirmation, TheCloseButtonLeavesTheCountdownRunningAndASecondConfirmationShows) {
    os::AnimationsEnabledScope noAnimations(false);
    page.setMessage("投票失败");
    page.refreshUIWithAfterCommitted();
    ASSERT_NE(page.closeButton(), nullptr);
    EXPECT_GT(standingOut(screen, *page.closeButton(), Qt::white), 40) << "the cross shows on the white box";
    os::synth::tap(page.closeButton());
    EXPECT_EQ(page.view()->superview(), nullptr);
    // The page is off the screen, yet its label goes from 03 to 02: closing removes the view but
    // does not stop the count.
    second();
    EXPECT_EQ(page.successLabel()->text(), "投票失败...02秒后自动关闭页面");
    // Two more seconds let the first countdown run out before the page is shown again, so the next
    // one starts afresh at 03.
    second();
    second();
    EXPECT_EQ(page.flag(), 0);

    // Shown again for the next vote, the page is opaque again.
    screen.addSubview(page.view());
    page.setMessage("投票成功");
    page.refreshUIWithAfterCommitted();
    EXPECT_EQ(page.view()->alpha(), 1);
    EXPECT_EQ(page.successLabel()->text(), "投票成功...03秒后自动关闭页面");
}

}  // namespace
