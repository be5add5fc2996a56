/*
 * Builds the rows of a thread page: a header row for the question and a row for a reply, both
 * around a rich-text view whose pictures are separate image views. Setting the data fills the
 * labels and hands rendered HTML to the text view, which asks for a view per attachment and
 * reports its laid-out height; updateHeight turns that into a row height and passes it to the
 * height block. Once a picture's real size is known, its attachment is resized and the text laid
 * out again. The blocks belong in place before the data, because a height measured without one is
 * reported to nobody.
 */
#include "Controllers/Thread/TLQuestionViewCell.h"

#include "Controllers/Common/NSDate+TimeAgo.h"
#include "Controllers/Common/UILabel+Extension.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLThreadBadge.h"
#include "Controllers/Thread/TLThreadHTML.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/TapGestureRecognizer.h"

#include <cmath>

namespace {

// Kept free on both sides, so a row 375 wide leaves 345 for the text; the header also keeps it
// above the title and below the link.
constexpr double kThreadCellInset = 15;
constexpr double kThreadCellAvatar = 30;
// Author row of the header, the origin link and the room under each cell's text.
constexpr double kHeaderAuthorHeight = 30;
// updateHeight adds this and the author row up, and layoutSubviews places views by them, so the
// two methods have to change together.
constexpr double kHeaderLinkHeight = 30;
// The avatar row of a reply runs from 10 to 40, which leaves a gap of 10 above the text.
constexpr double kReplyTextTop = 50;
constexpr double kReplyBottom = 15;

// Serves questions and replies alike. The person's own picture wins over the classroom one; with
// both empty the result is an empty QUrl.
QUrl avatarOf(const TLQuestionData& record) {
    return QUrl(record.headimgurl.isEmpty() ? record.classroomHeadImgurl : record.headimgurl);
}

// The label comes back without a superview; the calling constructor has to add it to the content
// view.
os::Label* makeLabel(double size, const QColor& colour) {
    auto* label = new os::Label();
    label->setFont(os::systemFont(size));
    label->setTextColor(colour);
    return label;
}

}  // namespace

// ---- shared ----

TLThreadContentCell::TLThreadContentCell(os::TableViewCellStyle style, const QString& reuseIdentifier,
                                         bool scalesNarrowPictures)
    : os::TableViewCell(style, reuseIdentifier), m_scalesNarrowPictures(scalesNarrowPictures) {
    // This drops the highlight, not the selection itself: the page still handles a tap on a row to
    // close the keyboard.
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    m_avatar = new os::ImageView();
    // Half the side as radius (15 of 30) makes a circle, and the mask is what clips the picture to
    // it.
    m_avatar->setCornerRadius(kThreadCellAvatar / 2);
    m_avatar->setMasksToBounds(true);
    contentView()->addSubview(m_avatar);
    m_text = new os::RichTextView();
    // pictureView is pure virtual at this level, so the block must not run before the subclass is
    // constructed. The constructors set no text for that reason to hold; an attachment without an
    // address gets no view.
    m_text->viewForAttachment = [this](os::RichTextView&, const std::shared_ptr<os::TextAttachment>& attachment,
                                       const os::Rect& frame) -> os::View* {
        if (!attachment || attachment->contentURL.isEmpty())
            return nullptr;
        return pictureView(attachment, frame);
    };
    // The height is stored first because both updateHeight overrides read m_contentHeight instead
    // of taking a parameter.
    m_text->onLayoutDone = [this](os::RichTextView&, double contentHeight) {
        m_contentHeight = contentHeight;
        updateHeight();
    };
    contentView()->addSubview(m_text);
}

// A view that has since been destroyed stays in the list as null, so positions keep matching
// m_imagesArray.
QList<os::ImageView*> TLThreadContentCell::images() const {
    QList<os::ImageView*> list;
    for (const auto& view : m_imagesArray)
        list.append(view.data());
    return list;
}

// The list is emptied before the text is set, since the text view's requests for pictures append
// to it. Clearing afterwards could drop the new views, and not clearing would leave a reused cell
// with those of its former text.
void TLThreadContentCell::showText(const os::AttributedString& text) {
    m_imagesArray.clear();
    m_text->setAttributedString(text);
}

void TLThreadContentCell::addPictureView(os::ImageView* view) {
    view->setUserInteractionEnabled(true);
    QPointer<os::ImageView> tapped(view);
    view->addGestureRecognizer(new os::TapGestureRecognizer([this, tapped](os::GestureRecognizer&) {
        if (tapped)
            imageTapped(tapped);
    }));
    m_imagesArray.append(view);
}

