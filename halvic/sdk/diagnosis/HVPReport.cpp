/*
 * Turns the device report into a JSON object and that object into a single line of bytes. One
 * helper builds each section from those of its fields that hold a value, and fileText only
 * reformats what toJson returns.
 */
#include "halvic/sdk/diagnosis/HVPReport.h"

#include <QJsonDocument>

#include <initializer_list>
#include <utility>

namespace {

QJsonObject object(std::initializer_list<std::pair<const char*, const ReportText*>> fields)
{
    QJsonObject out;
    for (const auto& [name, value] : fields) {
        // Tests the optional, not the string: a value that is present but empty is still written.
        if (*value)
            out.insert(QString::fromLatin1(name), **value);
    }
    return out;
}

}  // namespace

QJsonObject HVPReport::toJson() const
{
    QJsonObject out;
    if (timeStr)
        out.insert(QStringLiteral("timeStr"), *timeStr);
    // The five sections are inserted even when no field has a value, as empty objects; at the top
    // level only "timeStr" can be absent.
    out.insert(QStringLiteral("hardWare"),
               object({{"device", &hardWare.device}, {"cpu", &hardWare.cpu}, {"mem", &hardWare.mem}}));
    out.insert(QStringLiteral("os"), object({{"type", &os.type}, {"version", &os.version}, {"apilevel", &os.apilevel}}));
    out.insert(QStringLiteral("app"), object({{"name", &app.name}, {"version", &app.version}}));
    out.insert(QStringLiteral("conf"), object({{"id", &conf.id}, {"name", &conf.name}, {"siteid", &conf.siteid},
                                               {"sitename", &conf.sitename}}));
    out.insert(QStringLiteral("user"), object({{"id", &user.id}, {"name", &user.name}, {"role", &user.role}}));
    return out;
}

QByteArray HVPReport::fileText() const
{
    QByteArray text = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    // Only line breaks of the layout are hit: one inside a value is already escaped in JSON text.
    text.replace('\n', QByteArray());
    text.replace('\r', QByteArray());
    return text;
}
