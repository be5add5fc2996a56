/*
 * Drives a paged photo browser and its presenters over a root controller in a visible window.
 * Animations are off and the clock is manual, so presenting and paging settle without real
 * waiting. The tests move the page by index, scroll offset or drag and check that index, counter
 * label and image views agree. The presenter tests then cover what is shown, refused or merely
 * recorded.
 */
#include "os/ui/PhotoBrowser.h"

#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Window.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::BrowserPhoto;

os::Image coloured(QColor colour, QSize size = {30, 20}) {
    QImage pixels(size, QImage::Format_RGB32);
    pixels.fill(colour);
    return os::Image(pixels);
}

// Builds new pictures on every call, so comparing with a second call's result relies on equality
// by content.
QList<BrowserPhoto> threeImages() {
    return {BrowserPhoto::withImage(coloured(Qt::red)), BrowserPhoto::withImage(coloured(Qt::green)),
            BrowserPhoto::withImage(coloured(Qt::blue))};
}

class PhotoBrowserTest : public ::testing::Test {
protected:
    PhotoBrowserTest() {
        root = new os::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Deletes the window first, then carries out the deletions Qt has deferred, as no event loop
    // runs here to do so. Members are destroyed after this body, so the clock still exists
    // meanwhile.
    ~PhotoBrowserTest() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    std::unique_ptr<os::Window> window = std::make_unique<os::Window>();
    os::ViewController* root = nullptr;
};

TEST_F(PhotoBrowserTest, ShowsOnePagePerPhotoOpeningAtTheIndex) {
    auto* browser = new os::PhotoBrowser(threeImages());
    // Set before presenting, so opening has to carry the index into the scroll offset: index 2
    // becomes two widths.
    browser->setCurrentPhotoIndex(2);
    root->presentViewController(browser, false);
    os::ScrollView* pager = browser->pagingView();
    ASSERT_NE(pager, nullptr);
    const double width = window->bounds().size.width;
    EXPECT_TRUE(pager->pagingEnabled());
    EXPECT_EQ(pager->contentSize().width, 3 * width);
    EXPECT_EQ(pager->contentOffset().x, 2 * width);
    EXPECT_EQ(browser->currentIndex(), 2);
    EXPECT_EQ(browser->pageLabel()->text(), "3 / 3");
    for (int i = 0; i < 3; ++i) {
        os::ImageView* page = browser->imageViewAtIndex(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->frame().origin.x, i * width);
        EXPECT_EQ(page->contentMode(), os::ContentMode::ScaleAspectFit);
    }
    EXPECT_EQ(browser->imageViewAtIndex(2)->image(), threeImages()[2].image);
    EXPECT_EQ(browser->imageViewAtIndex(3), nullptr);
}

TEST_F(PhotoBrowserTest, IndexesOutsideTheListAreClamped) {
    struct Case {
        int asked;
        int shown;
    };
    // Three photos allow 0 to 2, so -4 rises to 0 while 3 and 99 fall to 2.
    for (Case c : {Case{-4, 0}, Case{1, 1}, Case{3, 2}, Case{99, 2}}) {
        SCOPED_TRACE(c.asked);
        os::PhotoBrowser browser(threeImages());
        browser.setCurrentPhotoIndex(c.asked);
        EXPECT_EQ(browser.currentIndex(), c.shown);
        // The index is readable without a view, but the label is read after loading. It counts
        // from one, so index 2 reads 3 / 3.
        browser.loadViewIfNeeded();
        EXPECT_EQ(browser.pageLabel()->text(), QString("%1 / 3").arg(c.shown + 1));
    }
}

TEST_F(PhotoBrowserTest, PagingMovesTheIndexAndTheCounter) {
    auto* browser = new os::PhotoBrowser(threeImages());
    QList<int> changes;
    browser->setPageChangedHandler([&](int index) { changes << index; });
    root->presentViewController(browser, false);
    const double width = window->bounds().size.width;
    browser->pagingView()->setContentOffset({width, 0});
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_EQ(browser->pageLabel()->text(), "2 / 3");
    // A drag to the left ends on the next page.
    os::synth::pan(browser->view(), {300, 300}, {60, 300}, 10, 0.3);
    // Lets the scroll come to rest on a page after the finger lifts.
    os::synth::wait(2);
    EXPECT_EQ(browser->pagingView()->contentOffset().x, 2 * width);
    EXPECT_EQ(browser->currentIndex(), 2);
    // The handler was set before presenting, yet 0 is missing, so opening is not a change. The
    // drag reports its page once, not at every offset.
    EXPECT_EQ(changes, (QList<int>{1, 2}));
}

TEST_F(PhotoBrowserTest, AddressesLoadOnlyAroundThePageInView) {
    QList<QUrl> urls;
    for (int i = 0; i < 5; ++i)
        urls << QUrl(QString("http://127.0.0.1:9/photo%1.png").arg(i));
    auto* browser = new os::PhotoBrowser(BrowserPhoto::withURLs(urls));
    root->presentViewController(browser, false);
    // Page 0 and its neighbour have addresses, while page 2 is already too far away.
    EXPECT_EQ(browser->imageViewAtIndex(0)->imageURL(), urls[0]);
    EXPECT_EQ(browser->imageViewAtIndex(1)->imageURL(), urls[1]);
    EXPECT_TRUE(browser->imageViewAtIndex(2)->imageURL().isEmpty());
    EXPECT_TRUE(browser->imageViewAtIndex(4)->imageURL().isEmpty());
    browser->setCurrentPhotoIndex(4);
    EXPECT_EQ(browser->imageViewAtIndex(3)->imageURL(), urls[3]);
    EXPECT_EQ(browser->imageViewAtIndex(4)->imageURL(), urls[4]);
    // Jumping from 0 to 4 adds 4 and its neighbour 3, but not the page passed on the way.
    EXPECT_TRUE(browser->imageViewAtIndex(2)->imageURL().isEmpty());
    for (int i = 0; i < 5; ++i)
        browser->imageViewAtIndex(i)->cancelImageLoad();
}

TEST_F(PhotoBrowserTest, ATapDismissesIt) {
    auto* browser = new os::PhotoBrowser(threeImages());
    root->presentViewController(browser, false);
    ASSERT_EQ(root->presentedViewController(), browser);
    os::synth::tap(browser->view(), os::Point{100, 200});
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PhotoBrowserTest, TheLocalPresenterShowsABrowserAtTheIndex) {
    os::LocalPhotoBrowserPresenter presenter;
    ASSERT_TRUE(presenter.showPhotos(root, threeImages(), 1, false));
    auto* browser = qobject_cast<os::PhotoBrowser*>(root->presentedViewController());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(presenter.lastBrowser(), browser);
    EXPECT_EQ(browser->numberOfPhotos(), 3);
    EXPECT_EQ(browser->currentIndex(), 1);
    EXPECT_TRUE(browser->isAppeared());
}

TEST_F(PhotoBrowserTest, PresentersRefuseWhatCannotBeShown) {
    os::LocalPhotoBrowserPresenter local;
    os::FakePhotoBrowserPresenter fake;
    for (os::PhotoBrowserPresenter* presenter : {static_cast<os::PhotoBrowserPresenter*>(&local),
                                                 static_cast<os::PhotoBrowserPresenter*>(&fake)}) {
        // Unlike setCurrentPhotoIndex, which clamps, a presenter refuses an index outside 0 to 2.
        // An empty list and a null controller are refused too.
        EXPECT_FALSE(presenter->showPhotos(root, {}, 0, false));
        EXPECT_FALSE(presenter->showPhotos(root, threeImages(), -1, false));
        EXPECT_FALSE(presenter->showPhotos(root, threeImages(), 3, false));
        EXPECT_FALSE(presenter->showPhotos(nullptr, threeImages(), 0, false));
    }
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(fake.shown().isEmpty());
}

TEST_F(PhotoBrowserTest, TheFakePresenterRecordsAndShowsNothing) {
    os::FakePhotoBrowserPresenter fake;
    // Declared after fake, so the override ends before the object it installs is destroyed.
    os::PhotoBrowserPresenterOverride use(fake);
    const QList<QUrl> urls{QUrl("http://127.0.0.1/a.png"), QUrl("http://127.0.0.1/b.png")};
    ASSERT_TRUE(os::PhotoBrowserPresenter::current().showPhotos(root, BrowserPhoto::withURLs(urls), 1, false));
    ASSERT_EQ(fake.shown().size(), 1);
    const auto shown = fake.shown().first();
    EXPECT_EQ(shown.over, root);
    EXPECT_EQ(shown.index, 1);
    EXPECT_FALSE(shown.animated);
    ASSERT_EQ(shown.photos.size(), 2);
    EXPECT_EQ(shown.photos[1].url, urls[1]);
    // Although showPhotos returned true, nothing was presented; the record is the only result.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
