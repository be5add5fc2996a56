/*
 * Runs the table side of a chat screen: it builds the views, feeds rows from the message list,
 * keeps the scroll position sensible and passes composed content on to the delegate. The list and
 * the table change together on the main thread, the list first or within the same update, because
 * the table asks the controller for its row count. Rows are fetched through the data source and
 * sized and configured with the delegate's answers, and both roles fall to the controller itself
 * unless they are replaced. The dragging flag, the loading flag and the input area's state decide
 * whether a scroll moves the table, asks for older messages or closes a panel. viewDidLoad() must
 * have run before the methods that touch the table or the input bar.
 */
#include "ChatKit/QVMessageTableViewController.h"

#include "ChatKit/QVLocationHelper.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "ChatKit/QVPhotographyHelper.h"
#include "ChatKit/QVVoiceRecordHUD.h"
#include "ChatKit/QVVoiceRecordHelper.h"
#include "ChatKit/QVkeyboardControl.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/MenuController.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

// Makes the controller its own delegate and data source, so a subclass's overrides are reached
// through the same pointers as an outside object's. The observer captures `this` and is registered
// with it as owner, which is what lets the destructor remove it. Leaving the foreground cancels a
// recording through it.
QVMessageTableViewController::QVMessageTableViewController()
    : m_alive(std::make_shared<QVMessageTableViewController*>(this)) {
    m_keyboardViewHeight = os::Screen::main().idiom() == os::UserInterfaceIdiom::Pad ? 264 : 216;
    m_delegate = this;
    m_dataSource = this;
    m_resignActiveObserver = int(os::NotificationCenter::defaultCenter().addObserver(
        os::Application::willResignActiveNotification, [this](const os::Notification&) { cancelRecord(); }, this));
}

// Clears the shared pointer first, so a block already queued to the main queue finds null and
// returns. The rest cuts the ways back into this object: observers that captured it, and views
// that have it as delegate or data source and may be destroyed later. The view pointers are tested
// because the view may never have loaded or its parts may be gone already.
QVMessageTableViewController::~QVMessageTableViewController() {
    *m_alive = nullptr;
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (m_messageInputView) {
        // Still registered only if the controller goes away without a viewWillDisappear(), which
        // otherwise removes it and resets the id to 0.
        if (m_contentSizeObserver != 0 && m_messageInputView->inputTextView())
            m_messageInputView->inputTextView()->removeContentSizeObserver(m_contentSizeObserver);
        m_messageInputView->setDelegate(nullptr);
    }
    if (m_messageTableView) {
        m_messageTableView->setDataSource(nullptr);
        m_messageTableView->setDelegate(nullptr);
    }
    if (m_shareMenuView)
        m_shareMenuView->setDelegate(nullptr);
    if (m_emotionManagerView) {
        m_emotionManagerView->setDelegate(nullptr);
        m_emotionManagerView->setDataSource(nullptr);
    }
    m_messages.clear();
}

// View set-up

void QVMessageTableViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_isUserScrolling = false;
    setupTableView();
    setupInputView();
    view()->setBackgroundColor(Qt::white);
    installKeyboardCallbacks();
    QVkeyboardControl::of(m_messageTableView)->setMessageInputBarHeight(float(inputBarHeight()));
    // Set on the class rather than on one view, so it is not limited to this controller's bubbles.
    QVMessageBubbleView::setAppearanceFont(os::systemFont(16));
}

// Builds the table at the back of the view and leaves room under its last row for the input bar,
// 45 points with the default style.
void QVMessageTableViewController::setupTableView() {
    auto* table = new QVMessageTableView(view()->bounds(), os::TableViewStyle::Plain);
    table->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    table->setDataSource(this);
    table->setDelegate(this);
    table->setSeparatorColor(Qt::transparent);
    table->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    m_messageTableView = table;
    // An unanswered question counts as yes here but as no in scrollViewDidScroll(), which is how
    // the header can show without a pull loading anything. With no delegate the header is made as
    // well.
    if (m_delegate == nullptr || m_delegate->shouldLoadMoreMessagesScrollToTop().value_or(true))
        setupLoadMoreHeader();
    view()->insertSubview(table, 0);
    table->addGestureRecognizer(new os::TapGestureRecognizer([this](os::GestureRecognizer&) { tapToHideOtherMenuView(); }));
    setTableViewInsetsWithBottomValue(inputBarHeight());
}

