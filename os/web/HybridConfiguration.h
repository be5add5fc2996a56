#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>

namespace os::web {

class Plugin;

// The hybrid container's configuration: the feature names under which page
// scripts reach plug-ins (and the factory making one plug-in instance per
// page controller), the tag the hosts' user agent carries, and the URL
// whitelist of pages whose plug-in calls are answered.
//
// Pages of other hosts still load; their plug-in calls get an error reply.
// Pages of the local bundle (the bundle scheme) are always whitelisted.
class HybridConfiguration {
public:
    using PluginFactory = std::function<Plugin*()>;

    // The one configuration the page controllers read.
    static HybridConfiguration& shared();

    // The feature name the pages' script uses for the app's plug-in
    // ("TLNativeCore": pages call `window.TLNativeCore.<command>(args, ok, fail)`).
    static constexpr const char* kDefaultFeatureName = "TLNativeCore";
    QString defaultFeatureName() const { return m_defaultFeatureName; }
    void setDefaultFeatureName(const QString& name) { m_defaultFeatureName = name; }

    // Plug-ins every new page controller gets, one instance each, by feature name.
    void registerPluginFactory(const QString& featureName, PluginFactory factory);
    void removePluginFactory(const QString& featureName);
    const std::map<QString, PluginFactory>& pluginFactories() const { return m_factories; }

    // The tag appended to the web engine's own user agent ("iOS-pavlek").
    static constexpr const char* kDefaultUserAgentTag = "iOS-pavlek";
    QString userAgentTag() const { return m_userAgentTag; }

    // Whitelist entries: an origin ("http://school.example:8080": scheme,
    // host and port must match), a host ("school.example": any scheme and
    // port) or a host pattern ("*.school.example": the host and its subdomains).
    QStringList urlWhitelist() const { return m_whitelist; }
    void setUrlWhitelist(const QStringList& entries) { m_whitelist = entries; }
    // Entries computed at each check (e.g. the current school's address),
    // added to the fixed ones.
    void setWhitelistProvider(std::function<QStringList()> provider) { m_provider = std::move(provider); }

    // Whether plug-in calls from a page at `pageUrl` are answered.
    bool isWhitelisted(const QUrl& pageUrl) const;

    // Back to the defaults (tests).
    void reset();

private:
    QString m_defaultFeatureName = QString::fromLatin1(kDefaultFeatureName);
    QString m_userAgentTag = QString::fromLatin1(kDefaultUserAgentTag);
    QStringList m_whitelist;
    std::function<QStringList()> m_provider;
    std::map<QString, PluginFactory> m_factories;
};

// Whether `url` matches one whitelist entry (see HybridConfiguration).
bool urlMatchesWhitelistEntry(const QUrl& url, const QString& entry);

}  // namespace os::web
