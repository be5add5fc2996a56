#pragma once

#include "os/ui/AlertController.h"
#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

#include <QString>
#include <QVariant>

namespace os {
class Button;
class ImageView;
class View;
}

// Feedback on any classroom view: platform alerts, a toast (a short text in
// a dark box that fades out one second after the last one), a busy
// indicator and the lost-network warning bar. Views are found again by
// tag: 989 the toast, 999 a toast image, 991 the indicator, 777 the bar.
// Everything that shows, hides or presents runs on the main thread,
// whatever thread asks.
namespace UIViewLumbrixActivityIndicator {

constexpr int kToastTag = 989;
constexpr int kToastImageTag = 999;
constexpr int kIndicatorTag = 991;
constexpr int kNetworkWarningTag = 777;

// An alert with the one button "确定", presented by the controller whose
// root view `view` is (nothing is presented without one).
void alert(os::View* view, const QString& title, const QString& message);
// An alert or action sheet with the caller's action, then "取消".
void alertStyle(os::View* view, os::AlertController::Style style, const QString& title, const QString& message,
                const os::AlertAction& action);
// The controller shown last on the view.
void setAlertController(os::View* view, os::AlertController* controller);
os::AlertController* alertController(os::View* view);

// Shows `text` (punctuation removed unless it holds "{") in the view's one
// toast, centred on `position` or, for (0, 0), on the view's middle, and
// hides it one second after the last toast of the process. A value that is
// not a text shows an empty box.
void toast(os::View* view, const QVariant& text, os::Point position);
// The text as a toast shows it.
QString toastText(const QString& text);
void hideToast(os::View* view);
// Fades the toast out over 0.2 s and removes it.
void untoast(os::View* view);
bool isToast(os::View* view);
os::Button* getToastBtn(os::View* view);
os::ImageView* getToastImageView(os::View* view);
// A 30-point picture at the left, 40 above the view's middle (the point is not used).
void InitWithImage(os::View* view, const os::Image& image, os::Point unused);
os::Rect getRectWithString(const QVariant& text, os::Size size, double fontSize);

// One spinning indicator 50 points above the view's middle.
void startAnimation(os::View* view);
void stopAnimation(os::View* view);
bool isAnimating(os::View* view);

// A new warning bar for the caller to add, or null when the view holds one.
os::View* networkUnusualView(os::View* view);
void removeNetworkUnusualView(os::View* view);
bool containsNetworkUnusualView(os::View* view);

}  // namespace UIViewLumbrixActivityIndicator
