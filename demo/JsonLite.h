#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace demo::json {

// A small JSON reader for the server's own files (route table, reply specs).
// Reply bodies are served as bytes and never go through it.
class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Value() = default;
    static Value makeBool(bool b);
    static Value makeNumber(double d);
    static Value makeString(std::string s);
    static Value makeArray(std::vector<Value> items);
    static Value makeObject(std::vector<std::pair<std::string, Value>> members);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    bool isString() const { return type_ == Type::String; }
    bool isNumber() const { return type_ == Type::Number; }
    bool isObject() const { return type_ == Type::Object; }
    bool isArray() const { return type_ == Type::Array; }

    bool boolean() const { return bool_; }
    double number() const { return number_; }
    const std::string& string() const { return string_; }
    const std::vector<Value>& items() const { return items_; }
    // Members in file order.
    const std::vector<std::pair<std::string, Value>>& members() const { return members_; }
    // The member's value, or nullptr when absent (or this is not an object).
    const Value* find(const std::string& key) const;

private:
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

// Parses a whole document; on failure returns false and describes the fault
// with its byte offset in `error`.
bool parse(const std::string& text, Value& out, std::string& error);

// `s` as a JSON string literal, quotes included.
std::string quote(const std::string& s);

}  // namespace demo::json
