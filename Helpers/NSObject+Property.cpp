/*
 * Lets code ask an object for its fields and operations by name, using the table its class
 * declares. A table is filled by chained field() and operation() calls and may point to a
 * superclass table, which the lookups by name walk upwards. The helpers start from
 * object.declaredClass(): some list the names and types of the class's own fields, others read a
 * field or run an operation and turn an empty or missing result into an empty text.
 */
#include "Helpers/NSObject+Property.h"

// The superclass table is held by plain pointer and not owned, so it must outlive this one.
TLDeclaredClass::TLDeclaredClass(QString className, const TLDeclaredClass* superclass)
    : m_className(std::move(className)), m_superclass(superclass) {}

TLDeclaredClass& TLDeclaredClass::field(const QString& name, const QString& attributes, Getter value) {
    m_fields.append({name, attributes, std::move(value)});
    return *this;
}

TLDeclaredClass& TLDeclaredClass::operation(const QString& name, Call call) {
    m_operations.append({name, std::move(call)});
    return *this;
}

// The result points into a class's field list, so adding a field to that class later may leave it
// dangling. Within one class the first field declared under a name wins.
const TLDeclaredClass::Field* TLDeclaredClass::findField(const QString& name) const {
    // Own fields first, then the inherited ones.
    for (const TLDeclaredClass* c = this; c; c = c->m_superclass) {
        for (const Field& f : c->m_fields) {
            if (f.name == name)
                return &f;
        }
    }
    return nullptr;
}

const TLDeclaredClass::Operation* TLDeclaredClass::findOperation(const QString& name) const {
    for (const TLDeclaredClass* c = this; c; c = c->m_superclass) {
        for (const Operation& o : c->m_operations) {
            if (o.name == name)
                return &o;
        }
    }
    return nullptr;
}

namespace NSObjectProperty {
namespace {

// In Qt 6 a QVariant holding an empty QString is not null, so texts need their own test. The
// number 0 and false do not count as empty.
bool isEmptyValue(const QVariant& value) {
    return !value.isValid() || value.isNull() ||
           (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

QVariant orEmptyText(const QVariant& value) { return isEmptyValue(value) ? QVariant(QString()) : value; }

}  // namespace

QStringList propertyArray(const TLReflectable& object) {
    const TLDeclaredClass& cls = object.declaredClass();
    QStringList inherited;
    if (const TLDeclaredClass* super = cls.superclass()) {
        for (const auto& f : super->fields())
            inherited.append(f.name);
    }
    QStringList names;
    for (const auto& f : cls.fields()) {
        if (!inherited.contains(f.name))
            names.append(f.name);
    }
    return names;
}

// Only the part before the first comma matters: T@"NSString",C,N gives T@"NSString" with 12
// characters, and mid(3, 8) cuts out NSString.
QString typeNameForAttributes(const QString& attributes) {
    const QString type = attributes.section(QLatin1Char(','), 0, 0);
    if (type.startsWith(QLatin1String("T@\"")) && type.endsWith(QLatin1Char('"')) && type.size() > 4)
        return type.mid(3, type.size() - 4);
    static const QHash<QString, QString> scalars = {
        {QStringLiteral("Ti"), QStringLiteral("int")},    {QStringLiteral("TI"), QStringLiteral("int")},
        {QStringLiteral("Tf"), QStringLiteral("float")},  {QStringLiteral("Td"), QStringLiteral("double")},
        {QStringLiteral("Tl"), QStringLiteral("long")},   {QStringLiteral("Tq"), QStringLiteral("long")},
        {QStringLiteral("TL"), QStringLiteral("long")},   {QStringLiteral("Tc"), QStringLiteral("char")},
        {QStringLiteral("Ts"), QStringLiteral("short")},  {QStringLiteral("TB"), QStringLiteral("BOOL")},
        {QStringLiteral("TQ"), QStringLiteral("unsigned long long")},
        {QStringLiteral("T@"), QStringLiteral("id")},     {QStringLiteral("T@?"), QStringLiteral("block")},
    };
    // Anything else still gets an entry, so "type" stays in step with "name".
    return scalars.value(type, QString());
}

QVariantMap propertyInfoDictionary(const TLReflectable& object) {
    const TLDeclaredClass& cls = object.declaredClass();
    const QStringList names = propertyArray(object);
    QStringList types;
    // The names come from the class's own table, so findField() cannot return null here.
    for (const QString& name : names)
        types.append(typeNameForAttributes(cls.findField(name)->attributes));
    return {{QStringLiteral("name"), names}, {QStringLiteral("type"), types}};
}

QVariant safetyValueForKey(const TLReflectable& object, const QString& key) {
    const TLDeclaredClass::Field* field = object.declaredClass().findField(key);
    return orEmptyText(field ? field->value(object) : QVariant());
}

// The object is not const because an operation, unlike a field getter, may change it.
QVariant dangerousValueForKey(TLReflectable& object, const QString& key) {
    const TLDeclaredClass::Operation* operation = object.declaredClass().findOperation(key);
    return orEmptyText(operation ? operation->call(object) : QVariant());
}

}  // namespace NSObjectProperty
