#pragma once

#include "Helpers/DownloadManager/TLCourseDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Models/TLBaseModel.h"
#include "Models/TLChapterData.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TLDownloadBottomView;
class TLLessonDownloadHeadView;

namespace os {
class EmptyStateView;
}

// The chooser of a course's video lessons to cache, titled "缓存课时";
// callers present it inside a navigation container. It offers the
// course's cloud videos under their chapter and unit headings, flags the
// lessons already waiting or cached, and hands the chosen ones to the
// cache lists (appended to what the lists hold when caching, so lessons
// the queue finished meanwhile stay finished) and then to the queue.
class TLLessonDownloadController : public os::ViewController,
                                   protected os::TableViewDataSource,
                                   protected os::TableViewDelegate {
    Q_OBJECT
public:
    explicit TLLessonDownloadController(const QString& courseID);
    static TLLessonDownloadController* initWithCourseID(const QString& courseID) {
        return new TLLessonDownloadController(courseID);
    }

    const QString& courseID() const { return m_courseID; }
    const QString& classroomTitle() const { return m_classroomTitle; }
    // Before the view loads.
    void setClassroomTitle(const QString& title) { m_classroomTitle = title; }

    // The sections of offered lessons and their headings (one per section,
    // same index), or none when no lesson is offered.
    struct Sections {
        QList<QList<std::shared_ptr<TLDownLessonsData>>> lessons;
        QList<std::shared_ptr<TLChapterData>> chapters;
        bool isEmpty = true;
    };
    static std::optional<Sections> filterDataWithData(const QList<std::shared_ptr<TLBaseModel>>& items);
    // Whether the chooser offers the lesson: a cloud video, or a video with
    // no file record whose media address is present and empty; either with
    // its lesson and course identifiers.
    static bool isOffered(const TLDownLessonsData& lesson);

    const std::shared_ptr<TLCourseDownLessonsData>& downLessonData() const { return m_downLessonData; }
    const QList<QList<std::shared_ptr<TLDownLessonsData>>>& lessonDownloadArray() const { return m_lessonDownloadArray; }
    const QList<std::shared_ptr<TLChapterData>>& chapterArray() const { return m_chapterArray; }
    const QList<bool>& isExpand() const { return m_isExpand; }
    bool isEmpty() const { return m_isEmpty; }
    const QList<std::shared_ptr<TLBaseModel>>& downloadingArray() const { return m_downloadingArray; }
    const QList<std::shared_ptr<TLBaseModel>>& alreadyDownloadArray() const { return m_alreadyDownloadArray; }
    TLDownloadBottomView* bottomView() const { return m_bottomView; }
    os::TableView* tableView() const { return m_tableView; }
    os::EmptyStateView* emptyStateView() const { return m_emptyView; }

    // The empty state "暂无可缓存数据" with its image, not yet attached.
    static os::EmptyStateView* makeEmptyStateView();

    // Toggles a section's rows.
    void extendWithSection(int section);
    // Dismisses the chooser, animated, writing nothing.
    void cancelButton();

    void loadView() override;
    void viewDidLoad() override;
    // Portrait only.
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

protected:
    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int section) override;
    std::optional<double> heightForFooterInSection(os::TableView*, int section) override;
    os::View* viewForHeaderInSection(os::TableView*, int section) override;
    os::View* viewForFooterInSection(os::TableView*, int section) override;
    std::optional<os::IndexPath> willSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;

private:
    // Reads this course's waiting and finished lists, then runs `then`.
    void getDownloadingAndAlreadySource(std::function<void()> then);
    void addBottomViewDoCheckAllAndDownload();
    void requestCourseDataCompletion(std::function<void()> completion);
    void checkAll();
    void downloadVideo();
    void expand();
    // Records the chosen lessons (none: nothing is recorded) and returns them.
    QList<std::shared_ptr<TLDownLessonsData>> cacheDownloadCourseDataWithData();
    bool isListed(const TLDownLessonsData& lesson) const;

    QString m_courseID;
    QString m_classroomTitle;
    std::shared_ptr<TLCourseDownLessonsData> m_downLessonData;
    QList<QList<std::shared_ptr<TLDownLessonsData>>> m_lessonDownloadArray;
    QList<std::shared_ptr<TLChapterData>> m_chapterArray;
    QList<bool> m_isExpand;
    bool m_isEmpty = false;
    QList<std::shared_ptr<TLBaseModel>> m_downloadingArray;
    QList<std::shared_ptr<TLBaseModel>> m_alreadyDownloadArray;
    TLDownloadBottomView* m_bottomView = nullptr;
    os::TableView* m_tableView = nullptr;
    os::EmptyStateView* m_emptyView = nullptr;
};
