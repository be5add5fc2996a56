#pragma once

#include "Models/TLCourseData.h"
#include "os/ui/TabPagerController.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>

class TLDownloadStatusController;

namespace os {
class BarButtonItem;
class Button;
}  // namespace os

// A course's cache page, titled "课程缓存": a pager of the finished list
// ("已缓存") and the waiting list ("缓存中"), and an edit button for the
// current page's list; each page keeps its own editing state.
class TLHandleDownloadListController : public os::ViewController, protected os::TabPagerDataSource {
    Q_OBJECT
public:
    explicit TLHandleDownloadListController(std::shared_ptr<TLCourseData> courseData);
    static TLHandleDownloadListController* initWtithCourseData(std::shared_ptr<TLCourseData> courseData) {
        return new TLHandleDownloadListController(std::move(courseData));
    }

    const std::shared_ptr<TLCourseData>& courseData() const { return m_courseData; }
    // Null until the pager first asks for a page.
    TLDownloadStatusController* downloadedVC() const { return m_downloadedVC; }
    TLDownloadStatusController* downloadingVC() const { return m_downloadingVC; }
    os::TabPagerController* contentView();
    os::Button* editButton();

    void editButtonClick(os::Button* button);
    // "取消" while the page's list is editing, "编辑" otherwise.
    void changeRightBarButtonTitle(int index);
    // Puts the edit button on the right of the bar and returns the bar's own back item.
    os::BarButtonItem* customBackItemWithTarget(QObject* target, const std::function<void()>& action);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Portrait only.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

protected:
    int numberOfPagesInTabPager(os::TabPagerController*) override { return 2; }
    QString tabPagerTitleForPage(os::TabPagerController*, int index) override;
    os::ViewController* tabPagerControllerForPage(os::TabPagerController*, int index) override;

private:
    void makeLists();
    TLDownloadStatusController* listForPage(int index);

    std::shared_ptr<TLCourseData> m_courseData;
    TLDownloadStatusController* m_downloadedVC = nullptr;
    TLDownloadStatusController* m_downloadingVC = nullptr;
    os::TabPagerController* m_contentView = nullptr;
    os::Button* m_editButton = nullptr;
    bool m_barConfigured = false;
};
