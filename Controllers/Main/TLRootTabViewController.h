#pragma once

#include "Controllers/Chat/TLTrendViewController.h"
#include "Controllers/Main/TLTabGeneration.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/TabBarController.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

#include <optional>

class TLConversation;
class TLMessage;

namespace os {
class NavigationController;
}

// The window's root once a school has been entered: five tabs (explore,
// Me, downloads, settings, messages), each a navigation container with one
// root page. The messages tab's view loads with the controller, so that it
// connects to the IM service from launch.
// Guards tab selection behind login, hides the navigation bar on web pages,
// answers "UserLogout" and "AbnormalLogin", and turns a tapped push
// ("JumpToMessage") into the conversation, thread, news or live lesson page
// it names. TLTabViewController and V9TLTabViewController are this one
// controller with their generation's pages and rules.
//
// Like the phone's tab bar controller, it loads its view (and so creates
// its tabs) when it is created, so that callers can pick the first tab
// before showing it.
class TLRootTabViewController : public os::TabBarController {
    Q_OBJECT
public:
    static inline const QString kJumpToMessageNotification = QStringLiteral("JumpToMessage");
    static inline const QString kAbnormalLoginNotification = QStringLiteral("AbnormalLogin");

    ~TLRootTabViewController() override;

    os::ViewController* exploreViewController() const { return m_exploreViewController; }
    os::ViewController* menuViewController() const { return m_menuViewController; }
    os::ViewController* cacheController() const { return m_cacheController; }
    os::ViewController* setViewController() const { return m_setViewController; }
    TLTrendViewController* trendViewController() const { return m_trendViewController; }
    // The contacts list the messages tab opened last (null when none is open).
    os::ViewController* contactViewController() const;
    // The navigation container of tab `index` (null out of range).
    os::NavigationController* navigationControllerAt(int index) const;

    // The school's splash image addresses given at creation; absent for a
    // controller made without them, and once the splash pages were shown.
    const std::optional<QJsonArray>& splashUrls() const { return m_splashUrls; }
    bool hasSplashs() const { return m_splashUrls.has_value(); }
    QJsonArray splashs() const { return m_splashUrls.value_or(QJsonArray()); }

    // A "JumpToMessage" waiting until the controller is on screen.
    const std::optional<os::Notification>& pushNotification() const { return m_pushNotification; }
    // Consecutive selections of the explore tab while its root page shows.
    qint64 tappedTimes() const { return m_tappedTimes; }

    // Routes a push notification whose user info is the remote notification.
    void gotoMessageView(const os::Notification& notification);
    void userLoginStateChange(const os::Notification& notification);
    void abnormalLogin(const os::Notification& notification);

    // Delegate answers of the tab bar and of the tabs' navigation containers.
    bool tabBarControllerShouldSelectViewController(os::TabBarController* tabBarController,
                                                    os::ViewController* viewController);
    void navigationControllerWillShowViewController(os::NavigationController* navigationController,
                                                    os::ViewController* viewController, bool animated);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    os::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

protected:
    TLRootTabViewController(TLTabGeneration generation, std::optional<QJsonArray> splashUrls);

private:
    os::NavigationController* wrapInNavigation(os::ViewController* page);
    bool isCountedExploreTap(os::ViewController* viewController) const;
    void countExploreTap();
    bool allowsSelectionWhenLoggedOut();
    void presentSplashPages();
    // Push routing steps after the explore tab's stack was laid bare.
    std::shared_ptr<TLConversation> conversationOfMessage(const TLMessage& message) const;
    void openThreadPage(const QString& sourceType, const QJsonObject& payload, os::NavigationController* stack);
    void openConversationPage(const std::shared_ptr<TLConversation>& conversation, const TLMessage& message,
                              const std::optional<QJsonObject>& payload, os::NavigationController* stack);

    TLTabGeneration m_generation;
    QPointer<os::ViewController> m_exploreViewController;
    QPointer<os::ViewController> m_menuViewController;
    QPointer<os::ViewController> m_cacheController;
    QPointer<os::ViewController> m_setViewController;
    QPointer<TLTrendViewController> m_trendViewController;
    std::optional<QJsonArray> m_splashUrls;
    std::optional<os::Notification> m_pushNotification;
    qint64 m_tappedTimes = 0;
};
