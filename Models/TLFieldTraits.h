#pragma once

#include "os/foundation/NumberConversion.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>

class TLBaseModel;

// How a field's storage type takes a converted JSON value, and how it is
// archived and compared. Null and Undefined both mean "no value".
enum class TLTake {
    Taken,       // stored (no value stored as the empty value)
    NoValue,     // no value, and the type has no empty value (numbers, flags)
    WrongKind,   // a value of another kind
    BadAddress,  // text that is not a URL, or a non-text value for an address
};

template <class M, class Enable = void>
struct TLFieldTraits;  // no mapping for this storage type

namespace tl_detail {

inline bool isNoValue(const QJsonValue& v) { return v.isNull() || v.isUndefined(); }

// `text` parsed strictly as a URL; false when it is not one.
bool parseAddress(const QString& text, QUrl& url);

// While one lives on this thread, an address text met again is not parsed
// again: its earlier URL is shared (held by the mapping of one reply).
class SharedAddressScope {
public:
    SharedAddressScope();
    ~SharedAddressScope();
    SharedAddressScope(const SharedAddressScope&) = delete;
    SharedAddressScope& operator=(const SharedAddressScope&) = delete;
};

template <class T>
struct IsModelPtr : std::false_type {};
template <class T>
struct IsModelPtr<std::shared_ptr<T>> : std::is_base_of<TLBaseModel, T> {};

template <class T>
struct IsModelList : std::false_type {};
template <class T>
struct IsModelList<QList<std::shared_ptr<T>>> : std::is_base_of<TLBaseModel, T> {};

}  // namespace tl_detail

