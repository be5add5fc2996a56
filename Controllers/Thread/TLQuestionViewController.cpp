/*
 * Runs the thread page: a table with the question in one section and the replies in the other,
 * above a bar for writing a reply. loadView builds both, viewDidLoad connects them and requests
 * the replies; the list is then replaced when the request answers and grows by a row when a sent
 * reply comes back. Cells report measured heights through blocks that make the table ask again,
 * and heightForRowAtIndexPath reads them from the question cell or a cache by row. The keyboard
 * moves bar and table through m_inputBottom and layoutBar. Request callbacks and cell blocks hold
 * the page weakly, as it may be gone when they run.
 */
#include "Controllers/Thread/TLQuestionViewController.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Animation.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PhotoBrowser.h"
#include "os/ui/Screen.h"

namespace {
// These are table indices and must stay below the count numberOfSectionsInTableView returns.
constexpr int kQuestionSection = 0;
constexpr int kAnswerSection = 1;
}  // namespace

TLQuestionViewController::TLQuestionViewController(const QString& questionType,
                                                   std::shared_ptr<TLQuestionData> question)
    : TLQuestionViewController(true, questionType, std::move(question)) {}

// The bar style is set on a shared object, not on this page's bar, so it outlasts the page unless
// the destructor resets it.
TLQuestionViewController::TLQuestionViewController(bool firstGeneration, const QString& questionType,
                                                   std::shared_ptr<TLQuestionData> question)
    : m_firstGeneration(firstGeneration), m_threadType(questionType), m_questionData(std::move(question)) {
    // The reply bar reads its style when the view loads.
    QVConfigurationHelper::appearance()->setupMessageInputViewStyle(
        QVariantMap{{QVConfigurationHelper::kInputViewBackgroundColorKey, os::rgb(246, 246, 246)}});
}

// Undoes what the page changed outside itself: keyboard avoidance and the shared bar style. Table
// and bar are checked first because they don't exist if the view was never loaded.
TLQuestionViewController::~TLQuestionViewController() {
    os::Keyboard::setAvoidanceEnabled(true);
    QVConfigurationHelper::appearance()->setupMessageInputViewStyle(std::nullopt);
    // The observers capture a bare this, so they have to go before the object does.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (m_tableView) {
        // Table and bar point back to this page and may outlive it, so the links are cut here.
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
    if (m_messageInputView)
        m_messageInputView->setDelegate(nullptr);
}

// A course thread is addressed by its course id; any other thread type is sent as "common" with
// parent "0". Without a question the ids are empty strings.
QVariantMap TLQuestionViewController::replyParameters(const QString& content) const {
    const QString threadId = m_questionData ? m_questionData->questionId : QString();
    if (m_threadType == QLatin1String("course")) {
        return {{QStringLiteral("threadId"), threadId},
                {QStringLiteral("threadType"), QStringLiteral("course")},
                {QStringLiteral("courseId"), m_questionData ? m_questionData->courseId : QString()},
                {QStringLiteral("content"), content}};
    }
    return {{QStringLiteral("threadId"), threadId},
            {QStringLiteral("threadType"), QStringLiteral("common")},
            {QStringLiteral("parentId"), QStringLiteral("0")},
            {QStringLiteral("content"), content}};
}

void TLQuestionViewController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    m_tableView = new os::TableView();
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    root->addSubview(m_tableView);
    // The bar builds its controls when it joins the page: its size and the
    // controls it offers are set before that.
    const os::Rect b = root->bounds();
    // Placed along the bottom edge; the masks below keep it there and let the table take up the
    // change when the root is resized.
    m_messageInputView = new QVMessageInputView(
        os::Rect(0, b.height() - QVMessageInputView::kHeight, b.width(), QVMessageInputView::kHeight));
    m_messageInputView->setAllowsSendFace(false);
    m_messageInputView->setAllowsSendVoice(false);
    m_messageInputView->setAllowsSendMultiMedia(false);
    root->addSubview(m_messageInputView);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_messageInputView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    // layoutBar reads view(), so the root has to be installed before it is called.
    setView(root);
    layoutBar();
}

