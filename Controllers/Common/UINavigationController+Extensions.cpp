/*
 * Answers a navigation container's rotation questions by asking its top view controller, so the
 * answers change as pages are pushed and popped.
 */
#include "Controllers/Common/UINavigationController+Extensions.h"

#include "os/ui/NavigationController.h"

namespace UINavigationControllerExtensions {

bool shouldAutorotate(const os::NavigationController& navigation) {
    if (const os::ViewController* top = navigation.topViewController())
        return top->shouldAutorotate();
    // The qualified name calls the base class version without virtual dispatch, so an override in
    // NavigationController is not entered from here; the two functions below fall back the same
    // way.
    return navigation.os::ViewController::shouldAutorotate();
}

unsigned supportedInterfaceOrientations(const os::NavigationController& navigation) {
    if (const os::ViewController* top = navigation.topViewController())
        return top->supportedInterfaceOrientations();
    return navigation.os::ViewController::supportedInterfaceOrientations();
}

os::InterfaceOrientation preferredInterfaceOrientationForPresentation(const os::NavigationController& navigation) {
    if (const os::ViewController* top = navigation.topViewController())
        return top->preferredInterfaceOrientationForPresentation();
    return navigation.os::ViewController::preferredInterfaceOrientationForPresentation();
}

}  // namespace UINavigationControllerExtensions
