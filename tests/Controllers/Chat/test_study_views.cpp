// The study notification views: kind tables, sentences, dates in two time
// zones, the footer's span, the head's texts, and taps with and without blocks.
#include "Controllers/Chat/TLStudyFooterView.h"
#include "Controllers/Chat/TLStudyHeadView.h"
#include "Controllers/Chat/TLStudyMessageCell.h"
#include "Controllers/Chat/TLStudySectionView.h"
#include "Controllers/Chat/TLTCourseMessageCell.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseData.h"
#include "Models/TLTeacherData.h"
#include "TolvaneIM/TLMessageData.h"
#include "os/foundation/Locale.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "tests/Models/json_text.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/QtText.h"

#include <gtest/gtest.h>

namespace {

using tltest::str;

// 2017-07-14 16:30:05 UTC, 2017-07-15 00:30:05 in Shanghai.
constexpr qint64 kCreated = 1500049805;

// Fixes the locale to Chinese and the time zone to UTC, since the views' sentences and dates
// depend on both. The tests fill views with records from message() and compare the exact label
// texts.
class StudyViews : public ::testing::Test {
protected:
    void SetUp() override {
        os::locale::setCurrent(QLocale(QLocale::Chinese, QLocale::China));
        os::locale::setTimeZone(QTimeZone::utc());
    }
    void TearDown() override {
        // An empty optional drops the override, so the locale and zone set here do not reach later
        // tests.
        os::locale::setCurrent(std::nullopt);
        os::locale::setTimeZone(std::nullopt);
    }
    // Every record carries both times. kCreated falls on the next day in Shanghai while the
    // question's time stays on the 14th there, so a sentence that reads the wrong one shows up
    // once the zone changes.
    static std::shared_ptr<TLCourseMessage> message(const QString& type, const QString& content = QStringLiteral("第一课")) {
        auto m = std::make_shared<TLCourseMessage>();
        m->type = type;
        m->content = content;
        m->createdTime = kCreated;
        m->questionTitle = QStringLiteral("光圈怎么选");
        m->questionCreatedTime = 1499990400;  // 2017-07-14 00:00 UTC
        return m;
    }
    tltest::ManualClockScope clock_;
};

// The title sits at the top level of the notification, createdTime under "custom", and the
// remaining fields one level deeper in "body". A wrong key path would leave its field without the
// value compared here.
TEST_F(StudyViews, TheRecordMapsFromTheNotificationsKeyPaths) {
    std::optional<os::Error> error;
    const auto m = TLCourseMessage::modelFromJSON(jsontest::json(R"({"title": "摄影入门", "custom": {
        "createdTime": 1500049805, "body": {"content": "第一课", "type": "lesson.start", "lessonType": "video",
        "questionTitle": "q", "questionCreatedTime": 1499990400, "learnStartTime": 1499900000}}})"),
                                                  &error);
    // Stops the test before the record is dereferenced, and prints the mapping error if there is
    // one.
    ASSERT_TRUE(m) << (error ? str(error->localizedDescription()) : "");
    EXPECT_EQ(m->schema().className(), QStringLiteral("TLCourseMessage"));
    EXPECT_EQ(str(m->title), "摄影入门");
    EXPECT_EQ(str(m->content), "第一课");
    EXPECT_EQ(str(m->type), "lesson.start");
    EXPECT_EQ(str(m->lessonType), "video");
    EXPECT_EQ(m->createdTime, kCreated);
    EXPECT_EQ(m->questionCreatedTime, 1499990400);
    EXPECT_EQ(m->learnStartTime, 1499900000);
}

