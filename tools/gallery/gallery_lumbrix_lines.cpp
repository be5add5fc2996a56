/*
 * Draws the line choosers and the network badge with made-up lines and speeds. The two chooser
 * entries share a phone-sized backdrop and lay their chooser over all of it, while the badge entry
 * puts two badges on plain bars. Each entry registers itself through gallery::add during static
 * initialisation.
 */
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/LumbrixNetworkLines.h"
#include "LumbrixClassroom/LumbrixNetworkStatusView.h"
#include "LumbrixClassroom/NetworkSelectionViewController.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A class screen under the choosers: the dark slide area and the tabs.
os::View* lumbrixLinesScreen() {
    auto* root = gallery::canvas(375, 667);
    // 281.25 is three quarters of 375, a 4:3 area; the tabs start at the same value, so the two
    // must change together.
    auto* slides = new os::View(os::Rect(0, 0, 375, 281.25));
    slides->setBackgroundColor(os::rgb(30, 30, 30));
    root->addSubview(slides);
    auto* tabs = new os::View(os::Rect(0, 281.25, 375, 35));
    tabs->setBackgroundColor(os::rgb(245, 245, 245));
    root->addSubview(tabs);
    return root;
}

const bool lumbrixLinesRecorded = gallery::add(QStringLiteral("lumbrix-lines/line-chooser"), [] {
    auto* root = lumbrixLinesScreen();
    QJsonArray lines;
    for (int i = 1; i <= 5; ++i)
        lines.append(QJsonObject{{"index", i}, {"name", QStringLiteral("线路%1").arg(i)}, {"current", i == 2 ? 1 : 0}});
    auto* chooser = new LumbrixNetworkLines(root->bounds());
    root->addSubview(chooser);
    chooser->setNetworkLinesArray(lines);
    return gallery::of(root);
});

const bool lumbrixLinesOperators = gallery::add(QStringLiteral("lumbrix-lines/operator-chooser"), [] {
    auto* root = lumbrixLinesScreen();
    // The canvas owns the page; the page's view lies over the canvas.
    auto* page = new NetworkSelectionViewController(root);
    page->view()->setFrame(root->bounds());
    page->showInView(root);
    // The choice is in place before the array arrives.
    page->setSelectedNumber(1);
    page->setNetworkSelectionArray(QVariantList{QVariantMap{{"name", "电信"}, {"key", "telecom"}},
                                                QVariantMap{{"name", "联通"}, {"key", "unicom"}},
                                                QVariantMap{{"name", "线路3"}, {"key", "line3"}}});
    return gallery::of(root);
});

const bool lumbrixLinesBadge = gallery::add(QStringLiteral("lumbrix-lines/open-badge"), [] {
    auto* root = gallery::canvas(375, 80);
    // Leaves 45 free to the right of the folded badge.
    const double x = 375 - LumbrixNetworkStatusView::kFoldedWidth - 5 - 40;
    // Bars of 35 at a step of 40 take 5 to 40 and 45 to 80, so the second ends exactly at the
    // canvas edge.
    for (int row = 0; row < 2; ++row) {
        auto* bar = new os::View(os::Rect(0, 5 + row * 40, 375, 35));
        bar->setBackgroundColor(os::white());
        bar->setBorderWidth(0.5);
        bar->setBorderColor(os::rgb(220, 220, 220));
        root->addSubview(bar);
        auto* badge = new LumbrixNetworkStatusView(os::Rect(x, 2, LumbrixNetworkStatusView::kFoldedWidth, 31));
        bar->addSubview(badge);
        badge->networkStatusViewHide(false);
        badge->networkSpeedLabel()->setText(row == 0 ? QStringLiteral("86KB/s") : QStringLiteral("12KB/s"));
        // Speed text and status are set separately and must be kept matching by hand: 86KB/s goes
        // with 1 and 12KB/s with 2.
        badge->networkStatusChange(row == 0 ? 1 : 2);
        badge->toggleOpen();
        // Settles the layout after the toggle, before the picture is taken.
        badge->layoutIfNeeded();
    }
    return gallery::of(root);
});

}  // namespace