void TLQuestionViewController::viewDidLoad() {
    // The page moves its bar itself in keyboardWillShowHide; automatic avoidance on top of that
    // would shift things twice. The destructor switches it on again.
    os::Keyboard::setAvoidanceEnabled(false);
    m_messageInputView->setDelegate(this);
    m_messageInputView->inputTextView()->setPlaceHolder(QStringLiteral("回复..."));
    m_messageInputView->inputTextView()->setPlaceHolderTextColor(os::rgb(255, 114, 0));

    // The record's own type picks the wording here, while m_threadType, passed in separately,
    // picks the request parameters. A missing question counts as a topic.
    const bool question = m_questionData && m_questionData->type == QLatin1String("question");
    setTitle(question ? QStringLiteral("问答") : QStringLiteral("话题"));

    m_tableView->setTableHeaderView(new os::View(os::Rect(0, 0, view()->bounds().width(), 0)));
    // Both generations register under one identifier, so makeQuestionCell can dequeue without
    // asking which is in use. Its cast holds because the V9 cell derives from TLQuestionViewCell.
    if (m_firstGeneration)
        m_tableView->registerClass<TLQuestionViewCell>(TLQuestionViewCell::kIdentifier);
    else
        m_tableView->registerClass<V9TLQuestionViewCell>(TLQuestionViewCell::kIdentifier);
    m_tableView->registerClass<TLAnswerViewCell>(TLAnswerViewCell::kIdentifier);
    m_questionAnswersHeight.clear();
    // Connected after the classes are registered, since from here on the table may ask for cells.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    requestQuestionPosts();

    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    // Showing and hiding share a handler because the keyboard's end frame tells it all it needs.
    for (const QString& name : {os::Keyboard::willShowNotification, os::Keyboard::willHideNotification}) {
        center.addObserver(
            name, [this](const os::Notification& n) { keyboardWillShowHide(n.userInfo); }, this);
    }
}

// In a view 667 high with 260 covered, the bar ends at 407 and the table fills the space above the
// bar. The table's height is held at zero or more for views too short for both.
void TLQuestionViewController::layoutBar() {
    const os::Rect b = view()->bounds();
    const double barTop = b.height() - m_inputBottom - QVMessageInputView::kHeight;
    m_messageInputView->setFrame(os::Rect(0, barTop, b.width(), QVMessageInputView::kHeight));
    m_tableView->setFrame(os::Rect(0, 0, b.width(), std::max(0.0, barTop)));
}

// Without a question there is no id to ask for, so neither the request nor the loading sign
// starts.
void TLQuestionViewController::requestQuestionPosts() {
    if (!m_questionData)
        return;
    TLHUDView::showLoading();
    QPointer<TLQuestionViewController> self(this);
    TLQuestionPostData::requestQuestionPostWithParams(
        {{QStringLiteral("type"), m_threadType}}, TLConfig::sharedConfig()->userToken(), m_questionData->questionId,
        [self](std::optional<QList<std::shared_ptr<TLQuestionPostData>>> posts, std::optional<os::Error> error) {
            if (!self)
                return;
            // An answer with neither replies nor an error ends quietly; the list stays as it was.
            // For an error, the first generation shows the error object and the second the message
            // in its userInfo.
            if (error || !posts) {
                TLHUDView::dismiss();
                if (!error)
                    return;
                if (self->m_firstGeneration)
                    TLHUDView::sharedInstance()->showError(*error);
                else
                    TLHUDView::sharedInstance()->showErrorMessage(
                        error->userInfo().value(QStringLiteral("message")).toString());
                return;
            }
            QList<std::shared_ptr<TLQuestionPostData>> answers = *posts;
            // Course replies are turned round before display: an answer of c, b, a is shown as a,
            // b, c. Replies sent from this page are appended at the end in either case.
            if (self->m_threadType == QLatin1String("course"))
                std::reverse(answers.begin(), answers.end());
            // The list has to change before the reload, because the table asks for the new row
            // count during the update.
            self->m_questionAnswers = answers;
            self->m_tableView->beginUpdates();
            self->m_tableView->reloadSections({kAnswerSection}, os::TableViewRowAnimation::Automatic);
            self->m_tableView->endUpdates();
            TLHUDView::dismiss();
        });
}

// The bar is emptied as the reply goes out, without waiting for success; the send callback deals
// with a failure.
void TLQuestionViewController::didSendTextAction(const QString& text) {
    const bool question = m_questionData && m_questionData->type == QLatin1String("question");
    os::UsageStatistics::current().event(question ? QStringLiteral("Q&A_reply") : QStringLiteral("topic_reply"));
    m_messageInputView->inputTextView()->setText(QString());
    os::Keyboard::endEditing(view());
    sendQuestionPostWithContent(text, QStringLiteral("text"));
}