// The index is looked up at the time of the tap. A view left over from an earlier text is no
// longer in the list, gives -1 and is ignored.
void TLThreadContentCell::imageTapped(os::ImageView* view) {
    const QList<os::ImageView*> list = images();
    const int index = list.indexOf(view);
    if (index < 0 || !m_tappedImage)
        return;
    m_tappedImage(list, index);
}

// With a text view 345 wide the limit is 335: a 670 x 400 picture becomes 335 x 200, while a 300 x
// 200 one stays at 300 x 200 in a reply and untouched in the header. An unknown or zero size is
// turned away first, which also keeps the division valid.
void TLThreadContentCell::adjustImageViewSizeWith(os::RichTextView* textView, const QUrl& address,
                                                  os::Size imageSize) {
    if (!textView || imageSize.width <= 0 || imageSize.height <= 0)
        return;
    const double limit = std::floor(textView->bounds().width() - 10);
    bool changed = false;
    // The search goes on after a match because the same picture may occur several times in one
    // text.
    for (const auto& attachment : textView->attributedString().attachments()) {
        if (!attachment || attachment->contentURL != address)
            continue;
        // Before the text view has a width the limit is negative; the second test keeps that from
        // becoming a display size.
        if (imageSize.width > limit && limit > 0) {
            attachment->displaySize = os::Size(limit, imageSize.height * limit / imageSize.width);
            changed = true;
        } else if (m_scalesNarrowPictures) {
            attachment->displaySize = imageSize;
            changed = true;
        }
    }
    if (changed)
        textView->relayoutText();
}

// ---- header ----

TLQuestionViewCell::TLQuestionViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLQuestionViewCell(true, style, reuseIdentifier) {}

// The flag selects the kind word of the origin link and how picture addresses are rewritten. The
// public constructor passes true, V9TLQuestionViewCell false.
TLQuestionViewCell::TLQuestionViewCell(bool firstGeneration, os::TableViewCellStyle style,
                                       const QString& reuseIdentifier)
    : TLThreadContentCell(style, reuseIdentifier, false), m_firstGeneration(firstGeneration) {
    m_questionType = makeLabel(10, os::rgb(255, 114, 0));
    m_questionType->setTextAlignment(os::TextAlignment::Center);
    m_questionType->setBorderWidth(1);
    m_questionTitle = makeLabel(16, os::rgb(43, 51, 59));
    // Zero lifts the line limit, so the title wraps as far as it needs and textTop measures the
    // result.
    m_questionTitle->setNumberOfLines(0);
    m_nickeName = makeLabel(13, os::rgb(43, 51, 59));
    m_createdTime = makeLabel(12, os::rgb(113, 119, 125));
    m_enterCourseButton = new os::Button();
    m_enterCourseButton->setTitleColor(os::rgb(255, 114, 0));
    m_enterCourseButton->titleLabel()->setFont(os::systemFont(13));
    m_enterCourseButton->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Left);
    m_enterCourseButton->addTarget([this](os::Control&) { enterCourseButtonClicked(); }, os::ControlEventTouchUpInside);
    // The title goes in before the type tag because their frames overlap at the top left, and
    // later subviews are drawn on top.
    for (os::View* view : std::initializer_list<os::View*>{m_questionTitle, m_questionType, m_nickeName, m_createdTime,
                                                           m_enterCourseButton})
        contentView()->addSubview(view);
    // Gives textTop a usable width for measuring before the table sizes the row; the height
    // matches the initial m_autoHeight.
    setFrame(os::Rect(0, 0, 375, kNibHeight));
}

