#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLMemberData.h"
#include "Models/TLPTaskData.h"

#include <QString>

#include <memory>

// The learning progress of a joined plan, as the detail banner, the plan
// intro page and the study progress card show it. The counts and percents
// are text: a number in the reply becomes its decimal text.
class TLLearnProgressData : public TLModel<TLLearnProgressData> {
public:
    std::shared_ptr<TLMemberData> member;
    QString progress;              // the user's progress, percent
    QString planProgressProgress;  // the progress the learning plan calls for, percent
    QString taskResultCount;       // tasks finished
    QString taskCount;             // tasks of the plan
    QString planStudyTaskCount;    // tasks the learning plan calls for by now
    std::shared_ptr<TLPTaskData> nextTask;

    static TLModelSchema buildModelSchema();
};
