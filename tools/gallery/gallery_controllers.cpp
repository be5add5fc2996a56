/*
 * Registers gallery entries for navigation, tabs, alerts and an action sheet, each shown on small
 * screens built in code. The helper screen makes the content controllers, and alertOver puts an
 * alert or sheet over one of them. Transitions that the entries start are not animated, so the
 * controllers are already in their end state when they are handed to the gallery. The constants
 * exist only to run the registrations during static initialisation.
 */
#include "tools/gallery/Gallery.h"

#include "os/ui/AlertController.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/View.h"

namespace {

// A screen with a line of text, so the content is visible.
os::ViewController* screen(const QString& title, const QString& text) {
    // The title is set on the controller and the text in its view, so a caller can tell what the
    // bar draws from what the content draws.
    auto* controller = new os::ViewController;
    controller->setTitle(title);
    auto* label = new os::Label(os::Rect(16, 120, 343, 40));
    label->setText(text);
    label->setFont(os::systemFont(15));
    label->setTextColor(os::rgb(43, 51, 59));
    controller->view()->setBackgroundColor(os::rgb(246, 246, 246));
    controller->view()->addSubview(label);
    return controller;
}

const bool navigationRegistered = gallery::add(QStringLiteral("controllers/navigation-pushed"), [] {
    // The root screen gives the pushed one something to go back to, which is what calls for a back
    // button.
    auto* navigation = new os::NavigationController(screen(QStringLiteral("课程"), QStringLiteral("root")));
    auto* detail = screen(QStringLiteral("课程详情"), QStringLiteral("A pushed screen with a back button and a right item"));
    // The right item belongs to the detail screen's navigation item, so it shows while that screen
    // is on top.
    detail->navigationItem()->setRightBarButtonItem(
        new os::BarButtonItem(QStringLiteral("分享"), os::BarButtonItem::Style::Plain, {}));
    navigation->navigationBar()->setTranslucent(false);
    navigation->pushViewController(detail, false);
    return gallery::ofController(navigation);
});

const bool tabsRegistered = gallery::add(QStringLiteral("controllers/tab-bar-badges"), [] {
    auto* tabs = new os::TabBarController;
    QList<os::ViewController*> controllers;
    const QStringList titles{QStringLiteral("首页"), QStringLiteral("学习"), QStringLiteral("消息"), QStringLiteral("我的")};
    for (const QString& title : titles) {
        auto* navigation = new os::NavigationController(screen(title, title));
        navigation->navigationBar()->setBarTintColor(os::rgb(249, 249, 249));
        navigation->tabBarItem()->setTitle(title);
        // The icon is a generated 22 by 22 square, so the tabs need no image resource.
        navigation->tabBarItem()->setImage(os::Image::withColor(os::black(), {22, 22}));
        controllers.append(navigation);
    }
    // Indexes follow the titles list: 2 is 消息 and 3 is 我的. Reordering the titles moves the badges
    // to other tabs.
    controllers[2]->tabBarItem()->setBadgeValue(QStringLiteral("12"));
    controllers[3]->tabBarItem()->setBadgeValue(QStringLiteral(""));
    tabs->setViewControllers(controllers);
    tabs->tabBar()->setTintColor(os::rgb(255, 114, 0));
    // Set after the controllers, since the index refers to that list; 1 selects 学习, leaving
    // unselected tabs on both sides for comparison with the tint.
    tabs->setSelectedIndex(1);
    return gallery::ofController(tabs);
});

gallery::Built alertOver(os::AlertController* alert) {
    auto* host = screen(QStringLiteral("host"), QStringLiteral("The screen under the alert"));
    // The host is wrapped for the gallery first and the alert presented on it afterwards. The
    // returned value describes the host, not the alert.
    gallery::Built built = gallery::ofController(host);
    host->presentViewController(alert, false);
    // The alert has its own view, so it is laid out here explicitly once the presentation has been
    // made.
    alert->view()->layoutIfNeeded();
    return built;
}

const bool alertRegistered = gallery::add(QStringLiteral("controllers/alert-two-buttons"), [] {
    auto* alert = new os::AlertController(QStringLiteral("提示"), QStringLiteral("您正在使用4G网络，该操作会消耗较多流量，是否确认开启"),
                                          os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("否"), os::AlertAction::Style::Cancel, {}, true});
    alert->addAction({QStringLiteral("是"), os::AlertAction::Style::Default, {}, true});
    return alertOver(alert);
});

const bool alertFieldRegistered = gallery::add(QStringLiteral("controllers/alert-text-field"), [] {
    auto* alert = new os::AlertController(QStringLiteral("请输入"), QStringLiteral("支付密码"), os::AlertController::Style::Alert);
    // The field needs no set-up, so the handler does nothing.
    alert->addTextFieldWithConfigurationHandler([](os::TextField*) {});
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}, true});
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, {}, true});
    // A third action brings in the destructive style and gives this alert one button more than the
    // two-button entry.
    alert->addAction({QStringLiteral("删除"), os::AlertAction::Style::Destructive, {}, true});
    return alertOver(alert);
});

const bool sheetRegistered = gallery::add(QStringLiteral("controllers/action-sheet"), [] {
    // A sheet goes through the same alertOver path as the alerts; only the style passed here
    // differs.
    auto* sheet = new os::AlertController(QString(), QStringLiteral("选择图片"), os::AlertController::Style::ActionSheet);
    sheet->addAction({QStringLiteral("拍照"), os::AlertAction::Style::Default, {}, true});
    sheet->addAction({QStringLiteral("从相册选择"), os::AlertAction::Style::Default, {}, true});
    sheet->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}, true});
    return alertOver(sheet);
});

}  // namespace