TEST_F(StudyViews, StudyRowsByKindThenAnUnknownKindClearsTextAndPassesAllBits) {
    struct Case {
        const char* type;
        const char* text;
        QColor color;
        QColor background;
        bool arrows;
        tl_study::MessageKind number;
        const char* sentence;
    };
    // The spaces around each kind's text are part of the expected string: two on each side, but
    // one for lesson.start. The arrows are hidden for the two lesson kinds only. The question's
    // sentence takes its date from questionCreatedTime and leaves out the year; the others use
    // createdTime.
    const Case cases[] = {
        {"testpaper.reviewed", "  考试完成批改  ", os::rgb(255, 114, 0), os::rgb(207, 239, 226), true, 1,
         "您的考试已于2017年07月14日被老师批阅完成，请及时查看解析"},
        {"lesson.finish", "  课时完成  ", os::rgb(255, 170, 0), os::rgb(245, 237, 214), false, 0, "课时已于2017年07月14日学习完成"},
        {"question.answered", "  问题回答  ", os::rgb(74, 144, 226), os::rgb(214, 231, 249), true, 2,
         "您于07月14日提出的问题: 光圈怎么选已被老师回复"},
        {"homework.reviewed", "  作业完成批改  ", os::rgb(255, 114, 0), os::rgb(207, 239, 226), true, 3,
         "您的作业已于2017年07月14日完成批改，请随时查看答题卡结果查缺补漏"},
        {"lesson.start", " 课时开始 ", os::rgb(255, 170, 0), os::rgb(245, 237, 214), false, 4, "<第一课> 已经于2017年07月14日开始学习"},
    };
    // One cell filled again and again, as a table reuses it.
    TLStudyMessageCell cell;
    // Taken before any message is set, as these are the colours an unknown kind has to return to.
    const QColor plainText = cell.typeLabel()->textColor();
    const QColor plainBackground = cell.typeLabel()->backgroundColor();
    QList<tl_study::MessageKind> tapped;
    cell.setStudyMessageTapped([&](tl_study::MessageKind kind) { tapped.append(kind); });
    cell.setFrame(os::Rect(0, 0, 375, 90));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The cell still holds the previous row's state here, so each kind must set text, colours
        // and arrows itself. For example, lesson.finish has to hide the arrows that
        // testpaper.reviewed showed.
        cell.setMessageData(message(QString::fromLatin1(c.type)));
        EXPECT_EQ(str(cell.typeLabel()->text()), c.text);
        EXPECT_EQ(cell.typeLabel()->textColor(), c.color);
        EXPECT_EQ(cell.typeLabel()->backgroundColor(), c.background);
        EXPECT_EQ(cell.arrows()->isHidden(), !c.arrows);
        EXPECT_EQ(cell.messageType(), c.number);
        EXPECT_EQ(str(cell.contentLabel()->text()), c.sentence);
        EXPECT_EQ(str(cell.creatTimeLable()->text()), "系统  发布于:2017年07月14日");
        cell.layoutIfNeeded();
        os::synth::tap(cell.contentView());
        ASSERT_FALSE(tapped.isEmpty());
        EXPECT_EQ(tapped.last(), c.number);
    }
    // course.close is a kind the course card knows but this cell does not. It follows
    // lesson.start, so the label's text and colours must be reset and the hidden arrows shown
    // again.
    cell.setMessageData(message(QStringLiteral("course.close")));
    EXPECT_TRUE(cell.typeLabel()->text().isEmpty());
    EXPECT_EQ(cell.typeLabel()->textColor(), plainText);
    EXPECT_EQ(cell.typeLabel()->backgroundColor(), plainBackground);
    EXPECT_FALSE(cell.arrows()->isHidden());
    EXPECT_EQ(cell.messageType(), tl_study::kUnknownKind);
    EXPECT_TRUE(cell.contentLabel()->text().isEmpty());
    // Kinds are matched with case: the capital L makes this an unknown kind, and the result is an
    // empty optional rather than an empty sentence.
    EXPECT_FALSE(TLStudyMessageCell::setContentText(*message(QStringLiteral("Lesson.start"))));
    os::synth::tap(cell.contentView());
    // A tap on an unknown kind still runs the block, so a handler has to expect kUnknownKind.
    EXPECT_EQ(tapped.last(), tl_study::kUnknownKind);
}