// For "image" the content is an address and is wrapped in an img tag; any other type is sent as
// plain content. The callback keeps the unwrapped content so that it can go back into the bar.
void TLQuestionViewController::sendQuestionPostWithContent(const QString& content, const QString& contentType) {
    const bool image = contentType == QLatin1String("image");
    const QString body = image ? QStringLiteral("<img src=%1>").arg(content) : content;
    QPointer<TLQuestionViewController> self(this);
    TLQuestionPostData::sendQuestionPostWithParams(
        replyParameters(body), TLConfig::sharedConfig()->userToken(),
        [self, content, image](std::shared_ptr<TLQuestionPostData> post, std::optional<os::Error>) {
            if (!self)
                return;
            // Success is judged by the returned post alone.
            if (!post) {
                TLHUDView::sharedInstance()->showErrorMessage(kSendFailedText);
                // The bar was cleared when the reply went out: give the text back.
                QVMessageTextView* bar = self->m_messageInputView ? self->m_messageInputView->inputTextView() : nullptr;
                // Text typed in the meantime is not overwritten, and an image address isn't put
                // into the bar.
                if (!image && bar && bar->text().isEmpty())
                    bar->setText(content);
                return;
            }
            // Both picture fields are filled, so the cell finds the avatar whichever of them it
            // reads.
            if (const auto& user = TLConfig::sharedConfig()->userData()) {
                post->headimgurl = user->mediumAvatar.toString();
                post->classroomHeadImgurl = user->mediumAvatar.toString();
                post->nickname = user->nickname;
            }
            // Appended before the insertion below, as the table's row count must already include
            // the new row.
            self->m_questionAnswers.append(post);
            const int last = self->m_questionAnswers.size() - 1;
            // The former last row had its separator hidden and isn't rebuilt by the insertion, so
            // it is corrected by hand. If it has no cell at the moment, cellForRowAtIndexPath sets
            // the flag when one is made. A first reply has no row before it.
            if (last >= 1) {
                const os::IndexPath former = os::IndexPath::forRow(last - 1, kAnswerSection);
                if (auto* cell = qobject_cast<TLAnswerViewCell*>(self->m_tableView->cellForRowAtIndexPath(former)))
                    cell->setIsLastCell(false);
            }
            const os::IndexPath added = os::IndexPath::forRow(last, kAnswerSection);
            self->m_tableView->insertRowsAtIndexPaths({added}, os::TableViewRowAnimation::Automatic);
            // The row can be scrolled to once it has been inserted, not earlier.
            self->m_tableView->scrollToRowAtIndexPath(added, os::TableViewScrollPosition::Bottom, true);
        });
}

// m_inputBottom is the part of the view the keyboard covers. In a view 667 high a keyboard whose
// top ends at 407 gives 260; one that ends below the view gives a negative number, raised to 0.
void TLQuestionViewController::keyboardWillShowHide(const QVariantMap& userInfo) {
    if (!isViewLoaded())
        return;
    const os::Rect end = os::Rect::fromQt(userInfo.value(os::Keyboard::frameEndKey).toRectF());
    const double duration = userInfo.value(os::Keyboard::animationDurationKey).toDouble();
    // The view need not start where the keyboard's coordinates do, so the frame is converted
    // before it is compared with the view's height.
    const os::Rect inView = view()->convertRectFromView(end, nullptr);
    m_inputBottom = std::max(0.0, view()->bounds().height() - inView.y());
    QPointer<TLQuestionViewController> self(this);
    // Using the keyboard's own duration lets the bar travel along with it.
    os::animate(duration, 0, 0, [self] {
        if (self)
            self->layoutBar();
    });
}

// The blocks are set before the data, because filling the cell can already lead to a height
// report.
TLQuestionViewCell* TLQuestionViewController::makeQuestionCell() {
    auto* cell = static_cast<TLQuestionViewCell*>(m_tableView->dequeueReusableCellWithIdentifier(
        TLQuestionViewCell::kIdentifier, os::IndexPath::forRow(0, kQuestionSection)));
    QPointer<TLQuestionViewController> self(this);
    cell->setEnterCoursePage([self](const QString& identifier) {
        if (self)
            self->openOrigin(identifier);
    });
    // An empty update makes the table ask for heights again without rebuilding the row. The
    // argument is unused since heightForRowAtIndexPath reads the cell's autoHeight.
    cell->setHeightUpdated([self](double) {
        if (!self || !self->m_tableView)
            return;
        self->m_tableView->beginUpdates();
        self->m_tableView->endUpdates();
    });
    cell->setTappedImage([self](const QList<os::ImageView*>& images, int index) {
        if (self)
            self->showPictures(images, index);
    });
    cell->setQuestionData(m_questionData);
    return cell;
}

