#pragma once

#include "os/foundation/Error.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/View.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace os {
class Queue;
}  // namespace os

// Loads a picture for a view (an image view, or a button's normal image)
// from an address: from the kit's cache (QVCacheManager) when it holds it,
// else by a GET (QVImageDownloads), showing a placeholder and an optional
// activity indicator meanwhile and shaping avatars. Only the answer for the
// address the view shows now changes the view; a failed download, a reply
// outside 200-299 or data that makes no picture leave the placeholder, are
// not cached and set the state to failed.
//
// The state lives in a child object of the view (of()) and dies with it.
// Cache work runs on the serial queue "caching image and data"; the view
// changes and the completion run on the main thread, where it is used.
class QVRemoteImage : public QObject {
    Q_OBJECT
public:
    enum LoadingState { NoAddress = 0, Loaded = 1, NotLoaded = 2, Loading = 3, Failed = 4 };
    using CompletionBlock = std::function<void(const os::Image& image, const QUrl& url, std::optional<os::Error> error)>;

    // The view's loader, made on first use.
    static QVRemoteImage* of(os::View* view);

    // Placeholder (when given) and indicator, then loads the address.
    void setImageWithURL(const QUrl& url, const os::Image& placeholder = {}, bool showActivityIndicatorView = false);
    // The same with a completion, called while the view lives.
    void setImageWithURL(const QUrl& url, const os::Image& placeholder, bool showActivityIndicatorView,
                         CompletionBlock completion);
    void setUrl(const QUrl& url) { setImageUrl(url, false); }
    // A new address resets the state (2, or 0 for none); then loads when asked.
    void setImageUrl(const QUrl& url, bool autoLoading);
    void load() { loadWithCompletionBlock({}); }
    void loadWithCompletionBlock(CompletionBlock completion);

    QUrl url() const { return m_url; }
    LoadingState loadingState() const { return m_loadingState; }
    int messageAvatarType() const { return m_messageAvatarType; }
    void setMessageAvatarType(int type) { m_messageAvatarType = type; }

    // An overlay shown while loading, centred on the view.
    void setLoadingView(os::View* loadingView);
    // A grey activity indicator as large as the view and stretching with it,
    // on a light grey (white 0.9), as the loading view.
    void setDefaultLoadingView();
    os::View* loadingView() const { return m_loadingView; }
    os::ActivityIndicator* activityIndicatorView() const { return m_activityIndicatorView; }
    void showLoadingView();
    void hideLoadingView();

    static std::shared_ptr<os::Queue> cachingQueue();

    // A new view of the given class (an image view unless told) showing the
    // address (setUrl), loaded at once when asked. The caller owns it.
    template <class ViewT = os::ImageView>
    static ViewT* imageViewWithURL(const QUrl& url, bool autoLoading) {
        auto* view = new ViewT();
        of(view)->setImageUrl(url, autoLoading);
        return view;
    }
    // A new view with the default loading view.
    template <class ViewT = os::ImageView>
    static ViewT* indicatorImageView() {
        auto* view = new ViewT();
        of(view)->setDefaultLoadingView();
        return view;
    }
    // imageViewWithURL, then the default loading view.
    template <class ViewT = os::ImageView>
    static ViewT* indicatorImageViewWithURL(const QUrl& url, bool autoLoading) {
        ViewT* view = imageViewWithURL<ViewT>(url, autoLoading);
        of(view)->setDefaultLoadingView();
        return view;
    }

private:
    explicit QVRemoteImage(os::View* view);

    void setupPlaceholderImage(const os::Image& placeholder, bool showActivityIndicatorView);
    void setupImage(const os::Image& image);
    void download(const QUrl& url, CompletionBlock completion);
    void finish(const QUrl& url, const os::Image& image, std::optional<os::Error> error, const CompletionBlock& completion);

    os::View* m_view;
    QUrl m_url;
    LoadingState m_loadingState = NoAddress;
    int m_messageAvatarType = 0;
    QPointer<os::View> m_loadingView;
    QPointer<os::ActivityIndicator> m_activityIndicatorView;
};
