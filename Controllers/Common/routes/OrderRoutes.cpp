/*
 * Pushes the order confirmation of a plan or a classroom, made by the installed factories, when
 * navigation, record and factory are all there.
 */
#include "Controllers/Common/routes/OrderRoutes.h"

#include "os/ui/NavigationController.h"

void OrderRoutes::pushPlanOrder(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan,
                                std::shared_ptr<TLCourseInfoData> courseSet) {
    // Only the plan is required; a null courseSet is handed on to the factory.
    if (navigation && plan && installed().makePlanOrder)
        navigation->pushViewController(installed().makePlanOrder(std::move(plan), std::move(courseSet)), true);
}

void OrderRoutes::pushClassroomOrder(os::NavigationController* navigation, std::shared_ptr<TLClassroomData> classroom) {
    if (navigation && classroom && installed().makeClassroomOrder)
        navigation->pushViewController(installed().makeClassroomOrder(std::move(classroom)), true);
}
