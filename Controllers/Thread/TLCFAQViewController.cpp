/*
 * Shows a paged list of threads and the buttons for starting a new one. Each load empties the list
 * and asks for a page from position 0; later pages start at the number of threads held. The reply
 * appends to the list, decides whether the footer stays and reloads the table. The two variants
 * run the same code and differ by the flags in m_generation, tested where behaviour splits. The
 * table, header and footer have to exist before a request goes out, as its reply uses them.
 */
#include "Controllers/Thread/TLCFAQViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLCFAQListViewCell.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLListReply.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Animation.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Font.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/Screen.h"

namespace {

constexpr double kButtonSize = 50;
constexpr double kButtonInset = 20;
constexpr double kFanOutSeconds = 0.2;

const QColor kAccent = os::rgb(255, 114, 0);
const QColor kClosedShadow = os::rgb(150, 220, 187);
const QColor kOpenBackground = os::rgb(189, 194, 198);

os::Button* roundButton(const QString& title, const QColor& background) {
    auto* button = new os::Button();
    button->setTitle(title);
    button->setTitleColor(os::white());
    button->titleLabel()->setFont(os::systemFont(13));
    button->setBackgroundColor(background);
    button->setCornerRadius(kButtonSize / 2);
    return button;
}

}  // namespace

// The values are positional and must follow the order of the struct's fields. The controller keeps
// only a reference to its flags, so they have to outlive it, as these statics do.
const TLCFAQGeneration TLCFAQGeneration::kFirst{true, false, true, true, true, true};
const TLCFAQGeneration TLCFAQGeneration::kSecond{false, true, false, false, false, false};

TLCFAQViewController::TLCFAQViewController(const TLCFAQGeneration& generation, const QString& courseID,
                                           const QString& classRoomID)
    : m_generation(generation), m_courseID(courseID), m_classRoomID(classRoomID) {}

// isCourseList tests whether the course ID is empty, and that picks the request, its parameters
// and the compose page's target. An empty ID here would make the screen act as a classroom list.
TLCFAQViewController* TLCFAQViewController::initWithCourseID(const QString& courseID) {
    return new TLCFAQViewController(TLCFAQGeneration::kFirst, courseID, QString());
}

TLCFAQViewController* TLCFAQViewController::initWithClassRoomID(const QString& classRoomID) {
    return new TLCFAQViewController(TLCFAQGeneration::kFirst, QString(), classRoomID);
}

V9TLCFAQViewController* V9TLCFAQViewController::initWithCourseID(const QString& courseID) {
    return new V9TLCFAQViewController(courseID, QString());
}

V9TLCFAQViewController* V9TLCFAQViewController::initWithClassRoomID(const QString& classRoomID) {
    return new V9TLCFAQViewController(QString(), classRoomID);
}

TLCFAQViewController::~TLCFAQViewController() {
    // The table was given this controller as data source and delegate, so both are cleared in case
    // the table outlives it. The pointer is null when the view was never loaded.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLCFAQViewController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::rgb(246, 246, 246));
    m_tableView = new os::TableView(root->bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    root->addSubview(m_tableView);
    m_questionButton = roundButton(QStringLiteral("提问"), kAccent);
    m_discussionButton = roundButton(QStringLiteral("话题"), os::rgb(255, 170, 0));
    m_postButton = roundButton(QStringLiteral("发布"), kAccent);
    for (os::Button* button : {m_questionButton.data(), m_discussionButton.data(), m_postButton.data()})
        root->addSubview(button);
    // The post button in the bottom right corner; the fanned-out places above it.
    const os::Rect b = root->bounds();
    // In a root of 320 by 568 the post button lies at (250, 498). One step is 50 + 10, so the
    // discussion button is at y 438 and the question button at y 378.
    const os::Rect post(b.width() - kButtonInset - kButtonSize, b.height() - kButtonInset - kButtonSize, kButtonSize,
                        kButtonSize);
    m_postButton->setFrame(post);
    m_questionButton->setFrame(post.offsetBy(0, -2 * (kButtonSize + 10)));
    m_discussionButton->setFrame(post.offsetBy(0, -(kButtonSize + 10)));
    for (os::Button* button : {m_questionButton.data(), m_discussionButton.data(), m_postButton.data()}) {
        button->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleTopMargin);
        button->setHidden(button != m_postButton);
    }
    m_postButton->addTarget([this](os::Control&) { postButtonClick(); }, os::ControlEventTouchUpInside);
    m_questionButton->addTarget([this](os::Control&) { questionButtonClick(); }, os::ControlEventTouchUpInside);
    m_discussionButton->addTarget([this](os::Control&) { discussionButtonClick(); }, os::ControlEventTouchUpInside);
    setView(root);
}

