/*
 * Fills and lays out a course row whose look depends on whether the user has joined. A typed cell
 * converts its record to a Row and calls showRow, which sets the texts, hides or shows the price,
 * and stores the price line's offset in a constraint. layoutSubviews later reads that offset back
 * and places the views by hand. setLearnStatus reuses the price label for the learning state, so
 * it has to come after showRow, which writes the price there for a non-member.
 */
#include "Controllers/Explore/TLCourseListViewCell.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

namespace {
constexpr double kCourseRowMargin = 15;
constexpr double kCourseRowPictureWidth = 120;
constexpr double kCourseRowPictureHeight = 68;
}  // namespace

void TLCourseListShowPrice(os::Label* label, const QString& price) {
    // Both branches set text and colour, since a reused label still carries those of the last row.
    if (price == QStringLiteral("0.00")) {
        label->setText(QStringLiteral("免费"));
        label->setTextColor(os::rgb(255, 114, 0));
    } else {
        label->setText(QStringLiteral("¥%1").arg(price));
        label->setTextColor(os::rgb(253, 72, 82));
    }
}

TLCourseListRowCell::TLCourseListRowCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_view = new os::View;
    m_courseImageView = new os::ImageView;
    m_courseImageView->setContentMode(os::ContentMode::ScaleAspectFill);
    // Aspect fill scales the picture past its frame on one axis, so without clipping it would
    // spill over the title or the row's edge.
    m_courseImageView->setMasksToBounds(true);
    m_courseImageView->setFadesInImages(true);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(14));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setNumberOfLines(2);
    m_sourceCourse = new os::Label;
    m_sourceCourse->setFont(os::systemFont(11));
    m_sourceCourse->setTextColor(os::rgb(113, 119, 125));
    m_priceLabel = new os::Label;
    m_priceLabel->setFont(os::systemFont(13));
    m_studentNumLabel = new os::Label;
    m_studentNumLabel->setFont(os::systemFont(11));
    m_studentNumLabel->setTextColor(os::rgb(113, 119, 125));
    m_studentNumLabel->setTextAlignment(os::TextAlignment::Right);
    m_bottomLine = new os::View;
    m_bottomLine->setBackgroundColor(os::rgb(216, 216, 216));
    contentView()->addSubview(m_view);
    for (os::View* view : std::initializer_list<os::View*>{m_courseImageView, m_titleLabel, m_sourceCourse,
                                                          m_priceLabel, m_studentNumLabel, m_bottomLine})
        m_view->addSubview(view);
    // The price line hangs below the source line; a member's row pulls it up.
    m_priceTopConstraint = os::LayoutConstraint::make(m_priceLabel, os::LayoutAttribute::Top,
                                                      os::LayoutRelation::Equal, m_sourceCourse,
                                                      os::LayoutAttribute::Bottom, 1, kPriceTop);
}

void TLCourseListRowCell::showRow(const Row& row, bool isJoined) {
    m_courseImageView->setImageWithURL(row.picture, os::Image::named(QStringLiteral("courseDefault")));
    m_titleLabel->setText(row.title);
    m_sourceCourse->setHidden(row.source.isEmpty());
    m_sourceCourse->setText(row.source);
    if (isJoined) {
        m_priceLabel->setHidden(true);
        // Rows without this flag never touch the count here, in either branch, so their count
        // label keeps the text it had.
        if (row.hidesStudentNumWhenJoined)
            m_studentNumLabel->setHidden(true);
        m_priceTopConstraint->setConstant(kJoinedPriceTop);
    } else {
        m_priceTopConstraint->setConstant(kPriceTop);
        // Undoes the hiding done by the joined branch, as the same cell may have shown a member's
        // row before.
        m_priceLabel->setHidden(false);
        TLCourseListShowPrice(m_priceLabel, row.price);
        if (row.hidesStudentNumWhenJoined) {
            m_studentNumLabel->setHidden(false);
            m_studentNumLabel->setText(QStringLiteral("%1人参与").arg(row.studentNum));
        }
    }
    setNeedsLayout();
}

void TLCourseListRowCell::setLearnStatus(const QVariantMap& learnStatus) {
    m_learnStatus = learnStatus;
    // A missing key or a non-numeric text converts to 0 and so reads as not started.
    if (learnStatus.value(QStringLiteral("progressValue")).toInt() != 0) {
        m_priceLabel->setText(QStringLiteral("有学习"));
        m_priceLabel->setTextColor(os::rgb(255, 114, 0));
    } else {
        m_priceLabel->setText(QStringLiteral("未开始学习"));
        m_priceLabel->setTextColor(os::rgb(113, 119, 125));
    }
}

void TLCourseListRowCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect bounds = contentView()->bounds();
    m_view->setFrame(bounds);
    m_courseImageView->setFrame(os::Rect(kCourseRowMargin, 10, kCourseRowPictureWidth, kCourseRowPictureHeight));
    const double x = kCourseRowMargin + kCourseRowPictureWidth + 10;
    // For a content width of 375, x is 145 and the text column is 215 wide; price and count take
    // 107.5 each.
    const double width = bounds.width() - x - kCourseRowMargin;
    m_titleLabel->setFrame(os::Rect(x, 10, width, 36));
    m_sourceCourse->setFrame(os::Rect(x, 48, width, 14));
    // 62 is the bottom of the source line (48 + 14). A non-member's price line starts at 62 + 5 =
    // 67, a member's at 62 - 13.5 = 48.5, level with the source line.
    const double priceTop = 62 + m_priceTopConstraint->constant();
    m_priceLabel->setFrame(os::Rect(x, priceTop, width / 2, 16));
    m_studentNumLabel->setFrame(os::Rect(x + width / 2, priceTop, width / 2, 16));
    m_bottomLine->setFrame(os::Rect(kCourseRowMargin, bounds.height() - 0.5, bounds.width() - kCourseRowMargin, 0.5));
}

// The picture's height plus 10 points above and below, 88 in all.
os::Size TLCourseListRowCell::sizeThatFits(os::Size size) const { return os::Size(size.width, kCourseRowPictureHeight + 20); }
