#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonObject>
#include <QString>

#include <memory>

// One network choice of the live class: its title and the key that names
// its icon image.
class NetworkModel : public TLModel<NetworkModel> {
public:
    QString key;
    QString name;

    static TLModelSchema buildModelSchema();

    // A choice dictionary mapped ("key", "name"); null when a value is of a
    // kind a text cannot take.
    static std::shared_ptr<NetworkModel> modelWithDictionary(const QJsonObject& choice,
                                                             std::optional<os::Error>* error = nullptr);
    // The model back as a dictionary; fields without a value are left out.
    QJsonObject keyValues() const;
};
