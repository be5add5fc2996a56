#pragma once

#include "os/ui/Button.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TLClassroomData;
class TLCProjectData;
class TLQuestionData;

// What the two screen generations' thread lists do differently.
struct TLCFAQGeneration {
    // The screen title "问答".
    bool titled;
    // The post button is hidden for non-members (decided when the view loads).
    bool postButtonForMembersOnly;
    // The question and discussion buttons fan out of the post button in 0.2 s.
    bool fansOut;
    // Loaded threads get the plan's or classroom's title (and the kind "course").
    bool copiesTitles;
    // Errors show as the error HUD (else as a text HUD of the error's "message").
    bool errorHUD;
    // A row tap pushes the thread page itself (else members only run questionListClick).
    bool pushesThreadPage;

    static const TLCFAQGeneration kFirst;
    static const TLCFAQGeneration kSecond;
};

// The question and discussion threads of one course or classroom, in pages
// of 20 in the server's "posted" order, with pull-to-refresh, an automatic
// footer, the post button that opens the compose page, and the thread page
// on a row tap. The first generation's screen; V9TLCFAQViewController is the
// second's, the same list with TLCFAQGeneration::kSecond.
//
// Each load (the first page, a pull, the compose page's closing) is a new
// generation of requests: a reply to an earlier one is dropped, so a page
// that was under way never lands in the new list.
class TLCFAQViewController : public os::ViewController,
                             public os::TableViewDataSource,
                             public os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    // A flag (YES: the content may rise over the host's header) and the offset.
    using ScrollBlock = std::function<void(bool, os::Point)>;
    using ClickBlock = std::function<void(std::shared_ptr<TLQuestionData>)>;

    // A list of a course (plan) or of a classroom.
    static TLCFAQViewController* initWithCourseID(const QString& courseID);
    static TLCFAQViewController* initWithClassRoomID(const QString& classRoomID);
    ~TLCFAQViewController() override;

    const TLCFAQGeneration& generation() const { return m_generation; }
    const QString& courseID() const { return m_courseID; }
    const QString& classRoomID() const { return m_classRoomID; }
    bool isCourseList() const { return !m_courseID.isEmpty(); }

    void setProjectData(std::shared_ptr<TLCProjectData> projectData) { m_projectData = std::move(projectData); }
    void setClassroomData(std::shared_ptr<TLClassroomData> classroomData) { m_classroomData = std::move(classroomData); }
    bool isJoined() const { return m_isJoined; }
    void setIsJoined(bool isJoined) { m_isJoined = isJoined; }
    void setScrollToTopOffset(ScrollBlock block) { m_scrollToTopOffset = std::move(block); }
    void setQuestionListClick(ClickBlock block) { m_questionListClick = std::move(block); }
    const ClickBlock& questionListClick() const { return m_questionListClick; }

    const QList<std::shared_ptr<TLQuestionData>>& questions() const { return m_questions; }
    os::TableView* tableView() const { return m_tableView; }
    os::Button* postButton() const { return m_postButton; }
    os::Button* questionButton() const { return m_questionButton; }
    os::Button* discussionButton() const { return m_discussionButton; }
    os::RefreshHeader* header() const { return m_header; }
    os::LoadMoreFooter* footer() const { return m_footer; }
    os::EmptyStateView* emptyState() const { return m_empty; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Discards the loaded threads and requests the first page.
    void loadQuestionData();
    // Requests the next page.
    void requestQuestionData();

    void postButtonClick();
    void questionButtonClick();
    void discussionButtonClick();

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

protected:
    TLCFAQViewController(const TLCFAQGeneration& generation, const QString& courseID, const QString& classRoomID);

private:
    void compose(int publishType);
    void setPostButtonSelected(bool selected);
    void showError(const std::optional<os::Error>& error);

    const TLCFAQGeneration& m_generation;
    QString m_courseID;
    QString m_classRoomID;
    std::shared_ptr<TLCProjectData> m_projectData;
    std::shared_ptr<TLClassroomData> m_classroomData;
    bool m_isJoined = false;
    ScrollBlock m_scrollToTopOffset;
    ClickBlock m_questionListClick;
    QList<std::shared_ptr<TLQuestionData>> m_questions;
    // Bumped by every load; replies of an earlier load are dropped.
    quint64 m_loadGeneration = 0;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_postButton;
    QPointer<os::Button> m_questionButton;
    QPointer<os::Button> m_discussionButton;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::LoadMoreFooter> m_footer;
    QPointer<os::EmptyStateView> m_empty;
};

// The second screen generation's thread list: no title, no copied titles,
// the post button and thread opening for members only.
class V9TLCFAQViewController : public TLCFAQViewController {
    Q_OBJECT
public:
    static V9TLCFAQViewController* initWithCourseID(const QString& courseID);
    static V9TLCFAQViewController* initWithClassRoomID(const QString& classRoomID);

private:
    V9TLCFAQViewController(const QString& courseID, const QString& classRoomID)
        : TLCFAQViewController(TLCFAQGeneration::kSecond, courseID, classRoomID) {}
};
