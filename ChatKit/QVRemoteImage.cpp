/*
 * Loads a picture by address into a button or image view, through a helper object attached to that
 * view. A load looks in the cache on a serial queue, returns to the main thread, and only on a
 * miss downloads, then decodes and stores on the same queue. Both paths end in finish, which
 * updates the view, the loading state and the indicators, and calls the completion. The current
 * address is the shared state that ties it together: each step carries the address it started
 * with, and finish compares the two.
 */
#include "ChatKit/QVRemoteImage.h"

#include "ChatKit/QVCacheManager.h"
#include "ChatKit/QVImageDownloads.h"
#include "ChatKit/QVMessageAvatarFactory.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/ImageView.h"

namespace {
// NSURLErrorCannotDecodeContentData
constexpr int kCannotDecodeContentData = -1016;

// Type 0 means no shaping. The cache keeps the unshaped picture and shaping happens after each
// lookup, so one entry serves views with different types.
os::Image shaped(const os::Image& image, int avatarType) {
    return avatarType == 0 || image.isNull() ? image : QVMessageAvatarFactory::avatarImageNamed(image, avatarType);
}
// A view taken off its superview is ours to delete.
void discard(os::View* view) {
    view->removeFromSuperview();
    view->deleteLater();
}
}  // namespace

// Makes the helper on first use and finds it again among the view's direct children later, so
// repeated calls for a view share one address and state.
QVRemoteImage* QVRemoteImage::of(os::View* view) {
    if (auto* existing = view->findChild<QVRemoteImage*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new QVRemoteImage(view);
}

// The view is the parent, so the helper is deleted with it; steps still under way then find their
// QPointer null.
QVRemoteImage::QVRemoteImage(os::View* view) : QObject(view), m_view(view) {}

std::shared_ptr<os::Queue> QVRemoteImage::cachingQueue() {
    // One queue for all views: lookups and decodes run one after another, so a slow decode holds
    // up the lookups behind it.
    static const std::shared_ptr<os::Queue> queue = os::makeSerialQueue(QStringLiteral("caching image and data"));
    return queue;
}

void QVRemoteImage::setImageWithURL(const QUrl& url, const os::Image& placeholder, bool showActivityIndicatorView) {
    setupPlaceholderImage(placeholder, showActivityIndicatorView);
    setImageUrl(url, true);
}

void QVRemoteImage::setImageWithURL(const QUrl& url, const os::Image& placeholder, bool showActivityIndicatorView,
                                    CompletionBlock completion) {
    setupPlaceholderImage(placeholder, showActivityIndicatorView);
    // The address must be set first because the load reads it; false keeps setImageUrl from
    // starting a load of its own without the completion.
    setImageUrl(url, false);
    loadWithCompletionBlock(std::move(completion));
}

void QVRemoteImage::setImageUrl(const QUrl& url, bool autoLoading) {
    // The same address again keeps its state, so a loaded picture still counts as loaded; a new
    // one resets it.
    if (url != m_url) {
        m_url = url;
        m_loadingState = url.isEmpty() ? NoAddress : NotLoaded;
    }
    if (autoLoading)
        load();
}

void QVRemoteImage::loadWithCompletionBlock(CompletionBlock completion) {
    m_loadingState = Loading;
    showLoadingView();
    // Address and avatar type are copied here, since the members may change on the main thread
    // while the queue works.
    const QUrl url = m_url;
    const int avatarType = m_messageAvatarType;
    QPointer<QVRemoteImage> self(this);
    cachingQueue()->async([self, url, avatarType, completion = std::move(completion)]() mutable {
        const os::Image cached = shaped(QVCacheManager::manager()->imageWithURL(url, true), avatarType);
        os::dispatchMain([self, url, cached, completion = std::move(completion)]() mutable {
            // With the view gone the whole chain stops here, and the completion is not called.
            if (!self)
                return;
            if (cached.isNull()) {
                self->download(url, std::move(completion));
                return;
            }
            self->finish(url, cached, std::nullopt, completion);
        });
    });
}

void QVRemoteImage::download(const QUrl& url, CompletionBlock completion) {
    QPointer<QVRemoteImage> self(this);
    QVImageDownloads::shared().get(url, [self, url, completion = std::move(completion)](
                                            const QByteArray& data, std::optional<os::Error> error) mutable {
        if (!self)
            return;
        if (error) {
            self->finish(url, {}, std::move(error), completion);
            return;
        }
        // Read again after the download, so a type changed in the meantime applies to this
        // picture.
        const int avatarType = self->m_messageAvatarType;
        // Decoding and caching off the main thread; only a picture is kept.
        cachingQueue()->async([self, url, data, avatarType, completion = std::move(completion)]() mutable {
            const os::Image image = os::Image::fromData(data);
            std::optional<os::Error> failure;
            if (image.isNull()) {
                failure = os::Error(os::kURLErrorDomain, kCannotDecodeContentData,
                                    {{os::kLocalizedDescriptionKey, QStringLiteral("The data is not a picture")}});
            } else {
                // The data is stored as it arrived and the decoded picture goes to the memory
                // cache, both before shaping.
                QVCacheManager::manager()->storeData(data, url, false);
                QVCacheManager::manager()->storeMemoryCacheWithImage(image, url);
            }
            const os::Image shown = shaped(image, avatarType);
            // Only the main thread may look through the QPointer: the view is deleted there, so
            // the queue's steps just pass it along.
            os::dispatchMain([self, url, shown, failure = std::move(failure), completion = std::move(completion)] {
                if (self)
                    self->finish(url, shown, failure, completion);
            });
        });
    });
}

void QVRemoteImage::finish(const QUrl& url, const os::Image& image, std::optional<os::Error> error,
                           const CompletionBlock& completion) {
    // A late answer for an address the view no longer shows changes nothing.
    if (url == m_url) {
        // A null image counts as failed even without an error; the view then keeps the picture it
        // had.
        if (!error && !image.isNull()) {
            setupImage(image);
            m_loadingState = Loaded;
        } else {
            m_loadingState = Failed;
        }
        // Skipped for a late answer, so the indicators keep running for the address still loading.
        hideLoadingView();
    }
    // Called for a late answer too; the address passed along lets the caller tell which request it
    // belongs to.
    if (completion)
        completion(error ? os::Image() : image, url, std::move(error));
}

void QVRemoteImage::setupPlaceholderImage(const os::Image& placeholder, bool showActivityIndicatorView) {
    setupImage(placeholder);
    if (!showActivityIndicatorView)
        return;
    auto* indicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
    indicator->setFrame(os::Rect(0, 0, 35, 35));
    // The centre is in the view's own coordinates: a view of 100 x 60 puts it at (50, 30). The
    // flexible margins below keep it centred when the view is resized.
    indicator->setCenter(os::Point{m_view->bounds().size.width / 2, m_view->bounds().size.height / 2});
    indicator->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleRightMargin |
                                   os::AutoresizingFlexibleTopMargin | os::AutoresizingFlexibleBottomMargin);
    m_view->addSubview(indicator);
    indicator->startAnimating();
    // Without this, a second call before the first load ended would leave two indicators, and only
    // the newer could be removed later.
    if (m_activityIndicatorView)
        discard(m_activityIndicatorView);
    m_activityIndicatorView = indicator;
}

