#pragma once

#include "Controllers/Explore/TLCoursePageContainer.h"
#include "Controllers/Explore/V9TLCIntroViewController.h"
#include "Models/TLCourseData.h"
#include "Models/V9TLClassroomAllData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseAllData.h"
#include "Models/V9TLCourseData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ImageView.h"

#include <QPointer>

#include <memory>

// The course and classroom page of the second screen generation: the
// course's picture over the tabs "简介" and "问答". The page loads the
// course or classroom bundle with the user's token when it loads, and again
// on every "CourseDeleteOut" while it lives; the intro tab shows the bundle.
// It keeps the status-bar style that was current when it was made. Callers
// push it.
class V9TLCourseViewController : public TLCoursePageContainer, private TLCoursePageContainer::Strategy {
    Q_OBJECT
public:
    // Only the course's identifier is read (callers hold either record kind).
    explicit V9TLCourseViewController(std::shared_ptr<TLCourseData> courseData);
    explicit V9TLCourseViewController(std::shared_ptr<V9TLCourseData> courseData);
    // Only the classroom's identifier is read.
    explicit V9TLCourseViewController(std::shared_ptr<V9TLClassroomData> classroomData);
    ~V9TLCourseViewController() override;

    const QString& courseId() const { return m_courseId; }
    // The course the page was opened with (its identifier is what counts).
    const std::shared_ptr<V9TLCourseData>& courseData() const { return m_courseData; }
    const std::shared_ptr<V9TLClassroomData>& classroomData() const { return m_classroomData; }
    const std::shared_ptr<V9TLCourseAllData>& courseAllData() const { return m_courseAllData; }
    const std::shared_ptr<V9TLClassroomAllData>& classroomAllData() const { return m_classroomAllData; }

    // The title of the classroom the course belongs to.
    const QString& classroomTitle() const { return m_classroomTitle; }
    void setClassroomTitle(const QString& classroomTitle) { m_classroomTitle = classroomTitle; }

    // Loads the bundle again (the course page's content).
    void reloadContent();
    // The questions tab for the page's course or classroom (the threads
    // screens make it through the page router; an empty page without them).
    os::ViewController* setupDetailView();
    V9TLCIntroViewController* introViewController() const;

    os::StatusBarStyle preferredStatusBarStyle() const override { return m_statusBarStyle; }
    void viewDidLoad() override;

private:
    QStringList tabTitles() const override;
    os::ViewController* makeTabPage(int index, std::function<void(bool)> scrolled) override;
    os::View* makeBanner(const os::Rect& frame) override;

    void bundleArrived();
    void observeCourseDeleteOut();

    QString m_courseId;
    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
    std::shared_ptr<V9TLCourseAllData> m_courseAllData;
    std::shared_ptr<V9TLClassroomAllData> m_classroomAllData;
    QString m_classroomTitle;
    os::StatusBarStyle m_statusBarStyle;
    QPointer<os::ImageView> m_banner;
    os::NotificationCenter::Token m_courseDeleteObserver = 0;
    quint64 m_requestSerial = 0;
};
