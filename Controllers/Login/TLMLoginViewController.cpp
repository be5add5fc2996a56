#include "Controllers/Login/TLMLoginViewController.h"

#include "Controllers/Enter/TLEnterViewController.h"
#include "os/ui/NavigationController.h"

TLMLoginViewController::TLMLoginViewController() { setTitle(QStringLiteral("登录")); }

void TLMLoginViewController::chooseSchoolButtonClick() {
    if (os::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TLEnterViewController, true);
}
