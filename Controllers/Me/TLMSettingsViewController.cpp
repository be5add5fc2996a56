#include "Controllers/Me/TLMSettingsViewController.h"

#include "os/ui/TabBarItem.h"

TLMSettingsViewController::TLMSettingsViewController()
{
    setTitle(QStringLiteral("设置"));
    tabBarItem()->setTitle(QStringLiteral("设置"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("SetIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("SetIcon")));
}
