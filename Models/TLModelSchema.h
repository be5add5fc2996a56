#pragma once

#include "Models/TLConversion.h"
#include "Models/TLFieldTraits.h"
#include "os/foundation/Error.h"

#include <QByteArrayList>
#include <QCborValue>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class TLBaseModel;
struct TLFieldSpec;

// The operations on a field's storage, instantiated once per storage type
// (not per member: a model library holds hundreds of fields of a dozen types,
// and each instance of these is a large function).
struct TLFieldOps {
    bool (*map)(void* field, const QJsonValue& raw, const TLFieldSpec& spec, std::optional<os::Error>& error);
    QJsonValue (*encode)(const void* field, bool* ok);
    bool (*decode)(void* field, const QJsonValue& stored);
    bool (*equal)(const void* a, const void* b);
};

// One stored field: its name (also its archive key), its JSON key path
// (empty when the field is not read from JSON) and its conversion.
struct TLFieldSpec {
    QString name;
    QString keyPath;
    TLConversion conversion;
    const TLFieldOps* ops = nullptr;
    // Where the member is in a model of the class (or of a subclass).
    void* (*address)(TLBaseModel& model) = nullptr;
    // Filled by the schema: the last key of the path, the index of the
    // object that holds it (-1: the record itself) and the slot that notes
    // where its member is while a record is mapped.
    QString leafKey;
    int parent = -1;
    int valueSlot = -1;
    QString className;
};

// The per-class table of stored fields and key map. Built once per class
// (TLSchemaBuilder) and shared by mapping, archiving, copying and equality.
class TLModelSchema {
public:
    TLModelSchema(QString className, int version);

    const QString& className() const { return className_; }
    int version() const { return version_; }
    const QList<TLFieldSpec>& fields() const { return fields_; }

    // Maps `json` into `model` (a fresh instance of this class). False with
    // `error` set on the first field that fails.
    bool mapInto(TLBaseModel& model, const QJsonObject& json, std::optional<os::Error>& error) const;
    QJsonObject encode(const TLBaseModel& model, bool* ok) const;
    bool decode(TLBaseModel& model, const QJsonObject& fields) const;
    bool equal(const TLBaseModel& a, const TLBaseModel& b) const;

    // Building (TLSchemaBuilder).
    void inheritFrom(const TLModelSchema& parent);
    void clearKeyMap();
    void setField(TLFieldSpec spec);  // a field given twice counts once: the later entry wins
    void finalize();

private:
    // An object along a key path ("user" of "user.nickname").
    struct Parent {
        int parent = -1;
        QString key;
        QString path;
        int valueSlot = -1;
    };
    // The keys read from one object (the record or a parent), sorted, each
    // with the slot its value goes to.
    struct KeyLevel {
        QList<QString> keys;
        QList<QCborValue> cborKeys;  // compared with a member's key without converting it
        QByteArrayList latin1Keys;   // empty entry: the key is not Latin-1
        QList<int> valueSlots;
        QHash<QString, int> positions;
    };
    class Located;
    int internParent(const QStringList& segments, int count);
    int slotFor(int holder, const QString& key);
    void locate(int holder, const QJsonObject& object, Located& found) const;

    QString className_;
    int version_ = 1;
    QList<TLFieldSpec> fields_;
    QList<Parent> parents_;
    QList<KeyLevel> levels_;  // [0]: the record, [p + 1]: parent p
    int slotCount_ = 0;
};

// Maps `json` into `model` by the model's own schema.
bool TLMapRecordInto(TLBaseModel& model, const QJsonObject& json, std::optional<os::Error>& error);

