/*
 * Shows a course or classroom record as a cover, title, teacher and short description. The
 * constructor builds the subviews once; setData reduces either record type to the same set of
 * texts through headTexts, fills the subviews and requests a layout. Positions are set in
 * layoutSubviews alone, so a new frame needs no new data.
 */
#include "Controllers/Chat/TLStudyHeadView.h"

#include "Controllers/Chat/TLStudyViewsSupport.h"
#include "Helpers/NSString+Extensions.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseData.h"
#include "Models/TLTeacherData.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <typeinfo>

namespace {

struct HeadTexts {
    QString title;
    QString teacher;
    QUrl picture;
    QString description;
};

// A template, so that one function serves both records' teacher lists. An empty list or a null
// first entry gives an empty name.
template <class Teachers>
QString firstNickname(const Teachers& teachers) {
    return teachers.isEmpty() || !teachers.first() ? QString() : teachers.first()->nickname;
}

HeadTexts headTexts(const TLBaseModel& data) {
    // Matches an exact TLClassroomData only, which is what makes the static cast valid; a type
    // derived from it goes on to the course cast below.
    if (typeid(data) == typeid(TLClassroomData)) {
        const auto& classroom = static_cast<const TLClassroomData&>(data);
        return {classroom.title, firstNickname(classroom.teachers), QUrl(classroom.middlePicture), classroom.about};
    }
    if (const auto* course = dynamic_cast<const TLCourseData*>(&data))
        return {course->title, firstNickname(course->teachers), course->middlePicture, course->about};
    // Any other record gives empty texts, so setData clears the title and name instead of keeping
    // the previous ones.
    return {};
}

}  // namespace

TLStudyHeadView::TLStudyHeadView(const os::Rect& frame) : os::View(frame) {
    m_headView = new os::View(bounds());
    m_headView->setBackgroundColor(os::white());
    addSubview(m_headView);
    m_courseImage = new os::ImageView();
    m_courseImage->setFadesInImages(true);
    m_courseImage->setCornerRadius(4);
    m_courseImage->setMasksToBounds(true);
    m_courseImage->setBackgroundColor(os::rgb(238, 240, 242));
    m_headView->addSubview(m_courseImage);
    m_titleLabel = new os::Label();
    m_titleLabel->setFont(os::boldSystemFont(16));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_headView->addSubview(m_titleLabel);
    m_nameLabel = new os::Label();
    m_nameLabel->setFont(os::systemFont(13));
    m_nameLabel->setTextColor(os::rgb(113, 119, 125));
    m_headView->addSubview(m_nameLabel);
    m_tagLabel = new os::Label();
    m_tagLabel->setText(QStringLiteral("讲师"));
    m_tagLabel->setFont(os::systemFont(11));
    m_tagLabel->setTextAlignment(os::TextAlignment::Center);
    m_tagLabel->setBorderWidth(1);
    m_tagLabel->setBorderColor(os::rgb(255, 114, 0));
    m_tagLabel->setCornerRadius(5);
    m_tagLabel->setMasksToBounds(true);
    m_headView->addSubview(m_tagLabel);
    m_descriveLabel = new os::Label();
    m_descriveLabel->setFont(os::systemFont(13));
    m_descriveLabel->setTextColor(os::rgb(113, 119, 125));
    m_descriveLabel->setNumberOfLines(3);
    m_headView->addSubview(m_descriveLabel);
    // The data and the block are read at the time of the tap, so both can be set or replaced after
    // construction.
    tl_study::onTap(m_headView, [this] {
        if (m_data && m_tapBlock)
            m_tapBlock();
    });
}

void TLStudyHeadView::setData(std::shared_ptr<TLBaseModel> data) {
    m_data = std::move(data);
    // Null leaves the last texts on screen but turns the tap off, since the handler above tests
    // m_data.
    if (!m_data)
        return;
    const HeadTexts texts = headTexts(*m_data);
    m_titleLabel->setText(texts.title);
    m_nameLabel->setText(texts.teacher);
    m_tagLabel->setTextColor(os::rgb(255, 114, 0));
    m_courseImage->setImageWithURL(texts.picture);
    // Tags are removed before the empty test, so a description with nothing left after that shows
    // the placeholder.
    const QString description = NSStringExtensions::removeHtmlTags(texts.description);
    os::TextAttributes attributes;
    os::ParagraphStyle paragraph;
    paragraph.lineSpacing = 6;
    attributes.paragraphStyle = paragraph;
    m_descriveLabel->setAttributedText(os::AttributedString(
        QStringLiteral("课程简介:  %1").arg(description.isEmpty() ? QStringLiteral("暂无课程简介") : description),
        attributes));
    setNeedsLayout();
}

// The text column starts at 145, which is 10 past the cover's right edge (15 + 120), and ends 15
// before the view's. In the default 375 by 160 frame it is 215 wide, and the description gets a
// height of 160 - 105 = 55, leaving 10 below it.
void TLStudyHeadView::layoutSubviews() {
    os::View::layoutSubviews();
    m_headView->setFrame(bounds());
    const double width = bounds().width();
    m_courseImage->setFrame(os::Rect(15, 15, 120, 68));
    m_titleLabel->setFrame(os::Rect(145, 15, width - 160, 22));
    m_nameLabel->setFrame(os::Rect(145, 41, width - 160, 18));
    m_tagLabel->setFrame(os::Rect(145, 64, 36, 18));
    m_descriveLabel->setFrame(os::Rect(15, 95, width - 30, bounds().height() - 105));
}