TEST_F(StudyViews, DatesFollowTheTimeZone) {
    TLStudyMessageCell cell;
    TLStudySectionView section;
    const auto finished = message(QStringLiteral("lesson.finish"));
    const auto answered = message(QStringLiteral("question.answered"));
    cell.setMessageData(finished);
    section.setMessageData(finished);
    EXPECT_EQ(str(cell.creatTimeLable()->text()), "系统  发布于:2017年07月14日");
    EXPECT_EQ(str(section.creatTimeLabel()->text()), "  开始时间:2017-07-14 16:30:05  ");
    // Shanghai is eight hours ahead: 16:30:05 on the 14th becomes 00:30:05 on the 15th. The
    // messages are set again afterwards because the labels hold text that was formatted when the
    // message was set.
    os::locale::setTimeZone(QTimeZone(QByteArrayLiteral("Asia/Shanghai")));
    cell.setMessageData(finished);
    section.setMessageData(finished);
    EXPECT_EQ(str(cell.creatTimeLable()->text()), "系统  发布于:2017年07月15日");
    EXPECT_EQ(str(cell.contentLabel()->text()), "课时已于2017年07月15日学习完成");
    EXPECT_EQ(str(section.creatTimeLabel()->text()), "  开始时间:2017-07-15 00:30:05  ");
    // The question was asked at 00:00 UTC, which is 08:00 in Shanghai and still the 14th. Had the
    // sentence used createdTime, it would now say the 15th.
    EXPECT_EQ(str(*TLStudyMessageCell::setContentText(*answered)), "您于07月14日提出的问题: 光圈怎么选已被老师回复");
}

TEST_F(StudyViews, TheSectionShowsTextTimeAndFinishAndTapsOnlyWithABlock) {
    TLStudySectionView section(os::Rect(0, 0, 375, 60));
    EXPECT_EQ(section.creatTimeLabel()->cornerRadius(), 5);
    EXPECT_TRUE(section.creatTimeLabel()->masksToBounds());
    section.setMessageData(message(QStringLiteral("lesson.start"), QStringLiteral("课时一：曝光")));
    EXPECT_EQ(str(section.titleLabel()->text()), "课时一：曝光");
    // The flag alone picks the picture; the message set above says nothing about being finished.
    // It is switched both ways so that a picture left over from the first state would be noticed.
    section.setIsLessonFinish(true);
    EXPECT_EQ(section.imageView()->image().name(), "LessonFinish");
    // Checks that the name leads to a real picture, as the name alone would not prove it.
    EXPECT_FALSE(section.imageView()->image().isNull());
    section.setIsLessonFinish(false);
    EXPECT_EQ(section.imageView()->image().name(), "UnLessonFinish");
    EXPECT_FALSE(section.isLessonFinish());
    section.layoutIfNeeded();
    os::synth::tap(&section);  // no block: nothing happens
    int taps = 0;
    section.setCourseSectionTap([&] { ++taps; });
    os::synth::tap(&section);
    EXPECT_EQ(taps, 1);
}

// The span runs from learnStartTime to createdTime and is cut down to whole units, never rounded
// up.
TEST_F(StudyViews, TheFooterCountsWholeDaysHoursAndMinutes) {
    struct Case {
        qint64 start;
        qint64 end;
        const char* text;
    };
    const qint64 june5 = 1496620800;  // 2017-06-05 00:00 UTC
    // The first span is 93784 seconds: one day leaves 7384, two hours leave 184, three minutes
    // leave 4, and those 4 seconds are dropped. In the last case 59 seconds give 0 minutes.
    const Case cases[] = {
        {june5, june5 + 86400 + 2 * 3600 + 3 * 60 + 4, "耗时：1天2小时3分钟"},
        // One month and nine days: every day counts.
        {june5, june5 + 39 * 86400, "耗时：39天0小时0分钟"},
        {june5, june5 + 59, "耗时：0天0小时0分钟"},
    };
    TLStudyFooterView footer;
    EXPECT_EQ(footer.consumeLabel()->cornerRadius(), 5);
    for (const Case& c : cases) {
        auto m = message(QStringLiteral("lesson.finish"));
        m->learnStartTime = c.start;
        m->createdTime = c.end;
        footer.setMessageData(m);
        EXPECT_EQ(str(footer.consumeLabel()->text()), c.text);
    }
    // The month is in the calendar span too, beside the nine days.
    EXPECT_EQ(QDate(2017, 6, 5).addMonths(1).addDays(9), QDate(2017, 7, 14));
}