namespace tl_detail {

template <class P>
struct MemberPointer;
template <class C, class M>
struct MemberPointer<M C::*> {
    using Owner = C;
    using Type = M;
};

// Non-template parts of field mapping.
bool fieldFailure(const TLFieldSpec& spec, TLTake take, const QJsonValue& value, std::optional<os::Error>& error);
bool fieldNotAnObject(const TLFieldSpec& spec, const QJsonValue& value, std::optional<os::Error>& error);
bool listElementNotAnObject(const TLFieldSpec& spec, qsizetype index, const QJsonValue& value,
                            std::optional<os::Error>& error);
QJsonValue encodeModel(const std::shared_ptr<TLBaseModel>& model, bool* ok);
std::shared_ptr<TLBaseModel> decodeModel(const QJsonValue& stored, bool* ok);
bool modelsEqual(const TLBaseModel* a, const TLBaseModel* b);

template <auto Ptr>
void* fieldAddress(TLBaseModel& model) {
    using MP = MemberPointer<decltype(Ptr)>;
    return &(static_cast<typename MP::Owner&>(model).*Ptr);
}

template <class M>
bool mapField(void* storage, const QJsonValue& raw, const TLFieldSpec& spec, std::optional<os::Error>& error) {
    M& field = *static_cast<M*>(storage);
    const TLConversion& conversion = spec.conversion;
    if (conversion.kind() == TLConversion::Kind::Custom)
        return conversion.customFunction()(raw, &field) || fieldFailure(spec, TLTake::WrongKind, raw, error);
    if constexpr (std::is_same_v<M, QString>) {
        // Straight to the text, without a JSON value in between.
        if (conversion.kind() == TLConversion::Kind::TextFromNumberOrText && (raw.isDouble() || raw.isBool())) {
            field = TLConversion::numberText(raw);
            return true;
        }
        // An address kept as text: it must read as a URL all the same.
        if (conversion.kind() == TLConversion::Kind::Address) {
            QUrl url;
            const TLTake take = TLFieldTraits<QUrl>::take(url, raw);
            if (take != TLTake::Taken)
                return fieldFailure(spec, take, raw, error);
            return TLFieldTraits<QString>::take(field, raw) == TLTake::Taken;
        }
    }
    const bool lenient = conversion.isLenient();
    QJsonValue converted;
    if (conversion.changesValue())
        converted = conversion.convert(raw);
    const QJsonValue& value = conversion.changesValue() ? converted : raw;
    if constexpr (IsModelPtr<M>::value) {
        if (isNoValue(value) || (lenient && !value.isObject())) {
            field.reset();
            return true;
        }
        if (!value.isObject())
            return fieldNotAnObject(spec, value, error);
        auto nested = std::make_shared<typename M::element_type>();
        if (!TLMapRecordInto(*nested, value.toObject(), error))
            return false;
        field = std::move(nested);
        return true;
    } else if constexpr (IsModelList<M>::value) {
        if (isNoValue(value) || (lenient && !value.isArray())) {
            field.clear();
            return true;
        }
        if (!value.isArray())
            return fieldFailure(spec, TLTake::WrongKind, value, error);
        const QJsonArray array = value.toArray();
        M list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QJsonValue element = array.at(i);
            if (!element.isObject())
                return listElementNotAnObject(spec, i, element, error);
            auto nested = std::make_shared<typename M::value_type::element_type>();
            if (!TLMapRecordInto(*nested, element.toObject(), error))
                return false;
            list.append(std::move(nested));
        }
        field = std::move(list);
        return true;
    } else {
        const TLTake take = TLFieldTraits<M>::take(field, value);
        if (take == TLTake::Taken)
            return true;
        if (lenient) {
            field = M{};
            return true;
        }
        return fieldFailure(spec, take, raw, error);
    }
}

template <class M>
QJsonValue encodeField(const void* storage, bool* ok) {
    const M& field = *static_cast<const M*>(storage);
    if constexpr (IsModelPtr<M>::value) {
        return encodeModel(field, ok);
    } else if constexpr (IsModelList<M>::value) {
        QJsonArray array;
        for (const auto& element : field)
            array.append(encodeModel(element, ok));
        return array;
    } else {
        return TLFieldTraits<M>::encode(field);
    }
}

template <class M>
bool decodeField(void* storage, const QJsonValue& stored) {
    M& field = *static_cast<M*>(storage);
    if constexpr (IsModelPtr<M>::value) {
        using E = typename M::element_type;
        (void)E::modelSchema();  // registers the class for unarchiving
        if (isNoValue(stored)) {
            field.reset();
            return true;
        }
        bool ok = true;
        auto decoded = std::dynamic_pointer_cast<E>(decodeModel(stored, &ok));
        if (!ok || !decoded)
            return false;
        field = std::move(decoded);
        return true;
    } else if constexpr (IsModelList<M>::value) {
        using E = typename M::value_type::element_type;
        (void)E::modelSchema();
        if (isNoValue(stored)) {
            field.clear();
            return true;
        }
        if (!stored.isArray())
            return false;
        M list;
        for (const QJsonValue element : stored.toArray()) {
            bool ok = true;
            auto decoded = std::dynamic_pointer_cast<E>(decodeModel(element, &ok));
            if (!ok || !decoded)
                return false;
            list.append(std::move(decoded));
        }
        field = std::move(list);
        return true;
    } else {
        return TLFieldTraits<M>::decode(field, stored);
    }
}

