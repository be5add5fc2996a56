#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLMemberData.h"
#include "Models/TLPTaskData.h"

#include <QString>

#include <memory>

// The learning progress of a joined plan; numbers of the reply become
// their decimal text.
//
// Placeholder: the fields the catalogue reads, until the lesson player
// brings the record's request.
class TLLearnProgressData : public TLModel<TLLearnProgressData> {
public:
    std::shared_ptr<TLMemberData> member;
    QString progress;              // the user's progress in percent
    QString planProgressProgress;  // the planned progress in percent
    QString taskResultCount;       // tasks finished
    QString taskCount;             // tasks of the plan
    QString planStudyTaskCount;    // tasks the learning plan calls for
    std::shared_ptr<TLPTaskData> nextTask;

    static TLModelSchema buildModelSchema();
};
