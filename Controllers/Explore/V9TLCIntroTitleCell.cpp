/*
 * Shows the title, rating, student count and an HTML description that can be folded to a short
 * excerpt. Either setter leads through configuerView() to loadHtmlString(), which has the
 * description prepared once, with pictures loaded and sized, and later reuses the kept text.
 * setAboutViewWithOriginAboutString() then decides between full text and excerpt. A tap flips the
 * state in resetExpand() and goes through loadHtmlString() again. The presence of
 * m_heightConstraint is what tells the height calculation that the description is held at its
 * collapsed height.
 */
#include "Controllers/Explore/V9TLCIntroTitleCell.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Explore/TLCourseAboutCell.h"
#include "Helpers/NSString+Extensions.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Screen.h"
#include "os/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kV9TitleMargin = 15;
// Two limits, so that a text just over the limit loses more than a character or two: up to 50
// characters stay whole, longer ones are cut to 45.
constexpr int kV9ExcerptLimit = 50;
constexpr int kV9ExcerptLength = 45;
}  // namespace

V9TLCIntroTitleCell::V9TLCIntroTitleCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_cellTitleLabel = new os::Label;
    m_cellTitleLabel->setFont(os::fontWithName(QStringLiteral("PingFangSC-Medium"), 16));
    m_cellTitleLabel->setTextColor(os::rgb(43, 51, 59));
    m_cellTitleLabel->setNumberOfLines(0);
    m_rateStarView = new os::StarRatingView;
    m_rateStarView->setStarSize(13);
    m_cellSubTitleLabel = new os::Label;
    m_cellSubTitleLabel->setFont(os::systemFont(12));
    m_cellSubTitleLabel->setTextColor(os::rgb(113, 119, 125));
    m_courseAboutView = new os::RichTextView;
    m_courseAboutView->setUserInteractionEnabled(true);
    m_courseAboutView->setMasksToBounds(true);
    // Pictures get image views of their own; a tap toggles like the button.
    m_courseAboutView->viewForAttachment = [](os::RichTextView&, const std::shared_ptr<os::TextAttachment>& attachment,
                                              const os::Rect& frame) -> os::View* {
        // Without a valid address there is nothing to load, so no view is made for the attachment.
        if (!attachment || !attachment->contentURL.isValid())
            return nullptr;
        auto* image = new os::LazyImageView(frame);
        image->setImage(attachment->image);
        image->setUrl(attachment->contentURL);
        return image;
    };
    m_courseAboutView->addGestureRecognizer(
        new os::TapGestureRecognizer([this](os::GestureRecognizer&) { expandButtonClicked(); }));
    m_expandButton = new os::Button;
    m_expandButton->setImage(os::Image::named(QStringLiteral("Expand_Arrow")));
    m_expandButton->addTarget([this](os::Control&) { expandButtonClicked(); }, os::ControlEventTouchUpInside);
    for (os::View* view : std::initializer_list<os::View*>{m_cellTitleLabel, m_rateStarView, m_cellSubTitleLabel,
                                                          m_courseAboutView, m_expandButton})
        contentView()->addSubview(view);
    // Collapsed at first: the description is held at 40 points with the
    // expand control below it.
    m_heightConstraint = os::LayoutConstraint::make(m_courseAboutView, os::LayoutAttribute::Height,
                                                    os::LayoutRelation::Equal, kCollapsedHeight);
    m_heightConstraint->setPriority(1000);
    // layoutHeight() reads this constant as the room for the expand button.
    m_bottomConstraint = os::LayoutConstraint::make(m_expandButton, os::LayoutAttribute::Bottom,
                                                    os::LayoutRelation::Equal, contentView(),
                                                    os::LayoutAttribute::Bottom, 1, 30);
}

V9TLCIntroTitleCell::~V9TLCIntroTitleCell() {
    // Loads still running would otherwise go on for a row that is gone.
    for (os::ImageCache::Token token : m_imageLoads)
        os::ImageCache::shared().cancel(token);
}

void V9TLCIntroTitleCell::setCourseData(std::shared_ptr<V9TLCourseData> courseData) {
    m_courseData = std::move(courseData);
    // A null record is stored, but what is on screen stays.
    if (m_courseData)
        configuerView();
}

void V9TLCIntroTitleCell::setClassroomData(std::shared_ptr<V9TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (m_classroomData)
        configuerView();
}

void V9TLCIntroTitleCell::configuerView() {
    // The course's title comes first, and an empty one falls back to the classroom's. Rating and
    // student count do not fall back this way: they come from the course whenever there is one.
    const QString title = m_courseData && !m_courseData->title.isEmpty() ? m_courseData->title
                          : m_classroomData                               ? m_classroomData->title
                                                                          : QString();
    UILabelExtension::setText(m_cellTitleLabel, title, 15, 10, 0, -3);
    const QString rating = m_courseData ? m_courseData->rating : m_classroomData ? m_classroomData->rating : QString();
    m_rateStarView->setRating(rating.toDouble());
    if (m_courseData || m_classroomData) {
        m_cellSubTitleLabel->setText(QStringLiteral("%1名学生").arg(m_courseData ? m_courseData->studentNum
                                                                              : m_classroomData->studentNum));
    }
    loadHtmlString();
}

