#include "Controllers/Explore/V9TLExploreViewController.h"

#include "Helpers/TLConfig.h"
#include "Models/TLSiteData.h"
#include "os/ui/TabBarItem.h"

V9TLExploreViewController::V9TLExploreViewController()
{
    const auto& site = TLConfig::sharedConfig()->siteData();
    setTitle(site ? site->name : QString());
    tabBarItem()->setTitle(QStringLiteral("课程"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("ExploreIcon")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("ExploreIconSelected")));
}
