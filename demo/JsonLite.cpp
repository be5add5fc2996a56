/*
 * Turns JSON text into a tree of Value objects and writes strings back out as JSON literals.
 * parse() runs a recursive-descent Parser over the text: document() calls value(), which looks at
 * one character and hands over to the matching reader, and object() and array() call value() again
 * for their contents. The readers share one cursor, pos_, and one error slot, and each returns
 * false as soon as something fails, so a failure unwinds straight back to parse().
 */
#include "demo/JsonLite.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace demo::json {

Value Value::makeBool(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.bool_ = b;
    return v;
}

Value Value::makeNumber(double d) {
    Value v;
    v.type_ = Type::Number;
    v.number_ = d;
    return v;
}

Value Value::makeString(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.string_ = std::move(s);
    return v;
}

Value Value::makeArray(std::vector<Value> items) {
    Value v;
    v.type_ = Type::Array;
    v.items_ = std::move(items);
    return v;
}

Value Value::makeObject(std::vector<std::pair<std::string, Value>> members) {
    Value v;
    v.type_ = Type::Object;
    v.members_ = std::move(members);
    return v;
}

// Linear scan in file order. The parser keeps duplicate keys, so for {"a":1,"a":2} this gives the
// 1. The pointer refers into members_, so it lasts only as long as this Value is neither changed
// nor destroyed.
const Value* Value::find(const std::string& key) const {
    for (const auto& [k, v] : members_) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {

// Bounds the recursion of value(), object() and array(), and so the stack that nested input can
// use. The root is at depth 0, so a value inside 64 nested arrays is still read and one inside 65
// is refused.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    // Only white space may follow the root value, so "1 2" fails even though its first value is
    // complete.
    bool document(Value& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        if (pos_ != s_.size()) return fail("trailing characters");
        return true;
    }

    // Read this after a failure: the readers return without moving pos_ again, so it still marks
    // where parsing stopped.
    std::string error() const { return error_ + " at offset " + std::to_string(pos_); }

private:
    // Returns false so that callers can write return fail(...). The first message is kept.
    bool fail(const char* what) {
        if (error_.empty()) error_ = what;
        return false;
    }

    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        // compare() clips the range at the end of the text, so a cut-off "tru" is a mismatch and
        // not a read past the end. It needs pos_ to be within the text, which value() has checked.
        if (s_.compare(pos_, n, word) != 0) return fail("unexpected literal");
        pos_ += n;
        return true;
    }

    // Expects white space to be skipped already. The first character alone decides the kind, and
    // each reader starts on that character. `out` may be set even when the result is false, as
    // with "trux", so callers must use it only on success.
    bool value(Value& out, int depth) {
        if (depth > kMaxDepth) return fail("nesting too deep");
        if (pos_ >= s_.size()) return fail("unexpected end");
        char c = s_[pos_];
        if (c == '{') return object(out, depth);
        if (c == '[') return array(out, depth);
        if (c == '"') {
            std::string str;
            if (!string(str)) return false;
            out = Value::makeString(std::move(str));
            return true;
        }
        if (c == 't') {
            out = Value::makeBool(true);
            return literal("true");
        }
        if (c == 'f') {
            out = Value::makeBool(false);
            return literal("false");
        }
        if (c == 'n') {
            out = Value();
            return literal("null");
        }
        // Whatever starts no other kind lands here, so number() also reports stray characters.
        return number(out);
    }

    bool object(Value& out, int depth) {
        ++pos_;  // '{'
        std::vector<std::pair<std::string, Value>> members;
        skipSpace();
        // The empty object is handled before the loop, because the loop insists on a member; that
        // is also why {"a":1,} fails after its comma with "expected a member name".
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            out = Value::makeObject(std::move(members));
            return true;
        }
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a member name");
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected ':'");
            ++pos_;
            skipSpace();
            Value v;
            // The depth grows here and in array(), once for each container entered, which is what
            // kMaxDepth counts.
            if (!value(v, depth + 1)) return false;
            members.emplace_back(std::move(key), std::move(v));
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                out = Value::makeObject(std::move(members));
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool array(Value& out, int depth) {
        ++pos_;  // '['
        std::vector<Value> items;
        skipSpace();
        // As with objects, only an empty pair of brackets may close at once. In [1,] the loop
        // calls value() on the ']' and fails.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            out = Value::makeArray(std::move(items));
            return true;
        }
        for (;;) {
            skipSpace();
            Value v;
            if (!value(v, depth + 1)) return false;
            items.push_back(std::move(v));
            skipSpace();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                out = Value::makeArray(std::move(items));
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Reads exactly four hex digits, shifting the earlier ones up by four bits each time: "00e9"
    // goes 0, 0, 0xE, 0xE9. The length is checked first, so the loop can index freely.
    bool hex4(unsigned& out) {
        if (pos_ + 4 > s_.size()) return fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') out |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= unsigned(c - 'A' + 10);
            else return fail("bad \\u escape");
        }
        return true;
    }

    // Puts the top bits in a lead byte and six bits in each following byte. U+00E9 becomes 0xC0|3
    // and 0x80|0x29, that is C3 A9. string() rejects unpaired surrogates before calling this.
    static void appendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | (cp >> 6));
            s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += char(0xE0 | (cp >> 12));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        } else {
            s += char(0xF0 | (cp >> 18));
            s += char(0x80 | ((cp >> 12) & 0x3F));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }

    // Starts on the opening quote and ends just past the closing one. It appends to `out`, so
    // callers pass an empty string. Bytes from 0x80 up are copied unchanged.
    bool string(std::string& out) {
        ++pos_;  // '"'
        while (pos_ < s_.size()) {
            char c = s_[pos_++];
            if (c == '"') return true;
            // The cast matters where char is signed: UTF-8 bytes would be negative there and be
            // taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last byte leaves the loop and is reported as an unterminated
            // string.
            if (pos_ >= s_.size()) break;
            char e = s_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00) {
                    unsigned low = 0;
                    if (pos_ + 2 > s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u')
                        return fail("lone surrogate");
                    pos_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail("bad surrogate pair");
                    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                    // 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp < 0xE000) {
                    return fail("lone surrogate");
                }
                appendUtf8(out, cp);
                break;
            }
            default: return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    // Checks the shape by hand and gives strtod only the accepted span, so forms strtod would take
    // by itself, such as "inf" or hex, never reach it. A '.' or an exponent must be followed by at
    // least one digit.
    bool number(Value& out) {
        size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        size_t digits = pos_;
        while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (pos_ == digits) return fail("unexpected character");
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            size_t frac = pos_;
            while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            if (pos_ == frac) return fail("bad number");
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            size_t exp = pos_;
            while (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            if (pos_ == exp) return fail("bad number");
        }
        out = Value::makeNumber(std::strtod(s_.substr(start, pos_ - start).c_str(), nullptr));
        return true;
    }

    // A reference, so the text must outlive the parser.
    const std::string& s_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

bool parse(const std::string& text, Value& out, std::string& error) {
    Parser p(text);
    Value v;
    if (!p.document(v)) {
        error = p.error();
        return false;
    }
    // Assigned only after the whole document has passed, so a failed parse leaves the caller's
    // `out` as it was.
    out = std::move(v);
    return true;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

}  // namespace demo::json
