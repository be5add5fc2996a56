/*
 * Collects a star rating and a text for one course and posts them as a review. loadView builds the
 * form, and the publish button leads to postReviewButtonClicked, which checks the input and sends
 * it with the user's token. A successful post ends in backButton, the same exit that the close
 * item uses. A failed one leaves the form open with its content.
 */
#include "Controllers/Explore/TLPostReviewViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Models/TLReviewsData.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

namespace {
// The page's root: a touch that ends on it gives the keyboard up.
class PostReviewRootView : public os::View {
public:
    using os::View::View;
    // May stay unset; the root then handles touches like a plain view.
    std::function<void()> touchEnded;
    void touchesEnded(const std::vector<os::Touch>& touches) override {
        os::View::touchesEnded(touches);
        if (touchEnded)
            touchEnded();
    }
};
}  // namespace

TLPostReviewViewController* TLPostReviewViewController::initWithCourseId(const QString& courseId) {
    // The id is stored before the view loads and is used only when the review is posted. The
    // caller receives the new page as a raw pointer.
    auto* page = new TLPostReviewViewController;
    page->m_courseId = courseId;
    return page;
}

TLPostReviewViewController::~TLPostReviewViewController() {
    // Gives the keyboard up if the page goes while the text is being edited. The check covers a
    // page whose view was never loaded.
    if (m_reviewTextView)
        m_reviewTextView->resignFirstResponder();
}

void TLPostReviewViewController::loadView() {
    auto* root = new PostReviewRootView(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    const double width = root->bounds().width();
    // Positions are fixed and run from top to bottom: title 20 to 40, stars 50 to 76, text 90 to
    // 270, button 290 to 334. Changing one height means moving everything below it.
    m_titleLabel = new os::Label(os::Rect(15, 20, width - 30, 20));
    m_titleLabel->setText(QStringLiteral("为课程打分"));
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_rateStarView = new os::StarRatingView(os::Rect(15, 50, 140, 26));
    m_rateStarView->setEditable(true);
    m_reviewTextView = new os::TextView(os::Rect(15, 90, width - 30, 180));
    m_reviewTextView->setFont(os::systemFont(14));
    m_reviewTextView->setPlaceholder(QStringLiteral("写下你对课程的评价"));
    m_postButton = new os::Button(os::Rect(15, 290, width - 30, 44));
    m_postButton->setTitle(QStringLiteral("发布"));
    m_postButton->setTitleColor(os::white());
    m_postButton->setBackgroundColor(os::rgb(255, 114, 0));
    m_postButton->setCornerRadius(4);
    QPointer<TLPostReviewViewController> self(this);
    m_postButton->addTarget(
        [self](os::Control&) {
            if (self)
                self->postReviewButtonClicked();
        },
        os::ControlEventTouchUpInside);
    // The root view is a separate object from the page, so the handler checks that the page and
    // its text view still exist.
    root->touchEnded = [self] {
        if (self && self->m_reviewTextView)
            self->m_reviewTextView->resignFirstResponder();
    };
    for (os::View* view : std::initializer_list<os::View*>{m_titleLabel, m_rateStarView, m_reviewTextView, m_postButton})
        root->addSubview(view);
    setView(root);
}

void TLPostReviewViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QStringLiteral("评价"));
    m_reviewTextView->setText(QString());
    m_reviewTextView->setTextContainerInset(os::EdgeInsets{15, 15, 15, 15});
    m_reviewTextView->setBorderWidth(0.5);
    m_reviewTextView->setBorderColor(os::rgb(216, 216, 216));
    QPointer<TLPostReviewViewController> self(this);
    // AlwaysOriginal keeps the icon's own colours, which the bar's tint would otherwise replace.
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        os::Image::named(QStringLiteral("close")).withRenderingMode(os::Image::RenderingMode::AlwaysOriginal),
        os::BarButtonItem::Style::Plain,
        [self](os::BarButtonItem*) {
            if (self)
                self->backButton();
        },
        this));
}

void TLPostReviewViewController::viewDidAppear(bool animated) {
    os::ViewController::viewDidAppear(animated);
    // Done on appearance rather than at load, because a view can take the keyboard only once it is
    // in a window.
    m_reviewTextView->becomeFirstResponder();
}

void TLPostReviewViewController::postReviewButtonClicked() {
    // Trimmed first, so a text of nothing but spaces or line breaks counts as empty and is refused
    // below.
    const QString text = m_reviewTextView->text().trimmed();
    const double stars = m_rateStarView->rating();
    if (stars <= 0 || text.isEmpty()) {
        TLHUDView::sharedInstance()->showText(QStringLiteral("打分或评价不能为空"));
        return;
    }
    // The rating is sent as a whole number, with any fraction cut off: 4.5 goes out as 4.
    const QVariantMap param{{QStringLiteral("rating"), int(stars)}, {QStringLiteral("content"), text}};
    QPointer<TLPostReviewViewController> self(this);
    TLReviewsData::postCourseReviewByCourseId(
        m_courseId, param, TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<TLReviewsData> review, std::optional<os::Error> error) {
            if (!self)
                return;
            if (review) {
                // The page closes only when the message's callback runs, so the user can read it
                // first. By then the page may have been closed by hand, hence the second check.
                TLHUDView::sharedInstance()->showText(QStringLiteral("发布成功"), [self] {
                    if (self)
                        self->backButton();
                });
            } else if (error) {
                TLHUDView::sharedInstance()->showError(*error);
            }
        });
}

void TLPostReviewViewController::backButton() {
    // Copied to a local first, since leaving the page may destroy it and the member with it. After
    // the dismissal, only this copy is used.
    std::function<void()> dismissBlock = m_dismissBlock;
    os::NavigationController* navigation = navigationController();
    // A presented navigation controller is dismissed whole, however many pages it holds; popping
    // is left for a stack that was not presented.
    if (navigation && navigation->presentingViewController())
        navigation->dismissViewControllerAnimated(true);
    else if (presentingViewController())
        dismissViewControllerAnimated(true);
    else if (navigation)
        navigation->popViewControllerAnimated(true);
    // Runs after closing without a post as well, so it tells the receiver that the page was left,
    // not that a review exists.
    if (dismissBlock)
        dismissBlock();
}

unsigned TLPostReviewViewController::supportedInterfaceOrientations() const {
    return os::InterfaceOrientationMaskPortrait;
}
