#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Whether one of a live course's lessons runs now: the live-state check of
// the study and favourite rows.
namespace tl_live_course {

// True when an entry is a lesson of type "live" whose start lies strictly
// before `nowSeconds` and whose end strictly after it (whole seconds since
// 1970).
bool hasRunningLiveLesson(const QList<std::shared_ptr<TLBaseModel>>& lessons, qint64 nowSeconds);

// Requests the course's lessons with the user's token and answers on the
// main queue while `context` lives: a reply with lessons is walked on the
// global queue against the wall clock (os::clock::wallNow); no reply or no lessons
// answers false at once.
void checkLiveCourseState(const QString& courseId, QObject* context, std::function<void(bool liveNow)> done);

}  // namespace tl_live_course