void TLCFAQViewController::viewDidLoad() {
    if (m_generation.titled)
        setTitle(QStringLiteral("问答"));
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(80);
    m_tableView->registerClass<TLCFAQListViewCell>(TLCFAQListViewCell::kIdentifier);
    // Read once here: a later setIsJoined can change what a row tap does, but not this button.
    if (m_generation.postButtonForMembersOnly)
        m_postButton->setHidden(!m_isJoined);

    m_header = new os::RefreshHeader([this] { loadQuestionData(); });
    m_header->stateLabel()->setHidden(true);
    m_header->lastUpdatedLabel()->setHidden(true);
    m_header->attachTo(m_tableView);
    m_footer = new os::LoadMoreFooter([this] { requestQuestionData(); });
    m_footer->stateLabel()->setHidden(true);
    m_footer->setLoadingTextHidden(true);
    m_footer->attachTo(m_tableView);
    m_footer->setHidden(true);
    m_empty = tl_empty_background::attachNoRecordBackground(m_tableView);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Comes last because loading reloads the table and the request uses the header and footer.
    loadQuestionData();
}

void TLCFAQViewController::viewWillAppear(bool) {
    // Returning to the screen closes the menu without animation. The two buttons are hidden here
    // as well because setPostButtonSelected leaves them alone when the variant fans out.
    setPostButtonSelected(false);
    m_questionButton->setHidden(true);
    m_discussionButton->setHidden(true);
}

void TLCFAQViewController::setPostButtonSelected(bool selected) {
    if (!m_postButton)
        return;
    m_postButton->setSelected(selected);
    m_postButton->setBackgroundColor(selected ? kOpenBackground : kAccent);
    // With the fan-out, the closing animation in postButtonClick hides the buttons at its end;
    // hiding them here would make them vanish before they move.
    if (!selected && !m_generation.fansOut) {
        m_questionButton->setHidden(true);
        m_discussionButton->setHidden(true);
    }
}

void TLCFAQViewController::postButtonClick() {
    const bool open = !m_postButton->selected();
    setPostButtonSelected(open);
    QList<QPointer<os::Button>> buttons{m_questionButton, m_discussionButton};
    if (!m_generation.fansOut) {
        for (const auto& button : buttons)
            button->setHidden(!open);
        return;
    }
    const os::Rect post = m_postButton->frame();
    view()->layoutIfNeeded();
    if (open) {
        // The buttons' present frames are the places to reach. They are put on the post button
        // while still hidden, then shown and moved: the question button travels, for instance,
        // from y 498 to y 378.
        QList<os::Rect> targets;
        for (const auto& button : buttons) {
            targets.append(button->frame());
            button->setFrame(post);
            button->setHidden(false);
        }
        os::animate(kFanOutSeconds, [buttons, targets] {
            for (int i = 0; i < buttons.size(); ++i) {
                if (buttons[i])
                    buttons[i]->setFrame(targets[i]);
            }
        });
        return;
    }
    QList<os::Rect> homes;
    for (const auto& button : buttons)
        homes.append(button->frame());
    os::animate(
        kFanOutSeconds,
        [buttons, post] {
            for (const auto& button : buttons) {
                if (button)
                    button->setFrame(post);
            }
        },
        [buttons, homes](bool) {
            // Once collapsed and hidden, the buttons get their fanned-out frames back, since the
            // next opening reads its targets from those frames. Without this both would stay on
            // the post button.
            for (int i = 0; i < buttons.size(); ++i) {
                if (!buttons[i])
                    continue;
                buttons[i]->setHidden(true);
                buttons[i]->setFrame(homes[i]);
            }
        });
}

void TLCFAQViewController::questionButtonClick() {
    os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_Q&A_launchButton"));
    compose(0);
}

void TLCFAQViewController::discussionButtonClick() {
    os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_Q&A_topic"));
    compose(1);
}

void TLCFAQViewController::compose(int publishType) {
    // The second argument is 1 for a course and 0 for a classroom, matching the ID before it;
    // publishType is 0 from the question button and 1 from the discussion button.
    auto* page = new TLAskQuestionController(isCourseList() ? m_courseID : m_classRoomID, isCourseList() ? 1 : 0,
                                             publishType);
    QPointer<TLCFAQViewController> self(this);
    page->setDismissBlock([self] {
        if (self)
            self->loadQuestionData();
    });
    presentViewController(new os::NavigationController(page), true);
}

void TLCFAQViewController::loadQuestionData() {
    // Bumped before the request, so that the new request carries the new number and replies still
    // under way no longer match.
    ++m_loadGeneration;
    m_questions.clear();
    // The table takes its rows from m_questions, so it is reloaded right after the clearing; an
    // index from the old list would be out of range.
    if (m_tableView)
        m_tableView->reloadData();
    requestQuestionData();
}

