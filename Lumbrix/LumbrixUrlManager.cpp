/*
 * Builds the addresses of the provider's pages and rewrites given addresses into alternative forms
 * or into the form used for saving. One mutex-guarded state holds a host turn, a form turn and the
 * last token given, so getDomain, getLiveApi, getPlaybackApi and getCompatibleString depend on
 * earlier calls until initArgs resets it. Page addresses go through withQuery, which escapes the
 * items; the saving functions work on the finished text and so rely on the order in which the
 * items were joined.
 */
#include "Lumbrix/LumbrixUrlManager.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixTools.h"

#include <QStringList>
#include <mutex>

namespace {

struct UrlState {
    std::mutex lock;
    int hostCounter = 0;
    int compatibleCounter = 0;
    QString token;
};
UrlState& state() {
    static UrlState s;
    return s;
}

// An empty token stands for the last non-empty one given; a non-empty one replaces it for later
// calls. After initArgs an empty token stays empty.
QString storedToken(const QString& token) {
    std::lock_guard guard(state().lock);
    if (!token.isEmpty())
        state().token = token;
    return state().token;
}

// The page's items in the order the provider lists them; the SDK version
// last (the cache key drops the last item).
QString pageAt(const QString& host, const char* page, const QString& token, bool live) {
    LumbrixUrlManager::QueryItems items = {{QStringLiteral("access_token"), token}, {QStringLiteral("encode"), QStringLiteral("true")}};
    if (live)
        items.append({QStringLiteral("v"), QStringLiteral("mobile")});
    items.append({QStringLiteral("sdkmode"), QStringLiteral("2")});
    items.append({QStringLiteral("sdkVersion"), LumbrixUrlManager::kPageSdkVersion});
    return LumbrixUrlManager::withQuery(QStringLiteral("https://") + host + QLatin1Char('/') + QLatin1String(page), items);
}

QString pageAddress(const char* page, const QString& token, bool live) {
    const QString useToken = storedToken(token);
    const QString address = pageAt(LumbrixUrlManager::getDomain(), page, useToken, live);
    LUMBRIX_LOG("LumbrixUrlManager", "api:%s", qPrintable(address));  // the logger masks the token
    return address;
}

QString onPrimary(const char* scheme, const QString& rest) {
    return QString::fromLatin1(scheme) + LumbrixConfig::primaryPageHost() + rest;
}
QString playPage(const char* scheme) {
    return onPrimary(scheme, QStringLiteral("/play/") + LumbrixConfig::playPageName() + QStringLiteral(".html?"));
}

QString joinedWithout(const QString& url, bool (*drop)(const QStringList& pieces, int index)) {
    // The split takes the whole address, not only its query, so piece 0 holds everything up to the
    // first '&': p.php?a=1&b=2 gives p.php?a=1 and b=2.
    const QStringList pieces = url.split(QLatin1Char('&'));
    QStringList kept;
    for (int i = 0; i < pieces.size(); ++i)
        if (!drop(pieces, i))
            kept << pieces.at(i);
    return kept.join(QLatin1Char('&'));
}

}  // namespace

QString LumbrixUrlManager::getDomain() {
    int turn = 0;
    {
        std::lock_guard guard(state().lock);
        // Counted before it is read: the first call after initArgs gets 1, an odd turn, and the
        // primary host; the second gets 2 and the secondary host.
        turn = ++state().hostCounter;
    }
    return turn % 2 != 0 ? LumbrixConfig::primaryPageHost() : LumbrixConfig::secondaryPageHost();
}

QString LumbrixUrlManager::getLiveApi(const QString& token) { return pageAddress("room.php", token, true); }

QString LumbrixUrlManager::getPlaybackApi(const QString& token) { return pageAddress("playback.php", token, false); }

QString LumbrixUrlManager::playbackPageAt(const QString& host, const QString& token) {
    return pageAt(host, "playback.php", token, false);
}

QString LumbrixUrlManager::descriptionAddress(const QString& token) {
    return withQuery(QStringLiteral("https://") + LumbrixConfig::openPlatformHost() + QStringLiteral("/live/preLoad.php"),
                     {{QStringLiteral("access_token"), token}, {QStringLiteral("sdkVersion"), kPageSdkVersion}});
}

