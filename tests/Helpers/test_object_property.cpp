/*
 * Tests reading an object's declared fields at run time: names, type names and values by key. Each
 * sample class builds one static table of fields, and the virtual declaredClass() lets the
 * NSObjectProperty functions find the table of the object's real type from a base reference. The
 * subclass table points to its parent's and declares one field again, which the name lists must
 * then leave out.
 */
#include "Helpers/NSObject+Property.h"

#include <gtest/gtest.h>

namespace {

class Person : public TLReflectable {
public:
    QString name;
    int age = 0;

    static const TLDeclaredClass& declared() {
        // Built on the first call and kept until the program ends, so the pointer that Teacher's
        // table takes to it stays valid.
        static const TLDeclaredClass cls = [] {
            TLDeclaredClass c(QStringLiteral("Person"));
            c.field(QStringLiteral("name"), &Person::name).field(QStringLiteral("age"), &Person::age);
            return c;
        }();
        return cls;
    }
    const TLDeclaredClass& declaredClass() const override { return declared(); }
};

class Teacher : public Person {
public:
    QString title;
    double rating = 0;
    short level = 0;
    bool verified = false;

    // An empty title gives a null string, not a bare "Hello, ".
    QString greeting() const { return title.isEmpty() ? QString() : QStringLiteral("Hello, ") + title; }

    static const TLDeclaredClass& declared() {
        static const TLDeclaredClass cls = [] {
            // Calling Person::declared() here builds the parent's table first if no one has asked
            // for it yet.
            TLDeclaredClass c(QStringLiteral("Teacher"), &Person::declared());
            // The order of these calls is the order in which propertyArray lists the fields. The
            // second one, "name", gives its attribute text and getter by hand, and the getter's
            // reference cast throws std::bad_cast for an object that is no Teacher.
            c.field(QStringLiteral("title"), &Teacher::title)
                .field(QStringLiteral("name"), QStringLiteral("T@\"NSString\",C,N"),
                       [](const TLReflectable& o) { return QVariant(dynamic_cast<const Teacher&>(o).name); })
                .field(QStringLiteral("rating"), &Teacher::rating)
                .field(QStringLiteral("level"), &Teacher::level)
                .field(QStringLiteral("verified"), &Teacher::verified)
                .operation(QStringLiteral("greeting"),
                           [](TLReflectable& o) { return QVariant(dynamic_cast<Teacher&>(o).greeting()); });
            return c;
        }();
        return cls;
    }
    // Without this override a Teacher would be described by Person's table.
    const TLDeclaredClass& declaredClass() const override { return declared(); }
};

TEST(ObjectProperty, OwnFieldsInOrderWithoutThoseTheSuperclassDeclares) {
    Teacher teacher;
    EXPECT_EQ(NSObjectProperty::propertyArray(teacher), (QStringList{"title", "rating", "level", "verified"}));
    Person person;
    EXPECT_EQ(NSObjectProperty::propertyArray(person), (QStringList{"name", "age"}));
}

TEST(ObjectProperty, InfoDictionaryKeepsNamesAndTypesInStep) {
    Teacher teacher;
    // Two parallel lists: entry i of "name" belongs to entry i of "type". Leaving "name" out of
    // just one of them would shift the pairs.
    const QVariantMap info = NSObjectProperty::propertyInfoDictionary(teacher);
    EXPECT_EQ(info.value("name").toStringList(), (QStringList{"title", "rating", "level", "verified"}));
    EXPECT_EQ(info.value("type").toStringList(), (QStringList{"NSString", "double", "short", "BOOL"}));
}

TEST(ObjectProperty, TypeNamesFromAttributeTexts) {
    const struct {
        const char* attributes;
        const char* type;
    } cases[] = {
        {"T@\"NSString\",C,N", "NSString"}, {"Ti,N", "int"},      {"TI", "int"},   {"Tf", "float"},
        {"Td,N", "double"},                 {"Tl", "long"},       {"Tq,N", "long"}, {"TL", "long"},
        {"Tc", "char"},                     {"Ts", "short"},      {"T@,&,N", "id"}, {"T@?,C,N", "block"},
        {"T{CGRect=dddd},N", ""},
    };
    // The type is read between the leading T and the first comma. Signed and unsigned codes share
    // a name, a quoted class name loses its quotes, and a struct gives empty text.
    for (const auto& c : cases)
        EXPECT_EQ(NSObjectProperty::typeNameForAttributes(QString::fromUtf8(c.attributes)), QString::fromUtf8(c.type))
            << c.attributes;
}

TEST(ObjectProperty, ValuesByNameAreEmptyTextWhenEmptyOrUnknown) {
    Teacher teacher;
    teacher.name = QStringLiteral("Li");
    teacher.age = 40;
    EXPECT_EQ(NSObjectProperty::safetyValueForKey(teacher, QStringLiteral("name")).toString(), QStringLiteral("Li"));
    EXPECT_EQ(NSObjectProperty::safetyValueForKey(teacher, QStringLiteral("age")).toInt(), 40);
    EXPECT_EQ(NSObjectProperty::safetyValueForKey(teacher, QStringLiteral("title")), QVariant(QString()));
    // An unknown key gives the same empty text as the unset title above, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(NSObjectProperty::safetyValueForKey(teacher, QStringLiteral("missing")), QVariant(QString()));

    // "greeting" is an operation, not a field: the lookup runs it, so the result follows the title
    // at the time of the call.
    EXPECT_EQ(NSObjectProperty::dangerousValueForKey(teacher, QStringLiteral("greeting")), QVariant(QString()));
    teacher.title = QStringLiteral("Dr");
    EXPECT_EQ(NSObjectProperty::dangerousValueForKey(teacher, QStringLiteral("greeting")).toString(),
              QStringLiteral("Hello, Dr"));
    EXPECT_EQ(NSObjectProperty::dangerousValueForKey(teacher, QStringLiteral("missing")), QVariant(QString()));
}

}  // namespace
