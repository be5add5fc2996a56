#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLPTaskData.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One item of a course plan's directory: a chapter or unit heading (no
// `task`, told apart by `type`) or a task of the plan.
class TLChapterData : public TLModel<TLChapterData> {
public:
    QString content;
    QString courseId;
    QString createdTime;
    QString Id;
    QString itemType;
    QString length;
    QString number;
    QString pId;
    QString parentId;
    QString seq;
    QString title;
    QString type;
    std::shared_ptr<TLPTaskData> task;
    // Filled by the lesson directory when it groups items into sections.
    QList<std::shared_ptr<TLChapterData>> lessons;
    // The school's display names for units and chapters (course settings),
    // copied in by the lesson directory.
    QString partName;
    QString chapterName;

    static TLModelSchema buildModelSchema();

    using ListCallback = std::function<void(QList<std::shared_ptr<TLChapterData>> items,
                                            std::optional<os::Error> error)>;

    // GET "courses/<plan>/items?onlyPublished=1" on the versioned REST client
    // with the user's token. Without a callback the reply is dropped.
    static void requestProjectItems(const QString& projectId, const QString& userToken, ListCallback callback = {});
};
