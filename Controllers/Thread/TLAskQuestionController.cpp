/*
 * Collects a title and a content, posts them as a thread and reports the outcome through the
 * opener's blocks. sendButtonClick checks the title, posts threadParameters() and closes the page
 * only from the success message's callback. The send button's enabled state doubles as the lock
 * against a second post, and both failure paths hand it back. While the page is visible it makes
 * room for the keyboard itself, through keyboardFrameChange and layoutFields.
 */
#include "Controllers/Thread/TLAskQuestionController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Helpers/TLConfig.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Font.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

namespace {
constexpr double kSideInset = 15;
constexpr double kTitleHeight = 50;
}  // namespace

TLAskQuestionController::TLAskQuestionController(const QString& targetID, int publishSource, int publishType)
    : m_targetID(targetID), m_publishSource(publishSource), m_publishType(publishType) {
    setTitle(publishType == 0 ? QStringLiteral("提问题") : QStringLiteral("发话题"));
}

// The keyboard observer's lambda holds a bare `this`, so it has to be removed before the page is
// gone.
TLAskQuestionController::~TLAskQuestionController() { os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this); }

// Read back from the navigation item instead of being kept in a member. There is no button until
// viewDidLoad has put one there, so callers check for null.
os::BarButtonItem* TLAskQuestionController::sendButton() const {
    return const_cast<TLAskQuestionController*>(this)->navigationItem()->rightBarButtonItem();
}

QVariantMap TLAskQuestionController::threadParameters() const {
    const QString type = m_publishType == 0 ? QStringLiteral("question") : QStringLiteral("discussion");
    // The fields exist only after loadView; before that, title and content are sent as empty
    // texts.
    const QString title = m_titleField ? m_titleField->text() : QString();
    const QString content = m_contentView ? m_contentView->text() : QString();
    // The two targets use different keys: a course goes by "courseId" with the thread type
    // "course", a classroom by "targetId" and "targetType" with the thread type "common".
    if (m_publishSource == 1) {
        return {{QStringLiteral("courseId"), m_targetID},
                {QStringLiteral("threadType"), QStringLiteral("course")},
                {QStringLiteral("type"), type},
                {QStringLiteral("content"), content},
                {QStringLiteral("title"), title}};
    }
    if (m_publishSource == 0) {
        return {{QStringLiteral("targetId"), m_targetID},
                {QStringLiteral("targetType"), QStringLiteral("classroom")},
                {QStringLiteral("threadType"), QStringLiteral("common")},
                {QStringLiteral("content"), content},
                {QStringLiteral("type"), type},
                {QStringLiteral("title"), title}};
    }
    return {};
}

void TLAskQuestionController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    m_titleField = new os::TextField();
    m_titleField->setPlaceholder(QStringLiteral("标题"));
    m_titleField->setFont(os::systemFont(16));
    m_titleField->setTextColor(os::rgb(43, 51, 59));
    root->addSubview(m_titleField);
    m_contentView = new os::TextView();
    m_contentView->setPlaceholder(QStringLiteral("请输入内容"));
    m_contentView->setPlaceholderColor(os::rgb(216, 216, 216));
    m_contentView->setFont(os::systemFont(15));
    m_contentView->setTextColor(os::rgb(43, 51, 59));
    root->addSubview(m_contentView);
    m_titleField->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    m_contentView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    setView(root);
    // Needs setView first, because layoutFields measures view().
    layoutFields();
}

void TLAskQuestionController::viewDidLoad() {
    os::TextFieldDelegate fieldDelegate;
    fieldDelegate.shouldReturn = [this] { return textFieldShouldReturn(); };
    m_titleField->setDelegate(std::move(fieldDelegate));
    // Only a presented page gets a cancel button; a pushed one is left through the navigation bar.
    if (presentingViewController()) {
        navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
            QStringLiteral("取消"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { cancelButtonClick(); },
            this));
    }
    navigationItem()->setRightBarButtonItem(new os::BarButtonItem(
        QStringLiteral("发布"), os::BarButtonItem::Style::Plain, [this](os::BarButtonItem*) { sendButtonClick(); }, this));
    os::NotificationCenter::defaultCenter().addObserver(
        os::Keyboard::didChangeFrameNotification,
        [this](const os::Notification& n) { keyboardFrameChange(n.userInfo); }, this);
}

