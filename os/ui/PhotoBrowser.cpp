/*
 * Keeps one current index in step with a paging scroll view. Swipes come in through
 * scrollViewDidScroll and calls from code through setCurrentPhotoIndex; both lead to showIndex,
 * which stores the index, fills nearby pages, updates the label and tells the handler. Before
 * viewDidLoad there is no pager, so an index set early is only stored and then applied once the
 * view loads. The presenters share one argument check, after which the local one presents a
 * browser and the fake records the request.
 */
#include "os/ui/PhotoBrowser.h"

#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

PhotoBrowserPresenter& localPresenter() {
    static LocalPhotoBrowserPresenter local;
    return local;
}

constexpr double kPageLabelHeight = 20;
constexpr double kPageLabelBottom = 24;

bool canShow(ViewController* over, const QList<BrowserPhoto>& photos, int index) {
    // An empty list is refused too, since no index is both at least 0 and below 0.
    return over && index >= 0 && index < photos.size();
}

}  // namespace

QList<BrowserPhoto> BrowserPhoto::withURLs(const QList<QUrl>& urls) {
    QList<BrowserPhoto> photos;
    for (const QUrl& url : urls)
        photos.append(withURL(url));
    return photos;
}

PhotoBrowser::PhotoBrowser(QList<BrowserPhoto> photos, QObject* owner)
    : ViewController(owner), m_photos(std::move(photos)) {
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

PhotoBrowser::~PhotoBrowser() {
    // The pager is not deleted here, so it is cut off from this object before it could call back
    // into a destroyed browser.
    if (m_pager)
        m_pager->setDelegate(nullptr);
}

void PhotoBrowser::loadView() {
    auto* root = new View(Screen::main().bounds());
    root->setBackgroundColor(black());
    setView(root);
}

void PhotoBrowser::viewDidLoad() {
    View* root = view();
    m_pager = new ScrollView(root->bounds());
    m_pager->setPagingEnabled(true);
    m_pager->setShowsHorizontalScrollIndicator(false);
    m_pager->setShowsVerticalScrollIndicator(false);
    m_pager->setDelegate(this);
    root->addSubview(m_pager);
    // m_pages and m_loaded grow together, one entry per photo in the order of m_photos; loadAround
    // uses one index for all three lists.
    for (int i = 0; i < numberOfPhotos(); ++i) {
        auto* page = new ImageView;
        page->setContentMode(ContentMode::ScaleAspectFit);
        page->setClipsToBounds(true);
        m_pager->addSubview(page);
        m_pages.append(page);
        m_loaded.append(false);
    }

    m_pageLabel = new Label;
    m_pageLabel->setFont(systemFont(15));
    m_pageLabel->setTextColor(white());
    m_pageLabel->setTextAlignment(TextAlignment::Center);
    root->addSubview(m_pageLabel);

    QPointer<PhotoBrowser> guard(this);
    // The QPointer turns null if the browser is destroyed, and the second test makes further taps
    // during a dismissal do nothing.
    root->addGestureRecognizer(new TapGestureRecognizer([guard](GestureRecognizer&) {
        if (guard && !guard->isBeingDismissed())
            guard->dismissViewControllerAnimated(true);
    }));
    layoutPages();
    // Passing the stored index fills the first pages and the label without calling the
    // page-changed handler, because the index does not change.
    showIndex(m_currentIndex);
}

void PhotoBrowser::viewWillLayoutSubviews() {
    layoutPages();
}

void PhotoBrowser::layoutPages() {
    if (!m_pager)
        return;
    // Resizing can make the pager report scrolls that are not swipes. With page 2 at offset 800
    // and width 400, a new width of 800 would read as page 1; the flag makes scrollViewDidScroll
    // ignore this, and the offset is then set again from the index.
    m_layingOut = true;
    const Rect bounds = view()->bounds();
    m_pager->setFrame(bounds);
    const double width = bounds.size.width;
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setFrame({{width * i, 0}, bounds.size});
    m_pager->setContentSize({width * m_pages.size(), bounds.size.height});
    m_pager->setContentOffset({width * m_currentIndex, 0});
    m_pageLabel->setFrame({{0, bounds.size.height - kPageLabelBottom - kPageLabelHeight}, {width, kPageLabelHeight}});
    m_layingOut = false;
}

void PhotoBrowser::setCurrentPhotoIndex(int index) {
    // With no photos the upper bound below would be -1, under the lower bound 0, which std::clamp
    // does not allow.
    if (m_photos.isEmpty())
        return;
    index = std::clamp(index, 0, numberOfPhotos() - 1);
    if (m_pager) {
        // If this move reports a scroll at once, showIndex has already run for the index and the
        // call below sees no change, so the handler is told once.
        m_pager->setContentOffset({m_pager->bounds().size.width * index, 0});
    }
    showIndex(index);
}

void PhotoBrowser::showIndex(int index) {
    const bool changed = index != m_currentIndex;
    m_currentIndex = index;
    if (m_pager) {
        loadAround(index);
        updatePageLabel();
    }
    // Runs last, so a handler that reads currentIndex or the label finds the new page.
    if (changed && m_pageChanged)
        m_pageChanged(index);
}

void PhotoBrowser::loadAround(int index) {
    // Covers the page and its neighbours, cut to the list: of 5 photos, index 0 gives pages 0 and
    // 1, index 2 gives 1 to 3. An empty list gives no pass.
    for (int i = std::max(0, index - 1); i <= std::min(numberOfPhotos() - 1, index + 1); ++i) {
        if (m_loaded[i])
            continue;
        // Set before the load starts, so each page is tried once and coming back to it does not
        // set its picture again.
        m_loaded[i] = true;
        const BrowserPhoto& photo = m_photos[i];
        if (!photo.image.isNull())
            m_pages[i]->setImage(photo.image);
        else if (photo.url.isValid())
            m_pages[i]->setImageWithURL(photo.url);
    }
}

void PhotoBrowser::updatePageLabel() {
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_currentIndex + 1).arg(numberOfPhotos()));
    m_pageLabel->setHidden(m_photos.isEmpty());
}

