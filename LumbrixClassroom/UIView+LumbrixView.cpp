/*
 * Builds the classroom's shadowed tab bar and emoji panel and lights the tabs' message dots.
 * Buttons and dots get tags made of a base plus their index, and that index is the link between
 * building and later use: an arriving message finds its tab's button by tag, then the dot inside
 * it. One action serves all buttons of a bar or panel, so its handler can tell them apart by tag.
 * Dots and the panel start hidden; hiding a lit dot again and showing the panel are up to the
 * caller.
 */
#include "LumbrixClassroom/UIView+LumbrixView.h"

#include "LumbrixClassroom/LumbrixEmoji.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

namespace UIViewLumbrixView {

namespace {

void castShadow(os::View* view) {
    // With no offset the shadow spreads evenly on all sides.
    view->setShadowColor(os::black());
    view->setShadowOffset({0, 0});
    view->setShadowOpacity(0.5);
    view->setShadowRadius(5);
}

void lightDot(os::View* tabBar, int tab) {
    auto* button = qobject_cast<os::Button*>(tabBar->viewWithTag(kTabButtonTag + tab));
    // The selected tab gets no dot, as its messages are already in view; a bar without that tab is
    // left alone.
    if (!button || button->selected())
        return;
    // The dot is searched inside the button, and a match on the button itself is refused.
    if (os::View* dot = button->viewWithTag(kTabDotTag + tab); dot && dot != button)
        dot->setHidden(false);
}

}  // namespace

os::View* initShadowViewWithFrame(const os::Rect& frame) {
    auto* view = new os::View(frame);
    view->setBackgroundColor(os::white());
    castShadow(view);
    return view;
}

os::View* initBtnViewWithFrame(const os::Rect& frame, const os::Control::Action& action, const QStringList& titles) {
    os::View* bar = initShadowViewWithFrame(frame);
    for (int i = 0; i < titles.size(); ++i) {
        // Tabs are 60 wide and stand side by side from the left, the third at x 120; the frame's
        // width does not stretch them.
        auto* button = new os::Button(os::ButtonType::Custom, os::Rect(i * 60, 0, 60, 35));
        button->setTitle(titles.at(i));
        button->titleLabel()->setFont(os::systemFont(14));
        button->setTitleColor(os::rgb(150, 150, 150), os::ControlStateNormal);
        button->setTitleColor(os::rgb(0, 178, 255), os::ControlStateSelected);
        button->setTag(kTabButtonTag + i);
        if (action)
            button->addTarget(action, os::ControlEventTouchUpInside);
        const double width = button->frame().width();
        // For a 60-point button x is 60 - 7 - 3 = 50, so the 6-point dot ends 4 points before the
        // right edge.
        auto* dot = new os::ImageView(os::Rect(width - 7 - 3 * (width / 60), 7, 6, 6));
        dot->setImage(os::Image::named(QStringLiteral("rcircle")));
        dot->setTag(kTabDotTag + i);
        dot->setHidden(true);
        button->addSubview(dot);
        bar->addSubview(button);
    }
    return bar;
}

os::View* initSelectViewWithFrame(const os::Rect& frame) {
    auto* view = new os::View(frame);
    view->setBackgroundColor(os::rgb(0, 178, 255));
    return view;
}

os::View* initExpressionViewWithFrame(const os::Rect& anchor, const os::Control::Action& action) {
    const QStringList& names = LumbrixEmoji::panelNames();
    // Five emoji to a row: 20 names give 4 rows and a height of 144.
    const int rows = int(names.size() / 5);
    const double h = 36.0 * rows;
    // The panel opens upwards and overlaps the anchor's top by 5: with the anchor at y 500 and a
    // height of 144 it runs from 361 to 505.
    auto* panel = new os::View(os::Rect(anchor.minX() + 5, anchor.minY() - h + 5, 185, h));
    panel->setBorderColor(os::rgb(200, 200, 200, 0.5));
    panel->setBorderWidth(1);
    panel->setBackgroundColor(os::white());
    // The pointer added last lies below the panel's bottom edge and would be cut off by clipping.
    panel->setClipsToBounds(false);
    panel->setHidden(true);
    for (int k = 0; k < names.size(); ++k) {
        // Column from the remainder, row from the quotient: k = 7 gives column 2, row 1, at (72,
        // 36).
        auto* button = new os::Button(os::ButtonType::Custom, os::Rect((k % 5) * 36, (k / 5) * 36, 36, 36));
        button->setImage(LumbrixEmoji::image(names.at(k), LumbrixEmoji::ImageSet::Emoji));
        button->setTag(kEmojiButtonTag + k);
        if (action)
            button->addTarget(action, os::ControlEventTouchUpInside);
        panel->addSubview(button);
    }
    auto* pointer = new os::ImageView(os::Rect(24, h, 10, 5));
    pointer->setImage(os::Image::named(QStringLiteral("corner_emo")));
    panel->addSubview(pointer);
    return panel;
}

// The indexes 0, 1 and 2 must match the order of the titles the bar was built with: chat, ask,
// notice.
void chatMessageCome(os::View* tabBar) { lightDot(tabBar, 0); }
void askMessageCome(os::View* tabBar) { lightDot(tabBar, 1); }
void noticeMessageCome(os::View* tabBar) { lightDot(tabBar, 2); }

}  // namespace UIViewLumbrixView