template <class M>
bool equalField(const void* a, const void* b) {
    const M& x = *static_cast<const M*>(a);
    const M& y = *static_cast<const M*>(b);
    if constexpr (IsModelPtr<M>::value) {
        return modelsEqual(x.get(), y.get());
    } else if constexpr (IsModelList<M>::value) {
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!modelsEqual(x.at(i).get(), y.at(i).get()))
                return false;
        return true;
    } else {
        return TLFieldTraits<M>::equal(x, y);
    }
}

template <class M>
inline constexpr TLFieldOps kFieldOps = {&mapField<M>, &encodeField<M>, &decodeField<M>, &equalField<M>};

}  // namespace tl_detail

// Declares a model class's stored fields and key map:
//
//   TLModelSchema TLVipLevelData::buildModelSchema() {
//       using S = TLVipLevelData;
//       return TLSchemaBuilder<S>("TLVipLevelData")
//           .field<&S::icon>("icon")                          // key path = name
//           .field<&S::vipLevelIdentifier>("vipLevelIdentifier", "id")
//           .field<&S::seq>("seq", "seq", TLConversion::textFromNumberOrText())
//           .stored<&S::sectionNumber>("sectionNumber")       // archived, not mapped
//           .build();
//   }
//
// A subclass starts from its parent's schema with inherit() and may replace
// the whole key map with clearKeyMap() before giving its own entries.
template <class T>
class TLSchemaBuilder {
public:
    explicit TLSchemaBuilder(QString className, int version = 1) : schema_(std::move(className), version) {}

    TLSchemaBuilder& inherit(const TLModelSchema& parent) {
        schema_.inheritFrom(parent);
        return *this;
    }
    TLSchemaBuilder& clearKeyMap() {
        schema_.clearKeyMap();
        return *this;
    }

    template <auto Ptr>
    TLSchemaBuilder& field(const QString& name, const QString& keyPath, TLConversion conversion = {}) {
        check<Ptr>();
        TLFieldSpec spec;
        spec.name = name;
        spec.keyPath = keyPath;
        spec.conversion = std::move(conversion);
        spec.ops = &tl_detail::kFieldOps<typename tl_detail::MemberPointer<decltype(Ptr)>::Type>;
        spec.address = &tl_detail::fieldAddress<Ptr>;
        schema_.setField(std::move(spec));
        return *this;
    }
    template <auto Ptr>
    TLSchemaBuilder& field(const QString& name, TLConversion conversion = {}) {
        return field<Ptr>(name, name, std::move(conversion));
    }
    // A stored field that is not read from JSON.
    template <auto Ptr>
    TLSchemaBuilder& stored(const QString& name) {
        return field<Ptr>(name, QString(), {});
    }
    // The class's own conversion: `convert(raw, field)` with raw Null for a
    // JSON null; returning false fails the record.
    template <auto Ptr, class F>
    TLSchemaBuilder& custom(const QString& name, const QString& keyPath, F convert) {
        using M = typename tl_detail::MemberPointer<decltype(Ptr)>::Type;
        return field<Ptr>(name, keyPath, TLConversion::custom([convert](const QJsonValue& raw, void* f) {
                              return convert(raw, *static_cast<M*>(f));
                          }));
    }

    TLModelSchema build() {
        schema_.finalize();
        return std::move(schema_);
    }

private:
    template <auto Ptr>
    static void check() {
        using MP = tl_detail::MemberPointer<decltype(Ptr)>;
        static_assert(std::is_base_of_v<typename MP::Owner, T>, "the field must be a member of the model class");
        static_assert(std::is_base_of_v<TLBaseModel, typename MP::Owner>, "fields belong to model classes");
    }

    TLModelSchema schema_;
};
