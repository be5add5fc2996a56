#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/StarRatingView.h"
#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <functional>

// The page in which the user rates a course with whole stars and a text
// and posts the review. Missing stars or text are refused before anything
// is sent; a failed post keeps the page with its input; a posted review
// shows "发布成功" and closes the page. The dismiss block runs after every
// close, so the list that opened the page reloads.
class TLPostReviewViewController : public os::ViewController {
    Q_OBJECT
public:
    static TLPostReviewViewController* initWithCourseId(const QString& courseId);
    ~TLPostReviewViewController() override;

    const QString& courseId() const { return m_courseId; }
    void setDismissBlock(std::function<void()> dismissBlock) { m_dismissBlock = std::move(dismissBlock); }

    void postReviewButtonClicked();
    // Closes the page (dismissed when presented, else popped), then the
    // dismiss block.
    void backButton();

    os::TextView* reviewTextView() const { return m_reviewTextView; }
    os::StarRatingView* rateStarView() const { return m_rateStarView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Button* postButton() const { return m_postButton; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return false; }

private:
    TLPostReviewViewController() = default;

    QString m_courseId;
    std::function<void()> m_dismissBlock;
    QPointer<os::TextView> m_reviewTextView;
    QPointer<os::StarRatingView> m_rateStarView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Button> m_postButton;
};
