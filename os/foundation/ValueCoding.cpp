/*
 * Turns typed QVariants into JSON and back, recursing through lists, maps and records. encodeValue
 * picks a form by metatype, decodeValue by JSON type, and the helpers call back into these two for
 * nested values. Types that JSON lacks travel as objects whose keys start with '$', so the decoder
 * treats such keys as tags. Failure is told through *ok, which is cleared here but not set to
 * true, so callers start with true and check it at the end. Record factories sit in one
 * mutex-guarded registry and must be there before a record of their class is decoded.
 */
#include "os/foundation/ValueCoding.h"

#include "os/foundation/KeyedArchiver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace os::detail {
namespace {

constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

const QString kData = QStringLiteral("$data");
const QString kDate = QStringLiteral("$date");
const QString kInt = QStringLiteral("$int");
const QString kMap = QStringLiteral("$map");
const QString kClass = QStringLiteral("$class");
const QString kClassVersion = QStringLiteral("$classVersion");
const QString kFields = QStringLiteral("fields");

QJsonValue tagged(const QString& tag, const QJsonValue& value) {
    QJsonObject o;
    o.insert(tag, value);
    return o;
}

QJsonValue encodeInteger(qlonglong v) {
    // The conversion to double comes before abs because the most negative qlonglong has no
    // positive counterpart.
    if (std::abs(static_cast<double>(v)) <= kExactIntegerLimit)
        return QJsonValue(static_cast<double>(v));
    return tagged(kInt, QString::number(v));
}

QJsonValue encodeMap(const QVariantMap& map, bool allowRecords, bool* ok) {
    QJsonObject o;
    bool needsTag = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One '$' key is enough to wrap the whole map. A map {"$int": "5"} becomes {"$map":
        // {"$int": "5"}}; unwrapped, it would decode as the number 5.
        if (it.key().startsWith(QLatin1Char('$')))
            needsTag = true;
        o.insert(it.key(), encodeValue(it.value(), allowRecords, ok));
    }
    return needsTag ? tagged(kMap, o) : QJsonValue(o);
}

QJsonValue encodeRecord(const ArchivablePtr& record, bool allowRecords, bool* ok) {
    if (!allowRecords || !record) {
        *ok = false;
        return QJsonValue();
    }
    QJsonObject o;
    o.insert(kClass, record->archiveClassName());
    o.insert(kClassVersion, record->archiveVersion());
    o.insert(kFields, record->encodeWithCoder());
    return o;
}

QVariant decodeNumber(double d) {
    // JSON has one number type, so the value alone picks the result: 5.0 reads back as int 5,
    // 3000000000 as qlonglong, 0.5 and 1e300 as double. The limit is checked before the qlonglong
    // cast, which is undefined for a double out of range.
    if (std::isfinite(d) && std::floor(d) == d && std::abs(d) <= kExactIntegerLimit) {
        if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
            return QVariant(static_cast<int>(d));
        return QVariant(static_cast<qlonglong>(d));
    }
    return QVariant(d);
}

// Takes the keys as they are, without looking for tags, which is what lets the content of a $map
// hold '$' keys. The values still pass through decodeValue.
QVariantMap decodeMap(const QJsonObject& o, bool allowRecords, bool* ok) {
    QVariantMap map;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        map.insert(it.key(), decodeValue(it.value(), allowRecords, ok));
    return map;
}

QVariant fail(bool* ok) {
    *ok = false;
    return QVariant();
}

QVariant decodeRecord(const QJsonObject& o, bool allowRecords, bool* ok);

QVariant decodeObject(const QJsonObject& o, bool allowRecords, bool* ok) {
    // Checked before the size, since a record has several keys while the other tags stand alone in
    // their object.
    if (o.contains(kClass))
        return decodeRecord(o, allowRecords, ok);
    if (o.size() == 1) {
        const QString key = o.constBegin().key();
        const QJsonValue value = o.constBegin().value();
        if (key == kData) {
            if (!value.isString())
                return fail(ok);
            // The abort option makes a stray character an error; by default Qt skips it and
            // decodes the rest.
            auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return fail(ok);
            return QVariant(*decoded);
        }
        if (key == kDate) {
            // toString() gives an empty text for a value that is not a string, so that case ends
            // as an invalid date. The $int branch relies on the same.
            const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
            return date.isValid() ? QVariant(date) : fail(ok);
        }
        if (key == kInt) {
            bool parsed = false;
            const qlonglong v = value.toString().toLongLong(&parsed);
            return parsed ? QVariant(v) : fail(ok);
        }
        if (key == kMap)
            return value.isObject() ? QVariant(decodeMap(value.toObject(), allowRecords, ok)) : fail(ok);
    }
    // Also reached by a known tag that has company, such as {"$int": "5", "x": 1}, which is
    // refused rather than read as a plain map.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (it.key().startsWith(QLatin1Char('$')))
            return fail(ok);  // an unknown tag
    return decodeMap(o, allowRecords, ok);
}

std::mutex registryMutex;
std::map<QString, KeyedArchiver::Factory>& registry() {
    // Made on first use and left allocated, so that it stays usable while static objects are built
    // or destroyed.
    static auto* factories = new std::map<QString, KeyedArchiver::Factory>;
    return *factories;
}

QVariant decodeRecord(const QJsonObject& o, bool allowRecords, bool* ok) {
    if (!allowRecords || !o.value(kClass).isString() || !o.value(kFields).isObject())
        return fail(ok);
    KeyedArchiver::Factory factory;
    {
        // Held for the lookup only: the factory is copied out and runs unlocked, as does
        // decodeWithCoder. A record that decodes another record inside would otherwise lock this
        // non-recursive mutex twice on one thread.
        std::lock_guard lock(registryMutex);
        const auto it = registry().find(o.value(kClass).toString());
        if (it == registry().end())
            return fail(ok);
        factory = it->second;
    }
    ArchivablePtr record = factory ? factory() : nullptr;
    if (!record)
        return fail(ok);
    // A missing or non-integer version counts as 1.
    const int version = o.value(kClassVersion).toInt(1);
    if (!record->decodeWithCoder(o.value(kFields).toObject(), version))
        return fail(ok);
    return QVariant::fromValue(record);
}

}  // namespace

