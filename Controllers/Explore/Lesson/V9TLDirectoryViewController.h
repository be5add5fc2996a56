#pragma once

#include "Models/TLChapterData.h"
#include "Models/TLLessonData.h"
#include "Models/V9TLCourseData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class V9TLCourseViewController;
#include "Controllers/Explore/Lesson/V9TLPopoverActionView.h"

// The lesson directory of the second screen generation, the directory tab
// of its course page. For a course: the chapters and lessons of the older
// mobile API, a cache button over them and an action button on every
// lesson (its homework and exercise popover); a lesson opens by its type.
// For a classroom: the classroom's courses with the user's learn status,
// each opening its course page.
class V9TLDirectoryViewController : public os::ViewController,
                                    private os::TableViewDataSource,
                                    private os::TableViewDelegate {
    Q_OBJECT
public:
    // Below this many free bytes nothing more is cached.
    static constexpr qint64 kMinimumFreeBytes = 200LL * 1024 * 1024;
    static inline const QString kNoSpaceMessage = QStringLiteral("存储空间不足");
    // The free bytes of the folder downloads go to; tests replace it.
    using FreeSpaceQuery = std::function<qint64()>;
    static void setFreeSpaceQuery(FreeSpaceQuery query);
    static qint64 freeDownloadSpace();

    // One section: a chapter heading (none before the first chapter) over
    // its units (TLChapterData) and lessons (TLLessonData).
    struct Section {
        std::shared_ptr<TLChapterData> chapter;
        QList<std::shared_ptr<TLBaseModel>> rows;
    };

    static V9TLDirectoryViewController* initWithCourseId(const QString& courseId, V9TLCourseViewController* coursePage);
    static V9TLDirectoryViewController* initWithClassroomId(const QString& classroomId,
                                                            V9TLCourseViewController* coursePage);

    const QString& courseId() const { return m_courseId; }
    const QString& classroomId() const { return m_classroomId; }
    bool isClassroom() const { return !m_classroomId.isEmpty(); }
    // The title of the classroom the course is learnt through (for the chooser).
    void setClassroomTitle(const QString& title) { m_classroomTitle = title; }
    // Whether the user is a member of the course (a free lesson passes without).
    void setIsJoined(bool joined) { m_isJoined = joined; }

    std::function<void(bool)> scrollToTopOffset;
    // Plays a video or audio lesson on the course page.
    std::function<void(std::shared_ptr<TLLessonData> lesson)> playLesson;

    void reloadDirectory();
    // The cache button: login, free space, then the chooser.
    void cacheButtonClick();
    // A lesson row: login, membership, then the lesson's screen by type.
    void openLesson(const std::shared_ptr<TLLessonData>& lesson);
    // A lesson's action button: its homework and exercise popover.
    void showActions(const std::shared_ptr<TLLessonData>& lesson, os::View* anchor);

    const QList<Section>& sections() const { return m_sections; }
    const QList<std::shared_ptr<V9TLCourseData>>& classroomCourses() const { return m_classroomCourses; }
    const QList<QVariantMap>& learnStatuses() const { return m_learnStatuses; }
    V9TLPopoverActionView* actionView() const { return m_actionView; }
    os::Button* cacheButton() const { return m_cacheButton; }
    os::TableView* tableView() const { return m_tableView; }
    std::optional<os::IndexPath> indexPathOfLesson(const QString& lessonId) const;

    ~V9TLDirectoryViewController() override;
    void loadView() override;
    void viewDidLoad() override;

private:
    V9TLDirectoryViewController() = default;

    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int section) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

    void lessonsArrived(const QList<std::shared_ptr<TLBaseModel>>& items);

    QString m_courseId;
    QString m_classroomId;
    QString m_classroomTitle;
    bool m_isJoined = false;
    QPointer<V9TLCourseViewController> m_coursePage;
    QList<Section> m_sections;
    QList<std::shared_ptr<V9TLCourseData>> m_classroomCourses;
    QList<QVariantMap> m_learnStatuses;
    quint64 m_loadSerial = 0;
    os::NotificationCenter::Token m_loginObserver = 0;
    QPointer<V9TLPopoverActionView> m_actionView;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_cacheButton;
};
