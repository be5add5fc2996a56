#pragma once

#include "os/foundation/Clock.h"
#include "os/foundation/Error.h"
#include "os/ui/Image.h"
#include "os/ui/View.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace os {

class Timer;
class ValueAnimation;

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Where content of `content` points goes in `bounds` for a content mode.
Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds);

// Shows an image by its content mode (scale to fill by default); a
// template image is drawn in the view's tint colour; a resizable image is
// drawn into its content rectangle keeping its caps. Takes no touches by
// default. Also loads images from addresses through the shared ImageCache:
// the placeholder shows until the image arrives; a later load (or setting
// an image) supersedes an earlier one, whose result is then dropped and
// whose fetch stops unless another view waits for it. Loading again the
// address whose image the view shows, or whose load is under way, keeps
// it: nothing is asked again (a reused cell filled anew with the same
// row); only after a failure is the address asked again.
// With fade-in on, an image that arrives from a load (from disk or the
// network; one in memory shows at once) fades in over the placeholder on
// os::clock; with animations disabled it shows at once.
class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(const Rect& frame = {});
    explicit ImageView(const Image& image);
    ~ImageView() override;

    Image image() const { return m_image; }
    void setImage(const Image& image);
    Image highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const Image& image);
    bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);

    // Completion: the image (null on failure), the error, and the address.
    using LoadCompletion = std::function<void(const Image&, std::optional<Error>, const QUrl&)>;
    void setImageWithURL(const QUrl& url, const Image& placeholder = {}, LoadCompletion completion = {});
    // The address of the load under way or last finished (empty when none).
    QUrl imageURL() const { return m_url; }
    void cancelImageLoad();

    // Fade-in of loaded images (off by default), over fadeInDuration seconds (0.3 by default).
    bool fadesInImages() const { return m_fadesIn; }
    void setFadesInImages(bool fades) { m_fadesIn = fades; }
    double fadeInDuration() const { return m_fadeInDuration; }
    void setFadeInDuration(double seconds) { m_fadeInDuration = seconds < 0 ? 0 : seconds; }
    // How far the loaded image has faded in: 0 to 1, and 1 when no fade runs.
    double imageFadeProgress() const { return m_fadeProgress; }
    bool isFadingIn() const { return m_fade != nullptr; }

    // Frame animation: the images shown in turn, all of them once every
    // animationDuration seconds on os::clock, while animating (in place of
    // image()). Starting with no images does nothing.
    QList<Image> animationImages() const { return m_animationImages; }
    void setAnimationImages(const QList<Image>& images);
    // Frames that each show their own delay (an animated GIF): the images,
    // their delays and the duration (their sum) at once; any later
    // setAnimationImages or setAnimationDuration returns to equal shares.
    void setAnimatedImage(const AnimatedImage& animated);
    // The delay of each frame when they differ (empty for equal shares).
    QList<double> animationFrameDelays() const { return m_animationDelays; }
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double seconds) {
        m_animationDuration = seconds;
        m_animationDelays.clear();
    }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animationTimer != nullptr; }
    // The image drawn now: the animation's frame while animating.
    Image currentImage() const;

    Size sizeThatFits(Size size) const override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    enum class LoadState { None, Loading, Loaded, Failed };
    bool keepsLoadOf(const QUrl& url, const Image& placeholder, LoadCompletion& completion);
    void fadeInFrom(const Image& previous);
    void stopFade();

    Image m_image;
    Image m_highlightedImage;
    bool m_highlighted = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    QUrl m_url;
    quint64 m_loadGeneration = 0;
    LoadState m_loadState = LoadState::None;
    quint64 m_loadToken = 0;  // the shared cache's token of the load under way
    std::vector<LoadCompletion> m_loadCompletions;
    bool m_fadesIn = false;
    double m_fadeInDuration = 0.3;
    double m_fadeProgress = 1;
    // What showed before a fading image (drawn under it while it fades in).
    Image m_fadingFrom;
    std::shared_ptr<ValueAnimation> m_fade;
    QList<Image> m_animationImages;
    QList<double> m_animationDelays;
    double m_animationDuration = 0;
    std::shared_ptr<Timer> m_animationTimer;
    TimePoint m_animationStart{};
    quint64 m_fadeGeneration = 0;
};

}  // namespace os
