#pragma once

#include "os/ui/View.h"  // ViewController.h uses View without including it
#include "os/ui/ViewController.h"

namespace os {
class NavigationController;
}

// Every navigation container lets its top screen decide rotation: the
// three orientation answers of a navigation controller are its top view
// controller's (the container's own when its stack is empty).
namespace UINavigationControllerExtensions {

bool shouldAutorotate(const os::NavigationController& navigation);
unsigned supportedInterfaceOrientations(const os::NavigationController& navigation);
os::InterfaceOrientation preferredInterfaceOrientationForPresentation(const os::NavigationController& navigation);

}  // namespace UINavigationControllerExtensions
