#pragma once

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLBaseModel.h"
#include "Models/TLPActivityData.h"
#include "Models/TLRecordReply.h"
#include "Models/TLResult.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// One task of a course plan's directory (REST API, version 2), with the
// activity behind it and the current user's result.
class TLPTaskData : public TLModel<TLPTaskData> {
public:
    std::shared_ptr<TLPActivityData> activity;
    QString activityId;
    QString categoryId;       // the directory item that groups the task
    QString courseId;         // the course plan
    QString createdTime;
    QString createdUserId;
    QString endTime;          // end of a live task's time window
    QString fromCourseSetId;
    QString taskId;
    QString isFree;           // free (trial) task
    QString isOptional;
    QString taskLength;       // media length
    QString maxOnlineNum;
    QString mediaSource;
    QString mode;             // the task's mode within its lesson
    QString number;           // display number
    QString lock;             // "1" / "0" (or the server's text); none for other values
    QString seq;              // order in the plan
    QString startTime;        // start of a live task's time window
    QString status;           // publication status
    QString title;
    QString type;             // lesson type of the task
    QString updatedTime;
    std::shared_ptr<TLResult> result;

    static TLModelSchema buildModelSchema();

    // Finished for the current user: its result's status is "finish".
    bool isFinished() const { return result && result->status == TLResult::StatusFinish; }

    template <class T>
    using Callback = std::function<void(std::shared_ptr<T> task, std::optional<os::Error> error)>;

    // GET "courses/<plan>/tasks/<task>" on the versioned REST client with the
    // user's token; the reply is mapped as T (a subclass passes itself).
    template <class T = TLPTaskData>
    static void requestTaskDataByCourseId(const QString& courseId, const QString& taskId, const QString& userToken,
                                          std::type_identity_t<Callback<T>> callback = {}) {
        sendTaskRequest(TLNetAPIClient::formatPath(u"courses/%1/tasks/%2", {courseId, taskId}), userToken,
                        [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
                            if (!callback)
                                return;
                            TLMappedRecord<T> mapped = TLMapRecordReply<T>(reply, std::move(error));
                            callback(std::move(mapped.model), std::move(mapped.error));
                        });
    }

    // GET "courses/<plan>/trial_tasks/first" without a token. A plan without a
    // trial task answers an empty object: no task and no error.
    template <class T = TLPTaskData>
    static void requestFirstTrialTask(const QString& courseId, std::type_identity_t<Callback<T>> callback = {}) {
        sendTaskRequest(TLNetAPIClient::formatPath(u"courses/%1/trial_tasks/first", {courseId}), QString(),
                        [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
                            if (!callback)
                                return;
                            TLMappedRecord<T> mapped = TLMapOptionalRecordReply<T>(reply, std::move(error));
                            callback(std::move(mapped.model), std::move(mapped.error));
                        });
    }

private:
    static void sendTaskRequest(const QString& path, const QString& userToken,
                                std::function<void(QJsonValue, std::optional<os::Error>)> completion);
};
