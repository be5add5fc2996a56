#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

// The media file behind a lesson offered for caching. `storage` names its
// store: "local" or "cloud".
class TLUploadFileData : public TLModel<TLUploadFileData> {
public:
    QString canDownload;
    QString convertHash;
    QString convertParams;
    QString convertStatus;
    QString createdTime;
    QString createdUserId;
    QString ext;
    QString Id;
    QString isPublic;
    QString length;
    QString size;
    QString storage;
    QString targetId;
    QString targetType;
    QString type;
    QString updatedTime;
    QString updatedUserId;
    QString usedCount;

    static TLModelSchema buildModelSchema();
};
