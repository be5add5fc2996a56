#pragma once

#include "Models/TLModelError.h"
#include "Models/TLModelSchema.h"
#include "os/foundation/Error.h"
#include "os/foundation/KeyedArchiver.h"

#include <QJsonValue>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>

// The base of every data model: a value object whose stored fields are
// listed in its class's schema. Mapping from JSON, archiving, copying and
// equality all run from that one table.
//
// Model fields are public data members named like the system's fields; the
// class is held by std::shared_ptr. Declare a model by deriving from
// TLModel<Class> (or TLModel<Class, ParentModel>) and defining
// `static TLModelSchema buildModelSchema();` (see TLSchemaBuilder).
class TLBaseModel : public os::Archivable {
public:
    ~TLBaseModel() override = default;

    virtual const TLModelSchema& schema() const = 0;
    // A copy of every field (nested models are shared, they are values too).
    virtual std::shared_ptr<TLBaseModel> copyModel() const = 0;

    // Same class and every stored field equal.
    bool isEqual(const TLBaseModel& other) const;

    // Archiving: every stored field under its own name, with the class's
    // model version.
    QString archiveClassName() const override { return schema().className(); }
    int archiveVersion() const override { return schema().version(); }
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

protected:
    TLBaseModel() = default;
    TLBaseModel(const TLBaseModel&) = default;
    TLBaseModel& operator=(const TLBaseModel&) = default;
};

namespace tl_detail {
std::optional<os::Error>& errorSlot(std::optional<os::Error>* error, std::optional<os::Error>& local);
// False (and the error set) when `json` cannot hold a record; `json` must not be empty.
bool checkRecordInput(const QJsonValue& json, const QString& className, std::optional<os::Error>& error);
// False when `json` is not a list; the caller's error survives when it carries details.
bool checkListInput(const QJsonValue& json, const QString& className, std::optional<os::Error>& error);
bool listElementIsObject(const QJsonValue& element, qsizetype index, const QString& className,
                         std::optional<os::Error>& error);
}  // namespace tl_detail

template <class T, class Base = TLBaseModel>
class TLModel : public Base {
public:
    using Pointer = std::shared_ptr<T>;
    using List = QList<std::shared_ptr<T>>;

    // The class's schema, built once; also registers the class with the
    // keyed archiver. Never destroyed: a queue thread may still map a record
    // while the program's statics are torn down at exit.
    static const TLModelSchema& modelSchema() {
        static const TLModelSchema& schema = *new TLModelSchema([] {
            TLModelSchema built = T::buildModelSchema();
            if constexpr (!std::is_same_v<Base, TLBaseModel>) {
                // A subclass that does not declare its own schema would
                // inherit its parent's and take over the parent's archive name.
                if (built.className() == Base::modelSchema().className())
                    qFatal("%s: the model class declares no schema of its own", qPrintable(built.className()));
            }
            os::KeyedArchiver::registerClass(built.className(), [] { return std::make_shared<T>(); });
            return built;
        }());
        return schema;
    }

    const TLModelSchema& schema() const override { return modelSchema(); }
    std::shared_ptr<TLBaseModel> copyModel() const override { return copy(); }
    std::shared_ptr<T> copy() const { return std::make_shared<T>(static_cast<const T&>(*this)); }

    // A record from a JSON object. No input (undefined or null) gives no
    // model and leaves `error` as it was; a failure gives no model and the
    // mapping error. Success leaves `error` untouched.
    static std::shared_ptr<T> modelFromJSON(const QJsonValue& json, std::optional<os::Error>* error = nullptr) {
        if (json.isUndefined() || json.isNull())
            return nullptr;
        std::optional<os::Error> local;
        std::optional<os::Error>& slot = tl_detail::errorSlot(error, local);
        if (!tl_detail::checkRecordInput(json, modelSchema().className(), slot))
            return nullptr;
        tl_detail::SharedAddressScope sharedAddresses;
        auto model = std::make_shared<T>();
        if (!TLMapRecordInto(*model, json.toObject(), slot))
            return nullptr;
        return model;
    }

    // Every element of a JSON list mapped in order; the first failure gives
    // no list and its error. When `json` is not a list, `error` keeps the
    // caller's error if that carries details, else becomes "Missing JSON array".
    static std::optional<List> modelsFromJSONArray(const QJsonValue& json, std::optional<os::Error>* error = nullptr) {
        std::optional<os::Error> local;
        std::optional<os::Error>& slot = tl_detail::errorSlot(error, local);
        const QString& className = modelSchema().className();
        if (!tl_detail::checkListInput(json, className, slot))
            return std::nullopt;
        const QJsonArray array = json.toArray();
        tl_detail::SharedAddressScope sharedAddresses;
        List list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            if (!tl_detail::listElementIsObject(element, i, className, slot))
                return std::nullopt;
            auto model = std::make_shared<T>();
            if (!TLMapRecordInto(*model, element.toObject(), slot))
                return std::nullopt;
            list.append(std::move(model));
        }
        return list;
    }

    // The model held by an unarchived value, or null.
    static std::shared_ptr<T> fromArchivedValue(const QVariant& value) {
        if (!value.canConvert<os::ArchivablePtr>())
            return nullptr;
        return std::dynamic_pointer_cast<T>(value.value<os::ArchivablePtr>());
    }
    // The archivable value of a model, for os::KeyedArchiver and the user defaults helpers.
    static QVariant archivedValue(const std::shared_ptr<T>& model) {
        return model ? QVariant::fromValue<os::ArchivablePtr>(model) : QVariant();
    }

    friend bool operator==(const T& a, const T& b) { return a.isEqual(b); }

protected:
    TLModel() = default;
};