QString V9TLCIntroTitleCell::aboutHTML() const {
    // An empty course description also falls back to the classroom's.
    if (m_courseData && !m_courseData->about.isEmpty())
        return m_courseData->about;
    return m_classroomData ? m_classroomData->about : QString();
}

void V9TLCIntroTitleCell::loadHtmlString() {
    const QString html = aboutHTML();
    // This check has to come before the loading sign, as nothing further on would take the sign
    // down again.
    if (html.isEmpty())
        return;
    // Touches stay off until setAboutViewWithOriginAboutString() turns them on, so the text cannot
    // be toggled while it is being prepared.
    m_courseAboutView->setUserInteractionEnabled(false);
    m_expandButton->setUserInteractionEnabled(false);
    TLHUDView::showNativeLoading(this);
    if (m_aboutAttributedString) {
        setAboutViewWithOriginAboutString(html);
        return;
    }
    // A call during preparation starts no second round; the one under way ends by showing the
    // text.
    if (!m_preparing)
        prepareDescription(TLCourseAboutCell::descriptionText(html));
}

// Loads the pictures that need a size, works out their display sizes on a background queue and
// returns to the main thread to store the finished text. The attachments are shared with the text,
// so a size written to one shows up in the text.
void V9TLCIntroTitleCell::prepareDescription(os::AttributedString text) {
    m_preparing = true;
    // Pictures whose own attributes give no height get the text's width.
    std::vector<std::shared_ptr<os::TextAttachment>> pending;
    for (const std::shared_ptr<os::TextAttachment>& attachment : text.attachments()) {
        if (attachment && attachment->contentURL.isValid() &&
            !attachment->attributes.contains(QStringLiteral("height")))
            pending.push_back(attachment);
    }
    const double width = std::trunc(os::Screen::main().bounds().width() - 50);
    // One slot per picture, written by that picture's callback; a slot left at zero size means the
    // load failed. The counter is a plain number, so the callbacks must not run at the same time.
    auto imageSizes = std::make_shared<std::vector<os::Size>>(pending.size());
    auto remaining = std::make_shared<size_t>(pending.size());
    QPointer<V9TLCIntroTitleCell> self(this);
    auto sizePictures = [self, text, pending, imageSizes, width] {
        os::globalQueue().async([self, text, pending, imageSizes, width] {
            std::vector<std::optional<os::Size>> display(pending.size());
            for (size_t i = 0; i < pending.size(); ++i) {
                const os::Size image = (*imageSizes)[i];
                // A picture that did not decode keeps the renderer's size.
                if (image.width > 0 && image.height > 0)
                    display[i] = os::Size(width, width / image.width * image.height);
            }
            os::dispatchMain([self, text, pending, display] {
                if (!self)
                    return;
                // Sizes are written on the main thread, where the text is also shown, and before
                // the text reaches the view.
                for (size_t i = 0; i < pending.size(); ++i) {
                    if (display[i])
                        pending[i]->displaySize = *display[i];
                }
                self->m_preparing = false;
                self->m_imageLoads.clear();
                // The text must be stored before the next call, which returns early without it.
                self->m_aboutAttributedString = text;
                self->setAboutViewWithOriginAboutString(self->aboutHTML());
            });
        });
    };
    // With no picture to wait for, no callback would ever bring the counter to zero, so the last
    // step is started directly.
    if (pending.empty()) {
        sizePictures();
        return;
    }
    // The counter already holds the full number here, so a callback that runs at once cannot
    // finish the round before the other loads are started.
    for (size_t i = 0; i < pending.size(); ++i) {
        const os::ImageCache::Token token = os::ImageCache::shared().loadImage(
            pending[i]->contentURL,
            [imageSizes, remaining, sizePictures, i](const os::Image& image, std::optional<os::Error> error,
                                                     os::ImageCache::Source) {
                if (!error && !image.isNull())
                    (*imageSizes)[i] = image.size();
                // Failed loads count down as well; otherwise one broken picture would keep the
                // description from appearing.
                if (--*remaining == 0)
                    sizePictures();
            });
        if (token)
            m_imageLoads.push_back(token);
    }
}

