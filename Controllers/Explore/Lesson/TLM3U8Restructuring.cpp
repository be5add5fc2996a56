/*
 * Turns an encrypted HLS playlist into a local copy whose key lines name plain key files.
 * restructureInBackground runs the blocking rewrite on a serial queue and hands the result to the
 * main thread. The rewrite fetches the playlist, collects its key addresses, fetches and
 * unscrambles the keys, and only then touches the disk, so a failure before that leaves the
 * previous files as they were. Every rewrite uses the same folder and file names, so two must not
 * run at once; the queue ensures this for its own callers.
 */
#include "Controllers/Explore/Lesson/TLM3U8Restructuring.h"

#include "Helpers/DownloadManager/M3U8Lines.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLClientKeeper.h"
#include "os/foundation/Paths.h"
#include "os/net/HttpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QUrl>

#include <chrono>
#include <future>

namespace {

using M3U8Lines::LineKind;

// A missing attribute and an empty one both give an empty string, so one isEmpty() check covers
// both.
QString attributeValue(std::string_view line, std::string_view name) {
    const std::optional<M3U8Lines::Attribute> attribute = M3U8Lines::findAttribute(line, name);
    return attribute ? QString::fromStdString(attribute->value) : QString();
}

// A segment or variant address: neither a tag nor blank.
bool isAddressLine(std::string_view line) {
    // Trimming comes first so that a line of spaces counts as blank and an indented '#' still
    // counts as a tag.
    const QByteArray trimmed = QByteArray(line.data(), qsizetype(line.size())).trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith('#');
}

QString lineText(std::string_view line) { return QString::fromUtf8(line.data(), qsizetype(line.size())); }

os::Error restructuringError(int code, const QString& message) {
    return os::Error(kTLM3U8RestructuringErrorDomain, code, {{os::kLocalizedDescriptionKey, message}});
}

QMutex& unscramblerLock() {
    static QMutex lock;
    return lock;
}

// Returns the shared rule itself, not a copy: hold unscramblerLock() while reading or replacing
// it. An empty function stands for the default rule.
TLM3U8Restructuring::KeyUnscrambler& installedUnscrambler() {
    static TLM3U8Restructuring::KeyUnscrambler unscrambler;
    return unscrambler;
}

TLM3U8Restructuring::UnscrambledKey unscramble(const QByteArray& keyText) {
    // The rule is copied under the lock and run outside it, so a slow rule blocks nobody and one
    // that calls setKeyUnscrambler does not deadlock.
    TLM3U8Restructuring::KeyUnscrambler rule;
    {
        QMutexLocker locker(&unscramblerLock());
        rule = installedUnscrambler();
    }
    return rule ? rule(keyText) : TLM3U8Restructuring::unscrambleKeyText(keyText);
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The body counts only when error is empty.
struct Fetched {
    QByteArray body;
    std::optional<os::Error> error;
};

// Waits for a GET that the HTTP client runs on the main thread.
Fetched fetchBlocking(const QUrl& url) {
    auto client = std::make_shared<os::net::HttpClient>();
    auto keeper = std::make_shared<TLClientKeeper>(client);
    // The promise is shared with the completion because this function may return first; a late
    // reply then still has a promise to fill.
    auto done = std::make_shared<std::promise<Fetched>>();
    std::future<Fetched> fetched = done->get_future();
    client->request(os::net::Method::Get, url.toString(QUrl::FullyEncoded), {},
                    [keeper, done](const os::net::Response& response, std::optional<os::Error> error) {
                        keeper->release();
                        done->set_value({response.body, std::move(error)});
                    });
    // The completion runs on the main thread: once the app is closing down
    // it may never come, and the queue's thread must not wait for it.
    while (fetched.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // Checked after every 100 ms without a reply. Giving up returns an ordinary error, which
        // the caller handles like a failed fetch.
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            return {{}, os::Error(os::kURLErrorDomain, -999)};
    }
    return fetched.get();
}

// The url is already resolved against the playlist, so keys can be compared by it; fileName is the
// relative name written into the playlist and into playFolder().
struct KeyAddress {
    QUrl url;
    QString fileName;
};

}  // namespace

TLM3U8Restructuring::UnscrambledKey TLM3U8Restructuring::unscrambleKeyText(const QByteArray& keyText) {
    if (keyText.size() == 16)
        return {keyText, std::nullopt};
    // The digits are checked because QByteArray::fromHex skips characters that are not hex and
    // would return a short key. Length matters too: 32 digits give 16 bytes, but the same text
    // with a trailing newline has 33 and is refused.
    static const QByteArray hexDigits = QByteArrayLiteral("0123456789abcdefABCDEF");
    const bool hexForm =
        keyText.size() == 32 && std::all_of(keyText.begin(), keyText.end(), [](char c) { return hexDigits.contains(c); });
    if (hexForm)
        return {QByteArray::fromHex(keyText), std::nullopt};
    return {{}, restructuringError(TLM3U8KeyUnusable, QStringLiteral("视频密钥无法使用"))};
}

// Takes effect at the next key: a rewrite already running may unscramble its first key with the
// old rule and its second with the new one.
void TLM3U8Restructuring::setKeyUnscrambler(KeyUnscrambler unscrambler) {
    QMutexLocker locker(&unscramblerLock());
    installedUnscrambler() = std::move(unscrambler);
}

QString TLM3U8Restructuring::playFolder() {
    return os::paths::documentsDir() + QStringLiteral("/Downloads/") + kPlayFolderName;
}

// The address is the same for every lesson; only the content behind it changes with each rewrite.
QString TLM3U8Restructuring::playAddress() {
    return TLDownloadTasks::servedAddress(
        TLDownloadTasks::storedAddress(kPlayFolderName + QLatin1Char('/') + kPlaylistFileName));
}

TLM3U8Restructuring::Result TLM3U8Restructuring::restructuringM3u8WithMediaUrl(const QString& given) {
    // A cached lesson's address as stored is read, and played, where the
    // media server is now.
    const QString url = TLDownloadTasks::servedAddress(given);
    // On the main thread the wait in fetchBlocking would hold up the very thread its completion
    // has to run on.
    if (os::isMainThread())
        return {{}, restructuringError(TLM3U8WrongThread, QStringLiteral("播放列表不能在主线程改写"))};
    const QUrl playlistUrl(url);
    // Only the path is tested, so a query after ".m3u8" does no harm; the suffix is
    // case-sensitive.
    if (!isWebAddress(playlistUrl) || !playlistUrl.path().endsWith(QLatin1String(".m3u8")))
        return {url, std::nullopt};
    const Fetched playlist = fetchBlocking(playlistUrl);
    // The lines are views into body, so body must outlive them.
    const std::string body = playlist.body.toStdString();
    const std::vector<std::string_view> lines = M3U8Lines::splitLines(body);
    if (playlist.error || lines.empty() || QByteArray(lines.front().data(), qsizetype(lines.front().size())).trimmed() != "#EXTM3U")
        return {url, std::nullopt};

    // The key addresses in order of their first use: the first is the
    // segments' key, a second one may follow a discontinuity.
    QList<KeyAddress> keys;
    // Never reset: one discontinuity anywhere before the second key is enough, even with segments
    // in between.
    bool discontinuity = false;
    for (std::string_view line : lines) {
        const LineKind kind = M3U8Lines::classify(line);
        if (kind == LineKind::Discontinuity) {
            discontinuity = true;
            continue;
        }
        if (kind != LineKind::Key)
            continue;
        const QString method = attributeValue(line, "METHOD");
        const QString uri = attributeValue(line, "URI");
        if (method == QLatin1String("NONE") || uri.isEmpty())
            continue;
        // Compared after resolving, so a relative and an absolute spelling of one address count as
        // one key, and a repeated key line adds nothing.
        const QUrl keyUrl = playlistUrl.resolved(QUrl(uri));
        if (std::any_of(keys.begin(), keys.end(), [&](const KeyAddress& k) { return k.url == keyUrl; }))
            continue;
        // Key A, discontinuity, key B passes; A then B without the discontinuity fails, and so
        // does a third key C in any case.
        if (keys.size() == 2 || (keys.size() == 1 && !discontinuity))
            return {{}, restructuringError(TLM3U8TooManyKeys, QStringLiteral("视频密钥过多"))};
        keys.append({keyUrl, keys.isEmpty() ? kSegmentKeyFileName : kDiscontinuityKeyFileName});
    }
    if (keys.isEmpty())
        return {url, std::nullopt};

    // Only the school's web addresses are read: a file address would put a
    // local file where the media server publishes it.
    for (const KeyAddress& key : keys) {
        if (!isWebAddress(key.url))
            return {{}, restructuringError(TLM3U8KeyAddressRefused, QStringLiteral("视频密钥地址无效"))};
    }
    // Runs parallel to keys: entry i holds the bytes for keys.at(i).
    QList<QByteArray> keyBytes;
    for (const KeyAddress& key : keys) {
        const Fetched keyText = fetchBlocking(key.url);
        if (keyText.error)
            return {{}, restructuringError(TLM3U8KeyUnreadable, QStringLiteral("视频密钥无法读取"))};
        // Asked of the first key only, before any rule sees it. A second key of 16 bytes goes
        // through unscramble like any other text.
        if (keyBytes.isEmpty() && keyText.body.size() == 16)
            return {url, std::nullopt};
        UnscrambledKey unscrambled = unscramble(keyText.body);
        if (unscrambled.error)
            return {{}, unscrambled.error};
        keyBytes.append(unscrambled.key);
    }

    // Keys point at their files beside the playlist; every other address
    // (segments, variants, URI attributes) at the school.
    QStringList rewritten;
    rewritten.reserve(qsizetype(lines.size()));
    for (std::string_view line : lines) {
        const std::optional<M3U8Lines::Attribute> uri =
            line.starts_with('#') ? M3U8Lines::findAttribute(line, "URI") : std::nullopt;
        if (isAddressLine(line)) {
            // The copy is served from another place, where a relative address would lead nowhere:
            // "s1.ts" in a playlist at /v/a.m3u8 becomes the full address ending in /v/s1.ts.
            rewritten.append(playlistUrl.resolved(QUrl(lineText(line).trimmed())).toString(QUrl::FullyEncoded));
        } else if (uri && !uri->value.empty()) {
            const QUrl target = playlistUrl.resolved(QUrl(QString::fromStdString(uri->value)));
            QString address = target.toString(QUrl::FullyEncoded);
            // A key line whose address was not collected, such as one with METHOD=NONE, normally
            // keeps its absolute address.
            if (M3U8Lines::classify(line) == LineKind::Key) {
                for (const KeyAddress& key : keys) {
                    if (key.url == target)
                        address = key.fileName;
                }
            }
            // The bounds enclose the bare value, so a quoted one is widened by its quotes. In
            // #X:URI="k1",IV=1 the value spans 8 to 10, the cut 7 to 11, giving
            // #X:URI="segmentKey",IV=1.
            const std::size_t from = uri->quoted ? uri->begin - 1 : uri->begin;
            const std::size_t to = uri->quoted ? uri->end + 1 : uri->end;
            // Quotes are written even if the value had none. The min keeps substr from throwing
            // should the cut end past the line.
            rewritten.append(lineText(line.substr(0, from)) + QLatin1Char('"') + address + QLatin1Char('"') +
                             lineText(line.substr(std::min(to, line.size()))));
        } else {
            rewritten.append(lineText(line));
        }
    }
    // Trailing empty lines go, so the file ends in exactly the one newline added below.
    while (!rewritten.isEmpty() && rewritten.last().isEmpty())
        rewritten.removeLast();

    const QString folder = playFolder();
    if (!os::paths::makePrivateDir(folder))
        return {{}, restructuringError(TLM3U8WriteFailed, QStringLiteral("播放列表无法写入"))};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (!os::paths::writePrivateFile(folder + QLatin1Char('/') + keys.at(i).fileName, keyBytes.at(i)))
            return {{}, restructuringError(TLM3U8WriteFailed, QStringLiteral("播放列表无法写入"))};
    }
    // Clears a second key left by an earlier lesson; a failed removal is ignored, since this
    // playlist does not name the file.
    if (keys.size() < 2)
        QFile::remove(folder + QLatin1Char('/') + kDiscontinuityKeyFileName);
    if (!os::paths::writePrivateFile(folder + QLatin1Char('/') + kPlaylistFileName,
                                     rewritten.join(QLatin1Char('\n')).toUtf8() + '\n'))
        return {{}, restructuringError(TLM3U8WriteFailed, QStringLiteral("播放列表无法写入"))};
    return {playAddress(), std::nullopt};
}

os::Queue& TLM3U8Restructuring::queue() {
    static const std::shared_ptr<os::Queue> serial = os::makeSerialQueue(QStringLiteral("TLM3U8Restructuring"));
    return *serial;
}

// An empty completion is allowed: the rewrite still runs and its files are still written.
void TLM3U8Restructuring::restructureInBackground(const QString& url, std::function<void(Result)> completion) {
    queue().async([url, completion = std::move(completion)]() mutable {
        Result result = restructuringM3u8WithMediaUrl(url);
        os::dispatchMain([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion)
                completion(std::move(result));
        });
    });
}
