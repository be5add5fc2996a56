#pragma once

#include "Controllers/Me/TLUserInfoCell.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/TabPagerController.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class TLUserData;

// The Me tab: the user header over a pager of the user's own lists. It
// loads no data itself: it builds the pages (anew at load and at every
// login), refreshes the header when the user changes, opens the profile web
// page on a header tap and the settings page from its bar, and slides the
// header away while a page's list is scrolled up.
//
// One implementation serves both screen generations; a generation's
// strategy (TLMenuGeneration) says its title, its pages and its bar.
class TLMenuViewController : public os::ViewController, public os::TabPagerDataSource {
    Q_OBJECT
public:
    // One page of the pager: its screen, button title and the usage event
    // sent when the pager reaches it (the event goes with the page, wherever
    // it stands).
    struct Page {
        os::ViewController* controller = nullptr;
        QString title;
        QString event;
    };
    // The page's scroll report: true hides the header, false shows it.
    using ScrollReport = std::function<void(bool)>;

    struct Generation {
        QString title;
        // The first generation paints its navigation bar orange.
        bool orangeNavigationBar = false;
        // The pages for a user (none: logged out), each wired to `report`.
        std::function<QList<Page>(const std::shared_ptr<TLUserData>& user, const ScrollReport& report)> makePages;
        // The spacing between the buttons for `pageCount` pages on a screen `width` wide.
        std::function<double(int pageCount, double width)> buttonSpacing;
    };

    static constexpr double kHeaderTop = 16;
    static constexpr double kHeaderHiddenTop = -105;
    static constexpr double kHeaderHeight = 90;
    static constexpr double kPagerTop = 120;

    // The first generation's tab.
    TLMenuViewController();
    ~TLMenuViewController() override;

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

    void setupContentView();
    void setUserData(std::shared_ptr<TLUserData> userData);
    void updateUserHeadView();
    void userLoggedin(const os::Notification& notification);
    void userLogout(const os::Notification& notification);
    void settingsMenu();
    void subControllerScrollDistance(bool hide);

    int numberOfPagesInTabPager(os::TabPagerController* pager) override;
    QString tabPagerTitleForPage(os::TabPagerController* pager, int index) override;
    os::ViewController* tabPagerControllerForPage(os::TabPagerController* pager, int index) override;

    TLUserInfoCell* userInfoView() const { return m_userInfoView; }
    os::TabPagerController* contentView() const { return m_contentView; }
    QList<os::ViewController*> contentViewsArray() const;
    const QStringList& contentViewsTitle() const { return m_contentViewsTitle; }
    const std::shared_ptr<TLUserData>& userData() const { return m_userData; }

    // The profile page's address: the API base address + "/mobile/main#/myinfo".
    static QString profileAddress();

protected:
    explicit TLMenuViewController(Generation generation);

private:
    void profileTapped();
    void dropPages();
    void observeLogout();

    Generation m_generation;
    QPointer<TLUserInfoCell> m_userInfoView;
    QPointer<os::TabPagerController> m_contentView;
    QList<QPointer<os::ViewController>> m_contentViewsArray;
    QStringList m_contentViewsTitle;
    QStringList m_contentViewsEvent;
    std::shared_ptr<TLUserData> m_userData;
    QList<os::NotificationCenter::Token> m_logoutTokens;
    QList<os::NotificationCenter::Token> m_tokens;
};
