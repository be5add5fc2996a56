#include "Controllers/Me/V9TLMenuViewController.h"

#include "os/ui/TabBarItem.h"

V9TLMenuViewController::V9TLMenuViewController()
{
    setTitle(QStringLiteral("V9TLMenuViewController"));
    tabBarItem()->setTitle(QStringLiteral("我"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("MeIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("MeIconSelected")));
}
