/*
 * Shows one course's finished and waiting lessons as two pages of a tab pager, with one edit
 * button serving both. The pager is the hub: it asks this object for titles and pages, and reports
 * page changes so that the button's title can follow. The two list controllers are built together
 * when a page is first needed, and share the same course record. Editing state lives in the lists
 * themselves; the button's title is worked out again from it after each toggle or page change.
 */
#include "Controllers/Download/TLHandleDownloadListController.h"

#include "Controllers/Download/TLDownloadStatusController.h"
#include "Controllers/Download/TLDownloadStyle.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

#include <QPointer>

TLHandleDownloadListController::TLHandleDownloadListController(std::shared_ptr<TLCourseData> courseData)
    : m_courseData(std::move(courseData)) {
    setTitle(QStringLiteral("课程缓存"));
}

os::TabPagerController* TLHandleDownloadListController::contentView() {
    // Built on first use and then reused, so viewDidLoad and editButtonClick get the same pager.
    if (m_contentView)
        return m_contentView;
    m_contentView = new os::TabPagerController(this);
    const double screenWidth = os::Screen::main().bounds().width();
    m_contentView->setTitleBarHeight(50);
    m_contentView->setItemWidth(50);
    // The row takes 70 + 70 for the insets and 2 * 50 for the tabs, 240 in all, and the rest
    // becomes the gap. On a 375 wide screen the gap is 135: the tabs span 70 to 120 and 255 to
    // 305, which leaves 70 on the right. A change to the insets or the tab width must change the
    // 240 too.
    m_contentView->setTitleInsets({0, 70, 0, 70});
    // The two tabs at the two ends of the inset row.
    m_contentView->setItemSpacing(screenWidth - 240);
    const QColor titleColor = tl_download_style::secondaryText();
    m_contentView->setTitleColor(titleColor);
    m_contentView->setSelectedTitleColor(titleColor);
    m_contentView->setTitleFont(os::systemFont(15));
    m_contentView->setSelectedTitleFont(os::systemFont(15));
    m_contentView->setUnderlineColor(tl_download_style::accent());
    m_contentView->setUnderlineWidth(45);
    m_contentView->setUnderlineHeight(3);
    m_contentView->setDataSource(this);
    // Held weakly, so a page change reported after this page is gone does nothing.
    QPointer<TLHandleDownloadListController> self(this);
    m_contentView->setPageChangeHandler([self](int index) {
        if (self)
            self->changeRightBarButtonTitle(index);
    });
    return m_contentView;
}

os::Button* TLHandleDownloadListController::editButton() {
    if (m_editButton)
        return m_editButton;
    m_editButton = new os::Button(os::Rect(0, 0, 44, 44));
    m_editButton->setTitle(QStringLiteral("编辑"));
    m_editButton->setTitleColor(tl_download_style::accent());
    m_editButton->addTarget([this](os::Control& sender) { editButtonClick(static_cast<os::Button*>(&sender)); },
                            os::ControlEventTouchUpInside);
    return m_editButton;
}

void TLHandleDownloadListController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QStringLiteral("课程缓存"));
    os::TabPagerController* pager = contentView();
    // The containment order matters: the pager becomes a child first, then its view is added, and
    // didMoveToParentViewController closes the sequence.
    addChildViewController(pager);
    pager->view()->setFrame(view()->bounds());
    pager->view()->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    view()->addSubview(pager->view());
    pager->didMoveToParentViewController(this);
}

void TLHandleDownloadListController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // The edit button's orange title needs a light bar: the downloads tab's
    // bar is orange, and the tab restyles it when it shows again.
    if (navigationController() && navigationController()->navigationBar()) {
        os::NavigationBar* bar = navigationController()->navigationBar();
        bar->setBarTintColor(os::white());
        bar->setTintColor(tl_download_style::accent());
        bar->setTitleColor(tl_download_style::text());
    }
    // The colours above are set at each appearance, the button only once. The flag is set only
    // when a navigation controller exists, so an appearance without one leaves the setup for the
    // next.
    if (!m_barConfigured && navigationController()) {
        m_barConfigured = true;
        customBackItemWithTarget(this, [] {});
    }
}

os::BarButtonItem* TLHandleDownloadListController::customBackItemWithTarget(QObject*, const std::function<void()>&) {
    // The custom view test keeps a repeated call from wrapping the same button in a second item.
    // Neither argument is used.
    if (!navigationItem()->rightBarButtonItem() || navigationItem()->rightBarButtonItem()->customView() != m_editButton)
        navigationItem()->setRightBarButtonItem(new os::BarButtonItem(editButton(), this));
    return navigationItem()->backBarButtonItem();
}

void TLHandleDownloadListController::makeLists() {
    // Both lists are made in one go, so testing one pointer covers both.
    if (m_downloadedVC)
        return;
    m_downloadedVC = TLDownloadStatusController::initWithStatus(1, m_courseData);
    m_downloadingVC = TLDownloadStatusController::initWithStatus(0, m_courseData);
    // Kept for the page's life; the pager takes each over once it shows it.
    m_downloadedVC->setParent(this);
    m_downloadingVC->setParent(this);
}

TLDownloadStatusController* TLHandleDownloadListController::listForPage(int index) {
    makeLists();
    // An index other than 0 means the waiting list; the titles follow the same rule.
    return index == 0 ? m_downloadedVC : m_downloadingVC;
}

QString TLHandleDownloadListController::tabPagerTitleForPage(os::TabPagerController*, int index) {
    return index == 0 ? QStringLiteral("已缓存") : QStringLiteral("缓存中");
}

os::ViewController* TLHandleDownloadListController::tabPagerControllerForPage(os::TabPagerController*, int index) {
    return listForPage(index);
}

void TLHandleDownloadListController::changeRightBarButtonTitle(int index) {
    // Reads the pointers directly instead of through listForPage, so asking for a title creates no
    // lists. A list that does not exist yet counts as not editing.
    TLDownloadStatusController* list = index == 0 ? m_downloadedVC : m_downloadingVC;
    editButton()->setTitle(list && list->isEditting() ? QStringLiteral("取消") : QStringLiteral("编辑"));
    if (index == 1)
        os::UsageStatistics::current().event(QStringLiteral("i_cache_isCaching"));
}

void TLHandleDownloadListController::editButtonClick(os::Button*) {
    os::UsageStatistics::current().event(QStringLiteral("i_myCache_edit"));
    const int index = contentView()->currentPage();
    TLDownloadStatusController* list = listForPage(index);
    // The toggle has to come before the title change, because the title is read back from the
    // list's isEditting().
    list->setIsEditting(!list->isEditting());
    changeRightBarButtonTitle(index);
}
