#pragma once

#include "os/ui/CurrentInstance.h"
#include "os/ui/Image.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace os {

class ImageView;
class Label;

// One photo of a browser: a picture, or the address of one.
struct BrowserPhoto {
    Image image;
    QUrl url;

    static BrowserPhoto withImage(const Image& image) { return {image, {}}; }
    static BrowserPhoto withURL(const QUrl& url) { return {{}, url}; }
    static QList<BrowserPhoto> withURLs(const QList<QUrl>& urls);
};

// Shows photos full-screen on black, one page each, paged sideways, with
// "<current> / <count>" at the bottom; a tap anywhere dismisses it
// (animated). Photos given by address load through the image cache when
// their page or a neighbour comes into view.
class PhotoBrowser : public ViewController, private ScrollViewDelegate {
    Q_OBJECT
public:
    explicit PhotoBrowser(QList<BrowserPhoto> photos, QObject* owner = nullptr);
    ~PhotoBrowser() override;

    QList<BrowserPhoto> photos() const { return m_photos; }
    int numberOfPhotos() const { return static_cast<int>(m_photos.size()); }

    // The page in view. Setting it (before or after the view loads) moves
    // there without animation; indexes outside the list are clamped.
    int currentIndex() const { return m_currentIndex; }
    void setCurrentPhotoIndex(int index);
    // Told the new index whenever the page in view changes.
    void setPageChangedHandler(std::function<void(int index)> handler) { m_pageChanged = std::move(handler); }

    // The parts, for tests and the gallery (null before the view loads).
    ScrollView* pagingView() const { return m_pager; }
    ImageView* imageViewAtIndex(int index) const;
    Label* pageLabel() const { return m_pageLabel; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void layoutPages();
    void showIndex(int index);
    void loadAround(int index);
    void updatePageLabel();

    QList<BrowserPhoto> m_photos;
    int m_currentIndex = 0;
    std::function<void(int)> m_pageChanged;
    ScrollView* m_pager = nullptr;
    QList<ImageView*> m_pages;
    QList<bool> m_loaded;
    Label* m_pageLabel = nullptr;
    bool m_layingOut = false;
};

// Shows photos over a controller: the stand-in's interface, so that a test
// can see what would be shown. The process uses one presenter
// (PhotoBrowserPresenter::current()): the PhotoBrowser unless a test
// double stands in through PhotoBrowserPresenterOverride.
class PhotoBrowserPresenter {
public:
    virtual ~PhotoBrowserPresenter() = default;

    // Shows `photos` opening at `index` over `over`; false, showing
    // nothing, when there is no controller, no photo, or the index is
    // outside the list.
    virtual bool showPhotos(ViewController* over, const QList<BrowserPhoto>& photos, int index, bool animated) = 0;

    static PhotoBrowserPresenter& current();
    // Replaces the presenter process-wide (the caller keeps ownership);
    // null goes back to the PhotoBrowser.
    static void setCurrent(PhotoBrowserPresenter* presenter);
};

// Presents a PhotoBrowser (over full screen) from `over`.
class LocalPhotoBrowserPresenter : public PhotoBrowserPresenter {
public:
    bool showPhotos(ViewController* over, const QList<BrowserPhoto>& photos, int index, bool animated) override;
    // The browser shown last, while it lives.
    PhotoBrowser* lastBrowser() const { return m_last; }

private:
    QPointer<PhotoBrowser> m_last;
};

// Test double: records what would be shown and shows nothing.
class FakePhotoBrowserPresenter : public PhotoBrowserPresenter {
public:
    struct Shown {
        QPointer<ViewController> over;
        QList<BrowserPhoto> photos;
        int index = 0;
        bool animated = false;
    };

    bool showPhotos(ViewController* over, const QList<BrowserPhoto>& photos, int index, bool animated) override;
    QList<Shown> shown() const { return m_shown; }

private:
    QList<Shown> m_shown;
};

// Puts a PhotoBrowserPresenter in place for a scope (a test) and restores the
// previous one after.
using PhotoBrowserPresenterOverride = ScopedCurrentInstance<PhotoBrowserPresenter>;

}  // namespace os
