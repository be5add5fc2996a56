#include "Helpers/TLTools.h"

#include "Helpers/TLConfig.h"

bool TLTools::shouldLoginFirstByPresentingView(bool present) {
    (void)present;  // the login screen is not built yet: nothing to present
    TLConfig* config = TLConfig::sharedConfig();
    const bool loggedIn = !config->userToken().isEmpty() && config->userData() != nullptr;
    return !loggedIn;
}
