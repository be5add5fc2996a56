#pragma once

#include "Models/TLMemberData.h"
#include "os/ui/Button.h"
#include "os/ui/TabPagerController.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// The course page of both screen generations: a banner W x 9/16 high at
// the top and, below it, a tab pager of child pages. A generation gives
// the banner, the tab titles and the pages (its strategy); the container
// lays them out and lets the content rise over the banner on
// subControllerScrollDistance(YES) and come back on NO. While the page
// knows the user is no member, a bar along the bottom offers "加入学习",
// which runs the generation's join; a page that leads a member on (a course
// set to the member's plan) offers "进入学习" there instead.
class TLCoursePageContainer : public os::ViewController, private os::TabPagerDataSource {
    Q_OBJECT
public:
    // What a generation's page supplies to the container.
    class Strategy {
    public:
        virtual ~Strategy() = default;
        virtual QStringList tabTitles() const = 0;
        // A new page for tab `index`; `scrolled` reports its scrolling
        // (YES: rise over the banner; NO: bring the banner back).
        virtual os::ViewController* makeTabPage(int index, std::function<void(bool)> scrolled) = 0;
        // The banner, made once when the view loads.
        virtual os::View* makeBanner(const os::Rect& frame) = 0;
        // Whether the page's membership answer came and says "no member".
        virtual bool knowsUserIsNoMember() const = 0;
        // The join bar's button was tapped.
        virtual void joinFromBar() = 0;
        // Whether the page leads the member elsewhere from the bar, and
        // where to when its button is tapped.
        virtual bool leadsMemberOn() const { return false; }
        virtual void enterFromBar() {}
    };

    static constexpr double kJoinBarHeight = 50;

    ~TLCoursePageContainer() override;

    // The banner's height: the screen width x 9/16.
    static double bannerHeight();

    // YES lets the content rise over the banner up to the top of the page;
    // NO brings the banner's height back. Ignored while the banner is held
    // (a player or a document shown in it).
    void subControllerScrollDistance(bool scrollUp);
    bool isContentRaised() const { return m_contentRaised; }
    void setBannerHeld(bool held) { m_bannerHeld = held; }

    os::View* bannerView() const { return m_banner; }
    os::TabPagerController* tabPager() const { return m_pager; }
    // The page of tab `index` when made already, else null.
    os::ViewController* tabPageIfLoaded(int index) const;

    // The bottom bar with its "加入学习" button (shown to non-members only),
    // or "进入学习" for a member the page leads on.
    os::View* joinBar() const { return m_joinBar; }
    os::Button* joinButton() const { return m_joinButton; }
    // The generation tells the container whenever its membership changed.
    void membershipChanged();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    explicit TLCoursePageContainer(Strategy* strategy);

    // Runs `join` with the logged-in user's token; nobody logged in, it
    // first asks whether to buy as a visitor and then uses the guest token.
    void withJoinToken(std::function<void(const QString& token)> join);

    // Shows the loading view and returns the handler of the join's reply:
    // the loading view goes, an error is shown, and otherwise `joined` gets
    // the membership (null when the server made none), while the page stands.
    TLMemberData::MemberCallback<TLMemberData> startJoin(std::function<void(std::shared_ptr<TLMemberData> member)> joined);

private:
    int numberOfPagesInTabPager(os::TabPagerController* pager) override;
    QString tabPagerTitleForPage(os::TabPagerController* pager, int index) override;
    os::ViewController* tabPagerControllerForPage(os::TabPagerController* pager, int index) override;
    void layoutContent();

    Strategy* m_strategy;
    QPointer<os::View> m_banner;
    QPointer<os::TabPagerController> m_pager;
    QPointer<os::View> m_joinBar;
    QPointer<os::Button> m_joinButton;
    bool m_contentRaised = false;
    bool m_bannerHeld = false;
};