// Null data is stored, but the views keep what they showed.
void TLQuestionViewCell::setQuestionData(std::shared_ptr<TLQuestionData> questionData) {
    m_questionData = std::move(questionData);
    if (!m_questionData)
        return;
    const TLQuestionData& q = *m_questionData;
    tl_thread_badge::setType(m_questionType, q.type);
    m_questionType->setBorderWidth(1);
    UILabelExtension::setText(m_questionTitle, q.title, 18, 8.0, 38);
    const QString html = tl_thread_html::withAbsolutePictures(q.content, m_firstGeneration);
    showText(tl_thread_html::render(html, 15, os::rgb(113, 119, 125), 1.5));
    m_nickeName->setText(q.nickname);
    if (q.createdTime.contains(QLatin1Char('T')))
        m_createdTime->setText(tl_time_ago::timeAgoFromServerTime(q.createdTime, true));
    // A classroom id decides the word whatever the generation; without one the generation chooses.
    // A first-generation question with no classroom and course title X reads "来自计划：《X》".
    const QString kind = !q.classroomId.isEmpty() ? QStringLiteral("班级")
                         : m_firstGeneration       ? QStringLiteral("计划")
                                                   : QStringLiteral("课程");
    // Both values go into a single arg call, so a "%1" inside a title isn't taken for a
    // placeholder.
    const QString origin =
        QStringLiteral("来自%1：《%2》").arg(kind, q.courseTitle.isEmpty() ? q.classroomTitle : q.courseTitle);
    m_enterCourseButton->setTitle(origin, os::ControlStateNormal);
    m_enterCourseButton->setTitle(origin, os::ControlStateHighlighted);
    m_avatar->setImageWithURL(avatarOf(q), os::Image::named(QStringLiteral("AvatarIcon")));
    // The title's height moves everything below it, so the frames have to be worked out again.
    setNeedsLayout();
}

// Hands over the course id if there is one, else the classroom id.
void TLQuestionViewCell::enterCourseButtonClicked() {
    if (!m_enterCoursePage || !m_questionData)
        return;
    m_enterCoursePage(m_questionData->courseId.isEmpty() ? m_questionData->classroomId : m_questionData->courseId);
}

// Shared by updateHeight and layoutSubviews so that reported height and frames agree. A title 20
// high gives 15 + 20 + 10 = 45.
double TLQuestionViewCell::textTop() const {
    const double width = std::max(0.0, bounds().width() - 2 * kThreadCellInset);
    return kThreadCellInset + m_questionTitle->sizeThatFits(os::Size(width, 1000)).height + 10;
}

// With the text starting at 45 and 200 high, the row is 45 + 200 + 30 + 30 + 15 = 320.
// m_autoHeight has to be set before the block runs, because the block makes the table ask for it.
void TLQuestionViewCell::updateHeight() {
    m_autoHeight = textTop() + m_contentHeight + kHeaderAuthorHeight + kHeaderLinkHeight + kThreadCellInset;
    m_text->setFrame(os::Rect(m_text->frame().origin, os::Size(m_text->frame().width(), m_contentHeight)));
    if (m_heightUpdated)
        m_heightUpdated(m_autoHeight);
}

os::View* TLQuestionViewCell::pictureView(const std::shared_ptr<os::TextAttachment>& attachment,
                                          const os::Rect& frame) {
    auto* view = new os::LazyImageView(frame);
    if (!attachment->image.isNull())
        view->setImage(attachment->image);
    view->setUrl(attachment->contentURL);
    QPointer<os::RichTextView> text = m_text;
    // Attachments are matched by address, which is why the view gets contentURL unchanged. The
    // text view is held weakly, as it may be gone when the size arrives.
    view->onImageSizeKnown = [this, text](os::LazyImageView& lazy, os::Size size) {
        adjustImageViewSizeWith(text, lazy.url(), size);
    };
    addPictureView(view);
    return view;
}

void TLQuestionViewCell::layoutSubviews() {
    TLThreadContentCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double width = std::max(0.0, b.width() - 2 * kThreadCellInset);
    const double titleHeight = m_questionTitle->sizeThatFits(os::Size(width, 1000)).height;
    m_questionTitle->setFrame(os::Rect(kThreadCellInset, kThreadCellInset, width, titleHeight));
    m_questionType->setFrame(os::Rect(kThreadCellInset, kThreadCellInset + 1, 30, 16));
    const double top = textTop();
    m_text->setFrame(os::Rect(kThreadCellInset, top, width, m_contentHeight));
    // Author row and link hang from the end of the text, so they move down whenever
    // m_contentHeight grows.
    const double authorTop = top + m_contentHeight;
    m_avatar->setFrame(os::Rect(kThreadCellInset, authorTop, kThreadCellAvatar, kThreadCellAvatar));
    m_nickeName->setFrame(os::Rect(kThreadCellInset + kThreadCellAvatar + 8, authorTop, width / 2, kThreadCellAvatar));
    // Starting at half the row and taking half the inner width ends it at the right inset: 187.5 +
    // 172.5 = 360 of 375.
    m_createdTime->setFrame(os::Rect(b.width() / 2, authorTop, width / 2, kThreadCellAvatar));
    m_enterCourseButton->setFrame(os::Rect(kThreadCellInset, authorTop + kHeaderAuthorHeight, width, kHeaderLinkHeight));
}

