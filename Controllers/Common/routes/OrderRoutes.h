#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <functional>
#include <memory>

class TLClassroomData;
class TLCourseInfoData;
class TLCProjectData;

// The order confirmation pages.
struct OrderRoutes : TLPageRouter::Table<OrderRoutes> {
    // The order confirmation of a plan of `courseSet`, or of a classroom.
    std::function<os::ViewController*(std::shared_ptr<TLCProjectData> plan,
                                      std::shared_ptr<TLCourseInfoData> courseSet)>
        makePlanOrder;
    std::function<os::ViewController*(std::shared_ptr<TLClassroomData> classroom)> makeClassroomOrder;

    // Push the confirmation onto `navigation` (animated).
    static void pushPlanOrder(os::NavigationController* navigation, std::shared_ptr<TLCProjectData> plan,
                              std::shared_ptr<TLCourseInfoData> courseSet);
    static void pushClassroomOrder(os::NavigationController* navigation, std::shared_ptr<TLClassroomData> classroom);
};
