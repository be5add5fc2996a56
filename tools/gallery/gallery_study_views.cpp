/*
 * Registers gallery entries for the study chat's header, sections, footer, message rows and course
 * cards. Each entry describes its views as a list of fill functions, and studyStack creates one
 * view per function, fills it and stacks it on a canvas. The messages come from studyMessage with
 * fixed times, so their time stamps do not depend on when the gallery runs.
 */
#include "tools/gallery/Gallery.h"

#include "Controllers/Chat/TLStudyFooterView.h"
#include "Controllers/Chat/TLStudyHeadView.h"
#include "Controllers/Chat/TLStudyMessageCell.h"
#include "Controllers/Chat/TLStudySectionView.h"
#include "Controllers/Chat/TLTCourseMessageCell.h"
#include "Models/TLCourseData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessageData.h"

namespace {

// 2017-07-14 16:30 UTC; study began a day, two hours and three minutes before.
constexpr qint64 kStudyCreated = 1500049800;

// Fills the same fields whatever the type, including the question's, so one helper serves every
// message kind and the view picks what it needs.
std::shared_ptr<TLCourseMessage> studyMessage(const QString& type, const QString& content,
                                              const QString& lessonType = {}) {
    auto m = std::make_shared<TLCourseMessage>();
    m->type = type;
    m->content = content;
    m->lessonType = lessonType;
    m->createdTime = kStudyCreated;
    // The span is 86400 + 7200 + 180 = 93780 seconds, with days, hours and minutes all non-zero,
    // so each part of a duration has something to show.
    m->learnStartTime = kStudyCreated - (86400 + 2 * 3600 + 3 * 60);
    m->questionTitle = QStringLiteral("光圈怎么选");
    m->questionCreatedTime = kStudyCreated - 3 * 86400;
    return m;
}

// Views of one kind stacked at `height` points each.
template <class View>
gallery::Built studyStack(double height, const std::vector<std::function<void(View*)>>& fills) {
    os::View* canvas = gallery::canvas(375, height * double(fills.size()));
    double y = 0;
    for (const auto& fill : fills) {
        auto* view = new View;
        view->setFrame(os::Rect(0, y, 375, height));
        // The view has its frame before it is filled, and the layout is forced last, once its data
        // is set and it sits on the canvas.
        fill(view);
        canvas->addSubview(view);
        view->layoutIfNeeded();
        y += height;
    }
    return gallery::of(canvas);
}

const bool studyHead = gallery::add(QStringLiteral("chat/study-head"), [] {
    auto teacher = std::make_shared<TLUserData>();
    teacher->nickname = QStringLiteral("林老师");
    auto course = std::make_shared<TLCourseData>();
    course->title = QStringLiteral("摄影入门 · 基础班");
    course->about = QStringLiteral("<p>从曝光、构图到后期，<b>八周</b>带你拍出第一组作品。</p>");
    course->teachers = {teacher};
    // This course has neither description nor teachers, which shows the header with those parts
    // missing.
    auto empty = std::make_shared<TLCourseData>();
    empty->title = QStringLiteral("没有简介的课程");
    return studyStack<TLStudyHeadView>(160, {
        [course](TLStudyHeadView* v) { v->setData(course); },
        [empty](TLStudyHeadView* v) { v->setData(empty); },
    });
});

const bool studySections = gallery::add(QStringLiteral("chat/study-sections"), [] {
    return studyStack<TLStudySectionView>(60, {
        [](TLStudySectionView* v) {
            v->setMessageData(studyMessage(QStringLiteral("lesson.finish"), QStringLiteral("第一课 曝光三要素")));
            // The flag is set separately from the message, so it has to be kept in step with the
            // message type by hand.
            v->setIsLessonFinish(true);
        },
        [](TLStudySectionView* v) {
            v->setMessageData(studyMessage(QStringLiteral("lesson.start"), QStringLiteral("第二课 构图")));
            v->setIsLessonFinish(false);
        },
    });
});

const bool studyFooter = gallery::add(QStringLiteral("chat/study-footer"), [] {
    // The content is left empty; only the type and the fixed times are given.
    return studyStack<TLStudyFooterView>(38, {
        [](TLStudyFooterView* v) { v->setMessageData(studyMessage(QStringLiteral("lesson.finish"), {})); },
    });
});

const bool studyRows = gallery::add(QStringLiteral("chat/study-message-rows"), [] {
    std::vector<std::function<void(TLStudyMessageCell*)>> fills;
    // The builders keep the bare pointers. That holds because string literals live as long as the
    // program.
    for (const char* type : {"testpaper.reviewed", "lesson.finish", "question.answered", "homework.reviewed",
                             "lesson.start", "course.close"})
        fills.push_back([type](TLStudyMessageCell* c) {
            c->setMessageData(studyMessage(QString::fromLatin1(type), QStringLiteral("第二课 构图")));
        });
    return studyStack<TLStudyMessageCell>(90, fills);
});

const bool courseCards = gallery::add(QStringLiteral("chat/course-message-cards"), [] {
    const std::pair<const char*, const char*> kinds[] = {
        {"course.close", ""},       {"announcement.create", ""}, {"testpaper.reviewed", ""}, {"lesson.publish", "ppt"},
        {"lesson.publish", "video"}, {"live.notify", ""},         {"lesson.start", ""},       {"course.other", ""},
    };
    std::vector<std::function<void(TLTCourseMessageCell*)>> fills;
    // The lesson type matters for telling the two lesson.publish cards apart, ppt and video; the
    // others pass an empty one. Eight kinds at 140 points make a canvas 1120 high.
    for (const auto& [type, lessonType] : kinds)
        fills.push_back([type, lessonType](TLTCourseMessageCell* c) {
            c->setCourseMessageData(studyMessage(QString::fromLatin1(type), QStringLiteral("摄影入门 · 基础班：本周直播答疑改到周四晚八点"),
                                                 QString::fromLatin1(lessonType)));
        });
    return studyStack<TLTCourseMessageCell>(140, fills);
});

}  // namespace
