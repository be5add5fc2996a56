#pragma once

#include "os/ui/TabPagerController.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

#include <functional>

// The course page of both screen generations: a banner W x 9/16 high at
// the top and, below it, a tab pager of child pages. A generation gives
// the banner, the tab titles and the pages (its strategy); the container
// lays them out and lets the content rise over the banner on
// subControllerScrollDistance(YES) and come back on NO.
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
    };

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

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    explicit TLCoursePageContainer(Strategy* strategy);

private:
    int numberOfPagesInTabPager(os::TabPagerController* pager) override;
    QString tabPagerTitleForPage(os::TabPagerController* pager, int index) override;
    os::ViewController* tabPagerControllerForPage(os::TabPagerController* pager, int index) override;
    void layoutContent();

    Strategy* m_strategy;
    QPointer<os::View> m_banner;
    QPointer<os::TabPagerController> m_pager;
    bool m_contentRaised = false;
    bool m_bannerHeld = false;
};
