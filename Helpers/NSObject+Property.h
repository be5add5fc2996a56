#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <type_traits>

class TLReflectable;

// The fields and no-argument operations one class declares, in declaration
// order, with each field's attribute text in the platform's encoding
// (`T@"NSString",C,N` for a text, `Ti` for an int, ...). C++ has no
// run-time field list, so reflectable classes declare theirs here.
class TLDeclaredClass {
public:
    using Getter = std::function<QVariant(const TLReflectable&)>;
    using Call = std::function<QVariant(TLReflectable&)>;

    struct Field {
        QString name;
        QString attributes;
        Getter value;
    };
    struct Operation {
        QString name;
        Call call;
    };

    explicit TLDeclaredClass(QString className, const TLDeclaredClass* superclass = nullptr);

    TLDeclaredClass& field(const QString& name, const QString& attributes, Getter value);
    // A data member; its attribute text follows from its C++ type.
    template <class C, class V>
    TLDeclaredClass& field(const QString& name, V C::*member) {
        return field(name, attributesFor<V>(), [member](const TLReflectable& object) {
            return QVariant::fromValue(dynamic_cast<const C&>(object).*member);
        });
    }
    TLDeclaredClass& operation(const QString& name, Call call);

    const QString& className() const { return m_className; }
    const TLDeclaredClass* superclass() const { return m_superclass; }
    const QList<Field>& fields() const { return m_fields; }
    const Field* findField(const QString& name) const;
    const Operation* findOperation(const QString& name) const;

    template <class V>
    static QString attributesFor() {
        if constexpr (std::is_same_v<V, QString>)
            return QStringLiteral("T@\"NSString\",C,N");
        else if constexpr (std::is_same_v<V, QVariantMap>)
            return QStringLiteral("T@\"NSDictionary\",&,N");
        else if constexpr (std::is_same_v<V, QVariantList> || std::is_same_v<V, QStringList>)
            return QStringLiteral("T@\"NSArray\",&,N");
        else if constexpr (std::is_same_v<V, QColor>)
            return QStringLiteral("T@\"UIColor\",&,N");
        else if constexpr (std::is_same_v<V, bool>)
            return QStringLiteral("TB,N");
        else if constexpr (std::is_same_v<V, char>)
            return QStringLiteral("Tc,N");
        else if constexpr (std::is_same_v<V, short>)
            return QStringLiteral("Ts,N");
        else if constexpr (std::is_same_v<V, int>)
            return QStringLiteral("Ti,N");
        else if constexpr (std::is_same_v<V, unsigned>)
            return QStringLiteral("TI,N");
        else if constexpr (std::is_same_v<V, float>)
            return QStringLiteral("Tf,N");
        else if constexpr (std::is_same_v<V, double>)
            return QStringLiteral("Td,N");
        else if constexpr (std::is_same_v<V, long> || std::is_same_v<V, long long>)
            return QStringLiteral("Tq,N");
        else if constexpr (std::is_same_v<V, unsigned long> || std::is_same_v<V, unsigned long long>)
            return QStringLiteral("TQ,N");
        else
            return QStringLiteral("T@,&,N");  // an object of no named class
    }

private:
    QString m_className;
    const TLDeclaredClass* m_superclass;
    QList<Field> m_fields;
    QList<Operation> m_operations;
};

// An object whose class declares its fields for the reflection helpers.
class TLReflectable {
public:
    virtual ~TLReflectable() = default;
    virtual const TLDeclaredClass& declaredClass() const = 0;
};

// Reflection helpers over an object's declared fields.
namespace NSObjectProperty {

// The fields the object's own class declares, in order, without those its
// direct superclass declares too.
QStringList propertyArray(const TLReflectable& object);
// {"name": the names of propertyArray, "type": their type names}.
QVariantMap propertyInfoDictionary(const TLReflectable& object);
// The type name of an attribute text: the class name of an object field,
// "int", "float", "double", "long", "char" or "short" for the scalars;
// "BOOL", "unsigned long long", "id" or "block" for the others.
QString typeNameForAttributes(const QString& attributes);
// The named field's value; an empty text when it is empty or unknown.
QVariant safetyValueForKey(const TLReflectable& object, const QString& key);
// The result of the named no-argument operation; an empty text when it
// is empty or the class declares no such operation.
QVariant dangerousValueForKey(TLReflectable& object, const QString& key);

}  // namespace NSObjectProperty
