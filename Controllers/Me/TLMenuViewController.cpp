#include "Controllers/Me/TLMenuViewController.h"

#include "os/ui/TabBarItem.h"

TLMenuViewController::TLMenuViewController()
{
    setTitle(QStringLiteral("TLMenuViewController"));
    tabBarItem()->setTitle(QStringLiteral("我的"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("MeIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("MeIconSelected")));
}
