#pragma once

#include "Models/TLPServiceData.h"

#include <QList>

#include <functional>
#include <memory>

namespace os {
class PanelPresenter;
}

// The bottom panels of the catalogue's pages, shown one at a time in the
// shared modal panel container.
class TLModelPresentViewManager {
public:
    TLModelPresentViewManager() = delete;

    // The container the panels show in (tests look at it).
    static os::PanelPresenter& presenter();

    // The services panel (TLDetailServiceView): from a third of the screen
    // height to the bottom, sliding up; its confirm button hides it.
    static void modelPresentDetailServices(const QList<std::shared_ptr<TLPServiceData>>& services);

    // The "more" menu (TLMorePopView) under the course page's W x 9/16
    // banner, faded in over a clear backdrop. An item tap hides the menu and
    // hands its index to `clickButton` once it is gone; the dismiss block
    // runs at once. A tap on the menu's background or beside it (over the
    // banner) hides the menu too. The dismiss block runs once per menu.
    static void modelPresentMoreFeatureViewClickButton(std::function<void(int index)> clickButton,
                                                       std::function<void()> didDismissCompletion);
};
