/*
 * Shows the drop-down filter menu closed, opened and permanently shown. MenuPage holds the option
 * titles and acts as the menu's data source and delegate, so the menu asks the page for its rows.
 * Each entry creates its own page and changes only the state it is about.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Common/TLDropFliterMenu.h"
#include "os/ui/Animation.h"
#include "os/ui/Color.h"
#include "os/ui/Label.h"

#include <QStringList>

namespace {

// A page under the bar; owns the menu's options and listens to it.
class MenuPage : public os::View, public TLDropFliterMenuDataSource, public TLDropFliterMenuDelegate {
public:
    explicit MenuPage(const QStringList& titles) : os::View(os::Rect(0, 0, 375, 260)), m_titles(titles) {
        setBackgroundColor(os::rgb(246, 246, 246));
        auto* content = new os::Label(os::Rect(15, 60, 345, 40));
        content->setText(QStringLiteral("课程列表"));
        content->setTextColor(os::rgb(113, 119, 125));
        addSubview(content);
        // Added after the content label, so the menu lies above it when open. value(0) gives an
        // empty title for an empty list instead of reading out of range.
        menu = new TLDropFliterMenu(os::Rect(0, 0, 375, 44), titles.value(0));
        addSubview(menu);
        menu->setDataSource(this);
        menu->setDelegate(this);
    }
    int numberOfRowsInMenu() override { return int(m_titles.size()); }
    QString menuTitleForRowAtIndexPath(TLDropFliterMenu*, const os::IndexPath& indexPath) override {
        return m_titles.value(indexPath.item());
    }
    bool respondsToDidSelectRow() const override { return true; }

    TLDropFliterMenu* menu = nullptr;

private:
    QStringList m_titles;
};

// Defined above the entries that use it, because constants in one source file are initialised from
// top to bottom.
const QStringList kOptions{QStringLiteral("全部"), QStringLiteral("直播"), QStringLiteral("录播"),
                           QStringLiteral("免费")};

const bool closedRegistered = gallery::add(QStringLiteral("dropmenu/closed"), [] {
    auto* page = new MenuPage(kOptions);
    page->setFrame(os::Rect(0, 0, 375, 120));
    return gallery::of(page);
});

const bool openRegistered = gallery::add(QStringLiteral("dropmenu/open"), [] {
    auto* page = new MenuPage(kOptions);
    // Must be in force before the menu drops, so that it opens without animation.
    os::AnimationsEnabledScope noAnimations(false);
    page->menu->dropDownMenu();
    return gallery::of(page);
});

const bool alwaysRegistered = gallery::add(QStringLiteral("dropmenu/always-shown"), [] {
    auto* page = new MenuPage({QStringLiteral("最新"), QStringLiteral("最热"), QStringLiteral("推荐")});
    page->setFrame(os::Rect(0, 0, 375, 120));
    page->menu->setAlwaysShowMenu(true);
    return gallery::of(page);
});

}  // namespace
