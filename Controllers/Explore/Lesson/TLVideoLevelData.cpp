/*
 * Lists the quality variants of an HLS master playlist as levels, each carrying the absolute
 * address of its own playlist. requestVideoLevelsFromURL checks and fetches the address, and
 * levelsFromPlaylist parses the reply; the callback gets either levels or an error. A playlist
 * without variants gives an empty list, not an error.
 */
#include "Controllers/Explore/Lesson/TLVideoLevelData.h"

#include "Helpers/DownloadManager/M3U8Lines.h"
#include "Helpers/TLClientKeeper.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

#include <QUrl>

namespace {

os::Error levelError(int code, const QString& message) {
    return os::Error(kTLVideoLevelErrorDomain, code, {{os::kLocalizedDescriptionKey, message}});
}

}  // namespace

// On failure the error is written without a null check, so callers must pass a valid pointer; on
// success it is left untouched.
std::optional<TLVideoLevelData::Levels> TLVideoLevelData::levelsFromPlaylist(const QByteArray& text,
                                                                            const QString& url,
                                                                            std::optional<os::Error>* error) {
    const std::string body = text.toStdString();
    const std::vector<std::string_view> lines = M3U8Lines::splitLines(body);
    const auto trimmed = [](std::string_view line) {
        return QByteArray(line.data(), qsizetype(line.size())).trimmed();
    };
    if (lines.empty() || trimmed(lines.front()) != "#EXTM3U") {
        *error = levelError(TLVideoLevelNotAPlaylist, QStringLiteral("视频地址不是播放列表"));
        return std::nullopt;
    }
    const QUrl base(url);
    Levels levels;
    // Set by a stream tag and cleared by the next address, with blank lines and other tags skipped
    // between them. Plain segment addresses have no such tag before them and are ignored, so a
    // media playlist yields no levels.
    bool variantFollows = false;
    for (std::string_view line : lines) {
        const QByteArray text = trimmed(line);
        if (text.startsWith("#EXT-X-STREAM-INF:")) {
            variantFollows = true;
        } else if (variantFollows && !text.isEmpty() && !text.startsWith('#')) {
            auto level = std::make_shared<TLVideoLevelData>();
            level->src = base.resolved(QUrl(QString::fromUtf8(text))).toString(QUrl::FullyEncoded);
            levels.append(std::move(level));
            variantFollows = false;
        }
    }
    return levels;
}

void TLVideoLevelData::requestVideoLevelsFromURL(const QString& url, Callback callback) {
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Even a refusal is posted rather than called directly, so the callback does not run
        // inside this call.
        os::dispatchMain([callback = std::move(callback)] {
            if (callback)
                callback(std::nullopt, levelError(TLVideoLevelAddressRefused, QStringLiteral("视频地址无效")));
        });
        return;
    }
    auto client = std::make_shared<os::net::HttpClient>();
    auto keeper = std::make_shared<TLClientKeeper>(client);
    client->request(os::net::Method::Get, address.toString(QUrl::FullyEncoded), {},
                    [keeper, url, callback = std::move(callback)](const os::net::Response& response,
                                                                  std::optional<os::Error> error) {
                        keeper->release();
                        if (!callback)
                            return;
                        if (error) {
                            callback(std::nullopt, std::move(error));
                            return;
                        }
                        // Here error is still empty, so after parsing it is set only if the text
                        // was no playlist. Relative variants resolve against the url as requested.
                        std::optional<Levels> levels = levelsFromPlaylist(response.body, url, &error);
                        callback(std::move(levels), std::move(error));
                    });
}
