#include "Controllers/Download/V9TLMyDownloadsViewController.h"

#include "os/ui/TabBarItem.h"

V9TLMyDownloadsViewController::V9TLMyDownloadsViewController()
{
    setTitle(QStringLiteral("课程缓存"));
    tabBarItem()->setTitle(QStringLiteral("缓存"));
    tabBarItem()->setImage(os::Image::named(QStringLiteral("Cache")));
    tabBarItem()->setSelectedImage(os::Image::named(QStringLiteral("Cache_selected")));
}
