/*
 * Holds the settings shared by the page controllers and decides which pages may call plug-ins. A
 * page address is tested against the fixed entries, then those of the provider, until one matches;
 * without a match the answer is no.
 */
#include "os/web/HybridConfiguration.h"

namespace os::web {

HybridConfiguration& HybridConfiguration::shared()
{
    static HybridConfiguration configuration;
    return configuration;
}

void HybridConfiguration::registerPluginFactory(const QString& featureName, PluginFactory factory)
{
    // A second registration under the same name replaces the first.
    m_factories[featureName] = std::move(factory);
}

void HybridConfiguration::removePluginFactory(const QString& featureName) { m_factories.erase(featureName); }

bool HybridConfiguration::isWhitelisted(const QUrl& pageUrl) const
{
    if (!pageUrl.isValid())
        return false;
    if (pageUrl.scheme().compare(QLatin1String("tlbundle"), Qt::CaseInsensitive) == 0)
        return true;
    // Works on a copy, so the provider's entries never pile up in the fixed list.
    QStringList entries = m_whitelist;
    if (m_provider)
        entries += m_provider();
    for (const QString& entry : entries) {
        if (urlMatchesWhitelistEntry(pageUrl, entry))
            return true;
    }
    return false;
}

void HybridConfiguration::reset() { *this = HybridConfiguration(); }

static int portOrDefault(const QUrl& url)
{
    if (url.port() != -1)
        return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

bool urlMatchesWhitelistEntry(const QUrl& url, const QString& rawEntry)
{
    const QString entry = rawEntry.trimmed();
    if (entry.isEmpty() || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (entry.contains(QLatin1String("://"))) {
        const QUrl origin(entry);
        // Only scheme, host and port count; a path in the entry is ignored.
        return origin.isValid() && origin.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 &&
               origin.host().toLower() == host && portOrDefault(origin) == portOrDefault(url);
    }
    const QString pattern = entry.toLower();
    if (pattern.startsWith(QLatin1String("*."))) {
        // For "*.school.example" this is "school.example". The dot added below lets
        // "a.school.example" match but not "myschool.example".
        const QString domain = pattern.mid(2);
        return host == domain || host.endsWith(QLatin1Char('.') + domain);
    }
    return host == pattern;
}

}  // namespace os::web