TEST_F(StudyViews, TheHeadReadsCoursesAndClassroomsAndTapsOnlyWithABlock) {
    auto teacher = std::make_shared<TLUserData>();
    teacher->nickname = QStringLiteral("林老师");
    auto course = std::make_shared<TLCourseData>();
    course->title = QStringLiteral("摄影入门");
    // The markup must be gone from the label: the tags are removed and the words on either side of
    // them join without gaps.
    course->about = QStringLiteral("<p>从<b>曝光</b>学起</p>");
    course->teachers = {teacher};
    TLStudyHeadView head(os::Rect(0, 0, 375, 160));
    EXPECT_EQ(head.headView()->frame(), head.bounds());
    EXPECT_EQ(head.tagLabel()->cornerRadius(), 5);
    EXPECT_TRUE(head.courseImage()->fadesInImages());
    head.setData(course);
    EXPECT_EQ(str(head.titleLabel()->text()), "摄影入门");
    EXPECT_EQ(str(head.nameLabel()->text()), "林老师");
    EXPECT_EQ(head.tagLabel()->textColor(), os::rgb(255, 114, 0));
    const os::AttributedString about = head.descriveLabel()->attributedText();
    EXPECT_EQ(str(about.string()), "课程简介:  从曝光学起");
    // Looks at the last character, so the line spacing has to reach the end of the description and
    // not just the fixed prefix. The assertion guards the dereference on the next line.
    ASSERT_TRUE(about.attributesAt(about.length() - 1).paragraphStyle);
    EXPECT_EQ(about.attributesAt(about.length() - 1).paragraphStyle->lineSpacing, 6);

    // Markup with nothing inside counts as no description, just like an empty string. The same
    // head was filled before, so the teacher's name must also be cleared once the list of teachers
    // is empty.
    for (const char* description : {"<p></p>", ""}) {
        course->about = QString::fromUtf8(description);
        course->teachers.clear();
        head.setData(course);
        EXPECT_EQ(str(head.descriveLabel()->attributedText().string()), "课程简介:  暂无课程简介");
        EXPECT_TRUE(head.nameLabel()->text().isEmpty());
    }

    auto classroom = std::make_shared<TLClassroomData>();
    classroom->title = QStringLiteral("摄影全能班");
    classroom->about = QStringLiteral("全程督学");
    auto headTeacher = std::make_shared<TLTeacherData>();
    headTeacher->nickname = QStringLiteral("李明");
    classroom->teachers = {headTeacher};
    // The same setter takes a classroom, whose teachers are TLTeacherData here where the course
    // held TLUserData. The 课程简介 prefix stays the same for classrooms.
    head.setData(classroom);
    EXPECT_EQ(str(head.titleLabel()->text()), "摄影全能班");
    EXPECT_EQ(str(head.nameLabel()->text()), "李明");
    EXPECT_EQ(str(head.descriveLabel()->attributedText().string()), "课程简介:  全程督学");

    head.layoutIfNeeded();
    // Laid out first, then tapped without a block to show that the missing block is tolerated; the
    // count of one below comes from the second tap alone.
    os::synth::tap(head.headView());  // no block
    int taps = 0;
    head.setTapBlock([&] { ++taps; });
    os::synth::tap(head.headView());
    EXPECT_EQ(taps, 1);
}