// The setting is shared by the whole app. It is off while this page is visible, as the content
// would otherwise make way for the keyboard twice, and viewWillDisappear turns it on again for the
// other pages.
void TLAskQuestionController::viewWillAppear(bool) { os::Keyboard::setAvoidanceEnabled(false); }

void TLAskQuestionController::viewWillDisappear(bool) { os::Keyboard::setAvoidanceEnabled(true); }

void TLAskQuestionController::layoutFields() {
    const os::Rect b = view()->bounds();
    m_titleField->setFrame(os::Rect(kSideInset, 0, b.width() - 2 * kSideInset, kTitleHeight));
    const double top = kTitleHeight + 1;
    // In a view of 375 by 667 with a keyboard 260 high, the content is 345 wide, starts at 51 and
    // is 667 - 51 - 260 = 356 high. The lower limit of 0 prevents a negative height when the
    // keyboard leaves no room.
    m_contentView->setFrame(
        os::Rect(kSideInset, top, b.width() - 2 * kSideInset, std::max(0.0, b.height() - top - m_contentLayout)));
}

void TLAskQuestionController::keyboardFrameChange(const QVariantMap& userInfo) {
    if (!isViewLoaded())
        return;
    const os::Rect end = os::Rect::fromQt(userInfo.value(os::Keyboard::frameEndKey).toRectF());
    // A keyboard whose end frame starts at or below the view's bottom edge is hidden and takes no
    // space. In a view 667 high, a start at 667 gives 0, while a start at 407 with a height of 260
    // gives 260.
    m_contentLayout = end.y() >= view()->bounds().height() ? 0 : end.height();
    layoutFields();
}

bool TLAskQuestionController::textFieldShouldReturn() {
    // The return key moves on from the title to the content; it does not send the thread.
    m_contentView->becomeFirstResponder();
    return false;
}

void TLAskQuestionController::dismissKeyBoard() {
    if (isViewLoaded())
        os::Keyboard::endEditing(view());
}

void TLAskQuestionController::close(std::function<void()> completion) {
    // A dismissal takes the completion along. A pop is only started, and the completion then runs
    // at once without waiting for the animation; it also runs when there is no navigation
    // controller.
    if (presentingViewController()) {
        dismissViewControllerAnimated(true, std::move(completion));
        return;
    }
    if (os::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    if (completion)
        completion();
}

void TLAskQuestionController::cancelButtonClick() {
    dismissKeyBoard();
    // The block may release this page: keep it before closing.
    std::function<void()> block = m_dismissBlock;
    close([block] {
        if (block)
            block();
    });
}

void TLAskQuestionController::sendButtonClick() {
    os::BarButtonItem* send = sendButton();
    if (send && !send->enabled())
        return;
    // Disabled before the title is checked, so a second tap during the hint or the request ends at
    // the test above.
    if (send)
        send->setEnabled(false);
    QPointer<TLAskQuestionController> self(this);
    // Handed to the HUD with both failure messages. It checks the page first, since the page may
    // be closed while a message is still showing.
    auto enableAgain = [self] {
        if (self && self->sendButton())
            self->sendButton()->setEnabled(true);
    };
    // Only the title is required; an empty content is posted as it is.
    if (m_titleField->text().isEmpty()) {
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("标题不能为空"), enableAgain);
        return;
    }
    TLQuestionData::askQuestionWithParams(
        threadParameters(), TLConfig::sharedConfig()->userToken(),
        [self, enableAgain](QString threadId, std::optional<os::Error> error) {
            if (!self)
                return;
            if (error) {
                TLHUDView::sharedInstance()->showError(*error, enableAgain);
                return;
            }
            // The button stays disabled after a success, because the page closes next and must not
            // post the same thread again.
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("发布成功"), [self, threadId] {
                if (!self)
                    return;
                self->dismissKeyBoard();
                const QVariantMap result{{QStringLiteral("threadId"), threadId},
                                         {QStringLiteral("title"), self->m_titleField->text()},
                                         {QStringLiteral("content"), self->m_contentView->text()}};
                // The blocks and the result are copied out before closing. Closing may release the
                // page, so the completion uses these copies and not `self`.
                std::function<void()> dismissBlock = self->m_dismissBlock;
                std::function<void(const QVariantMap&)> sendSuccess = self->m_sendSuccess;
                self->close([dismissBlock, sendSuccess, result] {
                    if (dismissBlock)
                        dismissBlock();
                    if (sendSuccess)
                        sendSuccess(result);
                });
            });
        });
}
