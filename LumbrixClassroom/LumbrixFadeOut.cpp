/*
 * Fades a view out and then detaches it; both callbacks hold a QPointer because the view may be
 * deleted meanwhile.
 */
#include "LumbrixClassroom/LumbrixFadeOut.h"

#include "os/ui/Animation.h"
#include "os/ui/View.h"

#include <QPointer>

void lumbrixFadeOutAndRemove(os::View* view) {
    QPointer<os::View> page(view);
    if (!page)
        return;
    os::animate(0.5, [page] { if (page) page->setAlpha(0); }, [page](bool) {
        if (page)
            page->removeFromSuperview();
    });
}
