/*
 * Fills a route table with two factories, one for a plan with its course set and one for a
 * classroom, then installs it, so code that opens the confirm page needs the table and not the
 * page's class.
 */
#include "Controllers/Order/OrderRoutes.h"

#include "Controllers/Common/routes/OrderRoutes.h"
#include "Controllers/Order/TLConfirmOrderViewController.h"

void installOrderRoutes() {
    OrderRoutes routes;
    routes.makePlanOrder = [](std::shared_ptr<TLCProjectData> plan,
                              std::shared_ptr<TLCourseInfoData> courseSet) -> os::ViewController* {
        return TLConfirmOrderViewController::initWithProjectData(std::move(plan), std::move(courseSet));
    };
    routes.makeClassroomOrder = [](std::shared_ptr<TLClassroomData> classroom) -> os::ViewController* {
        return TLConfirmOrderViewController::initWithClassroomData(std::move(classroom));
    };
    OrderRoutes::install(std::move(routes));
}