QString LumbrixUrlManager::withQuery(const QString& base, const QueryItems& items) {
    QStringList pairs;
    // Escaping both sides first keeps a '&' or '=' inside a value from being read as a separator:
    // a&b becomes a%26b.
    for (const auto& [name, value] : items)
        pairs << LumbrixTools::urlencode(name) + QLatin1Char('=') + LumbrixTools::urlencode(value);
    return items.isEmpty() ? base : base + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

QString LumbrixUrlManager::getAccessKeyUrl() { return onPrimary("https://", QStringLiteral("/apps/access.php")); }
QString LumbrixUrlManager::getCommandApiUrl() { return onPrimary("https://", QStringLiteral("/sdk.php")); }
QString LumbrixUrlManager::getNetworkApiUrl() { return onPrimary("https://", QStringLiteral("/live/network.php")); }

QString LumbrixUrlManager::getHttpUrl(const QString& url) {
    if (!url.startsWith(QStringLiteral("https://")))
        return url;
    return QString(url).replace(QStringLiteral("https://"), QStringLiteral("http://"));
}

QString LumbrixUrlManager::getHttpsUrl(const QString& url) {
    if (!url.startsWith(QStringLiteral("http://")))
        return url;
    return QString(url).replace(QStringLiteral("http://"), QStringLiteral("https://"));
}

QString LumbrixUrlManager::getSaveUrl(const QString& url) {
    if (url.contains(onPrimary("https://", QStringLiteral("/live/preLoad.php?"))))
        return {};
    if (!url.contains(QStringLiteral(".php")))
        return url.section(QLatin1Char('?'), 0, 0);
    // Tested before sdkVersion, so an address with both loses its _= item and keeps the version:
    // x.php?sdkVersion=2&_=17 becomes x.php?sdkVersion=2.
    if (url.contains(QStringLiteral("&_=")))
        return joinedWithout(url, [](const QStringList& p, int i) { return p.at(i).startsWith(QStringLiteral("_=")); });
    // Drops the last item whatever its name, which in pageAt's addresses is sdkVersion:
    // sdkmode=2&sdkVersion=V is saved as sdkmode=2. An item added after sdkVersion there would
    // leave the version in the saved form.
    if (url.contains(QStringLiteral("sdkVersion=")))
        return joinedWithout(url, [](const QStringList& p, int i) { return i == p.size() - 1; });
    return url;
}

QString LumbrixUrlManager::getOldVersionSaveString(const QString& url) {
    if (url.contains(onPrimary("http://", QStringLiteral("/playback.html")))) {
        LUMBRIX_LOG("LumbrixUrlManager", "htmlURL:%s", qPrintable(url));
        return url;
    }
    if (url.contains(onPrimary("http://", QStringLiteral("/live/preLoad.php?"))))
        return {};
    // The items after the question mark are dropped and the scheme becomes https, so differing
    // queries of the play page share one saved form.
    if (url.contains(playPage("http://")))
        return playPage("https://");
    if (url.contains(onPrimary("http://", QStringLiteral("/live/questions.php?callback=liveQuestionCallback"))) ||
        url.contains(onPrimary("http://", QStringLiteral("/live/playback.php?callback=vodCallback")))) {
        const QString marker = QStringLiteral("access_token=");
        if (!url.contains(marker))
            return url;
        // Keeps the text before the first marker and the token after the last one, and drops what
        // follows the token: callback=vodCallback&access_token=T&_=5 becomes
        // callback=vodCallback&access_token=T.
        const QString before = url.left(url.indexOf(marker));
        const QString token = url.mid(url.lastIndexOf(marker) + marker.size()).section(QLatin1Char('&'), 0, 0);
        return before + marker + token;
    }
    return url;
}

namespace {

QString compatibleForm(const QString& url, int form) {
    QString out = url;
    auto replace = [&out](const char* from, const char* to) {
        out.replace(QLatin1String(from), QLatin1String(to));
    };
    // A replacement that finds nothing leaves the text alone, so an address without playback.php
    // or sdkVersion=2.5 can come back unchanged from some forms.
    switch (form) {
    case 1: replace("https://", "http://"); break;
    case 2: replace("playback.php", "playback.html"); replace("https://", "http://"); break;
    case 3: replace("sdkVersion=2.5", "sdkVersion=2.4"); break;
    case 4:
        replace("playback.php", "playback.html");
        replace("https://", "http://");
        replace("sdkVersion=2.5", "sdkVersion=2.3");
        break;
    default: replace("playback.php", "playback.html"); break;
    }
    return out;
}

}  // namespace

QString LumbrixUrlManager::getCompatibleString(const QString& url) {
    int form = 0;
    {
        std::lock_guard guard(state().lock);
        // The remainder runs 1, 2, 3, 4, 0 and starts over; 0 takes the default branch of
        // compatibleForm, which changes only the page name.
        form = ++state().compatibleCounter % 5;
    }
    return compatibleForm(url, form);
}

QStringList LumbrixUrlManager::compatibleStrings(const QString& url) {
    QStringList forms;
    // Counting from 1 gives the list the order of five getCompatibleString calls made after
    // initArgs, without moving the shared counter.
    for (int turn = 1; turn <= 5; ++turn)
        forms.append(compatibleForm(url, turn % 5));
    return forms;
}

void LumbrixUrlManager::initArgs() {
    std::lock_guard guard(state().lock);
    state().hostCounter = 0;
    state().compatibleCounter = 0;
    state().token.clear();
}
