/*
 * Maps, archives and compares models from a table of field specs. The builder enters the specs
 * with setField and ends with finalize, which turns key paths into parents, sorted key levels and
 * numbered slots; mapInto depends on these, so no field may change afterwards. During mapping,
 * locate notes where wanted members sit, resolve opens nested objects when a field needs them, and
 * the field's ops convert the value into the member. Archiving and equality walk the same specs
 * but go by name and address, not by key path.
 */
#include "Models/TLModelSchema.h"

#include "Models/TLBaseModel.h"
#include "Models/TLModelError.h"

#include <QCborMap>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// Words a value's kind for error texts; an undefined value leaves the switch and reads as
// "nothing".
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
    // The three texts go in with one arg call, so a percent sign inside a name or key path is not
    // taken for a placeholder.
    return QStringLiteral("%1.%2 (key path \"%3\")").arg(spec.className, spec.name, spec.keyPath);
}

// Keys that are Latin-1 compare faster against the parsed keys in that form.
QByteArray latin1Form(const QString& key) {
    // Characters outside Latin-1 are lost in toLatin1, so only a key that survives the round trip
    // keeps this form; an empty result sends locate to the QString lookup.
    const QByteArray latin1 = key.toLatin1();
    return QString::fromLatin1(latin1) == key ? latin1 : QByteArray();
}

// Missing and Null are kept apart because a missing parent leaves the field at its default, while
// a null one is passed on to the field as a null value.
enum class ParentState : char { Unresolved, Object, Missing, Null, NotAnObject };

}  // namespace

TLModelSchema::TLModelSchema(QString className, int version)
    : className_(std::move(className)), version_(version) {}

// Only the specs are copied. Parents, levels and slots are rebuilt by finalize, which also puts
// this class's name in each inherited spec for the error texts.
void TLModelSchema::inheritFrom(const TLModelSchema& parent) {
    fields_ = parent.fields_;
}

// The specs themselves stay, so these fields are still archived and compared; with an empty path,
// mapInto skips them until setField gives a new entry.
void TLModelSchema::clearKeyMap() {
    for (TLFieldSpec& f : fields_)
        f.keyPath.clear();
}

// A replaced spec keeps its old place in the list, so overriding an inherited field does not
// change the order in which fields are mapped.
void TLModelSchema::setField(TLFieldSpec spec) {
    for (TLFieldSpec& f : fields_) {
        if (f.name == spec.name) {
            f = std::move(spec);
            return;
        }
    }
    fields_.append(std::move(spec));
}

// Gives the index of the object reached by the first count segments, adding it and its ancestors
// if new. For "user.avatar.url" the count is 2: "user" is added first as parent 0 with its slot in
// the record, then "user.avatar" as parent 1 with its slot in parent 0. With no other parents
// before it, the call returns 1. An ancestor therefore has a lower index than its children.
int TLModelSchema::internParent(const QStringList& segments, int count) {
    if (count == 0)
        return -1;
    const QString path = QStringList(segments.mid(0, count)).join(QLatin1Char('.'));
    for (int i = 0; i < parents_.size(); ++i)
        if (parents_.at(i).path == path)
            return i;
    const int above = internParent(segments, count - 1);
    const QString& key = segments.at(count - 1);
    const int valueSlot = slotFor(above, key);
    parents_.append(Parent{above, key, path, valueSlot});
    // One level is added with each parent, which keeps the rule that parent p has its keys at
    // levels_[p + 1].
    levels_.append(KeyLevel{});
    return static_cast<int>(parents_.size() - 1);
}

// A key asked for twice in one object shares one slot, so two fields can read the same member, and
// a key can serve both as a value and as a parent.
int TLModelSchema::slotFor(int holder, const QString& key) {
    KeyLevel& level = levels_[holder + 1];
    const auto found = level.positions.constFind(key);
    if (found != level.positions.constEnd())
        return level.valueSlots.at(found.value());
    level.positions.insert(key, static_cast<int>(level.keys.size()));
    level.keys.append(key);
    level.cborKeys.append(QCborValue(key));
    level.latin1Keys.append(latin1Form(key));
    level.valueSlots.append(slotCount_);
    return slotCount_++;
}

