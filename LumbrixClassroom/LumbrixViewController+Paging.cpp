// Tab paging of the live class screen: the selected tab and its underline
// follow the paged area, news lights the dot of an unselected tab, the
// keyboard moves between the input bars of the pages, and the wide chat bar
// of the landscape layout stretches while it holds text.
#include "LumbrixClassroom/LumbrixViewController.h"

#include "LumbrixClassroom/LumbrixTextfieldView.h"
#include "LumbrixClassroom/UIView+LumbrixView.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ScrollView.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"

namespace {

// Returns null when no view carries the tag or the view found is not a button; callers check for
// that.
os::Button* tabButton(os::View* tabBar, int page) {
    return qobject_cast<os::Button*>(tabBar->viewWithTag(UIViewLumbrixView::kTabButtonTag + page));
}

// Accepts a null button, so the result of tabButton() can be passed straight in.
void hideDot(os::Button* button, int page) {
    if (!button)
        return;
    if (os::View* dot = button->viewWithTag(UIViewLumbrixView::kTabDotTag + page); dot && dot != button)
        dot->setHidden(true);
}

}  // namespace

void LumbrixViewController::chatMessageCome() { UIViewLumbrixView::chatMessageCome(btnView()); }
void LumbrixViewController::askMessageCome() { UIViewLumbrixView::askMessageCome(btnView()); }
void LumbrixViewController::noticeMessageCome() { UIViewLumbrixView::noticeMessageCome(btnView()); }

// A page counts as reached from 5 points before its start. With a width of 375, x 369 is still
// page 0 and x 372 is page 1. Small negative offsets truncate to 0, and a width of 0 gives page 0.
int LumbrixViewController::pageIndex(double x) {
    const double width = scrollView()->frame().width();
    return width > 0 ? int((x + 5) / width) : 0;
}

// Clears the tabs up to and including lastTag, then selects the one for the page. If that tab does
// not exist, the cleared tabs stay unselected.
void LumbrixViewController::selectTab(int page, int lastTag) {
    for (int tag = UIViewLumbrixView::kTabButtonTag; tag <= lastTag; ++tag)
        if (os::Button* button = tabButton(btnView(), tag - UIViewLumbrixView::kTabButtonTag))
            button->setSelected(false);
    if (os::Button* button = tabButton(btnView(), page))
        button->setSelected(true);
}

// The keyboard follows the page: from the chat bar to the question bar on
// the question page, back to the chat bar (the wide bar in landscape) on
// the chat page.
void LumbrixViewController::moveFocusToPage(int page) {
    // Focus is handed over just when the other page's field holds it, so paging never opens a
    // keyboard that was closed.
    os::TextField* chat = chatTFView()->myTextField();
    os::TextField* ask = askTFView()->myTextField();
    if (page == 1 && chat->isFirstResponder())
        ask->becomeFirstResponder();
    else if (page == 0 && ask->isFirstResponder())
        (isOrientationLandscape() ? longTFView()->myTextField() : chat)->becomeFirstResponder();
}

void LumbrixViewController::scrollViewDidScroll(os::ScrollView* scroll) {
    os::ScrollView* area = scrollView();
    // This runs ahead of the check on the sender, so scrolling another view refreshes the wide bar
    // too. The bar shows on the first page outside portrait, and exactly at offset 0.
    longTFView()->setHidden(true);
    if (area->contentOffset().x == 0 && os::StatusBar::shared().orientation() != os::DeviceOrientation::Portrait)
        longTFView()->setHidden(false);
    if (scroll != area)
        return;

    const double x = scroll->contentOffset().x;
    const double width = area->frame().width();
    const int page = pageIndex(x);
    if (page == 2)
        os::Keyboard::endEditing(view());
    else
        moveFocusToPage(page);

    // A tab's dot goes out as soon as its page counts as reached, together with the change of
    // selection.
    selectTab(page, UIViewLumbrixView::kTabButtonTag + int(tableViewNum()) - 1);
    os::Button* selected = tabButton(btnView(), page);
    hideDot(selected, page);

    // The furthest valid offset: with four pages of 375 it is 1125, and anything beyond is set
    // back to it.
    const double lastPage = width * double(tableViewNum() - 1);
    if (x > lastPage) {
        scroll->setContentOffset(os::Point{lastPage, 0});
        return;  // the spring-back scrolled again and laid the underline there
    }
    const double tabWidth = selected ? selected->frame().width() : 0;
    const double barHeight = btnView()->frame().height();
    // The underline moves in proportion to the scroll: halfway to the second page, 187.5 of 375
    // with tabs 60 wide, it stands at x 30. The width check avoids a division by zero before
    // layout.
    if (width > 0)
        selectView()->setFrame(os::Rect(x * tabWidth / width, barHeight - 4, tabWidth, 4));
}

// Settles selection and focus once the paging area stops. It clears four tabs whatever the page
// count is.
void LumbrixViewController::scrollViewDidEndDecelerating(os::ScrollView* scroll) {
    if (scroll != scrollView())
        return;
    const int page = pageIndex(scroll->contentOffset().x);
    selectTab(page, UIViewLumbrixView::kTabButtonTag + 3);
    if (page == 0 || page == 1)
        moveFocusToPage(page);
}

void LumbrixViewController::infoAction(const os::Notification& notification) {
    auto* field = qobject_cast<os::TextField*>(notification.object.value<os::View*>());
    if (!field)
        return;
    LumbrixTextfieldView* chat = chatTFView();
    LumbrixTextfieldView* wide = longTFView();
    if (field == chat->myTextField()) {
        // In landscape the wide bar does the typing, so a change in the chat field just closes the
        // panels.
        if (isOrientationLandscape()) {
            hideExpressionPanels();
            return;
        }
        if (!field->text().isEmpty()) {
            chat->showSendButton(true);
        } else if (os::Button* chatTab = tabButton(btnView(), 0); chatTab && chatTab->selected()) {
            chat->showSendButton(false);
        }
        return;
    }
    if (field != wide->myTextField())
        return;
    // With text, the wide bar stretches over the full width from x 0. Once empty, it shrinks back
    // to the column beside the slides, such as x 560 and width 240 in an 800 wide view. The second
    // panel's left edge follows it.
    const os::Rect area = scrollView()->frame();
    os::View* panel = expressionsView2();
    if (!field->text().isEmpty()) {
        wide->setFrame(os::Rect(0, area.maxY() - 50, view()->bounds().width(), 50));
        panel->setFrame(os::Rect(5, panel->frame().y(), panel->frame().width(), panel->frame().height()));
        wide->showSendButton(true);
    } else {
        const double slidesEdge = pptView()->frame().maxX();
        wide->setFrame(os::Rect(slidesEdge, area.maxY() - 50, chat->frame().width(), 50));
        panel->setFrame(os::Rect(slidesEdge, panel->frame().y(), panel->frame().width(), panel->frame().height()));
        wide->showSendButton(false);
    }
    hideExpressionPanels();
}

void LumbrixViewController::hideExpressionPanels() {
    expressionsView()->setHidden(true);
    expressionsView2()->setHidden(true);
}
