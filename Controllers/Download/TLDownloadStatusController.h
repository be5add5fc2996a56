#pragma once

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Models/TLBaseModel.h"
#include "Models/TLCourseData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/IndexPath.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace os {
class Button;
class View;
}  // namespace os

// One course's lessons in one of the user's cache lists: the finished
// list (status 1: sizes on disk, a tap plays the lesson unless the
// membership expired) or the waiting list (status 0: each row's download
// button pauses or resumes it; opening it while the queue is idle hands
// the stored lessons back to the queue). Editing picks rows to delete.
// Reloads on "downloadOK".
class TLDownloadStatusController : public os::ViewController,
                                   protected os::TableViewDataSource,
                                   protected os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kBottomBarHeight = 50;

    TLDownloadStatusController(unsigned status, std::shared_ptr<TLCourseData> courseData);
    ~TLDownloadStatusController() override;
    static TLDownloadStatusController* initWithStatus(unsigned status, std::shared_ptr<TLCourseData> courseData) {
        return new TLDownloadStatusController(status, std::move(courseData));
    }

    unsigned status() const { return m_status; }
    const std::shared_ptr<TLCourseData>& courseData() const { return m_courseData; }
    const QString& dataSourceKey() const { return m_dataSourceKey; }
    // The course's list: the course record, then the lessons (row r shows element r + 1).
    const QList<std::shared_ptr<TLBaseModel>>& dataSourceArray() const { return m_dataSourceArray; }
    const QList<os::IndexPath>& deleteArray() const { return m_deleteArray; }
    int deleteCount() const { return m_deleteCount; }
    bool isCheckAll() const { return m_isCheckAll; }
    qint64 deadline() const { return m_deadline; }
    // Whether the first load has been applied.
    bool isLoaded() const { return m_loaded; }

    bool isEditting() const { return m_isEditting; }
    void setIsEditting(bool editing);
    void setDeleteCount(int count);
    void setIsCheckAll(bool checkAll);

    // Reloads the list; `completion` runs (on the main thread) before the new
    // list is shown.
    void updateDataSource(std::function<void()> completion = {});
    void receiveNewFile();
    // The finished lessons by ascending number; equal numbers keep their order.
    static QList<std::shared_ptr<TLBaseModel>> downloadedSort(QList<std::shared_ptr<TLBaseModel>> list);

    void checkAllButtonClick(os::Button* button);
    // Asks "是否要删除"; "删除" runs deleteData().
    void deleteButtonClick(os::Button* button);
    void deleteData();

    os::TableView* tableView() const { return m_tableView; }
    os::Button* checkAllButton() const { return m_checkAllButton; }
    os::Button* deleteButton() const { return m_deleteButton; }
    os::View* bottomView() const { return m_bottomView; }
    // The bottom bar's offset from the bottom edge: 0 while editing, -50 otherwise.
    double bottomViewBottomLayout() const { return m_bottomLayout; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    // Portrait only.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

protected:
    int numberOfRowsInSection(os::TableView*, int) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    void requesetCourseDeadline();
    void configTableView();
    void getDataSource();
    void requeue();
    void layoutBottomBar();

    unsigned m_status = 0;
    std::shared_ptr<TLCourseData> m_courseData;
    QString m_dataSourceKey;
    QList<std::shared_ptr<TLBaseModel>> m_dataSourceArray;
    QList<os::IndexPath> m_deleteArray;
    int m_deleteCount = 0;
    bool m_isEditting = false;
    bool m_isCheckAll = false;
    bool m_loaded = false;
    qint64 m_deadline = 0;
    double m_bottomLayout = -kBottomBarHeight;
    os::TableView* m_tableView = nullptr;
    os::View* m_bottomView = nullptr;
    os::Button* m_checkAllButton = nullptr;
    os::Button* m_deleteButton = nullptr;
    os::NotificationCenter::Token m_downloadOK{};
};
