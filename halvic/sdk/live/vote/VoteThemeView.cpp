/*
 * Keeps the title bar's three pieces of state, the arrow direction, the vote count and the lock,
 * and draws them on a button and a scrolling label. The lock takes over both: while it is set, a
 * new count is only stored and clicks don't turn the arrow. Unlocking redraws count and arrow from
 * the stored values.
 */
#include "halvic/sdk/live/vote/VoteThemeView.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/Font.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/VisualFormat.h"

namespace {

os::Image themeBarImage(const char* name)
{
    return os::Image(hvkit::bundle::image(QString::fromLatin1(name)), 2.0);
}

}  // namespace

VoteThemeView::VoteThemeView(const os::Rect& frame) : os::View(frame)
{
    // Scrolls continuously while the text does not fit.
    countLabel_ = new os::MarqueeLabel({}, os::MarqueeLabel::Timing{10, 5.0 / 20, 3600, 0});
    countLabel_->contentLabel()->setTextColor(QColor(182, 50, 44));
    countLabel_->contentLabel()->setFont(os::systemFont(15));
    chooseButton_ = new os::Button();
    chooseButton_->setTitleColor(Qt::black);
    chooseButton_->titleLabel()->setFont(os::systemFont(15));
    chooseButton_->setBackgroundImage(themeBarImage("vote_theme_bg@2x").resizableImageWithCapInsets({0, 25, 0, 25}));
    chooseButton_->setImage(themeBarImage("vote_down@2x"));
    // On the button of 130 by 26 this leaves the icon 17 by 17 points near the right end. The
    // title's right inset of 30 stops it at 100, before the icon begins at 103.
    chooseButton_->setImageEdgeInsets({4, 103, 5, 10});
    chooseButton_->setTitleEdgeInsets({5, 5, 5, 30});
    chooseButton_->setTitle(hvkit::bundle::localized(QStringLiteral("当前共有问卷调查")));
    chooseButton_->addTarget([this](os::Control&) { btnClicked(); }, os::ControlEventTouchUpInside);
    addSubview(chooseButton_);
    addSubview(countLabel_);
    os::activateVisualFormats({"H:|-[_chooseButton(130)]-[_countLabel]-|", "V:[_countLabel(26)]",
                               "V:[_chooseButton(26)]"},
                              {{"_chooseButton", chooseButton_}, {"_countLabel", countLabel_}});
    for (os::View* v : {static_cast<os::View*>(chooseButton_), static_cast<os::View*>(countLabel_)})
        os::LayoutConstraint::make(v, os::LayoutAttribute::CenterY, os::LayoutRelation::Equal, this,
                                   os::LayoutAttribute::CenterY)
            ->setActive(true);
    showCount();
}

void VoteThemeView::showCount()
{
    countLabel_->setText(QString::number(count_) + hvkit::bundle::localized(QStringLiteral("份")));
}

// Doesn't look at the lock, so a call while locked would replace the lock image with an arrow.
void VoteThemeView::showArrow()
{
    chooseButton_->setImage(themeBarImage(flag_ ? "vote_up@2x" : "vote_down@2x"));
}

void VoteThemeView::setCount(unsigned count)
{
    count_ = count;
    // The label shows the forced-vote notice while locked; setLocked(false) brings up the stored
    // count later.
    if (!locked_)
        showCount();
}

void VoteThemeView::setLocked(bool locked)
{
    locked_ = locked;
    if (locked) {
        chooseButton_->setImage(themeBarImage("vote_locked@2x"));
        countLabel_->setText(hvkit::bundle::localized(QStringLiteral("当前为强制投票，需要提交才能切换！")));
    } else {
        showCount();
        showArrow();
    }
}

void VoteThemeView::setCurrentTheme(const QString& theme)
{
    chooseButton_->setTitle(theme);
}

// The callback runs even when locked and the arrow stays put, so the list can still be opened to
// look at.
void VoteThemeView::btnClicked()
{
    switchUpDownIcon();
    if (click_)
        click_();
}

void VoteThemeView::switchUpDownIcon()
{
    if (locked_)
        return;
    flag_ = !flag_;
    showArrow();
}

// Sets the direction outright, for callers that know whether the list is open, where a flip could
// keep an outdated flag wrong. Call it only when unlocked.
void VoteThemeView::setIconUp(bool up)
{
    flag_ = up;
    showArrow();
}