void QVMessageTableViewController::setupLoadMoreHeader() {
    auto* header = new os::View(os::Rect(0, 0, view()->bounds().width(), kLoadMoreHeaderHeight));
    header->setBackgroundColor(m_messageTableView->backgroundColor());
    auto* spinner = new os::ActivityIndicator(os::ActivityIndicatorStyle::Gray);
    // The centre is taken in the header's own coordinates: for a width of 320 and the height of 20
    // it is (160, 10).
    spinner->setCenter(header->bounds().center());
    header->addSubview(spinner);
    m_headerContainerView = header;
    m_loadMoreActivityIndicatorView = spinner;
    m_messageTableView->setTableHeaderView(header);
}

void QVMessageTableViewController::setupInputView() {
    const double height = inputBarHeight();
    const os::Rect bounds = view()->bounds();
    // Places the bar against the bottom edge: in a view 600 high, a 45-point bar starts at 555.
    auto* bar = new QVMessageInputView(os::Rect(0, bounds.height() - height, bounds.width(), height));
    bar->setAllowsSendFace(m_allowsSendFace);
    bar->setAllowsSendVoice(m_allowsSendVoice);
    bar->setAllowsSendMultiMedia(m_allowsSendMultiMedia);
    bar->setMessageInputViewStyle(int(m_inputViewStyle));
    bar->setDelegate(this);
    // The view takes its final size after loading: the bar keeps to the bottom.
    bar->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    view()->addSubview(bar);
    view()->bringSubviewToFront(bar);
    m_messageInputView = bar;
}

void QVMessageTableViewController::setTableViewInsetsWithBottomValue(double bottom) {
    // No top layout guide here: the navigation bar sits outside the view.
    m_messageTableView->setContentInset(os::EdgeInsets{0, 0, bottom, 0});
}

// Pairs with viewWillDisappear(): the pan gesture, the size observer and the editable state are
// set here and undone there, on each appearance.
void QVMessageTableViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    QVkeyboardControl::of(m_messageTableView)->setupPanGestureControlKeyboardHide(m_allowsPanToDismissKeyboard);
    QVMessageTextView* textView = m_messageInputView->inputTextView();
    if (textView == nullptr)
        return;
    // An id of 0 means not observing. The test keeps a second appearance without a disappearance
    // between from registering twice, which would run the growth layout twice per change.
    if (m_contentSizeObserver == 0) {
        m_contentSizeObserver = textView->addContentSizeObserver(
            [this, textView](os::Size, os::Size) { layoutAndAnimateMessageInputTextView(textView); });
    }
    textView->setEditable(true);
}

// Closes an open panel or keyboard area first, then undoes what viewWillAppear() set up. The pan
// control is released with the same flag it was set up with, so the flag should not change while
// the screen is showing.
void QVMessageTableViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    if (m_textViewInputViewType != QVInputViewTypeNormal)
        layoutOtherMenuViewHiden(true);
    QVkeyboardControl::of(m_messageTableView)->disSetupPanGestureControlKeyboardHide(m_allowsPanToDismissKeyboard);
    QVMessageTextView* textView = m_messageInputView->inputTextView();
    if (textView == nullptr)
        return;
    if (m_contentSizeObserver != 0) {
        textView->removeContentSizeObserver(m_contentSizeObserver);
        // Back to 0 so that the next appearance registers again and the destructor does not remove
        // a stale id.
        m_contentSizeObserver = 0;
    }
    textView->setEditable(false);
}

unsigned QVMessageTableViewController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}

os::InterfaceOrientation QVMessageTableViewController::preferredInterfaceOrientationForPresentation() const {
    return os::InterfaceOrientation::Portrait;
}

// Appearance

void QVMessageTableViewController::setLoadingMoreMessage(bool loading) {
    m_loadingMoreMessage = loading;
    if (!m_loadMoreActivityIndicatorView)
        return;
    if (loading)
        m_loadMoreActivityIndicatorView->startAnimating();
    else
        m_loadMoreActivityIndicatorView->stopAnimating();
}

void QVMessageTableViewController::setLoadMoreActivityIndicatorViewStyle(qint64 style) {
    m_loadMoreActivityIndicatorViewStyle = style;
    // The range is tested before the cast to the enum. A value outside it is still stored and
    // returned by the getter, but the spinner keeps the style it had.
    if (m_loadMoreActivityIndicatorView && style >= 0 && style <= qint64(os::ActivityIndicatorStyle::Large))
        m_loadMoreActivityIndicatorView->setStyle(os::ActivityIndicatorStyle(style));
}

