/*
 * Requests the first reviews of a course or classroom and shows them in a table nested inside one
 * row of the outer table. A setter stores its record and starts a request; the reply is filtered
 * by filtrateReviews() and passed to setReviewsArray(), which writes the title and chooses between
 * list and empty state through the views' hidden flags. The nested table is then measured, and
 * layoutHeight() turns the flags and the measured height into frames or a total height. The flags
 * and m_tableViewHeight must therefore be up to date before the row is laid out or measured.
 */
#include "Controllers/Explore/V9TLCIntroReviewsViewCell.h"

#include "Controllers/Common/routes/WebRoutes.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

namespace {
constexpr double kReviewsBlockMargin = 15;
constexpr double kReviewsTitleHeight = 45;
constexpr double kReviewsPlaceholderHeight = 120;
}  // namespace

V9TLCIntroReviewsViewCell::V9TLCIntroReviewsViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::fontWithName(QStringLiteral("PingFangSC-Medium"), 15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_tableView = new os::TableView(os::Rect(), os::TableViewStyle::Plain);
    m_tableView->registerClass(os::cellFactory<V9TLCIntroReviewsCell>(), V9TLCIntroReviewsCell::kReuseIdentifier);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(90);
    // The row grows to the nested table's full height, so scrolling is left to the outer table.
    m_tableView->setScrollEnabled(false);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_moreButton = new os::Button;
    m_moreButton->setTitle(QStringLiteral("查看全部评价"));
    m_moreButton->setTitleColor(os::rgb(113, 119, 125));
    m_moreButton->addTarget([this](os::Control&) { moreButtonClicked(); }, os::ControlEventTouchUpInside);
    m_emptyPlaceHolderImageVIew = new os::ImageView;
    m_emptyPlaceHolderImageVIew->setImage(os::Image::named(QStringLiteral("NoReview")));
    m_emptyPlaceHolderImageVIew->setContentMode(os::ContentMode::Center);
    // Both empty-state views start hidden, so nothing claims that there are no reviews before a
    // reply has come.
    m_emptyPlaceHolderImageVIew->setHidden(true);
    m_emptyPlaceHolderLabel = new os::Label;
    m_emptyPlaceHolderLabel->setText(QStringLiteral("暂无评价"));
    m_emptyPlaceHolderLabel->setFont(os::systemFont(13));
    m_emptyPlaceHolderLabel->setTextColor(os::rgb(189, 194, 198));
    m_emptyPlaceHolderLabel->setTextAlignment(os::TextAlignment::Center);
    m_emptyPlaceHolderLabel->setHidden(true);
    for (os::View* view : std::initializer_list<os::View*>{m_titleLabel, m_tableView, m_moreButton,
                                                          m_emptyPlaceHolderImageVIew, m_emptyPlaceHolderLabel})
        contentView()->addSubview(view);
}

void V9TLCIntroReviewsViewCell::setCourseData(std::shared_ptr<V9TLCourseData> courseData) {
    m_courseData = std::move(courseData);
    requestClassroomOrCourseReviews();
}

void V9TLCIntroReviewsViewCell::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    requestClassroomOrCourseReviews();
}

// A course wins when both records are set. With neither, nothing is requested, but the serial
// still moves on and a reply under way is dropped.
void V9TLCIntroReviewsViewCell::requestClassroomOrCourseReviews() {
    const QVariantMap params{{QStringLiteral("limit"), QStringLiteral("5")}, {QStringLiteral("start"), QStringLiteral("0")}};
    QPointer<V9TLCIntroReviewsViewCell> self(this);
    // Only the latest request's reply counts.
    const quint64 serial = ++m_requestSerial;
    auto apply = [self, serial](std::optional<QList<std::shared_ptr<V9TLReviewsData>>> list, quint64 total,
                                std::optional<os::Error>) {
        // The row may be gone, or a newer request started: if request 1 answers after request 2
        // was sent, its serial 1 no longer equals 2 and the reply is ignored.
        if (!self || self->m_requestSerial != serial)
            return;
        // The count comes from the reply's total, not from the length of the list, which is
        // limited to five.
        self->m_total = list ? qint64(total) : 0;
        self->m_reply = list.value_or(QList<std::shared_ptr<V9TLReviewsData>>());
        self->filtrateReviews();
    };
    if (m_courseData)
        V9TLReviewsData::requestCourseReviewsByCourseId(m_courseData->courseId, params, apply);
    else if (m_classroomData)
        V9TLReviewsData::requestClassroomReviewsByClassId(m_classroomData->classroomIdentifier, params, apply);
}

void V9TLCIntroReviewsViewCell::filtrateReviews() {
    QList<std::shared_ptr<V9TLReviewsData>> reviews;
    for (const auto& review : m_reply) {
        // A parent of 0 marks a review that answers no other. Null entries are dropped here too,
        // so the list can end up shorter than the reply.
        if (review && review->parentId == QStringLiteral("0"))
            reviews.append(review);
    }
    setReviewsArray(reviews);
}

