#pragma once

#include "os/ui/View.h"

#include <QtGlobal>

namespace os {
class ImageView;
class Label;
}  // namespace os

class TLLivePlaceholderView;

// Hears the placeholder's retry: a tap on its failed state.
class TLLivePlaceholderViewDelegate {
public:
    virtual ~TLLivePlaceholderViewDelegate() = default;
    virtual void livePlaceholderViewDidClickStateLabel(TLLivePlaceholderView* placeholder, os::Label* stateLabel) = 0;
};

// What covers the middle of the class video while no picture plays: an
// image and a text for one of five states, the image spinning while
// loading. A tap reaches the delegate only in the failed state.
class TLLivePlaceholderView : public os::View {
    Q_OBJECT
public:
    // Unplayable: showError(); no retry mends it.
    enum State : qint64 { Unplayable = -2, Loading = 0, Failed = 1, Rest = 2, Ended = 3, NotStarted = 4 };

    static constexpr const char* kRotationAnimationKey = "rotationAnimation";

    // A new placeholder, laid out for its 100 × 100 bounds.
    static TLLivePlaceholderView* creatPlaceholderView();

    qint64 liveState() const { return m_liveState; }
    // Stores the state; 0-4 change the image, text and spinning, any other
    // value changes nothing else.
    void setLiveState(qint64 state);
    // A room whose video cannot play at all (it names no stream address, or
    // one no player takes): the failed image with `message`, state
    // Unplayable; a tap does nothing.
    void showError(const QString& message);

    TLLivePlaceholderViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TLLivePlaceholderViewDelegate* delegate) { m_delegate = delegate; }

    os::ImageView* stateImage() const { return m_stateImage; }
    os::Label* stateLabel() const { return m_stateLabel; }

protected:
    void layoutSubviews() override;

private:
    TLLivePlaceholderView();
    void tapped();
    void showLook(const char* image, const QString& text, bool labelTakesTouches, bool spins);

    qint64 m_liveState = -1;
    TLLivePlaceholderViewDelegate* m_delegate = nullptr;
    os::ImageView* m_stateImage = nullptr;
    os::Label* m_stateLabel = nullptr;
};
