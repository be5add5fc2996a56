/*
 * Turns HTML from a course, classroom or project into rich text and keeps the row's height in step
 * with it. The three setters end in renderHTML, which raises the loading state and defers the
 * conversion to a later turn of the main queue. When that block runs it sets the text, ends the
 * loading state and calls reloadCell, so the owner can measure again through sizeThatFits.
 * Pictures that finish later cause further reloads through onLayoutDone.
 */
#include "Controllers/Explore/TLCourseAboutCell.h"

#include "Controllers/Common/TLHUDView.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Color.h"
#include "os/ui/Screen.h"

#include <QPointer>

namespace {
constexpr double kAboutMargin = 15;
constexpr double kAboutVerticalMargin = 10;
}  // namespace

TLCourseAboutCell::TLCourseAboutCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_textView = new os::RichTextView;
    QPointer<TLCourseAboutCell> self(this);
    m_textView->onLayoutDone = [self](os::RichTextView&, double) {
        // A picture arrived: the row's height changed.
        if (self && !self->m_loading && self->reloadCell)
            self->reloadCell();
    };
    contentView()->addSubview(m_textView);
}

// A relative or empty address has an empty scheme and is refused too, as are "file" and "data".
bool TLCourseAboutCell::isWebImageAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

os::AttributedString TLCourseAboutCell::descriptionText(const QString& html) {
    os::RichTextOptions options;
    options.defaultFontSize = 13;
    options.defaultTextColor = os::rgb(113, 119, 125);
    options.maxImageWidth = os::Screen::main().bounds().width() - 50;
    os::AttributedString text = os::attributedStringFromHTML(html.toUtf8(), options);
    for (const std::shared_ptr<os::TextAttachment>& attachment : text.attachments()) {
        // The image is cleared as well as the address, because an attachment may already hold a
        // decoded picture.
        if (attachment && !isWebImageAddress(attachment->contentURL)) {
            attachment->contentURL = QUrl();
            attachment->image = os::Image();
        }
    }
    return text;
}

void TLCourseAboutCell::setCourseData(std::shared_ptr<TLCourseInfoData> courseData) {
    m_courseData = std::move(courseData);
    if (m_courseData)
        renderHTML(m_courseData->summary);
}

void TLCourseAboutCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (m_classroomData)
        renderHTML(m_classroomData->about);
}

void TLCourseAboutCell::setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData) {
    m_projectInfoData = std::move(projectInfoData);
    if (m_projectInfoData)
        renderHTML(m_projectInfoData->summary);
}

void TLCourseAboutCell::renderHTML(const QString& html) {
    // Two calls before the queue runs get generations 1 and 2: the first block then sees 2,
    // returns without touching the text, and leaves m_loading set for the second.
    const quint64 generation = ++m_generation;
    m_loading = true;
    TLHUDView::showNativeLoading(this);
    QPointer<TLCourseAboutCell> self(this);
    // The text is made on the next turn, with the indicator up meanwhile.
    os::dispatchMain([self, html, generation] {
        if (!self || self->m_generation != generation)
            return;
        // The text goes in while m_loading is still true; clearing the flag first would let
        // onLayoutDone ask for a reload in the middle of this step.
        self->m_textView->setAttributedString(descriptionText(html));
        self->m_loading = false;
        TLHUDView::dismissNativeLoading(self);
        self->setNeedsLayout();
        if (self->reloadCell)
            self->reloadCell();
    });
}

void TLCourseAboutCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width() - 2 * kAboutMargin;
    m_textView->setFrame(
        os::Rect(kAboutMargin, kAboutVerticalMargin, width, m_textView->contentHeightForWidth(width)));
}

os::Size TLCourseAboutCell::sizeThatFits(os::Size size) const {
    const double width = size.width - 2 * kAboutMargin;
    // Must use the same margins as layoutSubviews, or the text would not fit its row. Content 100
    // high gives a row of 120; content 10 high gives the minimum of 44.
    return os::Size(size.width, std::max(44.0, m_textView->contentHeightForWidth(width) + 2 * kAboutVerticalMargin));
}
