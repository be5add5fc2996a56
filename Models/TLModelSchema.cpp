#include "Models/TLModelSchema.h"

#include "Models/TLBaseModel.h"
#include "Models/TLModelError.h"

#include <QStringList>
#include <QVarLengthArray>

namespace {

QString kindName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

QString fieldLabel(const TLFieldSpec& spec) {
    return QStringLiteral("%1.%2 (key path \"%3\")").arg(spec.className, spec.name, spec.keyPath);
}

// Keys that are Latin-1 compare faster against the parsed keys in that form.
QByteArray latin1Form(const QString& key) {
    const QByteArray latin1 = key.toLatin1();
    return QString::fromLatin1(latin1) == key ? latin1 : QByteArray();
}

QJsonValue lookup(const QJsonObject& object, const QString& key, const QByteArray& latin1) {
    if (!latin1.isEmpty())
        return object.value(QLatin1String(latin1));
    return object.value(key);
}

enum class ParentState : char { Unresolved, Object, Missing, Null, NotAnObject };

}  // namespace

TLModelSchema::TLModelSchema(QString className, int version)
    : className_(std::move(className)), version_(version) {}

void TLModelSchema::inheritFrom(const TLModelSchema& parent) {
    fields_ = parent.fields_;
}

void TLModelSchema::clearKeyMap() {
    for (TLFieldSpec& f : fields_)
        f.keyPath.clear();
}

void TLModelSchema::setField(TLFieldSpec spec) {
    for (TLFieldSpec& f : fields_) {
        if (f.name == spec.name) {
            f = std::move(spec);
            return;
        }
    }
    fields_.append(std::move(spec));
}

int TLModelSchema::internParent(const QStringList& segments, int count) {
    if (count == 0)
        return -1;
    const QString path = QStringList(segments.mid(0, count)).join(QLatin1Char('.'));
    for (int i = 0; i < parents_.size(); ++i)
        if (parents_.at(i).path == path)
            return i;
    const int above = internParent(segments, count - 1);
    parents_.append(Parent{above, segments.at(count - 1), latin1Form(segments.at(count - 1)), path});
    return static_cast<int>(parents_.size() - 1);
}

void TLModelSchema::finalize() {
    parents_.clear();
    for (TLFieldSpec& f : fields_) {
        f.className = className_;
        f.parent = -1;
        f.leafKey.clear();
        f.leafKeyLatin1.clear();
        if (f.keyPath.isEmpty())
            continue;
        const QStringList segments = f.keyPath.split(QLatin1Char('.'));
        f.leafKey = segments.last();
        f.leafKeyLatin1 = latin1Form(f.leafKey);
        f.parent = internParent(segments, static_cast<int>(segments.size() - 1));
    }
}

bool TLModelSchema::mapInto(TLBaseModel& model, const QJsonObject& json, std::optional<os::Error>& error) const {
    // Objects along the key paths, each looked up once per record.
    QVarLengthArray<QJsonObject, 4> objects(parents_.size());
    QVarLengthArray<ParentState, 4> states(parents_.size());
    for (auto& s : states)
        s = ParentState::Unresolved;

    auto resolve = [&](int index) -> ParentState {
        // Resolve the chain from the outermost unresolved ancestor inwards.
        QVarLengthArray<int, 8> chain;
        for (int p = index; p >= 0 && states[p] == ParentState::Unresolved; p = parents_.at(p).parent)
            chain.append(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Parent& parent = parents_.at(*it);
            ParentState above = parent.parent < 0 ? ParentState::Object : states[parent.parent];
            if (above != ParentState::Object) {
                states[*it] = above;
                continue;
            }
            const QJsonObject& holder = parent.parent < 0 ? json : objects[parent.parent];
            const QJsonValue v = lookup(holder, parent.key, parent.keyLatin1);
            if (v.isObject()) {
                objects[*it] = v.toObject();
                states[*it] = ParentState::Object;
            } else if (v.isUndefined()) {
                states[*it] = ParentState::Missing;
            } else if (v.isNull()) {
                states[*it] = ParentState::Null;
            } else {
                states[*it] = ParentState::NotAnObject;
            }
        }
        return states[index];
    };

    for (const TLFieldSpec& f : fields_) {
        if (f.keyPath.isEmpty())
            continue;
        QJsonValue raw;
        if (f.parent < 0) {
            raw = lookup(json, f.leafKey, f.leafKeyLatin1);
        } else {
            switch (resolve(f.parent)) {
            case ParentState::Object:
                raw = lookup(objects[f.parent], f.leafKey, f.leafKeyLatin1);
                break;
            case ParentState::Null:
                raw = QJsonValue(QJsonValue::Null);
                break;
            case ParentState::NotAnObject:
                error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                            QStringLiteral("JSON key path \"%1\" of %2 could not be resolved: "
                                                           "it meets a value that is not an object")
                                                .arg(f.keyPath, className_));
                return false;
            case ParentState::Missing:
            case ParentState::Unresolved:
                continue;
            }
        }
        if (raw.isUndefined())
            continue;  // a missing member leaves the field at its default
        if (!f.ops->map(model, raw, f, error))
            return false;
    }
    return true;
}

