#pragma once

#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/ScrollView.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace os {

class PageControl;
class Timer;

// A banner of pictures that turns on its own (the advertisements at the
// top of the home and course screens). A screen sets the picture
// addresses and a tap handler; the pictures come from the shared image
// cache, show the placeholder until they arrive and fade in then.
//
// The pages loop: after the last comes the first, and a drag back from the
// first shows the last. Every turnInterval seconds on os::clock it turns
// one page on (animated); a drag pauses the turning, which starts over a
// full interval after the drag comes to rest. Page dots at the bottom show
// the current picture. With a single picture there are no dots, no
// turning and no dragging; with none the banner shows the placeholder.
//
// Threading: main thread only.
class CyclingBanner : public View, private ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr double kDefaultTurnInterval = 3.0;

    explicit CyclingBanner(const Rect& frame = {});
    ~CyclingBanner() override;

    // The pictures by address; the current picture goes back to the first.
    void setImageURLs(const QList<QUrl>& urls);
    QList<QUrl> imageURLs() const { return m_urls; }
    // Pictures at hand instead of addresses (bundled pictures; nothing is loaded).
    void setImages(const QList<Image>& images);
    int numberOfPictures() const { return int(m_urls.isEmpty() ? m_images.size() : m_urls.size()); }
    Image placeholderImage() const { return m_placeholder; }
    void setPlaceholderImage(const Image& image);
    ContentMode pictureContentMode() const { return m_contentMode; }
    void setPictureContentMode(ContentMode mode);

    // Seconds between automatic turns; automatic turning can be switched off.
    double turnInterval() const { return m_turnInterval; }
    void setTurnInterval(double seconds);
    bool turnsAutomatically() const { return m_turnsAutomatically; }
    void setTurnsAutomatically(bool turns);
    // True while the turning timer is armed.
    bool isCycling() const;

    // The picture shown (0 ... count - 1).
    int currentIndex() const { return m_current; }
    // Moves to a picture (clamped) and starts the turning interval over.
    void scrollToIndex(int index, bool animated);
    // Called with the picture's index when the banner is tapped.
    void setTapHandler(std::function<void(int index)> handler) { m_onTap = std::move(handler); }
    // Called with the new index whenever the shown picture changes.
    void setIndexChangeHandler(std::function<void(int index)> handler) { m_onIndexChange = std::move(handler); }

    // The parts, for screens that style them and for tests.
    ScrollView* scrollView() const { return m_scroll; }
    PageControl* pageControl() const { return m_pageControl; }
    // The image view showing a picture (the one inside the loop, not its copies at the ends).
    ImageView* imageViewForIndex(int index) const;

    void layoutSubviews() override;

private:
    // With more than one picture, the pages are: a copy of the last, the
    // pictures, a copy of the first; the loop jumps between the copies and
    // the originals without animation once a turn comes to rest.
    int pageCount() const;
    int pageForIndex(int index) const;
    void rebuildPages();
    void restartTimer();
    void stopTimer();
    void turn();
    void settle();
    void updateIndexFromOffset();

    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(ScrollView* scrollView) override;
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) override;

    QList<QUrl> m_urls;
    QList<Image> m_images;
    Image m_placeholder;
    ContentMode m_contentMode = ContentMode::ScaleAspectFill;
    QList<ImageView*> m_pages;
    ScrollView* m_scroll = nullptr;
    PageControl* m_pageControl = nullptr;
    int m_current = 0;
    double m_turnInterval = kDefaultTurnInterval;
    bool m_turnsAutomatically = true;
    bool m_settling = false;
    double m_laidOutWidth = -1;
    std::shared_ptr<Timer> m_timer;
    std::function<void(int)> m_onTap;
    std::function<void(int)> m_onIndexChange;
};

}  // namespace os