void TLCFAQViewController::requestQuestionData() {
    if (TLTools::shouldLoginFirstByPresentingView(true)) {
        m_footer->setHidden(true);
        m_header->endRefreshing();
        return;
    }
    TLHUDView::showLoading();
    // The number of threads held is the next start: 0 after a reset, 20 after one full page, 40
    // after two.
    const QVariantMap params{{isCourseList() ? QStringLiteral("courseId") : QStringLiteral("classroomId"),
                              isCourseList() ? m_courseID : m_classRoomID},
                             {QStringLiteral("limit"), QString::number(kPageSize)},
                             {QStringLiteral("start"), QString::number(m_questions.size())},
                             {QStringLiteral("simplify"), QStringLiteral("0")},
                             {QStringLiteral("sort"), QStringLiteral("posted")}};
    QPointer<TLCFAQViewController> self(this);
    const quint64 load = m_loadGeneration;
    auto reply = [self, load](std::optional<QList<std::shared_ptr<TLQuestionData>>> threads, QJsonValue total,
                              std::optional<os::Error> error) {
        if (!self)
            return;
        // A dropped reply leaves the HUD, header and footer alone, as they now belong to the newer
        // load. self is tested first because this line reads through it.
        if (load != self->m_loadGeneration)
            return;
        if (!threads) {
            self->showError(error);
            self->m_footer->setHidden(true);
            self->m_header->endRefreshing();
            return;
        }
        if (self->m_generation.copiesTitles) {
            for (const auto& thread : *threads) {
                // Done before the threads join the list, because a row tap hands these same
                // objects to the thread page. Without a data object the title becomes empty; only
                // a course list fills in a missing targetType.
                if (self->isCourseList()) {
                    thread->courseTitle = self->m_projectData ? self->m_projectData->title : QString();
                    if (thread->targetType.isEmpty())
                        thread->targetType = QStringLiteral("course");
                } else {
                    thread->classroomTitle = self->m_classroomData ? self->m_classroomData->title : QString();
                }
            }
        }
        self->m_questions.append(*threads);
        // Counted after the append: with a total of 45 the footer shows at 20 and 40 threads and
        // hides at 45.
        self->m_footer->setHidden(static_cast<quint64>(self->m_questions.size()) >= TLTotalFromJSON(total));
        self->m_footer->endLoading();
        self->m_header->endRefreshing();
        self->m_tableView->reloadData();
        TLHUDView::dismiss();
    };
    if (isCourseList())
        TLQuestionData::requestCourseQuestionDataWithParams(params, m_courseID, TLConfig::sharedConfig()->userToken(),
                                                            reply);
    else
        TLQuestionData::requestClassroomQuestionDataWithParams(params, m_classRoomID,
                                                               TLConfig::sharedConfig()->userToken(), reply);
}

void TLCFAQViewController::showError(const std::optional<os::Error>& error) {
    TLHUDView::dismiss();
    if (!error)
        return;
    if (m_generation.errorHUD)
        TLHUDView::sharedInstance()->showError(*error);
    else
        TLHUDView::sharedInstance()->showText(error->userInfo().value(QStringLiteral("message")).toString());
}

int TLCFAQViewController::numberOfRowsInSection(os::TableView*, int) { return m_questions.size(); }

os::TableViewCell* TLCFAQViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                               const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLCFAQListViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLCFAQListViewCell::kIdentifier, indexPath));
    cell->setQuestionData(m_questions.at(indexPath.row));
    // Set for each row, both ways, because a reused cell may have been the last one before. When a
    // page is appended, the full reload gives the former last row its line back.
    cell->setIsLastCell(indexPath.row == m_questions.size() - 1);
    return cell;
}

void TLCFAQViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // A copy of the pointer, so the thread stays alive if the callback below empties the list.
    const std::shared_ptr<TLQuestionData> thread = m_questions.at(indexPath.row);
    if (m_generation.pushesThreadPage) {
        if (os::NavigationController* navigation = navigationController())
            navigation->pushViewController(new TLQuestionViewController(thread->targetType, thread), true);
        // Runs in addition to the push, and even without a navigation controller; membership isn't
        // checked on this path.
        if (m_questionListClick)
            m_questionListClick(thread);
        return;
    }
    if (!m_isJoined) {
        TLHUDView::sharedInstance()->showText(QStringLiteral("请先加入学习"));
        return;
    }
    if (m_questionListClick)
        m_questionListClick(thread);
}

void TLCFAQViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    if (!m_scrollToTopOffset)
        return;
    const double drag = scrollView->panGestureRecognizer()->translationInView(view()).y;
    const os::Point offset = scrollView->contentOffset();
    // A downward drag reports false once the content is 45 points past the top; otherwise true is
    // reported as soon as the content has scrolled up. A drag of 60 at offset -50 gives false, -10
    // at offset 5 gives true, and 60 at offset -20 makes no call.
    if (drag > 0 && offset.y <= -45)
        m_scrollToTopOffset(false, offset);
    else if (drag <= 0 && offset.y > 0)
        m_scrollToTopOffset(true, offset);
}
