/*
 * Reads the diagnosis settings from the user defaults. Both public readers go through value(),
 * which prefers the dotted key and otherwise tries the key paired with it in a fixed table; they
 * differ only in how they convert what it finds.
 */
#include "halvic/sdk/diagnosis/DiagnosisKeys.h"

#include "os/foundation/UserDefaults.h"

#include <cstring>

namespace hvdiag::keys {

namespace {

const char* preflightKey(const char* dottedKey)
{
    static const struct {
        const char* dotted;
        const char* preflight;
    } kFallbacks[] = {
        {kUserId, "MyID"},     {kUserName, "userName"},     {kUserRole, "userRole"},
        {kClassId, "confId"},  {kClassName, "confName"},    {kSiteId, "SiteID"},
        {kSiteName, "confSiteName"}, {kWebApiUrl, "WebApiUrl"}, {kUploadUrl, "diagnoseUploadUrl"},
    };
    for (const auto& row : kFallbacks) {
        if (std::strcmp(row.dotted, dottedKey) == 0)
            return row.preflight;
    }
    // A dotted key outside the table, such as kTraceUploadUrl, has no second place to look.
    return nullptr;
}

QVariant value(const char* dottedKey)
{
    const os::UserDefaults& defaults = os::UserDefaults::standard();
    const QString dotted = QString::fromLatin1(dottedKey);
    // Presence decides, not content: a dotted key stored with an empty text still wins.
    if (defaults.contains(dotted))
        return defaults.value(dotted);
    const char* fallback = preflightKey(dottedKey);
    return fallback ? defaults.value(QString::fromLatin1(fallback)) : QVariant();
}

}  // namespace

QString text(const char* dottedKey)
{
    const QVariant stored = value(dottedKey);
    if (!stored.isValid() || stored.isNull())
        return QString();
    return stored.toString();
}

qint64 integer(const char* dottedKey)
{
    bool ok = false;
    const qint64 number = value(dottedKey).toLongLong(&ok);
    // A text such as "12ab" does not convert and gives 0.
    return ok ? number : 0;
}

}  // namespace hvdiag::keys
