/*
 * Places images by content mode and implements a view that shows a still, highlighted or animated
 * image and can load one by address. draw() asks currentImage() what to show and
 * rectForContentMode() where. A load runs from setImageWithURL() through the shared cache to a
 * callback that stores the image, may start a cross-fade and then runs the waiting completions.
 * Load and fade each have a generation counter, raised on cancel, which late callbacks compare
 * with the value they captured. The animation timer only asks for repaints; the frame follows from
 * the time passed.
 */
#include "os/ui/ImageView.h"

#include "os/ui/Animation.h"
#include "os/ui/ImageCache.h"
#include "os/foundation/Timer.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace os {

// Aspect modes use one factor for both axes, the smaller to fit and the larger to fill. Content of
// 100 by 50 in 200 by 200 at the origin gives factors 2 and 4: fit yields 200 by 100 at y 50, fill
// yields 400 by 200 at x -100, past the bounds.
Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds) {
    const double w = content.width, h = content.height;
    // An empty size would divide by zero below.
    if (w <= 0 || h <= 0)
        return bounds;
    switch (mode) {
    case ContentMode::ScaleToFill: return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        const double sx = bounds.width() / w, sy = bounds.height() / h;
        const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return {bounds.midX() - w * s / 2, bounds.midY() - h * s / 2, w * s, h * s};
    }
    default: break;
    }
    // The unscaled modes start centred, and each case moves just the axes it pins.
    double x = bounds.midX() - w / 2, y = bounds.midY() - h / 2;
    switch (mode) {
    case ContentMode::Top: y = bounds.y(); break;
    case ContentMode::Bottom: y = bounds.maxY() - h; break;
    case ContentMode::Left: x = bounds.x(); break;
    case ContentMode::Right: x = bounds.maxX() - w; break;
    case ContentMode::TopLeft: x = bounds.x(); y = bounds.y(); break;
    case ContentMode::TopRight: x = bounds.maxX() - w; y = bounds.y(); break;
    case ContentMode::BottomLeft: x = bounds.x(); y = bounds.maxY() - h; break;
    case ContentMode::BottomRight: x = bounds.maxX() - w; y = bounds.maxY() - h; break;
    default: break;
    }
    return {x, y, w, h};
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(const Image& image) : ImageView(Rect({}, image.size())) { m_image = image; }

ImageView::~ImageView() {
    cancelImageLoad();
    stopAnimating();
}

void ImageView::setImage(const Image& image) {
    // An image set from code supersedes a load under way.
    cancelImageLoad();
    m_image = image;
    update();
}

void ImageView::setHighlightedImage(const Image& image) {
    m_highlightedImage = image;
    update();
}

void ImageView::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode) {
    m_contentMode = mode;
    update();
}

// Waiting completions are dropped without being called. m_url stays, but with the state at None
// keepsLoadOf() refuses it, so the same address is loaded anew. setImageWithURL() must call this
// before it queues its own completion.
void ImageView::cancelImageLoad() {
    ++m_loadGeneration;
    m_loadState = LoadState::None;
    m_loadCompletions.clear();
    if (const quint64 token = std::exchange(m_loadToken, 0))
        ImageCache::shared().cancel(token);
    stopFade();
}

void ImageView::stopFade() {
    // A stopped fade's completion comes later, if at all: the generation tells it it is stale.
    ++m_fadeGeneration;
    if (auto fade = std::exchange(m_fade, nullptr))
        fade->stop();
    m_fadingFrom = {};
    m_fadeProgress = 1;
}

void ImageView::fadeInFrom(const Image& previous) {
    stopFade();
    m_fadingFrom = previous;
    m_fadeProgress = 0;
    // Read after stopFade() has raised it, so the callbacks below match this fade and no earlier
    // one.
    const quint64 generation = m_fadeGeneration;
    QPointer<ImageView> self(this);
    const auto current = [self, generation] { return self && self->m_fadeGeneration == generation; };
    m_fade = animateValue(
        m_fadeInDuration, AnimationOptionCurveEaseInOut,
        [self, current](double t) {
            if (!current())
                return;
            self->m_fadeProgress = t;
            self->update();
        },
        [self, current](bool) {
            if (!current())
                return;
            // When this runs inside animateValue(), m_fade is not assigned yet and the reset does
            // nothing, which is why a finished animation is dropped again after the call.
            self->m_fade.reset();
            self->m_fadingFrom = {};
            self->m_fadeProgress = 1;
            self->update();
        });
    // With animations off it has completed inside the call.
    if (m_fade && !m_fade->isRunning())
        m_fade.reset();
}

// Returns true when no new load is needed. The completion is moved from only when it joins the
// load under way; on false it is untouched, so the caller can still use it.
bool ImageView::keepsLoadOf(const QUrl& url, const Image& placeholder, LoadCompletion& completion) {
    if (url != m_url || url.isEmpty() || !url.isValid())
        return false;
    switch (m_loadState) {
    case LoadState::Loaded:
        if (completion)
            completion(m_image, std::nullopt, url);
        return true;
    case LoadState::Loading:
        m_image = placeholder;
        update();
        if (completion)
            m_loadCompletions.push_back(std::move(completion));
        return true;
    case LoadState::None:
    case LoadState::Failed: return false;
    }
    return false;
}

