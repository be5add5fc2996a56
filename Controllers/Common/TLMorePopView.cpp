/*
 * Lays out three item buttons and a close mark on a dark translucent panel and moves the items in
 * and out. The constructor puts each button one panel height below its place and then springs them
 * up in turn; dismissing sends them down again with the same stagger. Taps are only reported,
 * through clickButton and clickBgView, so taking the panel off the screen is the job of whoever
 * set those. Animation blocks hold guarded pointers because a button may be deleted before a
 * delayed block runs.
 */
#include "Controllers/Common/TLMorePopView.h"

#include "Controllers/Common/TLMenuButton.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/TapGestureRecognizer.h"

#include <QPointer>

namespace {
constexpr double kMenuCloseSize = 54;
constexpr double kMenuItemWidth = 66;
constexpr double kMenuItemHeight = 111;
constexpr double kMenuSideMargin = 38;
constexpr double kMenuRowPitch = 126;
constexpr double kMenuStagger = 0.05;
constexpr double kMenuItemAnimation = 0.5;

struct MorePopItem {
    const char16_t* title;
    const char* icon;
    QColor background;
};
}  // namespace

TLMorePopView::TLMorePopView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::rgb(43, 51, 59, 0.89));
    addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { touchView(); }));
    addSubview(closeButton());
    QPointer<os::Button> close(m_closeButton);
    os::animate(0.3, [close] {
        if (close)
            close->setAlpha(1);
    });
    // The buttons must exist before the next call, which walks the list filled here.
    addItemButtons();
    startPopAnimation();
}

os::Button* TLMorePopView::closeButton() {
    // Made on the first call, from the constructor, which also adds it as a subview; later calls
    // return the same button.
    if (!m_closeButton) {
        const double width = bounds().width();
        const double height = bounds().height();
        m_closeButton = new os::Button(os::ButtonType::Custom,
                                       os::Rect(width - 15 - kMenuCloseSize, height - kMenuCloseSize - 70, kMenuCloseSize, kMenuCloseSize));
        m_closeButton->setImage(os::Image::named(QStringLiteral("closeIcon")));
        // A tap on the mark reaches the panel: it closes like any background tap.
        m_closeButton->setUserInteractionEnabled(false);
        // Starts transparent for the fade to 1 in the constructor.
        m_closeButton->setAlpha(0);
    }
    return m_closeButton;
}

void TLMorePopView::addItemButtons() {
    const MorePopItem items[] = {
        {u"问答", "faqIcon", os::rgb(174, 135, 244)},
        {u"分享", "shareIcon", os::rgb(255, 199, 64)},
        {u"评价", "evaluateIcon", os::rgb(102, 205, 253)},
    };
    const double width = bounds().width();
    // The space left is split into the two gaps between three items. At a width of 320 that is
    // (320 - 198 - 76) / 2 = 23, so the items start at 38, 127 and 216, and the last ends 38 short
    // of the right edge.
    const double gap = (width - 3 * kMenuItemWidth - 2 * kMenuSideMargin) / 2;
    for (int i = 0; i < 3; ++i) {
        const double x = (gap + kMenuItemWidth) * (i % 3) + kMenuSideMargin;
        // Three items fill a row, so all of these sit at 30; a fourth would begin a second row at
        // 156.
        const double y = kMenuRowPitch * (i / 3) + 30;
        auto* button = new TLMenuButton(os::Rect(x, y, kMenuItemWidth, kMenuItemHeight));
        button->setImageBgColor(items[i].background);
        button->setTitle(QString::fromUtf16(items[i].title));
        button->setImage(os::Image::named(QString::fromLatin1(items[i].icon)));
        // Only the transform moves the button out of view. Its frame already holds the final
        // place, so resetting the transform is all the pop-up has to do.
        button->setTransform(QTransform::fromTranslate(0, bounds().height()));
        button->addTarget([this, button](os::Control&) { buttonClick(button); }, os::ControlEventTouchUpInside);
        addSubview(button);
        m_menuButtons.append(button);
    }
}

void TLMorePopView::startPopAnimation() {
    for (int k = 0; k < m_menuButtons.size(); ++k) {
        QPointer<TLMenuButton> button(m_menuButtons.at(k));
        // The delays are 0.05, 0.10 and 0.15 seconds, so the last item settles 0.65 seconds after
        // the start.
        os::animateWithSpring(kMenuItemAnimation, kMenuStagger * (k + 1), 0.65, 0, os::AnimationOptionCurveLinear, [button] {
            if (button)
                button->setTransform(QTransform());
        });
    }
}

void TLMorePopView::startDismissAnimation() {
    const double height = bounds().height();
    for (int k = 0; k < m_menuButtons.size(); ++k) {
        QPointer<TLMenuButton> button(m_menuButtons.at(k));
        os::animate(kMenuItemAnimation, kMenuStagger * (k + 1), os::AnimationOptionCurveLinear, [button, height] {
            if (button)
                button->setTransform(QTransform::fromTranslate(0, height));
        });
    }
}

void TLMorePopView::touchView() {
    if (clickBgView)
        clickBgView();
    startDismissAnimation();
}

void TLMorePopView::buttonClick(TLMenuButton* sender) {
    // Buttons are appended in item order, so the position in the list is the item's index.
    const int index = int(m_menuButtons.indexOf(sender));
    QPointer<TLMenuButton> button(sender);
    os::animate(0.25, [button] {
        if (!button)
            return;
        // The scale replaces the whole transform, including any shift left from an unfinished
        // pop-up.
        button->setTransform(QTransform::fromScale(2, 2));
        button->setAlpha(0);
    });
    if (clickButton)
        clickButton(index);
}
