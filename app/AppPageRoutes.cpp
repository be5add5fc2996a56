/*
 * Calls the route installers of the feature folders one after another, so that a single call makes
 * their pages reachable from one another. installAppScreenHooks makes that call as its last step;
 * the installer of a new feature has to be added to this list to run with the others.
 */
#include "app/AppPageRoutes.h"

#include "Controllers/Chat/ChatRoutes.h"
#include "Controllers/Enter/EnterRoutes.h"
#include "Controllers/Exam/ExamRoutes.h"
#include "Controllers/Explore/ExploreRoutes.h"
#include "Controllers/Intro/IntroRoutes.h"
#include "Controllers/Live/LiveRoutes.h"
#include "Controllers/Live/LumbrixRoutes.h"
#include "Controllers/Login/LoginRoutes.h"
#include "Controllers/Order/OrderRoutes.h"
#include "Controllers/Pay/PayRoutes.h"
#include "Controllers/Thread/ThreadRoutes.h"

void installAppPageRoutes() {
    installChatRoutes();
    installEnterRoutes();
    installExamRoutes();
    installExploreRoutes();
    installIntroRoutes();
    installLiveRoutes();
    installLumbrixRoutes();
    installLoginRoutes();
    installOrderRoutes();
    installPayRoutes();
    installThreadRoutes();
}
