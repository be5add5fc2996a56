/*
 * Styles a label the caller owns as a thread type badge; a null label is ignored.
 */
#include "Controllers/Thread/TLThreadBadge.h"

#include "os/ui/Label.h"
#include "os/ui/Screen.h"

namespace tl_thread_badge {

void setType(os::Label* badge, const QString& type) {
    if (!badge)
        return;
    const bool question = type == QLatin1String("question");
    const QColor colour = question ? os::rgb(255, 114, 0) : os::rgb(255, 170, 0);
    badge->setText(question ? QStringLiteral("问答") : QStringLiteral("话题"));
    badge->setTextColor(colour);
    badge->setBorderColor(colour);
    // Sizes are in points: at a scale of 2 the border is 0.5 points wide and the radius 1.
    const double pixel = 1 / os::Screen::main().scale();
    badge->setBorderWidth(pixel);
    badge->setCornerRadius(2 * pixel);
}

}  // namespace tl_thread_badge
