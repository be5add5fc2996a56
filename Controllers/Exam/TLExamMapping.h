#pragma once

// Mapping pieces shared by the testpaper records.

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tl_exam {

// A list whose elements that are not objects are dropped; the objects are
// mapped in order. A value that is not a list leaves the list empty.
// False when an object does not map.
template <class T>
bool mapObjectsOnly(const QJsonValue& raw, QList<std::shared_ptr<T>>& field) {
    field.clear();
    if (!raw.isArray())
        return true;
    for (const QJsonValue element : raw.toArray()) {
        if (!element.isObject())
            continue;
        std::optional<os::Error> error;
        std::shared_ptr<T> model = T::modelFromJSON(element, &error);
        if (!model)
            return false;
        field.append(std::move(model));
    }
    return true;
}

}  // namespace tl_exam