void QVRemoteImage::setupImage(const os::Image& image) {
    // A null placeholder therefore leaves the picture already shown in place.
    if (image.isNull())
        return;
    if (auto* button = qobject_cast<os::Button*>(m_view))
        button->setImage(image, os::ControlStateNormal);
    else if (auto* imageView = qobject_cast<os::ImageView*>(m_view))
        imageView->setImage(image);
}

void QVRemoteImage::setLoadingView(os::View* loadingView) {
    // The loading view belongs to this helper once set: replacing it, or passing null, deletes the
    // old one.
    if (m_loadingView)
        discard(m_loadingView);
    m_loadingView = loadingView;
    if (!loadingView)
        return;
    loadingView->setCenter(os::Point{m_view->frame().size.width / 2, m_view->frame().size.height / 2});
    // Kept in the view but transparent until a load shows it.
    loadingView->setAlpha(0);
    m_view->addSubview(loadingView);
}

void QVRemoteImage::setDefaultLoadingView() {
    auto* indicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
    // Only the size counts here, as setLoadingView moves the centre: for a view of 40 x 40 at
    // (100, 100) it becomes (20, 20).
    indicator->setFrame(m_view->frame());
    indicator->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    indicator->setBackgroundColor(os::rgbF(0.9, 0.9, 0.9));
    setLoadingView(indicator);
}

void QVRemoteImage::showLoadingView() {
    if (!m_loadingView)
        return;
    m_loadingView->setAlpha(1);
    if (auto* indicator = qobject_cast<os::ActivityIndicator*>(m_loadingView.data()))
        indicator->startAnimating();
}

void QVRemoteImage::hideLoadingView() {
    // The placeholder's indicator is deleted after each load, whereas the loading view below is
    // only faded out and serves the next load.
    if (m_activityIndicatorView) {
        m_activityIndicatorView->stopAnimating();
        discard(m_activityIndicatorView);
        m_activityIndicatorView = nullptr;
    }
    if (!m_loadingView)
        return;
    // The view may be replaced or deleted during the 0.3 seconds, so the animation holds a guarded
    // pointer.
    QPointer<os::View> loadingView = m_loadingView;
    os::animate(0.3, [loadingView] {
        if (loadingView)
            loadingView->setAlpha(0);
    }, [loadingView](bool) {
        // The cast gives null for a deleted view as well as for one of another class, so one test
        // covers both.
        if (auto* indicator = qobject_cast<os::ActivityIndicator*>(loadingView.data()))
            indicator->stopAnimating();
    });
}