void PhotoBrowser::scrollViewDidScroll(ScrollView* scrollView) {
    const double width = scrollView->bounds().size.width;
    if (m_layingOut || width <= 0 || m_photos.isEmpty())
        return;
    // The nearest page wins: at width 400, offset 590 gives page 1 and 610 gives page 2. The clamp
    // covers offsets dragged past either end.
    const int index = std::clamp(static_cast<int>(std::lround(scrollView->contentOffset().x / width)), 0,
                                 numberOfPhotos() - 1);
    if (index != m_currentIndex)
        showIndex(index);
}

ImageView* PhotoBrowser::imageViewAtIndex(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

PhotoBrowserPresenter& PhotoBrowserPresenter::current() {
    return CurrentInstance<PhotoBrowserPresenter>::get(localPresenter);
}

void PhotoBrowserPresenter::setCurrent(PhotoBrowserPresenter* presenter) {
    CurrentInstance<PhotoBrowserPresenter>::install(presenter);
}

bool LocalPhotoBrowserPresenter::showPhotos(ViewController* over, const QList<BrowserPhoto>& photos, int index,
                                            bool animated) {
    if (!canShow(over, photos, index))
        return false;
    auto* browser = new PhotoBrowser(photos);
    // The view is not loaded yet, so this stores the index and viewDidLoad opens on that page.
    browser->setCurrentPhotoIndex(index);
    m_last = browser;
    over->presentViewController(browser, animated);
    return true;
}

bool FakePhotoBrowserPresenter::showPhotos(ViewController* over, const QList<BrowserPhoto>& photos, int index,
                                           bool animated) {
    if (!canShow(over, photos, index))
        return false;
    m_shown.append({QPointer<ViewController>(over), photos, index, animated});
    return true;
}

}  // namespace os
