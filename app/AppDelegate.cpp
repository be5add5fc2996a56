#include "app/AppDelegate.h"

#include "os/ui/Application.h"
#include "os/ui/Window.h"

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

AppDelegate* AppDelegate::current() {
    os::Application* application = os::Application::shared();
    return application ? dynamic_cast<AppDelegate*>(application->delegate()) : nullptr;
}

void AppDelegate::setWindow(std::unique_ptr<os::Window> window) { m_window = std::move(window); }

unsigned AppDelegate::supportedInterfaceOrientationsForWindow(os::Application&, os::Window*) { return m_mask; }