template <>
struct TLFieldTraits<QString> {
    static TLTake take(QString& f, const QJsonValue& v) {
        if (v.isString()) {
            f = v.toString();
            if (f.isNull())
                f = QLatin1String("");  // an empty JSON text is a value, not "no value"
            return TLTake::Taken;
        }
        if (tl_detail::isNoValue(v)) {
            f = QString();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QString& f) { return f.isNull() ? QJsonValue() : QJsonValue(f); }
    static bool decode(QString& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    // No value and an empty text are different values.
    static bool equal(const QString& a, const QString& b) { return a.isNull() == b.isNull() && a == b; }
};

// Integer, decimal and enumeration fields take JSON numbers (true/false count as 1/0).
template <class M>
struct TLFieldTraits<M, std::enable_if_t<(std::is_arithmetic_v<M> && !std::is_same_v<M, bool>) ||
                                         std::is_enum_v<M>>> {
    static TLTake take(M& f, const QJsonValue& v) {
        if (v.isDouble())
            return set(f, v.toDouble());
        if (v.isBool())
            return set(f, v.toBool() ? 1.0 : 0.0);
        if (tl_detail::isNoValue(v))
            return TLTake::NoValue;
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const M& f) {
        if constexpr (std::is_enum_v<M>)
            return QJsonValue(static_cast<double>(static_cast<std::underlying_type_t<M>>(f)));
        else
            return QJsonValue(static_cast<double>(f));
    }
    static bool decode(M& f, const QJsonValue& v) { return v.isDouble() && set(f, v.toDouble()) == TLTake::Taken; }
    static bool equal(const M& a, const M& b) { return a == b; }

private:
    static TLTake set(M& f, double d) {
        if constexpr (std::is_enum_v<M>)
            f = static_cast<M>(os::clampedInteger<std::underlying_type_t<M>>(d));
        else if constexpr (std::is_integral_v<M>)
            f = os::clampedInteger<M>(d);
        else
            f = static_cast<M>(d);
        return TLTake::Taken;
    }
};

// Flags: a JSON number (YES when non-zero) or true/false.
template <>
struct TLFieldTraits<bool> {
    static TLTake take(bool& f, const QJsonValue& v) {
        if (v.isBool()) {
            f = v.toBool();
            return TLTake::Taken;
        }
        if (v.isDouble()) {
            f = v.toDouble() != 0.0;
            return TLTake::Taken;
        }
        return tl_detail::isNoValue(v) ? TLTake::NoValue : TLTake::WrongKind;
    }
    static QJsonValue encode(bool f) { return QJsonValue(f); }
    static bool decode(bool& f, const QJsonValue& v) { return v.isBool() && take(f, v) == TLTake::Taken; }
    static bool equal(bool a, bool b) { return a == b; }
};

// Addresses: text parsed as a URL. An empty text gives an empty address.
template <>
struct TLFieldTraits<QUrl> {
    static TLTake take(QUrl& f, const QJsonValue& v) {
        if (tl_detail::isNoValue(v)) {
            f = QUrl();
            return TLTake::Taken;
        }
        if (!v.isString())
            return TLTake::BadAddress;
        const QString text = v.toString();
        if (text.isEmpty()) {
            f = QUrl();
            return TLTake::Taken;
        }
        return tl_detail::parseAddress(text, f) ? TLTake::Taken : TLTake::BadAddress;
    }
    static QJsonValue encode(const QUrl& f) { return f.isEmpty() ? QJsonValue() : QJsonValue(f.toString(QUrl::FullyEncoded)); }
    static bool decode(QUrl& f, const QJsonValue& v) {
        if (tl_detail::isNoValue(v)) {
            f = QUrl();
            return true;
        }
        if (!v.isString())
            return false;
        f = QUrl(v.toString(), QUrl::TolerantMode);
        return true;
    }
    static bool equal(const QUrl& a, const QUrl& b) { return a == b; }
};

template <>
struct TLFieldTraits<QJsonArray> {
    static TLTake take(QJsonArray& f, const QJsonValue& v) {
        if (v.isArray()) {
            f = v.toArray();
            return TLTake::Taken;
        }
        if (tl_detail::isNoValue(v)) {
            f = QJsonArray();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QJsonArray& f) { return f; }
    static bool decode(QJsonArray& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    static bool equal(const QJsonArray& a, const QJsonArray& b) { return a == b; }
};

template <>
struct TLFieldTraits<QVariantList> {
    static TLTake take(QVariantList& f, const QJsonValue& v) {
        if (v.isArray()) {
            f = v.toArray().toVariantList();
            return TLTake::Taken;
        }
        if (tl_detail::isNoValue(v)) {
            f = QVariantList();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QVariantList& f) { return QJsonArray::fromVariantList(f); }
    static bool decode(QVariantList& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    static bool equal(const QVariantList& a, const QVariantList& b) { return a == b; }
};

// A list of texts: any JSON list; elements that are not text read as their
// text form (numbers) or an empty text.
template <>
struct TLFieldTraits<QStringList> {
    static TLTake take(QStringList& f, const QJsonValue& v) {
        if (v.isArray()) {
            const QJsonArray a = v.toArray();
            QStringList list;
            list.reserve(a.size());
            for (const QJsonValue& e : a)
                list.append(e.isString() ? e.toString() : e.toVariant().toString());
            f = std::move(list);
            return TLTake::Taken;
        }
        if (tl_detail::isNoValue(v)) {
            f = QStringList();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QStringList& f) { return QJsonArray::fromStringList(f); }
    static bool decode(QStringList& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    static bool equal(const QStringList& a, const QStringList& b) { return a == b; }
};

template <>
struct TLFieldTraits<QJsonObject> {
    static TLTake take(QJsonObject& f, const QJsonValue& v) {
        if (v.isObject()) {
            f = v.toObject();
            return TLTake::Taken;
        }
        if (tl_detail::isNoValue(v)) {
            f = QJsonObject();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QJsonObject& f) { return f; }
    static bool decode(QJsonObject& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    static bool equal(const QJsonObject& a, const QJsonObject& b) { return a == b; }
};

template <>
struct TLFieldTraits<QVariantMap> {
    static TLTake take(QVariantMap& f, const QJsonValue& v) {
        if (v.isObject()) {
            f = v.toObject().toVariantMap();
            return TLTake::Taken;
        }
        if (tl_detail::isNoValue(v)) {
            f = QVariantMap();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QVariantMap& f) { return QJsonObject::fromVariantMap(f); }
    static bool decode(QVariantMap& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    static bool equal(const QVariantMap& a, const QVariantMap& b) { return a == b; }
};

// Any JSON value as it came (Undefined when there was none).
template <>
struct TLFieldTraits<QJsonValue> {
    static TLTake take(QJsonValue& f, const QJsonValue& v) {
        f = v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
        return TLTake::Taken;
    }
    static QJsonValue encode(const QJsonValue& f) { return f.isUndefined() ? QJsonValue() : f; }
    static bool decode(QJsonValue& f, const QJsonValue& v) { return take(f, v) == TLTake::Taken; }
    static bool equal(const QJsonValue& a, const QJsonValue& b) { return a == b; }
};

// Dates come only from a class's own conversion; archived as milliseconds
// since 1970 (UTC).
template <>
struct TLFieldTraits<QDateTime> {
    static TLTake take(QDateTime& f, const QJsonValue& v) {
        if (tl_detail::isNoValue(v)) {
            f = QDateTime();
            return TLTake::Taken;
        }
        return TLTake::WrongKind;
    }
    static QJsonValue encode(const QDateTime& f) {
        return f.isValid() ? QJsonValue(static_cast<double>(f.toMSecsSinceEpoch())) : QJsonValue();
    }
    static bool decode(QDateTime& f, const QJsonValue& v) {
        if (tl_detail::isNoValue(v)) {
            f = QDateTime();
            return true;
        }
        if (!v.isDouble())
            return false;
        f = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(v.toDouble()), Qt::UTC);
        return true;
    }
    static bool equal(const QDateTime& a, const QDateTime& b) { return a == b; }
};