void TLModelSchema::finalize() {
    parents_.clear();
    levels_.clear();
    // The record's own level must exist before the first slotFor call, which reaches it as holder
    // -1.
    levels_.append(KeyLevel{});
    slotCount_ = 0;
    for (TLFieldSpec& f : fields_) {
        f.className = className_;
        // Results of an earlier run, such as those copied from a parent schema, refer to other
        // tables and are reset before the new ones are filled in.
        f.parent = -1;
        f.valueSlot = -1;
        f.leafKey.clear();
        if (f.keyPath.isEmpty())
            continue;
        // A path without a dot gives one segment, so internParent gets a count of 0 and returns
        // -1, the record itself.
        const QStringList segments = f.keyPath.split(QLatin1Char('.'));
        f.leafKey = segments.last();
        f.parent = internParent(segments, static_cast<int>(segments.size() - 1));
        f.valueSlot = slotFor(f.parent, f.leafKey);
    }
    // Parsed objects keep their members sorted by key: keys in the same
    // order are met one after the other while walking an object.
    for (KeyLevel& level : levels_) {
        QList<int> order(level.keys.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts indices rather than the keys, so that the four parallel lists can be rearranged
        // alike. The slot numbers move with their keys unchanged, which keeps those already stored
        // in the fields and parents valid.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return level.keys.at(a) < level.keys.at(b); });
        KeyLevel sorted;
        for (int i : order) {
            sorted.positions.insert(level.keys.at(i), static_cast<int>(sorted.keys.size()));
            sorted.keys.append(level.keys.at(i));
            sorted.cborKeys.append(level.cborKeys.at(i));
            sorted.latin1Keys.append(level.latin1Keys.at(i));
            sorted.valueSlots.append(level.valueSlots.at(i));
        }
        level = std::move(sorted);
    }
}

// Where the values of one record are: the member index in its object, by
// slot (-1: missing).
class TLModelSchema::Located : public QVarLengthArray<qsizetype, 80> {
public:
    explicit Located(qsizetype size) : QVarLengthArray(size, qsizetype(-1)) {}
};

// Notes the index of each wanted member of one object in the slots of its level. Slots of absent
// keys are not touched and stay at -1.
void TLModelSchema::locate(int holder, const QJsonObject& object, Located& found) const {
    const KeyLevel& level = levels_.at(holder + 1);
    const qsizetype wanted = level.keys.size();
    if (wanted == 0)
        return;
    const auto begin = object.constBegin();
    const auto end = object.constEnd();
    // With 3 wanted keys, an object of 7 members is searched key by key, and one of 6 is walked.
    if (object.size() > 2 * wanted) {
        // A few keys of a large object: looking each up is cheaper than a walk.
        for (qsizetype i = 0; i < wanted; ++i) {
            const QByteArray& latin1 = level.latin1Keys.at(i);
            const auto it = latin1.isEmpty() ? object.constFind(level.keys.at(i)) : object.constFind(QLatin1String(latin1));
            if (it != end)
                found[level.valueSlots.at(i)] = it - begin;
        }
        return;
    }
    // One walk over the members instead of a search per key; the next
    // wanted key is usually the next member. The same members seen as a
    // CBOR map (shared, not copied) compare keys without making texts of them.
    const QCborMap members = QCborMap::fromJsonObject(object);
    qsizetype next = 0;
    // Counts unknown members too, since mapInto adds the index to the object's constBegin().
    qsizetype index = 0;
    for (auto it = members.constBegin(), last = members.constEnd(); it != last; ++it, ++index) {
        qsizetype position;
        // With "id" and "name" wanted and members "id", "kind", "name", the first matches directly
        // and next becomes 1. "kind" is not in the table and leaves next alone, so "name" matches
        // directly as well.
        if (next < wanted && it.key() == level.cborKeys.at(next)) {
            position = next;
        } else {
            const auto known = level.positions.constFind(it.key().toString());
            if (known == level.positions.constEnd())
                continue;
            position = known.value();
        }
        next = position + 1;
        qsizetype& slot = found[level.valueSlots.at(position)];
        if (slot < 0)  // a key given twice reads as its first member, like a lookup
            slot = index;
    }
}

// Fields are written one after the other, so on failure the model keeps those already mapped; the
// caller should drop it, as mapField does with a nested model.
bool TLModelSchema::mapInto(TLBaseModel& model, const QJsonObject& json, std::optional<os::Error>& error) const {
    Located found(slotCount_);
    locate(-1, json, found);

    // Objects along the key paths, each read once per record.
    QVarLengthArray<QJsonObject, 4> objects(parents_.size());
    QVarLengthArray<ParentState, 4> states(parents_.size());
    for (auto& s : states)
        s = ParentState::Unresolved;

    // Returns the state of a parent and remembers it, so fields under the same object cause one
    // lookup and one locate call between them.
    auto resolve = [&](int index) -> ParentState {
        // Resolve the chain from the outermost unresolved ancestor inwards.
        QVarLengthArray<int, 8> chain;
        // The climb can stop at a resolved ancestor, because everything above it was resolved
        // before it.
        for (int p = index; p >= 0 && states[p] == ParentState::Unresolved; p = parents_.at(p).parent)
            chain.append(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Parent& parent = parents_.at(*it);
            ParentState above = parent.parent < 0 ? ParentState::Object : states[parent.parent];
            if (above != ParentState::Object) {
                // A failed state is handed down: if "a" is null, "a.b" counts as null too, and a
                // field at "a.b.c" is given a null.
                states[*it] = above;
                continue;
            }
            // This slot was filled when the holder was located, which is why the chain has to run
            // from the outside in.
            const qsizetype position = found[parent.valueSlot];
            if (position < 0) {
                states[*it] = ParentState::Missing;
                continue;
            }
            const QJsonObject& holder = parent.parent < 0 ? json : objects[parent.parent];
            const QJsonValue v = (holder.constBegin() + position).value();
            if (v.isObject()) {
                objects[*it] = v.toObject();
                // Fills the slots of this object's own keys, both nested parents and field values,
                // before anything reads them.
                locate(*it, objects[*it], found);
                states[*it] = ParentState::Object;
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
        if (f.parent >= 0) {
            switch (resolve(f.parent)) {
            case ParentState::Object:
                break;
            case ParentState::Null:
                // Treated as if the member itself were null, so the field's conversion decides
                // whether that is accepted.
                if (!f.ops->map(f.address(model), QJsonValue(QJsonValue::Null), f, error))
                    return false;
                continue;
            case ParentState::NotAnObject:
                error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                            QStringLiteral("JSON key path \"%1\" of %2 could not be resolved: "
                                                           "it meets a value that is not an object")
                                                .arg(f.keyPath, className_));
                return false;
            case ParentState::Missing:
            // resolve leaves no requested parent unresolved; the case is listed to cover the enum.
            case ParentState::Unresolved:
                continue;
            }
        }
        const qsizetype position = found[f.valueSlot];
        if (position < 0)
            continue;  // a missing member leaves the field at its default
        const QJsonObject& holder = f.parent < 0 ? json : objects[f.parent];
        if (!f.ops->map(f.address(model), (holder.constBegin() + position).value(), f, error))
            return false;
    }
    return true;
}

namespace {
// Only reads the member's place, never writes through it.
const void* fieldOf(const TLFieldSpec& f, const TLBaseModel& model) {
    return f.address(const_cast<TLBaseModel&>(model));
}
}  // namespace

// Entries go under the field name, not the JSON key path, so fields that are stored but not mapped
// are included and a changed key path does not alter the archive.
QJsonObject TLModelSchema::encode(const TLBaseModel& model, bool* ok) const {
    QJsonObject fields;
    for (const TLFieldSpec& f : fields_)
        fields.insert(f.name, f.ops->encode(fieldOf(f, model), ok));
    return fields;
}

bool TLModelSchema::decode(TLBaseModel& model, const QJsonObject& fields) const {
    for (const TLFieldSpec& f : fields_) {
        const auto it = fields.constFind(f.name);
        // A field absent from the archive keeps the value the model already has, so an archive
        // written before a field was added can still be read.
        if (it == fields.constEnd())
            continue;
        if (!f.ops->decode(f.address(model), it.value()))
            return false;
    }
    return true;
}

// Both models must be of this schema's class or a subclass, because the field addresses come from
// an unchecked static_cast.
bool TLModelSchema::equal(const TLBaseModel& a, const TLBaseModel& b) const {
    for (const TLFieldSpec& f : fields_)
        if (!f.ops->equal(fieldOf(f, a), fieldOf(f, b)))
            return false;
    return true;
}

bool TLMapRecordInto(TLBaseModel& model, const QJsonObject& json, std::optional<os::Error>& error) {
    return model.schema().mapInto(model, json, error);
}

namespace tl_detail {

// Returns false in every case so that a mapping function can set the error and fail in one return
// statement.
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

// mapField passes the value after conversion, so the kind named here can differ from what the JSON
// held.
bool fieldNotAnObject(const TLFieldSpec& spec, const QJsonValue& value, std::optional<os::Error>& error) {
    error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                QStringLiteral("%1 expects an object, got %2").arg(fieldLabel(spec), kindName(value)));
    return false;
}

// The index counts from 0. One such element fails the whole list, and the field keeps its former
// content because mapField assigns the list only after its loop.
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
    // An absent model is stored as a JSON null without going through the archiver.
    if (!model)
        return QJsonValue(QJsonValue::Null);
    return os::KeyedArchiver::encodeValue(QVariant::fromValue<os::ArchivablePtr>(model), ok);
}

std::shared_ptr<TLBaseModel> decodeModel(const QJsonValue& stored, bool* ok) {
    const QVariant value = os::KeyedArchiver::decodeValue(stored, ok);
    // Null comes back both for a value that holds no archivable and for an archivable that is not
    // a model; decodeField then narrows the result to the field's own class.
    if (!value.canConvert<os::ArchivablePtr>())
        return nullptr;
    return std::dynamic_pointer_cast<TLBaseModel>(value.value<os::ArchivablePtr>());
}

bool modelsEqual(const TLBaseModel* a, const TLBaseModel* b) {
    // Two absent models are equal, and an absent one never equals a present one.
    if (!a || !b)
        return a == b;
    return a->isEqual(*b);
}

}  // namespace tl_detail
