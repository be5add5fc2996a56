/*
 * Turns epoch seconds into localized text and attaches tap callbacks for the study views.
 */
#include "Controllers/Chat/TLStudyViewsSupport.h"

#include "os/foundation/Locale.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/View.h"

#include <QDateTime>

namespace tl_study {

QString dateText(qint64 seconds, const QString& pattern) {
    return os::locale::current().toString(QDateTime::fromSecsSinceEpoch(seconds, os::locale::timeZone()), pattern);
}

void onTap(os::View* view, std::function<void()> tapped) {
    view->setUserInteractionEnabled(true);
    // The callback moves into the recognizer's closure, so whatever it captures, such as a view's
    // `this`, must live as long as the recognizer can fire.
    view->addGestureRecognizer(new os::TapGestureRecognizer([tapped = std::move(tapped)](os::GestureRecognizer&) {
        tapped();
    }));
}

}  // namespace tl_study
