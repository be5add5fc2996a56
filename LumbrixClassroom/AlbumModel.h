#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// One recorded class of an album: the access token that opens it, its
// length in seconds, its id (the key "id"), the cover's address and the
// title.
class AlbumModel : public TLModel<AlbumModel> {
public:
    QString access_token;
    QString duration;
    QString ID;
    QString img_small;
    QString title;
    bool rotated = false;

    static TLModelSchema buildModelSchema();
    static std::shared_ptr<AlbumModel> modelWithDictionary(const QJsonObject& entry,
                                                           std::optional<os::Error>* error = nullptr);
    QJsonObject keyValues() const;
};
