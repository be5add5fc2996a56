/*
 * Fills a card from a course notification. The record's type selects an entry in a constant table,
 * or a general fallback entry, and that entry supplies the title, action text, icon colour and
 * kind number. The icon comes from the entry or, for a published lesson, from the record's lesson
 * type. Layout uses fixed offsets from the card's edges, and the tap reports the number stored by
 * the latest fill.
 */
#include "Controllers/Chat/TLTCourseMessageCell.h"

#include "TolvaneIM/TLMessageData.h"
#include "os/foundation/Locale.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"

namespace {

// `icon` has three states: a name is used as it stands, an empty string defers to lessonIcon, and
// null means no icon at all. Keep null and empty apart, since setCourseMessageData tests them
// separately.
struct CourseKind {
    const char* type;
    const char* name;
    QColor iconBackground;
    const char* icon;  // empty: by the lesson type
    const char* action;
    tl_study::MessageKind number;
};

// Numbers are not unique: course.close and announcement.create share 0, lesson.publish and
// lesson.start share 2, so a tap handler can't tell these pairs apart by number. They also differ
// from the study row's numbers, where lesson.start is 4.
const CourseKind kCourseKinds[] = {
    {"course.close", "课程关闭", os::rgb(253, 72, 82), "AlertIcon", "查看详情", 0},
    {"announcement.create", "课程公告", os::rgb(255, 170, 0), "AlertIcon", "查看详情", 0},
    {"testpaper.reviewed", "试卷批阅完成", os::rgb(255, 114, 0), "TestpaperIcon", "查看详情", 1},
    {"lesson.publish", "课时更新", os::rgb(74, 144, 226), "", "进入学习", 2},
    {"live.notify", "直播提醒", os::rgb(253, 72, 82), "NotificationIcon", "进入直播", 3},
    {"lesson.start", "课时开始", os::rgb(74, 144, 226), "AlertIcon", "进入学习", 2},
};
const CourseKind kOtherCourseKind = {"", "课程消息", os::rgb(255, 114, 0), nullptr, "查看详情", tl_study::kUnknownKind};

// Returns a reference and never fails: an unlisted type gets the general entry, so the card still
// has a title and an action text. Both tables are constants, so the reference stays valid.
const CourseKind& courseKind(const QString& type) {
    for (const CourseKind& kind : kCourseKinds)
        if (type == QLatin1String(kind.type))
            return kind;
    return kOtherCourseKind;
}

// The icon of a published lesson by its lesson type; none for another type.
QString lessonIcon(const QString& lessonType) {
    static const std::pair<const char*, const char*> kIcons[] = {
        {"audio", "AudioLessonIcon"}, {"video", "VideoLessonIcon"},         {"text", "TextLessonIcon"},
        {"live", "LiveLessonIcon"},   {"testpaper", "TestpaperIcon"},       {"ppt", "PPTLessonIcon"},
        {"document", "DocLessonIcon"}, {"flash", "FlashLessonIcon"},
    };
    for (const auto& [type, icon] : kIcons)
        if (lessonType == QLatin1String(type))
            return QString::fromLatin1(icon);
    // The null string makes the caller set an empty image, which also clears the icon of a reused
    // card.
    return {};
}

}  // namespace

TLTCourseMessageCell::TLTCourseMessageCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_boardView = new os::View();
    m_boardView->setBackgroundColor(os::white());
    m_boardView->setBorderWidth(1);
    m_boardView->setBorderColor(os::rgb(246, 246, 246));
    m_boardView->setUserInteractionEnabled(false);
    contentView()->addSubview(m_boardView);
    m_typeIcon = new os::Button();
    m_typeIcon->setCornerRadius(15);
    m_typeIcon->setMasksToBounds(true);
    // The button serves only as a round picture here: corner radius 15 is half its 30-point side.
    // The tap is handled by the recognizer on the content view.
    m_typeIcon->setUserInteractionEnabled(false);
    contentView()->addSubview(m_typeIcon);
    m_titleLabel = new os::Label();
    m_titleLabel->setFont(os::systemFont(15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    contentView()->addSubview(m_titleLabel);
    m_contentLabel = new os::Label();
    m_contentLabel->setFont(os::systemFont(14));
    m_contentLabel->setTextColor(os::rgb(113, 119, 125));
    m_contentLabel->setNumberOfLines(2);
    contentView()->addSubview(m_contentLabel);
    m_enterTypeLabel = new os::Label();
    m_enterTypeLabel->setFont(os::systemFont(13));
    m_enterTypeLabel->setTextColor(os::rgb(74, 144, 226));
    contentView()->addSubview(m_enterTypeLabel);
    tl_study::onTap(contentView(), [this] {
        if (m_courseMessageData && m_courseMessageTapped)
            m_courseMessageTapped(m_messageType);
    });
}

void TLTCourseMessageCell::setCourseMessageData(std::shared_ptr<TLCourseMessage> message) {
    m_courseMessageData = std::move(message);
    // A null record leaves the card's texts and number as they were; the tap closure checks the
    // record, so the stale number is not reported.
    if (!m_courseMessageData)
        return;
    m_contentLabel->setText(m_courseMessageData->content);
    const CourseKind& kind = courseKind(m_courseMessageData->type);
    m_titleLabel->setText(os::locale::localizedString(QString::fromUtf8(kind.name)));
    m_enterTypeLabel->setText(os::locale::localizedString(QString::fromUtf8(kind.action)));
    m_typeIcon->setBackgroundColor(kind.iconBackground);
    // The pointer is tested before its first character is read. "live.notify" gives
    // "NotificationIcon"; "lesson.publish" has an empty name, so lessonType "video" gives
    // "VideoLessonIcon" and an unlisted lesson type gives none; the fallback entry has null and
    // gives none.
    const QString icon = !kind.icon ? QString()
                         : *kind.icon ? QString::fromLatin1(kind.icon)
                                      : lessonIcon(m_courseMessageData->lessonType);
    // A card without an icon of its own shows none, not the last record's.
    m_typeIcon->setImage(icon.isEmpty() ? os::Image() : os::Image::named(icon));
    m_messageType = kind.number;
    setNeedsLayout();
}

void TLTCourseMessageCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect content = contentView()->bounds();
    m_boardView->setFrame(os::Rect(10, 5, content.width() - 20, content.height() - 10));
    m_typeIcon->setFrame(os::Rect(22, 17, 30, 30));
    m_titleLabel->setFrame(os::Rect(62, 21, content.width() - 84, 22));
    // The offsets assume a card taller than 100. At height 150 the content gets 50 and ends at
    // 105, and the action line starts at 110, 5 below it.
    m_contentLabel->setFrame(os::Rect(22, 55, content.width() - 44, content.height() - 100));
    m_enterTypeLabel->setFrame(os::Rect(22, content.height() - 40, content.width() - 44, 22));
}
