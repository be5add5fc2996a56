#pragma once

#include "os/ui/ScrollView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>

namespace os {

class Button;
class IntroductionView;
class PageControl;

// How an introduction ended.
enum class IntroductionFinishType {
    SwipeOut,    // swiped past the last page
    SkipButton,  // the right skip button
};

// What an introduction tells its delegate; every call has an empty default.
class IntroductionDelegate {
public:
    virtual ~IntroductionDelegate() = default;
    // The page now shown after a swipe or changeToPage().
    virtual void introductionDidChangeToPage(IntroductionView&, int /*index*/) {}
    // The skip button was pressed (before the skip action runs).
    virtual void introductionDidPressSkip(IntroductionView&) {}
    // The introduction has finished and faded out.
    virtual void introductionDidFinish(IntroductionView&, IntroductionFinishType) {}
};

// One page of an introduction: a content view filling the page.
class IntroductionPage : public View {
    Q_OBJECT
public:
    // Takes `content` (may be null) and sizes it to the page.
    explicit IntroductionPage(const Rect& frame, View* content = nullptr);
    View* contentView() const { return m_content; }
    void layoutSubviews() override;

private:
    View* m_content = nullptr;
};

// The pages shown on a first start: pages side by side that the user
// swipes through, a page control at the bottom and a skip button on the
// right. Swiping past the last page or pressing skip finishes the
// introduction (it fades out, then tells the delegate); subclasses may
// give the two actions other meanings by overriding didPressSkipButton()
// and didSwipePastLastPage().
//
// buildIntroductionWithPages() must be called to show pages (none is
// fine: the view then shows its background, page control and skip button).
class IntroductionView : public View, private ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kFadeOutDuration = 0.3;

    explicit IntroductionView(const Rect& frame = {});
    ~IntroductionView() override;

    IntroductionDelegate* delegate() const { return m_delegate; }
    void setDelegate(IntroductionDelegate* delegate) { m_delegate = delegate; }

    // Shows `pages` (takes them; earlier pages are deleted). A page past
    // the last stays empty: coming to rest there is the swipe-out.
    void buildIntroductionWithPages(const QList<IntroductionPage*>& pages);
    QList<IntroductionPage*> pages() const { return m_pages; }
    int currentPageIndex() const { return m_currentPage; }
    // Scrolls to page `index` (clamped to the pages).
    void changeToPage(int index, bool animated);

    Button* rightSkipButton() const { return m_rightSkipButton; }
    PageControl* pageControl() const { return m_pageControl; }
    ScrollView* pageScrollView() const { return m_scrollView; }

    // The skip button's action: tells the delegate, then finishes with
    // SkipButton unless a subclass does something else.
    virtual void didPressSkipButton();
    // Coming to rest past the last page: finishes with SwipeOut unless a
    // subclass does something else; when the introduction has not finished
    // afterwards, the last page is shown again.
    virtual void didSwipePastLastPage();

    // Fades the view out, hides it and tells the delegate (once).
    void finishIntroductionWithType(IntroductionFinishType type);
    bool isFinished() const { return m_finished; }

    void layoutSubviews() override;

private:
    void scrollViewDidScroll(ScrollView*) override;
    void scrollViewDidEndDecelerating(ScrollView*) override;
    void scrollViewDidEndScrollingAnimation(ScrollView*) override;
    void pageCameToRest();
    double pageWidth() const;

    ScrollView* m_scrollView = nullptr;
    PageControl* m_pageControl = nullptr;
    Button* m_rightSkipButton = nullptr;
    QList<IntroductionPage*> m_pages;
    int m_currentPage = 0;
    double m_laidOutWidth = -1;
    bool m_finished = false;
    IntroductionDelegate* m_delegate = nullptr;
};

}  // namespace os
