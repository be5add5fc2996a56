#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace demo {

// A reply body: the object as compact JSON text.
inline std::string compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace demo
