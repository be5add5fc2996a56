/*
 * Declares model classes whose schemas tie C++ members to JSON keys and, for some members, to a
 * named conversion. Each class has a static buildModelSchema() that chains entries on a builder
 * and ends with build(). ProbeRecord refers to ProbeChild for its nested members, ProbeSubRecord
 * starts from the schema of ProbeRecord, and ProbeDated passes the builder a conversion function
 * that reports failure through its return value.
 */
#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

// Small models that exercise every storage type and conversion word.
class ProbeChild : public TLModel<ProbeChild> {
public:
    QString name;
    int count = 0;

    static TLModelSchema buildModelSchema() {
        using S = ProbeChild;
        return TLSchemaBuilder<S>(QStringLiteral("ProbeChild"))
            .field<&S::name>(QStringLiteral("name"))
            .field<&S::count>(QStringLiteral("count"))
            .build();
    }
};

// The numbers must agree with the table given for level in ProbeRecord: "silver" maps to 1, "gold"
// to 2, and 9 is the number passed beside the table. Renumbering here means changing that schema
// too.
enum class ProbeLevel { None = 0, Silver = 1, Gold = 2, Unknown = 9 };

class ProbeRecord : public TLModel<ProbeRecord> {
public:
    QString text;
    int integer = 0;
    qint64 bigInteger = 0;
    double decimal = 0;
    bool flag = false;
    QUrl address;
    QString addressText;
    QJsonArray list;
    QJsonObject object;
    QStringList texts;
    QString textFromNumberOrText;
    QString textOnly;
    QJsonArray listOnly;
    QJsonArray listFromText;
    ProbeLevel level = ProbeLevel::None;
    // Bound to the path "user.id", while deepName uses "user.profile.name", so both read from
    // inside one nested "user" object.
    QString nestedId;
    QString deepName;
    std::shared_ptr<ProbeChild> child;
    QList<std::shared_ptr<ProbeChild>> children;
    // Registered with stored instead of field, so it is part of the schema but has no JSON key.
    QString notMapped;

    static TLModelSchema buildModelSchema() {
        using S = ProbeRecord;
        return TLSchemaBuilder<S>(QStringLiteral("ProbeRecord"), 3)
            .field<&S::text>(QStringLiteral("text"))
            .field<&S::integer>(QStringLiteral("integer"))
            .field<&S::bigInteger>(QStringLiteral("bigInteger"))
            .field<&S::decimal>(QStringLiteral("decimal"))
            .field<&S::flag>(QStringLiteral("flag"))
            .field<&S::address>(QStringLiteral("address"))
            .field<&S::addressText>(QStringLiteral("addressText"), TLConversion::address())
            .field<&S::list>(QStringLiteral("list"))
            .field<&S::object>(QStringLiteral("object"))
            .field<&S::texts>(QStringLiteral("texts"))
            .field<&S::textFromNumberOrText>(QStringLiteral("textFromNumberOrText"), TLConversion::textFromNumberOrText())
            .field<&S::textOnly>(QStringLiteral("textOnly"), TLConversion::textOnly())
            .field<&S::listOnly>(QStringLiteral("listOnly"), TLConversion::listOnly())
            .field<&S::listFromText>(QStringLiteral("listFromText"), TLConversion::listFromText())
            .field<&S::level>(QStringLiteral("level"), TLConversion::enumeration(
                                                           {{QStringLiteral("silver"), 1}, {QStringLiteral("gold"), 2}}, 9))
            .field<&S::nestedId>(QStringLiteral("nestedId"), QStringLiteral("user.id"))
            .field<&S::deepName>(QStringLiteral("deepName"), QStringLiteral("user.profile.name"))
            .field<&S::child>(QStringLiteral("child"))
            .field<&S::children>(QStringLiteral("children"))
            .stored<&S::notMapped>(QStringLiteral("notMapped"))
            .build();
    }
};

// Replaces the parent's whole key map; the parent's fields stay stored.
class ProbeSubRecord : public TLModel<ProbeSubRecord, ProbeRecord> {
public:
    // The order of calls counts: inherit brings in the parent's entries, clearKeyMap drops their
    // keys, and the later field calls add new ones, which a later clear would drop as well. S is
    // the parent because text and integer are declared there.
    static TLModelSchema buildModelSchema() {
        using S = ProbeRecord;
        return TLSchemaBuilder<ProbeSubRecord>(QStringLiteral("ProbeSubRecord"))
            .inherit(ProbeRecord::modelSchema())
            .clearKeyMap()
            .field<&S::text>(QStringLiteral("text"), QStringLiteral("other"))
            .field<&S::integer>(QStringLiteral("integer"), QStringLiteral("n"))
            .field<&S::integer>(QStringLiteral("integer"), QStringLiteral("n"))  // given twice: counts once
            .build();
    }
};

// A class's own conversion: seconds since 1970 from a number or a text.
class ProbeDated : public TLModel<ProbeDated> {
public:
    QDateTime deadline;
    QString code;

    // Null succeeds with a null date. The text "86400" and the number 86400 both give 2 January
    // 1970, 00:00 UTC. On failure out is left untouched.
    static bool secondsToDate(const QJsonValue& raw, QDateTime& out) {
        if (raw.isNull()) {
            out = QDateTime();
            return true;
        }
        // Starts true for a number only; for a text, toLongLong overwrites it, so "12x" and an
        // empty text fail. A bool, list or object keeps it false.
        bool ok = raw.isDouble();
        const qint64 seconds = raw.isString() ? raw.toString().toLongLong(&ok) : raw.toInteger();
        if (!ok)
            return false;
        out = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        return true;
    }

    static TLModelSchema buildModelSchema() {
        using S = ProbeDated;
        return TLSchemaBuilder<S>(QStringLiteral("ProbeDated"))
            .custom<&S::deadline>(QStringLiteral("deadline"), QStringLiteral("VipDeadLine"), &secondsToDate)
            .field<&S::code>(QStringLiteral("code"))
            .build();
    }
};
