#include "Controllers/Login/TLMLoginViewController.h"

#include "Controllers/Common/TLPageRouter.h"
#include "os/ui/NavigationController.h"

TLMLoginViewController::TLMLoginViewController() { setTitle(QStringLiteral("登录")); }

void TLMLoginViewController::chooseSchoolButtonClick() {
    TLPageRouter::pushSchoolEntry(navigationController());
}