void QVMessageTableViewController::setBackgroundColor(const QColor& color) {
    view()->setBackgroundColor(color);
    m_messageTableView->setBackgroundColor(color);
}

// Replaces any earlier image, so images do not stack up. The table is made transparent because the
// image lies behind it; an opaque colour given to setBackgroundColor() afterwards hides the image
// again. New cells take the table's colour and so let it through too.
void QVMessageTableViewController::setBackgroundImage(const os::Image& image) {
    if (m_backgroundImageView)
        m_backgroundImageView->removeFromSuperview();
    auto* imageView = new os::ImageView(image);
    imageView->setFrame(view()->bounds());
    imageView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_messageTableView->setBackgroundColor(Qt::transparent);
    view()->insertSubviewBelow(imageView, m_messageTableView);
    m_backgroundImageView = imageView;
}

// Rows

void QVMessageTableViewController::addMessage(const QVMessagePtr& message) {
    // In place: a copy per message made a long chat's adds quadratic.
    m_messages.append(message);
    // The record is already in the list, so its row is the new size less one: the sixth message
    // gets row 5. Inserting the row before appending would leave the table's count and the list's
    // apart.
    m_messageTableView->insertRowsAtIndexPaths({os::IndexPath::forRow(m_messages.size() - 1, 0)},
                                               os::TableViewRowAnimation::None);
    scrollToBottomAnimated(true);
}

// Takes the record out before the row, so that the table finds the smaller count when it asks. The
// reload then configures the rows again, since those below have moved up: after row 2 of 5 goes,
// the former rows 3 and 4 are 2 and 3.
void QVMessageTableViewController::removeMessageAtIndexPath(const os::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= m_messages.size())
        return;
    m_messages.removeAt(indexPath.row);
    m_messageTableView->deleteRowsAtIndexPaths({indexPath}, os::TableViewRowAnimation::Bottom);
    m_messageTableView->reloadData();
}

// Works in two steps: the index paths are prepared on the data-source queue, and the list and
// table are changed on the main queue. Only the weak pointer, the page and the completion travel
// along, so the controller may be destroyed meanwhile; the page is then dropped and the completion
// is not called.
void QVMessageTableViewController::insertOldMessages(const QList<QVMessagePtr>& oldMessages,
                                                     std::function<void()> completion) {
    if (oldMessages.isEmpty())
        return;
    std::weak_ptr<QVMessageTableViewController*> alive = m_alive;
    exChangeMessageDataSourceQueue([alive, oldMessages, completion = std::move(completion)] {
        QList<os::IndexPath> indexPaths;
        indexPaths.reserve(oldMessages.size());
        for (int row = 0; row < oldMessages.size(); ++row)
            indexPaths.append(os::IndexPath::forRow(row, 0));
        os::mainQueue().async([alive, oldMessages, indexPaths, completion] {
            auto self = alive.lock();
            // Two tests, because the shared pointer can still be held by another block after the
            // destructor has set what it points to to null.
            if (!self || *self == nullptr)
                return;
            QVMessageTableViewController& controller = **self;
            // The join happens here, on main, with the list as it is now:
            // a message added meanwhile stays below the older ones.
            const bool hadRows = !controller.m_messages.isEmpty();
            QVMessageTableView* table = controller.m_messageTableView;
            // Settles pending layout so that the height measured next belongs to the rows as they
            // stand; the offset correction below rests on that difference.
            table->layoutIfNeeded();
            const double heightBefore = table->rectForSection(0).height();
            const bool animations = os::areAnimationsEnabled();
            os::setAnimationsEnabled(false);
            // Only the page's rows are new; the row that was first now has
            // one above it, which may take its time badge away.
            table->beginUpdates();
            // Prepended in place: a page above thousands of rows copies none of them.
            for (auto message = oldMessages.crbegin(); message != oldMessages.crend(); ++message)
                controller.m_messages.prepend(*message);
            table->insertRowsAtIndexPaths(indexPaths, os::TableViewRowAnimation::None);
            if (hadRows)
                table->reloadRowsAtIndexPaths({os::IndexPath::forRow(0, 0)}, os::TableViewRowAnimation::None);
            table->endUpdates();
            // The rows shown stay where they are (the former first row's
            // bubble too, its badge gone): the offset moves down by what the
            // rows grew, before anything is laid out at the old offset.
            const os::Point offset = table->contentOffset();
            // If the section grows from 1000 to 1600 points, an offset of 50 becomes 650, and the
            // same rows stay under the reader's eyes. The jump is not animated, as it is meant to
            // go unseen.
            table->setContentOffset(
                os::Point{offset.x, offset.y + table->rectForSection(0).height() - heightBefore}, false);
            controller.renumberVisibleCells();
            // Puts back the state found earlier rather than simply turning animations on, as a
            // caller may have had them off. It comes before the completion so that the completion
            // runs under the usual setting.
            os::setAnimationsEnabled(animations);
            // Comes last, so nothing here touches the controller after the caller's code has run.
            if (completion)
                completion();
        });
    });
}