void ImageView::setImageWithURL(const QUrl& url, const Image& placeholder, LoadCompletion completion) {
    if (keepsLoadOf(url, placeholder, completion))
        return;
    cancelImageLoad();
    m_image = placeholder;
    m_url = url;
    update();
    // The state stays None here, so asking for the same bad address again reports the error again.
    if (url.isEmpty() || !url.isValid()) {
        if (completion)
            completion({}, Error(QStringLiteral("NSURLErrorDomain"), -1002, {{QStringLiteral("NSLocalizedDescription"),
                                                                               QStringLiteral("unsupported URL")}}),
                       url);
        return;
    }
    // Set before the cache is asked, since the answer may come inside loadImage() and set the
    // final state itself.
    m_loadState = LoadState::Loading;
    if (completion)
        m_loadCompletions.push_back(std::move(completion));
    const quint64 generation = m_loadGeneration;
    QPointer<ImageView> self(this);
    const ImageCache::Token token = ImageCache::shared().loadImage(
        url, [self, generation, url](const Image& image, std::optional<Error> error, ImageCache::Source source) {
            if (!self || self->m_loadGeneration != generation)
                return;
            self->m_loadToken = 0;
            self->m_loadState = image.isNull() ? LoadState::Failed : LoadState::Loaded;
            if (!image.isNull()) {
                const Image previous = self->m_image;
                self->m_image = image;
                if (self->m_fadesIn && source != ImageCache::Source::Memory)
                    self->fadeInFrom(previous);
                self->update();
            }
            // A completion may start another load on this view, or end it.
            const std::vector<LoadCompletion> completions = std::exchange(self->m_loadCompletions, {});
            // The loop works on the list taken out above, so a completion that clears or refills
            // the view's own list does not disturb it.
            for (const LoadCompletion& done : completions)
                done(image, error, url);
        });
    // Zero when it was answered inside the call.
    if (token != 0 && m_loadGeneration == generation)
        m_loadToken = token;
}

Size ImageView::sizeThatFits(Size) const { return m_image.size(); }

void ImageView::setAnimationImages(const QList<Image>& images) {
    m_animationImages = images;
    m_animationDelays.clear();
    // currentImage() indexes the list while the timer exists, so an empty list must end the
    // animation.
    if (images.isEmpty())
        stopAnimating();
    update();
}

// Stops first because startAnimating() returns early while a timer exists, and new frames need a
// new interval and start time. The delays are stored after setAnimationImages(), which clears
// them.
void ImageView::setAnimatedImage(const AnimatedImage& animated) {
    const bool wasAnimating = isAnimating();
    stopAnimating();
    setAnimationImages(animated.frames);
    m_animationDuration = animated.duration();
    m_animationDelays = animated.delays;
    if (wasAnimating)
        startAnimating();
}

// A frame every duration / count seconds (a thirtieth of a second a frame
// when no duration is set); with delays of their own, the shortest.
void ImageView::startAnimating() {
    if (m_animationImages.isEmpty() || isAnimating())
        return;
    double frame = m_animationDuration > 0 ? m_animationDuration / m_animationImages.size() : 1.0 / 30;
    // Delays of 0.1 and 0.3 s give a tick every 0.1 s; ticks only repaint, so the longer frame is
    // just drawn more than once.
    if (!m_animationDelays.isEmpty())
        frame = *std::min_element(m_animationDelays.begin(), m_animationDelays.end());
    m_animationStart = clock::now();
    QPointer<ImageView> self(this);
    m_animationTimer = Timer::schedule(seconds(frame), seconds(frame), true, [self] {
        if (self)
            self->update();
    });
    update();
}

void ImageView::stopAnimating() {
    if (!m_animationTimer)
        return;
    m_animationTimer->cancel();
    m_animationTimer.reset();
    update();
}

Image ImageView::currentImage() const {
    if (!isAnimating())
        return m_highlighted && !m_highlightedImage.isNull() ? m_highlightedImage : m_image;
    const qsizetype count = m_animationImages.size();
    if (!m_animationDelays.isEmpty()) {
        const AnimatedImage animated{m_animationImages, m_animationDelays};
        return m_animationImages.at(animated.frameIndexAt(
            std::chrono::duration<double>(clock::now() - m_animationStart).count()));
    }
    const double cycle = m_animationDuration > 0 ? m_animationDuration : double(count) / 30;
    const double elapsed = std::chrono::duration<double>(clock::now() - m_animationStart).count();
    // The share of the current cycle that has passed: with 4 images over 2 s, 2.6 s in leaves 0.6
    // s, a share of 0.3, and 0.3 * 4 = 1.2 picks index 1.
    const double within = std::fmod(elapsed, cycle) / cycle;
    return m_animationImages.at(std::clamp<qsizetype>(qsizetype(within * double(count)), 0, count - 1));
}

void ImageView::draw(QPainter& painter, const Rect& rect) {
    const Image shown = currentImage();
    if (shown.isNull())
        return;
    painter.save();
    // An aspect-filled image can be larger than the view, so it is clipped even when the view does
    // not mask.
    if (masksToBounds() || m_contentMode == ContentMode::ScaleAspectFill)
        painter.setClipRect(rect.toQt());
    // Both layers scale the opacity the painter came with: at 0.8 and a progress of 0.25 the old
    // image gets 0.6 and the new one 0.2.
    const double opacity = painter.opacity();
    if (m_fadeProgress < 1 && !m_fadingFrom.isNull()) {
        // A cross-fade: what showed before goes as the loaded image comes.
        painter.setOpacity(opacity * (1 - m_fadeProgress));
        m_fadingFrom.draw(painter, rectForContentMode(m_contentMode, m_fadingFrom.size(), rect), tintColor());
    }
    painter.setOpacity(opacity * m_fadeProgress);
    shown.draw(painter, rectForContentMode(m_contentMode, shown.size(), rect), tintColor());
    painter.restore();
}

}  // namespace os