// Registering a name again replaces its factory.
void registerFactory(const QString& className, KeyedArchiver::Factory factory) {
    std::lock_guard lock(registryMutex);
    registry()[className] = std::move(factory);
}

QJsonValue encodeValue(const QVariant& value, bool allowRecords, bool* ok) {
    // Not a failure: it comes back as an invalid QVariant with *ok untouched.
    if (!value.isValid() || value.isNull())
        return QJsonValue(QJsonValue::Null);
    const int type = value.userType();
    if (type == qMetaTypeId<ArchivablePtr>())
        return encodeRecord(value.value<ArchivablePtr>(), allowRecords, ok);
    switch (type) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return encodeInteger(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        if (v <= static_cast<qulonglong>(kExactIntegerLimit))
            return QJsonValue(static_cast<double>(v));
        return tagged(kInt, QString::number(v));  // decodes only when it fits 64 signed bits
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no form for NaN or infinity.
        if (!std::isfinite(d)) {
            *ok = false;
            return QJsonValue();
        }
        return QJsonValue(d);
    }
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QByteArray:
        return tagged(kData, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        // UTC keeps the instant; the time zone the value had is not stored.
        return tagged(kDate, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QUrl:
        // Comes back as a QString, as no tag marks it.
        return QJsonValue(value.toUrl().toString());
    case QMetaType::QStringList: {
        QJsonArray a;
        for (const QString& s : value.toStringList())
            a.append(s);
        return a;
    }
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant& v : value.toList())
            a.append(encodeValue(v, allowRecords, ok));
        return a;
    }
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap(), allowRecords, ok);
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return encodeMap(map, allowRecords, ok);
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        // Unpacked and encoded anew, so that '$' keys inside are wrapped like those of other maps.
        return encodeValue(value.toJsonValue().toVariant(), allowRecords, ok);
    default:
        *ok = false;
        return QJsonValue();
    }
}

QVariant decodeValue(const QJsonValue& json, bool allowRecords, bool* ok) {
    switch (json.type()) {
    case QJsonValue::Null:
        // The same result as a failure gives; only *ok tells the two apart.
        return QVariant();
    case QJsonValue::Bool:
        return QVariant(json.toBool());
    case QJsonValue::Double:
        return decodeNumber(json.toDouble());
    case QJsonValue::String:
        return QVariant(json.toString());
    case QJsonValue::Array: {
        QVariantList list;
        // An element that fails leaves an invalid entry and the list is still returned, so a valid
        // result alone does not mean success.
        for (const QJsonValue& element : json.toArray())
            list.append(decodeValue(element, allowRecords, ok));
        return list;
    }
    case QJsonValue::Object:
        return decodeObject(json.toObject(), allowRecords, ok);
    case QJsonValue::Undefined:
        break;
    }
    return fail(ok);
}

}  // namespace os::detail
