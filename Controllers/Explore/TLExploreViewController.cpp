#include "Controllers/Explore/TLExploreViewController.h"

#include "os/ui/TabBarItem.h"

TLExploreViewController::TLExploreViewController()
{
    setTitle(QStringLiteral("课程"));
    tabBarItem()->setTitle(QStringLiteral("课程"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("ExploreIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("ExploreIconSelected")));
}