// Cells kept across an insertion above them report taps with their rows.
void QVMessageTableViewController::renumberVisibleCells() {
    for (os::TableViewCell* cell : m_messageTableView->visibleCells()) {
        auto* messageCell = qobject_cast<QVMessageTableViewCell*>(cell);
        if (!messageCell)
            continue;
        if (const std::optional<os::IndexPath> path = m_messageTableView->indexPathForCell(cell))
            messageCell->setIndexPath(*path);
    }
}

void QVMessageTableViewController::exChangeMessageDataSourceQueue(std::function<void()> block) {
    os::globalQueue().async(std::move(block));
}

// The block runs without a test that the controller still exists; one that captures it needs its
// own, as the block in insertOldMessages() has.
void QVMessageTableViewController::exMainQueue(std::function<void()> block) {
    os::mainQueue().async(std::move(block));
}

// Scrolling by code is held back only while the user drags and the delegate asks for that. The
// controller's own answer is yes; without a delegate nothing is held back.
bool QVMessageTableViewController::mayScroll() const {
    return !(m_isUserScrolling && m_delegate && m_delegate->shouldPreventScrollToBottomWhileUserScrolling());
}

void QVMessageTableViewController::scrollToBottomAnimated(bool animated) {
    if (!mayScroll())
        return;
    // Counts the table's rows rather than the list's, because the scroll target must be a row the
    // table already has.
    const int rows = m_messageTableView->numberOfRowsInSection(0);
    if (rows == 0)
        return;
    m_messageTableView->scrollToRowAtIndexPath(os::IndexPath::forRow(rows - 1, 0), os::TableViewScrollPosition::Bottom,
                                               animated);
}

void QVMessageTableViewController::scrollToRowAtIndexPath(const os::IndexPath& indexPath,
                                                          os::TableViewScrollPosition position, bool animated) {
    // Only an empty table is caught here; the index path is handed on as given, so the caller must
    // name an existing row.
    if (!mayScroll() || m_messageTableView->numberOfRowsInSection(0) == 0)
        return;
    m_messageTableView->scrollToRowAtIndexPath(indexPath, position, animated);
}

// Gives null for a row outside the list. The cell and height methods dereference the message, so a
// replacement data source has to return one for each row it reports.
QVMessageModelPtr QVMessageTableViewController::messageForRowAtIndexPath(const os::IndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= m_messages.size())
        return nullptr;
    return m_messages.at(indexPath.row);
}

int QVMessageTableViewController::numberOfRowsInSection(os::TableView*, int) {
    return int(m_messages.size());
}

namespace {
bool alwaysTimestamped(const QVMessageModel& message) {
    return message.messageMediaType() == QVMessageMediaTypeTag ||
           message.messageMediaType() == QVMessageMediaTypeNotice;
}
}  // namespace

os::TableViewCell* QVMessageTableViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                       const os::IndexPath& indexPath) {
    const QVMessageModelPtr message = m_dataSource->messageForRowAtIndexPath(indexPath);
    // A cell supplied by the data source skips everything below: no index path, no delegate and no
    // configureCell() call.
    if (os::TableViewCell* own = m_dataSource->cellForRowAtIndexPathTargetMessage(tableView, indexPath, message))
        return own;
    const bool timestamped = displaysTimestamp(*message, indexPath);
    auto* cell = qobject_cast<QVMessageTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (cell == nullptr) {
        cell = new QVMessageTableViewCell(message, timestamped, kCellIdentifier);
        // Set only when a cell is made; the index path and the content are set every time, since a
        // reused cell last showed another row.
        cell->setDelegate(this);
    }
    cell->setIndexPath(indexPath);
    cell->configureCellWithMessage(message, timestamped);
    cell->setBackgroundColor(tableView->backgroundColor());
    if (m_delegate)
        m_delegate->configureCell(cell, indexPath);
    return cell;
}

