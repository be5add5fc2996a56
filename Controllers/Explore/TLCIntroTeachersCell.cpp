/*
 * Shows one teacher with avatar, name and title line, below an optional heading. A classroom
 * supplies its head teacher, a plan the first of its teachers, and setTeacherData() takes one
 * directly; all of them end in showTeacher(). The heading can be removed for good, after which its
 * pointer is null, so setters, layout and measuring test it and the rest moves up.
 */
#include "Controllers/Explore/TLCIntroTeachersCell.h"

#include "Helpers/TLDisplayUtils.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

#include <QUrl>

namespace {
constexpr double kTeacherMargin = 15;
constexpr double kTeacherTitleHeight = 40;
constexpr double kTeacherAvatarSize = 50;
}  // namespace

TLCIntroTeachersCell::TLCIntroTeachersCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::fontWithName(QStringLiteral("PingFangSC-Medium"), 15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_nameLabel = new os::Label;
    m_nameLabel->setFont(os::systemFont(14));
    m_nameLabel->setTextColor(os::rgb(43, 51, 59));
    m_descriptionLabel = new os::Label;
    m_descriptionLabel->setFont(os::systemFont(12));
    m_descriptionLabel->setTextColor(os::rgb(113, 119, 125));
    m_avatarImageView = new os::ImageView;
    m_avatarImageView->setCornerRadius(TLDisplayUtils::getLength(25));
    m_avatarImageView->setMasksToBounds(true);
    for (os::View* view :
         std::initializer_list<os::View*>{m_titleLabel, m_nameLabel, m_descriptionLabel, m_avatarImageView})
        contentView()->addSubview(view);
}

// Without a head teacher only the heading changes, and avatar and labels keep what they showed.
void TLCIntroTeachersCell::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    if (!m_classroomData)
        return;
    // The heading is gone if removeTitleLabel() ran before the data came.
    if (m_titleLabel)
        m_titleLabel->setText(QStringLiteral("班主任"));
    if (m_classroomData->headTeacher)
        showTeacher(*m_classroomData->headTeacher);
}

void TLCIntroTeachersCell::setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData) {
    m_projectInfoData = std::move(projectInfoData);
    if (m_projectInfoData)
        configureViewTeachers(m_projectInfoData->teachers);
}

// Only the first teacher is shown. If the list is empty or its first entry is null, the cell stops
// taking input and its labels stay as they are; nothing in this class turns input back on.
void TLCIntroTeachersCell::configureViewTeachers(const QList<std::shared_ptr<TLTeacherData>>& teachers) {
    if (m_titleLabel)
        m_titleLabel->setText(QStringLiteral("讲师"));
    if (!teachers.isEmpty() && teachers.first())
        setTeacherData(teachers.first());
    else
        setUserInteractionEnabled(false);
}

void TLCIntroTeachersCell::setTeacherData(std::shared_ptr<TLTeacherData> teacherData) {
    m_teacherData = std::move(teacherData);
    if (m_teacherData)
        showTeacher(*m_teacherData);
}

// Takes the TLUserData part, so head teachers and lecturers share one way to the views.
void TLCIntroTeachersCell::showTeacher(const TLUserData& teacher) {
    m_avatarImageView->setImageWithURL(teacher.largeAvatar, os::Image::named(QStringLiteral("Placeholder")));
    m_nameLabel->setText(teacher.nickname);
    m_descriptionLabel->setText(teacher.title);
}

// Safe to repeat, since a second call finds the null pointer and returns. The pointer is cleared
// at once because deleteLater() destroys the label only later, and layoutSubviews() would
// otherwise still reserve the heading's space.
void TLCIntroTeachersCell::removeTitleLabel() {
    if (!m_titleLabel)
        return;
    m_titleLabel->removeFromSuperview();
    m_titleLabel->deleteLater();
    m_titleLabel = nullptr;
    setNeedsLayout();
}

void TLCIntroTeachersCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width();
    // Everything below the heading is offset by y, which is 40 with the heading and 0 without.
    double y = 0;
    if (m_titleLabel) {
        m_titleLabel->setFrame(os::Rect(kTeacherMargin, 0, width - 2 * kTeacherMargin, kTeacherTitleHeight));
        y = kTeacherTitleHeight;
    }
    m_avatarImageView->setFrame(os::Rect(kTeacherMargin, y + 10, kTeacherAvatarSize, kTeacherAvatarSize));
    // Text starts at 15 + 50 + 10 = 75. The name covers y + 12 to y + 32 and the description y +
    // 36 to y + 54, both within the avatar's span of y + 10 to y + 60.
    const double textX = kTeacherMargin + kTeacherAvatarSize + 10;
    m_nameLabel->setFrame(os::Rect(textX, y + 12, width - textX - kTeacherMargin, 20));
    m_descriptionLabel->setFrame(os::Rect(textX, y + 36, width - textX - kTeacherMargin, 18));
}

// Gives 40 + 50 + 20 = 110 with the heading and 70 without, where the 20 is the gap of 10 above
// and below the avatar. Removing the heading therefore calls for a new measurement by the table.
os::Size TLCIntroTeachersCell::sizeThatFits(os::Size size) const {
    return os::Size(size.width, (m_titleLabel ? kTeacherTitleHeight : 0) + kTeacherAvatarSize + 20);
}
