#include "Controllers/Common/TLModelPresentViewManager.h"

#include "Controllers/Common/TLDetailServiceView.h"
#include "Controllers/Common/TLMorePopView.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/Screen.h"

#include <QPointer>

#include <optional>

os::PanelPresenter& TLModelPresentViewManager::presenter() {
    static os::PanelPresenter* shared = new os::PanelPresenter;
    return *shared;
}

void TLModelPresentViewManager::modelPresentDetailServices(const QList<std::shared_ptr<TLPServiceData>>& services) {
    const os::Rect screen = os::Screen::main().bounds();
    auto* panel = new TLDetailServiceView(
        os::Rect(0, screen.height() / 3, screen.width(), screen.height() * 2 / 3));
    panel->setServices(services);
    panel->clickConfirm = [] { presenter().dismiss(true); };
    os::PanelOptions options;
    options.style = os::PanelStyle::SlideUp;
    presenter().present(panel, options);
}

void TLModelPresentViewManager::modelPresentMoreFeatureViewClickButton(std::function<void(int index)> clickButton,
                                                                       std::function<void()> didDismissCompletion) {
    const os::Rect screen = os::Screen::main().bounds();
    const double bannerHeight = screen.width() * 9 / 16;
    auto* menu = new TLMorePopView(os::Rect(0, bannerHeight - 1, screen.width(), screen.height() - bannerHeight + 1));

    // What ends this menu: the index tapped (handed over once the menu is
    // gone) and whether the dismiss block ran already.
    struct Ending {
        std::optional<int> index;
        bool dismissReported = false;
    };
    auto ending = std::make_shared<Ending>();
    auto reportDismiss = [ending, didDismissCompletion] {
        if (ending->dismissReported)
            return;
        ending->dismissReported = true;
        if (didDismissCompletion)
            didDismissCompletion();
    };

    menu->clickButton = [ending, reportDismiss](int index) {
        ending->index = index;
        presenter().dismiss(true);
        reportDismiss();
    };
    menu->clickBgView = [reportDismiss] {
        presenter().dismiss(true);
        reportDismiss();
    };

    os::PanelOptions options;
    options.style = os::PanelStyle::Fade;
    options.backdrop = os::PanelBackdrop::Clear;
    QPointer<TLMorePopView> shown(menu);
    options.backdropTapped = [shown, reportDismiss] {
        if (shown)
            shown->startDismissAnimation();
        reportDismiss();
    };
    presenter().present(menu, options, [ending, reportDismiss, clickButton] {
        reportDismiss();
        if (ending->index && clickButton)
            clickButton(*ending->index);
    });
}