// Asked for both the row's height and its cell, so the room measured for the badge agrees with
// whether it is shown. The delegate must therefore give the same answer both times. Tag lines and
// notices are settled before it is asked.
bool QVMessageTableViewController::displaysTimestamp(const QVMessageModel& message, const os::IndexPath& indexPath) {
    return alwaysTimestamped(message) || !m_delegate || m_delegate->shouldDisplayTimestampForRowAtIndexPath(indexPath);
}

// The bubble's area a row is sized by is kept with its record until its
// text or the width changes (QVMessageMemo): the rest is arithmetic.
double QVMessageTableViewController::calculateCellHeightWithMessage(const QVMessageModelPtr& message,
                                                                    const os::IndexPath& indexPath) {
    return QVMessageTableViewCell::calculateCellHeightWithMessage(*message, displaysTimestamp(*message, indexPath));
}

std::optional<double> QVMessageTableViewController::heightForRowAtIndexPath(os::TableView* tableView,
                                                                            const os::IndexPath& indexPath) {
    const QVMessageModelPtr message = m_dataSource->messageForRowAtIndexPath(indexPath);
    if (m_delegate) {
        // Tests whether there is an answer, not its size: a height of 0 from the delegate is used
        // as it is.
        if (auto height = m_delegate->heightForRowAtIndexPathTargetMessage(tableView, indexPath, message))
            return height;
    }
    return calculateCellHeightWithMessage(message, indexPath);
}

// Scrolling

void QVMessageTableViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    if (!m_delegate || m_loadingMoreMessage || !m_delegate->shouldLoadMoreMessagesScrollToTop().value_or(false))
        return;
    if (scrollView->contentOffset().y <= -kLoadMoreDistance)
        m_delegate->loadMoreMessagesScrollTotop();
}

// The edit menu is aimed at a bubble that is about to move, so it is closed along with any open
// panel or keyboard area.
void QVMessageTableViewController::scrollViewWillBeginDragging(os::ScrollView*) {
    m_isUserScrolling = true;
    os::MenuController& menu = os::MenuController::shared();
    if (menu.isMenuVisible())
        menu.setMenuVisible(false, true);
    if (m_textViewInputViewType != QVInputViewTypeNormal)
        layoutOtherMenuViewHiden(true);
}

// Cleared when the finger lifts even if the table still glides, so a new message may scroll to the
// bottom during the glide.
void QVMessageTableViewController::scrollViewDidEndDragging(os::ScrollView*, bool) {
    m_isUserScrolling = false;
}

// Cells

bool QVMessageTableViewController::responds(Operation operation) const {
    return operation == Operation::MessageDidTapped;
}

void QVMessageTableViewController::messageDidTappedOnMessage(const QVMessageModelPtr&, const os::IndexPath&,
                                                             QVMessageTableViewCell*) {
    layoutOtherMenuViewHiden(true);
}

// Sending

void QVMessageTableViewController::didSendMessageWithText(const QString& text) {
    if (m_delegate)
        m_delegate->didSendText(text, m_messageSender, QDateTime::currentDateTime());
}

void QVMessageTableViewController::didSendMessageWithPhoto(const os::Image& photo) {
    if (m_delegate)
        m_delegate->didSendPhoto(photo, m_messageSender, QDateTime::currentDateTime());
}

void QVMessageTableViewController::didSendMessageWithVideoConverPhoto(const os::Image& videoConverPhoto,
                                                                      const QString& videoPath) {
    if (m_delegate)
        m_delegate->didSendVideoConverPhoto(videoConverPhoto, videoPath, m_messageSender, QDateTime::currentDateTime());
}

void QVMessageTableViewController::didSendMessageWithVoice(const QString& voicePath, const QString& voiceDuration) {
    if (m_delegate)
        m_delegate->didSendVoice(voicePath, voiceDuration, m_messageSender, QDateTime::currentDateTime());
}

void QVMessageTableViewController::didSendEmotionMessageWithEmotionPath(const QString& emotionPath) {
    if (m_delegate)
        m_delegate->didSendEmotion(emotionPath, m_messageSender, QDateTime::currentDateTime());
}

// The picture is a fixed image looked up by name, not one drawn from the location passed in.
void QVMessageTableViewController::didSendGeolocationsMessageWithGeolocaltions(const QString& geolocations,
                                                                                const QVGeoLocation& location) {
    if (m_delegate)
        m_delegate->didSendGeoLocationsPhoto(os::Image::named(kLocationPhotoName), geolocations, location,
                                             m_messageSender, QDateTime::currentDateTime());
}
