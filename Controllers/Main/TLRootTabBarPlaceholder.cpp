/*
 * Builds a tab bar controller with a single blank page, whose title goes on both the page and its
 * tab item.
 */
#include "Controllers/Main/TLRootTabBarPlaceholder.h"

#include "os/ui/TabBarItem.h"
#include "os/ui/ViewController.h"

TLRootTabBarPlaceholder::TLRootTabBarPlaceholder(const QString& tabTitle, QJsonArray splashs, bool hasSplashs)
    : m_splashs(std::move(splashs)), m_hasSplashs(hasSplashs) {
    auto* tab = new os::ViewController;
    tab->setTitle(tabTitle);
    tab->tabBarItem()->setTitle(tabTitle);
    setViewControllers({tab});
}