// The kind decides name, colour, action and number; the icon depends on the lesson type only for
// lesson.publish.
TEST_F(StudyViews, CourseCardsByKindWithIconsByLessonTypeAndNoneLeftOver) {
    struct Case {
        const char* type;
        const char* lessonType;
        const char* name;
        QColor background;
        const char* icon;
        const char* action;
        tl_study::MessageKind number;
    };
    // These numbers belong to this card and differ from those of TLStudyMessageCell: lesson.start
    // is 2 here and 4 there, so a handler must know which view a number came from. "exam" is a
    // lesson type without an icon, yet the rest of its card is filled as usual. The last kind is
    // unknown and, unlike in the study cell, gets a general name and action instead of cleared
    // text.
    const Case cases[] = {
        {"course.close", "", "课程关闭", os::rgb(253, 72, 82), "AlertIcon", "查看详情", 0},
        {"announcement.create", "", "课程公告", os::rgb(255, 170, 0), "AlertIcon", "查看详情", 0},
        {"testpaper.reviewed", "", "试卷批阅完成", os::rgb(255, 114, 0), "TestpaperIcon", "查看详情", 1},
        {"lesson.publish", "ppt", "课时更新", os::rgb(74, 144, 226), "PPTLessonIcon", "进入学习", 2},
        {"lesson.publish", "audio", "课时更新", os::rgb(74, 144, 226), "AudioLessonIcon", "进入学习", 2},
        {"lesson.publish", "video", "课时更新", os::rgb(74, 144, 226), "VideoLessonIcon", "进入学习", 2},
        {"lesson.publish", "text", "课时更新", os::rgb(74, 144, 226), "TextLessonIcon", "进入学习", 2},
        {"lesson.publish", "live", "课时更新", os::rgb(74, 144, 226), "LiveLessonIcon", "进入学习", 2},
        {"lesson.publish", "testpaper", "课时更新", os::rgb(74, 144, 226), "TestpaperIcon", "进入学习", 2},
        {"lesson.publish", "document", "课时更新", os::rgb(74, 144, 226), "DocLessonIcon", "进入学习", 2},
        {"lesson.publish", "flash", "课时更新", os::rgb(74, 144, 226), "FlashLessonIcon", "进入学习", 2},
        {"lesson.publish", "exam", "课时更新", os::rgb(74, 144, 226), "", "进入学习", 2},
        {"live.notify", "", "直播提醒", os::rgb(253, 72, 82), "NotificationIcon", "进入直播", 3},
        {"lesson.start", "", "课时开始", os::rgb(74, 144, 226), "AlertIcon", "进入学习", 2},
        {"testpaper.review", "", "课程消息", os::rgb(255, 114, 0), "", "查看详情", tl_study::kUnknownKind},
    };
    TLTCourseMessageCell card;
    card.setFrame(os::Rect(0, 0, 375, 150));
    EXPECT_EQ(card.boardView()->borderWidth(), 1);
    EXPECT_EQ(card.boardView()->borderColor(), os::rgb(246, 246, 246));
    QList<tl_study::MessageKind> tapped;
    card.setCourseMessageTapped([&](tl_study::MessageKind kind) { tapped.append(kind); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.lessonType);
        // Each card comes after one with an icon: a missing icon is cleared.
        auto withIcon = message(QStringLiteral("course.close"));
        card.setCourseMessageData(withIcon);
        auto m = message(QString::fromLatin1(c.type), QStringLiteral("新课时已发布"));
        m->lessonType = QString::fromLatin1(c.lessonType);
        // The heading shows the kind's name, so this title must not turn up on the card.
        m->title = QStringLiteral("不显示的标题");
        card.setCourseMessageData(m);
        EXPECT_EQ(str(card.titleLabel()->text()), c.name);
        EXPECT_EQ(str(card.contentLabel()->text()), "新课时已发布");
        EXPECT_EQ(str(card.enterTypeLabel()->text()), c.action);
        EXPECT_EQ(card.typeIcon()->backgroundColor(), c.background);
        const os::Image icon = card.typeIcon()->imageForState(os::ControlStateNormal);
        EXPECT_EQ(str(icon.name()), c.icon);
        // An empty expected name means no picture at all, so the image must be null as well as
        // nameless.
        EXPECT_EQ(icon.isNull(), !*c.icon);
        EXPECT_EQ(card.messageType(), c.number);
        card.layoutIfNeeded();
        os::synth::tap(card.contentView());
        ASSERT_FALSE(tapped.isEmpty());
        EXPECT_EQ(tapped.last(), c.number);
    }
    // A new card, because the one above already has a block. The kind must be kept even when no
    // block is there to receive it.
    TLTCourseMessageCell blockless;
    blockless.setFrame(os::Rect(0, 0, 375, 150));
    blockless.setCourseMessageData(message(QStringLiteral("live.notify")));
    blockless.layoutIfNeeded();
    os::synth::tap(blockless.contentView());  // nothing to run
    EXPECT_EQ(blockless.messageType(), 3u);
}

}  // namespace