void V9TLCIntroTitleCell::setAboutViewWithOriginAboutString(const QString& html) {
    m_courseAboutView->setUserInteractionEnabled(true);
    m_expandButton->setUserInteractionEnabled(true);
    TLHUDView::dismissNativeLoading(this);
    if (!m_aboutAttributedString)
        return;
    // The full text goes in first because the height check below has to measure it, not the
    // excerpt.
    m_courseAboutView->setAttributedString(*m_aboutAttributedString);
    // Before the row is laid out it will be as wide as the screen.
    const double cellWidth = contentView()->bounds().width() > 0 ? contentView()->bounds().width()
                                                                 : os::Screen::main().bounds().width();
    const double width = cellWidth - 2 * kV9TitleMargin;
    if (m_courseAboutView->contentHeightForWidth(width) < kCollapsedHeight) {
        if (!m_heightConstraint)
            return;
        // A short description shows whole, with no expand control.
        m_heightConstraint->setActive(false);
        // Without the constraint aboutHeight() returns the natural height.
        m_heightConstraint = nullptr;
        m_bottomConstraint->setConstant(0);
        m_expandButton->setHidden(true);
        m_courseAboutView->setUserInteractionEnabled(false);
    } else if (!m_isExpand) {
        // The excerpt only replaces what the view shows; the full text stays in
        // m_aboutAttributedString for the next expansion.
        os::RichTextOptions options;
        options.defaultFontSize = 13;
        options.defaultTextColor = os::rgb(113, 119, 125);
        m_courseAboutView->setAttributedString(os::attributedStringFromHTML(excerptOfDescription(html).toUtf8(), options));
    }
    setNeedsLayout();
}

QString V9TLCIntroTitleCell::excerptOfDescription(const QString& html) {
    const QString plain = NSStringExtensions::removeHtmlTags(html).trimmed();
    // Counting code points instead of UTF-16 units keeps a character such as an emoji from being
    // cut in half. A text of 50 comes back whole, one of 51 as its first 45 followed by the
    // ellipsis.
    const QList<uint> characters = plain.toUcs4();
    if (characters.size() <= kV9ExcerptLimit)
        return plain;
    return QStringLiteral("%1……").arg(QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                                                       kV9ExcerptLength));
}

void V9TLCIntroTitleCell::expandButtonClicked() {
    // resetExpand() takes the state being left, not the one wanted, so the current state is passed
    // as it is.
    resetExpand(m_isExpand);
    if (expandView)
        expandView();
}

void V9TLCIntroTitleCell::resetExpand(bool expanded) {
    m_isExpand = !expanded;
    // The constraint is tested too, so folding never makes a second one, and unfolding a short
    // description, which has none, leaves the arrow alone.
    if (expanded && !m_heightConstraint) {
        m_expandButton->setImage(os::Image::named(QStringLiteral("Expand_Arrow")));
        m_heightConstraint = os::LayoutConstraint::make(m_courseAboutView, os::LayoutAttribute::Height,
                                                        os::LayoutRelation::Equal, kCollapsedHeight);
        m_heightConstraint->setPriority(1000);
    } else if (!expanded && m_heightConstraint) {
        m_expandButton->setImage(os::Image::named(QStringLiteral("Shrink_Arrow")));
        m_heightConstraint = nullptr;
    }
    // The view has to swap between excerpt and full text, which the loading path does from the
    // kept text.
    loadHtmlString();
}

double V9TLCIntroTitleCell::aboutHeight(double width) const {
    // An empty description never reached the view, so it takes no room whatever the view holds.
    if (aboutHTML().isEmpty())
        return 0;
    const double natural = m_courseAboutView->contentHeightForWidth(width);
    // With a collapsed height of 40, a text of 120 points counts as 40 while folded and 120 when
    // open; one of 25 stays 25.
    return m_heightConstraint ? std::min(natural, kCollapsedHeight) : natural;
}

// One walk serves both placing and measuring, so the two agree. At a width of 375 with a 20-point
// title and a folded description of 40, the sum is 15 + 20 + 8 + 15 + 10 + 40 + 30 + 10 = 148.
double V9TLCIntroTitleCell::layoutHeight(double width, bool apply) const {
    const double textWidth = width - 2 * kV9TitleMargin;
    const double titleHeight = std::max(20.0, m_cellTitleLabel->sizeThatFits(os::Size(textWidth, 10000)).height);
    double y = 15;
    if (apply)
        m_cellTitleLabel->setFrame(os::Rect(kV9TitleMargin, y, textWidth, titleHeight));
    y += titleHeight + 8;
    if (apply) {
        m_rateStarView->setFrame(os::Rect(kV9TitleMargin, y, 80, 15));
        m_cellSubTitleLabel->setFrame(os::Rect(kV9TitleMargin + 90, y, textWidth - 90, 15));
    }
    y += 15 + 10;
    const double about = aboutHeight(textWidth);
    if (apply)
        m_courseAboutView->setFrame(os::Rect(kV9TitleMargin, y, textWidth, about));
    y += about;
    // A hidden button takes no room, so a short description is followed directly by the bottom
    // margin.
    if (!m_expandButton->hidden()) {
        if (apply)
            m_expandButton->setFrame(os::Rect(width / 2 - 15, y, 30, 30));
        y += m_bottomConstraint->constant();
    }
    return y + 10;
}

void V9TLCIntroTitleCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    layoutHeight(contentView()->bounds().width(), true);
}

os::Size V9TLCIntroTitleCell::sizeThatFits(os::Size size) const { return os::Size(size.width, layoutHeight(size.width, false)); }
