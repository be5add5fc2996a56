#include "Controllers/Intro/TLAdvertisement.h"

#include "Controllers/Intro/TLLaunchScreen.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Screen.h"

#include <QUrl>

namespace {

QString skipTitle(int seconds) { return QStringLiteral("%1s跳过").arg(seconds); }

}  // namespace

double TLAdvertisement::scaled(double length) {
    const double height = os::Screen::main().bounds().size.height;
    return height > 568 ? length * height / 568 : length;
}

TLAdvertisement::TLAdvertisement(const os::Rect& frame, const QString& imageUrl) : os::View(frame) {
    // Counts only from the end of the image load (armed then).
    m_timer = os::Timer::create();
    QPointer<TLAdvertisement> self(this);
    m_timer->setHandler([self] {
        if (self)
            self->time();
    });

    m_skip = new os::Button(os::ButtonType::Custom);
    m_skip->setFrame({{frame.size.width - scaled(70) - 20, 20}, {scaled(70), scaled(30)}});
    m_skip->setBackgroundColor(os::rgbF(150 / 255.0, 150 / 255.0, 150 / 255.0, 1));
    m_skip->setCornerRadius(scaled(15));
    m_skip->setTitle(skipTitle(5));
    m_skip->titleLabel()->setFont(os::systemFont(scaled(13)));
    m_skip->addTarget([this](os::Control& sender) { skip(&sender); }, os::ControlEventTouchUpInside);

    os::View* placeholder = TLLoadLaunchScreenView();
    placeholder->setFrame(bounds());
    addSubview(placeholder);
    m_placeholder = placeholder;

    m_imageView = new os::ImageView(frame);
    m_imageView->setUserInteractionEnabled(true);
    addSubview(m_imageView);
    m_imageView->setImageWithURL(QUrl(imageUrl), {},
                                 [self](const os::Image& image, std::optional<os::Error> error, const QUrl&) {
                                     if (self)
                                         self->imageLoadEnded(!error && !image.isNull());
                                 });
}

TLAdvertisement::~TLAdvertisement() {
    if (m_timer)
        m_timer->cancel();
    // The button is not in the tree until the image load ended.
    if (m_skip && !m_skip->superview())
        delete m_skip;
}

bool TLAdvertisement::isCountingDown() const { return m_timer && m_timer->isArmed(); }

void TLAdvertisement::imageLoadEnded(bool loaded) {
    if (m_closed)
        return;
    // Without its picture the advertisement would only lie invisibly over
    // the window, taking its taps until the count ends.
    if (!loaded) {
        close();
        return;
    }
    m_timer->arm(os::seconds(1), os::seconds(1), true);
    if (m_placeholder) {
        m_placeholder->removeFromSuperview();
        m_placeholder->deleteLater();
    }
    m_imageView->addSubview(m_skip);
}

void TLAdvertisement::time() {
    if (m_closed)
        return;
    const QString title = m_skip->titleForState(os::ControlStateNormal);
    const int seconds = title.isEmpty() ? 0 : title.left(1).toInt();
    if (seconds > 0)
        m_skip->setTitle(skipTitle(seconds - 1));
    else
        close();
}

void TLAdvertisement::skip(os::Control*) { close(); }

void TLAdvertisement::close() {
    if (m_closed)
        return;
    m_closed = true;
    // The platform's status bar is drawn by nobody here and takes no
    // background colour, so there is nothing to blacken before leaving.
    removeFromSuperview();
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    deleteLater();
}
