#pragma once

// Mapping pieces shared by the testpaper records.

#include "Controllers/Exam/TLAnswerForm.h"
#include "Models/TLBaseModel.h"

#include "os/foundation/Error.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

// Told why a homework or exercise load gave no record.
using TLHEFailureCallback = std::function<void(const os::Error& error)>;

namespace tl_exam {

// Why a load gave nothing: the request's error, else the mapping's, else
// (an empty reply) a "no data" error.
os::Error loadFailure(const std::optional<os::Error>& requestError, const std::optional<os::Error>& mappingError);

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

// The member of a record that keeps one member per question kind (choice,
// singleChoice, ...), picked by the kind's key; null for an unknown kind.
template <class Record>
auto memberOfKind(const Record& record, const QString& kindKey) -> decltype(&record.choice) {
    switch (TLAnswerForm::kindCode(kindKey)) {
    case TLAnswerForm::SingleChoice:
        return &record.singleChoice;
    case TLAnswerForm::Choice:
        return &record.choice;
    case TLAnswerForm::UncertainChoice:
        return &record.uncertainChoice;
    case TLAnswerForm::Fill:
        return &record.fill;
    case TLAnswerForm::Determine:
        return &record.determine;
    case TLAnswerForm::Essay:
        return &record.essay;
    case TLAnswerForm::Material:
        return &record.material;
    default:
        return nullptr;
    }
}

}  // namespace tl_exam