QJsonObject TLModelSchema::encode(const TLBaseModel& model, bool* ok) const {
    QJsonObject fields;
    for (const TLFieldSpec& f : fields_)
        fields.insert(f.name, f.ops->encode(model, ok));
    return fields;
}

bool TLModelSchema::decode(TLBaseModel& model, const QJsonObject& fields) const {
    for (const TLFieldSpec& f : fields_) {
        const auto it = fields.constFind(f.name);
        if (it == fields.constEnd())
            continue;
        if (!f.ops->decode(model, it.value()))
            return false;
    }
    return true;
}

bool TLModelSchema::equal(const TLBaseModel& a, const TLBaseModel& b) const {
    for (const TLFieldSpec& f : fields_)
        if (!f.ops->equal(a, b))
            return false;
    return true;
}

bool TLMapRecordInto(TLBaseModel& model, const QJsonObject& json, std::optional<os::Error>& error) {
    return model.schema().mapInto(model, json, error);
}

namespace tl_detail {

bool fieldFailure(const TLFieldSpec& spec, TLTake take, const QJsonValue& value, std::optional<os::Error>& error) {
    switch (take) {
    case TLTake::BadAddress:
        error = TLModelMappingError(TLModelMappingErrorCode::InvalidURL,
                                    QStringLiteral("%1 expects a URL text, got %2").arg(fieldLabel(spec), kindName(value)));
        break;
    case TLTake::NoValue:
        error = TLModelMappingError(TLModelMappingErrorCode::TypeMismatch,
                                    QStringLiteral("%1 cannot be empty, got %2").arg(fieldLabel(spec), kindName(value)));
        break;
    case TLTake::WrongKind:
    case TLTake::Taken:
        error = TLModelMappingError(TLModelMappingErrorCode::TypeMismatch,
                                    QStringLiteral("%1 does not take %2").arg(fieldLabel(spec), kindName(value)));
        break;
    }
    return false;
}

bool fieldNotAnObject(const TLFieldSpec& spec, const QJsonValue& value, std::optional<os::Error>& error) {
    error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                QStringLiteral("%1 expects an object, got %2").arg(fieldLabel(spec), kindName(value)));
    return false;
}

bool listElementNotAnObject(const TLFieldSpec& spec, qsizetype index, const QJsonValue& value,
                            std::optional<os::Error>& error) {
    error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                QStringLiteral("%1 expects a list of objects, element %2 is %3")
                                    .arg(fieldLabel(spec))
                                    .arg(index)
                                    .arg(kindName(value)));
    return false;
}

QJsonValue encodeModel(const std::shared_ptr<TLBaseModel>& model, bool* ok) {
    if (!model)
        return QJsonValue(QJsonValue::Null);
    return os::KeyedArchiver::encodeValue(QVariant::fromValue<os::ArchivablePtr>(model), ok);
}

std::shared_ptr<TLBaseModel> decodeModel(const QJsonValue& stored, bool* ok) {
    const QVariant value = os::KeyedArchiver::decodeValue(stored, ok);
    if (!value.canConvert<os::ArchivablePtr>())
        return nullptr;
    return std::dynamic_pointer_cast<TLBaseModel>(value.value<os::ArchivablePtr>());
}

bool modelsEqual(const TLBaseModel* a, const TLBaseModel* b) {
    if (!a || !b)
        return a == b;
    return a->isEqual(*b);
}

}  // namespace tl_detail
