#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

// The fields of a course lesson that both the download side's lesson records
// carry (the cache lists' element and the "Lesson/getLesson" reply), with
// their key map, in the server's order. `Kind` gives the type of `mediaUri`
// and adds the record's own fields where they stand in that order:
//   template <class Self> static void addAfterId(TLSchemaBuilder<Self>&);
//   template <class Self> static void addAfterMaterialNum(TLSchemaBuilder<Self>&);
//   template <class Self> static void addAfterType(TLSchemaBuilder<Self>&);
template <class Self, class Kind>
class TLLessonRecordCore : public TLModel<Self> {
public:
    QString chapterId;
    QString content;
    QString courseId;
    QString createdTime;
    QString endTime;
    QString exerciseId;
    QString free;
    QString giveCredit;
    QString homeworkId;
    QString Id;
    QString learnedNum;
    QString length;
    QString liveProvider;
    QString materialNum;
    QString mediaId;
    QString mediaName;
    QString mediaSource;
    typename Kind::MediaUri mediaUri;
    QString memberNum;
    QString number;
    QString parentId;
    QString quizNum;
    QString replayStatus;
    QString requireCredit;
    QString seq;
    QString startTime;
    QString status;
    QString summary;
    QString title;
    QString type;
    QString userId;
    QString viewedNum;

protected:
    TLLessonRecordCore() = default;

    // Adds the shared fields, and the record's own in their places, to its schema.
    static TLSchemaBuilder<Self>& addLessonFields(TLSchemaBuilder<Self>& builder) {
        builder.template field<&Self::chapterId>(QStringLiteral("chapterId"))
            .template field<&Self::content>(QStringLiteral("content"))
            .template field<&Self::courseId>(QStringLiteral("courseId"))
            .template field<&Self::createdTime>(QStringLiteral("createdTime"))
            .template field<&Self::endTime>(QStringLiteral("endTime"))
            .template field<&Self::exerciseId>(QStringLiteral("exerciseId"))
            .template field<&Self::free>(QStringLiteral("free"))
            .template field<&Self::giveCredit>(QStringLiteral("giveCredit"))
            .template field<&Self::homeworkId>(QStringLiteral("homeworkId"))
            .template field<&Self::Id>(QStringLiteral("Id"), QStringLiteral("id"));
        Kind::template addAfterId<Self>(builder);
        builder.template field<&Self::learnedNum>(QStringLiteral("learnedNum"))
            .template field<&Self::length>(QStringLiteral("length"))
            .template field<&Self::liveProvider>(QStringLiteral("liveProvider"))
            .template field<&Self::materialNum>(QStringLiteral("materialNum"));
        Kind::template addAfterMaterialNum<Self>(builder);
        builder.template field<&Self::mediaId>(QStringLiteral("mediaId"))
            .template field<&Self::mediaName>(QStringLiteral("mediaName"))
            .template field<&Self::mediaSource>(QStringLiteral("mediaSource"))
            // Text, or for a QUrl the text read as an address.
            .template field<&Self::mediaUri>(QStringLiteral("mediaUri"))
            .template field<&Self::memberNum>(QStringLiteral("memberNum"))
            .template field<&Self::number>(QStringLiteral("number"))
            .template field<&Self::parentId>(QStringLiteral("parentId"))
            .template field<&Self::quizNum>(QStringLiteral("quizNum"))
            .template field<&Self::replayStatus>(QStringLiteral("replayStatus"))
            .template field<&Self::requireCredit>(QStringLiteral("requireCredit"))
            .template field<&Self::seq>(QStringLiteral("seq"))
            .template field<&Self::startTime>(QStringLiteral("startTime"))
            .template field<&Self::status>(QStringLiteral("status"))
            .template field<&Self::summary>(QStringLiteral("summary"))
            .template field<&Self::title>(QStringLiteral("title"))
            .template field<&Self::type>(QStringLiteral("type"));
        Kind::template addAfterType<Self>(builder);
        return builder.template field<&Self::userId>(QStringLiteral("userId"))
            .template field<&Self::viewedNum>(QStringLiteral("viewedNum"));
    }
};
