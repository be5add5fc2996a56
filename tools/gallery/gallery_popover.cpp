/*
 * Registers two popover menus, one anchored high on the page and one low. A temporary view gives
 * the popover its anchor and is deleted at once; popoverOver then draws a button in the same
 * rectangle, so the anchor passed to it must be the one the popover was made with.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLPopoverView.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

namespace {

// A screen-sized backdrop under the popover's clear view, with the button
// the menu is anchored on, so the placement can be seen.
gallery::Built popoverOver(TLPopoverView* popover, const os::Rect& anchorFrame, const QString& anchorTitle) {
    os::View* view = popover->view();
    auto* backdrop = new os::View(view->bounds());
    backdrop->setBackgroundColor(os::rgb(113, 119, 125));
    auto* button = new os::Button(anchorFrame);
    button->setTitle(anchorTitle);
    button->setBackgroundColor(os::rgb(43, 51, 59));
    button->setCornerRadius(4);
    backdrop->addSubview(button);
    // Index 0 puts the backdrop behind everything the popover has already added, so the menu stays
    // on top.
    view->insertSubview(backdrop, 0);
    view->layoutIfNeeded();
    gallery::Built built;
    // The result takes ownership of the popover, so callers must not delete it. The view belongs
    // to the popover and is valid only while owner holds it.
    built.owner.reset(popover);
    built.view = view;
    return built;
}

const bool downwards = gallery::add(QStringLiteral("popover/downwards-with-icons"), [] {
    const os::Rect anchor(290, 80, 70, 30);
    auto* probe = new os::View(anchor);
    auto* popover = new TLPopoverView(probe, {QStringLiteral("分享"), QStringLiteral("收藏"), QStringLiteral("消息")},
                                      {QStringLiteral("Collect"), QStringLiteral("Collected"), QStringLiteral("Enter_SearchCancel")});
    delete probe;
    return popoverOver(popover, anchor, QStringLiteral("更多"));
});

const bool upwards = gallery::add(QStringLiteral("popover/upwards-quality"), [] {
    const os::Rect anchor(150, 600, 75, 30);
    auto* probe = new os::View(anchor);
    auto* popover = new TLPopoverView(probe, {QStringLiteral("超清 1080P"), QStringLiteral("高清"), QStringLiteral("标清")},
                                      {});
    delete probe;
    popover->setBackColor(os::black(0.8));
    popover->setTitleColor(os::white());
    // The title is the same as before, so the colour alone marks this item as the current one.
    popover->reloadIndex(1, QStringLiteral("高清"), os::rgb(255, 114, 0));
    popover->showMaskRedBadgeIndex(0);
    return popoverOver(popover, anchor, QStringLiteral("清晰度"));
});

}  // namespace