// ---- reply ----

TLAnswerViewCell::TLAnswerViewCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : TLThreadContentCell(style, reuseIdentifier, true) {
    m_nameLabel = makeLabel(13, os::rgb(43, 51, 59));
    m_timeLabel = makeLabel(12, os::rgb(113, 119, 125));
    m_timeLabel->setTextAlignment(os::TextAlignment::Right);
    m_line = new os::View();
    m_line->setBackgroundColor(os::rgb(216, 216, 216));
    for (os::View* view : std::initializer_list<os::View*>{m_nameLabel, m_timeLabel, m_line})
        contentView()->addSubview(view);
}

void TLAnswerViewCell::setAnswerData(std::shared_ptr<TLQuestionPostData> answerData) {
    m_answerData = std::move(answerData);
    if (!m_answerData)
        return;
    const TLQuestionPostData& a = *m_answerData;
    m_avatar->setImageWithURL(avatarOf(a), os::Image::named(QStringLiteral("AvatarIcon")));
    m_nameLabel->setText(a.nickname);
    // A "T", as between date and time in ISO 8601, marks a server time to be shown as an age;
    // other strings appear as they are.
    m_timeLabel->setText(a.createdTime.contains(QLatin1Char('T')) ? tl_time_ago::timeAgoFromServerTime(a.createdTime, true)
                                                                   : a.createdTime);
    // A voice reply shows a fixed label in place of its content.
    const QString content = tl_thread_html::isVoiceReply(a.content)
                                ? QStringLiteral("[语音回复]")
                                : tl_thread_html::withAbsolutePictures(a.content, true);
    showText(tl_thread_html::render(content, 13, os::rgb(43, 51, 59), 1.3));
    setNeedsLayout();
}

void TLAnswerViewCell::setIsLastCell(bool isLast) {
    m_isLastCell = isLast;
    m_line->setHidden(isLast);
}

double TLAnswerViewCell::textTop() const { return kReplyTextTop; }

// Text 120 high gives a row of 50 + 120 + 15 = 185.
void TLAnswerViewCell::updateHeight() {
    m_text->setFrame(os::Rect(m_text->frame().origin, os::Size(m_text->frame().width(), m_contentHeight)));
    if (m_heightUpdated)
        m_heightUpdated(kReplyTextTop + m_contentHeight + kReplyBottom);
}

os::View* TLAnswerViewCell::pictureView(const std::shared_ptr<os::TextAttachment>& attachment, const os::Rect& frame) {
    auto* view = new os::ImageView(frame);
    view->setFadesInImages(true);
    // Registered before the address is checked, so a picture that won't be loaded still counts in
    // the tap index.
    addPictureView(view);
    // Outside HTML never makes the app read a local file.
    if (!os::isLoadableImageURL(attachment->contentURL))
        return view;
    QPointer<os::RichTextView> text = m_text;
    QPointer<TLAnswerViewCell> self(this);
    // The load may end after the cell or its text view is gone, hence the weak pointers. If the
    // cell shows another text by then, attachments with a different address are left alone.
    view->setImageWithURL(attachment->contentURL, os::Image(),
                          [self, text](const os::Image& image, std::optional<os::Error> error, const QUrl& url) {
                              if (self && !error)
                                  self->adjustImageViewSizeWith(text, url, image.size());
                          });
    return view;
}

void TLAnswerViewCell::layoutSubviews() {
    TLThreadContentCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double width = std::max(0.0, b.width() - 2 * kThreadCellInset);
    m_avatar->setFrame(os::Rect(kThreadCellInset, 10, kThreadCellAvatar, kThreadCellAvatar));
    m_nameLabel->setFrame(os::Rect(kThreadCellInset + kThreadCellAvatar + 8, 10, width / 2, kThreadCellAvatar));
    m_timeLabel->setFrame(os::Rect(b.width() / 2, 10, width / 2, kThreadCellAvatar));
    m_text->setFrame(os::Rect(kThreadCellInset, kReplyTextTop, width, m_contentHeight));
    // A hairline on the bottom edge, indented on the left and running to the right edge.
    m_line->setFrame(os::Rect(kThreadCellInset, b.height() - 0.5, b.width() - kThreadCellInset, 0.5));
}
