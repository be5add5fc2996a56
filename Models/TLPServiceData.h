#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

// A service that comes with a course plan or a classroom.
class TLPServiceData : public TLModel<TLPServiceData> {
public:
    QString code;
    QString shortName;
    QString fullName;
    QString summary;

    static TLModelSchema buildModelSchema();
};