// The origin page comes from an installed factory. With no factory, no navigation controller or no
// page returned, the tap has no effect.
void TLQuestionViewController::openOrigin(const QString& identifier) {
    const auto& make = ExploreRoutes::installed().makeThreadOrigin;
    os::NavigationController* navigation = navigationController();
    if (!make || !navigation)
        return;
    if (os::ViewController* page = make(m_threadType, identifier, m_firstGeneration))
        navigation->pushViewController(page, true);
}

// A null view still yields a photo, an empty one, so that index keeps pointing at the tapped
// picture.
void TLQuestionViewController::showPictures(const QList<os::ImageView*>& images, int index) {
    QList<os::BrowserPhoto> photos;
    for (os::ImageView* view : images) {
        os::BrowserPhoto photo = os::BrowserPhoto::withImage(view ? view->image() : os::Image());
        photo.url = view ? view->imageURL() : QUrl();
        photos.append(photo);
    }
    os::PhotoBrowserPresenter::current().showPhotos(this, photos, index, false);
}

int TLQuestionViewController::numberOfSectionsInTableView(os::TableView*) { return 2; }

// The question row is there even before any replies have arrived.
int TLQuestionViewController::numberOfRowsInSection(os::TableView*, int section) {
    return section == kQuestionSection ? 1 : m_questionAnswers.size();
}

os::TableViewCell* TLQuestionViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                   const os::IndexPath& indexPath) {
    if (indexPath.section == kQuestionSection) {
        // One question cell is kept for the page instead of being dequeued each time, so its
        // measured height and loaded pictures survive scrolling.
        if (!m_questionCell)
            m_questionCell = makeQuestionCell();
        return m_questionCell;
    }
    auto* cell = static_cast<TLAnswerViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLAnswerViewCell::kIdentifier, indexPath));
    const int row = indexPath.row;
    QPointer<TLQuestionViewController> self(this);
    // Set anew on each request because cells are reused: the block must carry the current row, not
    // the one the cell served before.
    cell->setHeightUpdated([self, row](double height) {
        if (!self || !self->m_tableView)
            return;
        // This ends a loop. A first report of 185 differs from the cached 0, so it is stored and
        // the row reloaded; the reload fills a cell again, which reports 185 once more and stops
        // here.
        if (self->m_questionAnswersHeight.value(row) == height)
            return;
        // Stored before the reload, since the table reads the height from this cache while
        // updating.
        self->m_questionAnswersHeight[row] = height;
        self->m_tableView->beginUpdates();
        self->m_tableView->reloadRowsAtIndexPaths({os::IndexPath::forRow(row, kAnswerSection)},
                                                  os::TableViewRowAnimation::Automatic);
        self->m_tableView->endUpdates();
    });
    cell->setTappedImage([self](const QList<os::ImageView*>& images, int index) {
        if (self)
            self->showPictures(images, index);
    });
    cell->setAnswerData(m_questionAnswers.at(row));
    cell->setIsLastCell(row == m_questionAnswers.size() - 1);
    return cell;
}

// Until the question cell exists its row counts as kNibHeight. A reply not yet measured yields 0
// from the cache and gets the table's default row height; after a report of 185 it gets 185.
std::optional<double> TLQuestionViewController::heightForRowAtIndexPath(os::TableView* tableView,
                                                                       const os::IndexPath& indexPath) {
    if (indexPath.section == kQuestionSection)
        return m_questionCell ? m_questionCell->autoHeight() : TLQuestionViewCell::kNibHeight;
    const double cached = m_questionAnswersHeight.value(indexPath.row);
    return cached > 0 ? cached : tableView->rowHeight();
}

std::optional<double> TLQuestionViewController::heightForFooterInSection(os::TableView*, int section) {
    // The smallest positive height: no footer under the replies.
    return section == kQuestionSection ? kSectionFooterHeight : 0.01;
}

// The grey band separates the question from the replies; its height matches the one given by
// heightForFooterInSection.
os::View* TLQuestionViewController::viewForFooterInSection(os::TableView*, int section) {
    if (section != kQuestionSection)
        return nullptr;
    auto* footer = new os::View(os::Rect(0, 0, 100, kSectionFooterHeight));
    footer->setBackgroundColor(os::rgb(246, 246, 246));
    return footer;
}

// Tapping a row does nothing but put the keyboard away.
void TLQuestionViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath&) {
    os::Keyboard::endEditing(view());
}