void V9TLCIntroReviewsViewCell::setReviewsArray(QList<std::shared_ptr<V9TLReviewsData>> reviewsArray) {
    m_reviewsArray = std::move(reviewsArray);
    const QString title =
        QStringLiteral("%1评价（%2）").arg(m_courseData ? QStringLiteral("课程") : QStringLiteral("班级")).arg(m_total);
    os::AttributedString text(title);
    os::TextAttributes count;
    count.font = os::systemFont(13);
    // The first four characters, 课程评价 or 班级评价, keep the label's font and the rest gets the smaller
    // one. For 课程评价（12） with its 8 characters the range starts at 4 and is 4 long. A change to the
    // wording must keep this offset right.
    text.addAttributes(count, os::TextRange{4, int(title.size()) - 4});
    m_titleLabel->setAttributedText(text);
    if (!m_reviewsArray.isEmpty()) {
        m_emptyPlaceHolderLabel->setHidden(true);
        m_emptyPlaceHolderImageVIew->setHidden(true);
        m_tableView->setHidden(false);
        m_moreButton->setHidden(false);
        if (m_total <= kShownReviews) {
            m_bottomConstant = 0;
            m_moreButton->setHidden(true);
        }
        // Measuring comes after the table is shown and before the new layout is asked for, since
        // layoutHeight() uses the height stored here.
        reloadTableViewDependHeight();
    } else {
        m_tableView->setHidden(true);
        m_moreButton->setHidden(true);
        m_emptyPlaceHolderLabel->setHidden(false);
        m_emptyPlaceHolderImageVIew->setHidden(false);
    }
    setNeedsLayout();
}

void V9TLCIntroReviewsViewCell::reloadTableViewDependHeight() {
    // Before the first layout the content view has no width; 375 points serve until then, because
    // text wrapping and so the row heights depend on it.
    const double width = contentView()->bounds().width() > 0 ? contentView()->bounds().width() : 375;
    // The 500 points are provisional: they give the table room to lay out its rows, and
    // layoutHeight() later sets the real height.
    m_tableView->setFrame(os::Rect(0, kReviewsTitleHeight, width, 500));
    m_tableView->reloadData();
    // The rows size themselves, so the layout has to run before contentSize is read; otherwise the
    // height could still rest on the estimate of 90 per row.
    m_tableView->layoutIfNeeded();
    // On the one device class tested here the height gets 4 percent extra, so 300 points become
    // 312.
    m_tableViewHeight = m_tableView->contentSize().height * (TLDisplayUtils::isIPhone6P() ? 1.04 : 1.0);
}

void V9TLCIntroReviewsViewCell::moreButtonClicked() {
    if (pushToAllReviewsView)
        pushToAllReviewsView();
}

int V9TLCIntroReviewsViewCell::numberOfRowsInSection(os::TableView*, int) {
    // setReviewsArray() is public and may be given a longer list, so the limit is applied again: 3
    // reviews give 3 rows, 8 give 5.
    return int(std::min<qsizetype>(kShownReviews, m_reviewsArray.size()));
}

os::TableViewCell* V9TLCIntroReviewsViewCell::cellForRowAtIndexPath(os::TableView* tableView,
                                                                    const os::IndexPath& indexPath) {
    auto* cell = static_cast<V9TLCIntroReviewsCell*>(
        tableView->dequeueReusableCellWithIdentifier(V9TLCIntroReviewsCell::kReuseIdentifier, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // value() yields a null pointer for a row outside the list instead of failing.
    cell->setReviewsData(m_reviewsArray.value(indexPath.row));
    return cell;
}

void V9TLCIntroReviewsViewCell::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const std::shared_ptr<V9TLReviewsData> review = m_reviewsArray.value(indexPath.row);
    const auto& makeWebPage = WebRoutes::installed().makeWebPage;
    // The tap does nothing unless there is a review, a handler to push the page and an installed
    // maker of web pages.
    if (!review || !pushToUserInfoView || !makeWebPage)
        return;
    pushToUserInfoView(makeWebPage(TLConfig::sharedConfig()->apiBaseURLString() +
                                   QStringLiteral("/mobile/main#/userinfo/%1")
                                       .arg(review->user ? review->user->userIdentifier : QString())));
}

// Measuring and placing share this one walk down the row so that they cannot drift apart; apply
// decides whether frames are set. Before the first reply the table is visible with height 0, which
// gives 45 + 0 + 40 = 85 points.
double V9TLCIntroReviewsViewCell::layoutHeight(double width, bool apply) const {
    if (apply)
        m_titleLabel->setFrame(os::Rect(kReviewsBlockMargin, 0, width - 2 * kReviewsBlockMargin, kReviewsTitleHeight));
    double y = kReviewsTitleHeight;
    // The label's flag stands for the picture as well, as setReviewsArray() switches the two
    // together. This state is 45 + 120 = 165 points high.
    if (!m_emptyPlaceHolderLabel->hidden()) {
        if (apply) {
            m_emptyPlaceHolderImageVIew->setFrame(os::Rect(0, y + 10, width, 70));
            m_emptyPlaceHolderLabel->setFrame(os::Rect(0, y + 90, width, 20));
        }
        return y + kReviewsPlaceholderHeight;
    }
    if (!m_tableView->hidden()) {
        if (apply)
            m_tableView->setFrame(os::Rect(0, y, width, m_tableViewHeight));
        y += m_tableViewHeight;
    }
    if (!m_moreButton->hidden() && apply)
        m_moreButton->setFrame(os::Rect(0, y, width, 40));
    // The link's frame does not advance y; its room is m_bottomConstant.
    return y + m_bottomConstant;
}

void V9TLCIntroReviewsViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    layoutHeight(contentView()->bounds().width(), true);
}

os::Size V9TLCIntroReviewsViewCell::sizeThatFits(os::Size size) const {
    return os::Size(size.width, layoutHeight(size.width, false));
}
