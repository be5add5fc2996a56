#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

// A field's declared conversion of its JSON value. Without a declaration a
// field converts by its type: QUrl fields as address, bool fields as flag,
// model fields as model, model-list fields as list, all others as plain.
class TLConversion {
public:
    enum class Kind {
        ByType,                // not declared: chosen from the field's type
        Plain,                 // the value must already be of the field's kind
        Address,               // text parsed as a URL (a text field keeps the text)
        Flag,                  // a JSON number or true/false
        Model,                 // a nested object mapped by the field's model class
        List,                  // a JSON list of objects, each mapped as the field's model class
        TextFromNumberOrText,  // a number becomes its decimal text, text stays
        TextOnly,              // text stays, anything else becomes no value
        ListOnly,              // a list stays, anything else becomes no value
        ListFromText,          // a single text becomes a one-element list
        Enumeration,           // server texts to numbers, with a default
        Custom,                // the class's own conversion (see TLSchemaBuilder::custom)
    };

    TLConversion() = default;

    static TLConversion plain() { return TLConversion(Kind::Plain); }
    static TLConversion address() { return TLConversion(Kind::Address); }
    static TLConversion flag() { return TLConversion(Kind::Flag); }
    static TLConversion model() { return TLConversion(Kind::Model); }
    static TLConversion list() { return TLConversion(Kind::List); }
    static TLConversion textFromNumberOrText() { return TLConversion(Kind::TextFromNumberOrText); }
    static TLConversion textOnly() { return TLConversion(Kind::TextOnly); }
    static TLConversion listOnly() { return TLConversion(Kind::ListOnly); }
    static TLConversion listFromText() { return TLConversion(Kind::ListFromText); }
    static TLConversion enumeration(QHash<QString, qint64> table, qint64 defaultValue) {
        TLConversion c(Kind::Enumeration);
        c.table_ = std::make_shared<const QHash<QString, qint64>>(std::move(table));
        c.defaultValue_ = defaultValue;
        return c;
    }

    Kind kind() const { return kind_; }
    // Lenient conversions never fail a record: a value the field cannot hold
    // leaves the field empty.
    bool isLenient() const {
        return kind_ == Kind::TextFromNumberOrText || kind_ == Kind::TextOnly ||
               kind_ == Kind::ListOnly || kind_ == Kind::ListFromText;
    }

    // False when the field takes the JSON value as it is.
    bool changesValue() const {
        return isLenient() || kind_ == Kind::Enumeration;
    }
    // The JSON value the field takes. `raw` is Null for a JSON null.
    QJsonValue convert(const QJsonValue& raw) const;
    // The decimal text of a JSON number (true/false give "1"/"0"); the
    // "text from number or text" conversion of a number.
    static QString numberText(const QJsonValue& number);

    // Type-erased custom conversion: converts `raw` into the field at `field`;
    // false fails the record.
    using CustomFunction = std::function<bool(const QJsonValue& raw, void* field)>;
    const CustomFunction& customFunction() const { return custom_; }
    static TLConversion custom(CustomFunction f) {
        TLConversion c(Kind::Custom);
        c.custom_ = std::move(f);
        return c;
    }

private:
    explicit TLConversion(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::ByType;
    std::shared_ptr<const QHash<QString, qint64>> table_;
    qint64 defaultValue_ = 0;
    CustomFunction custom_;
};
