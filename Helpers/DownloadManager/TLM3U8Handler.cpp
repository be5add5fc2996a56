/*
 * Turns a lesson's parameters into the segment and key list of its media playlist, through three
 * requests in a row: the lesson record, the master playlist at its media address, then the
 * rendition chosen from it. Each completion either ends the chain with the fail block or starts
 * the next step. One shared record carries the blocks, the lesson id and the HTTP client along the
 * chain. Playlist text is parsed on a background queue, while the client stays on the main thread,
 * so control moves back there between the two playlist reads.
 */
#include "Helpers/DownloadManager/TLM3U8Handler.h"

#include "Helpers/DownloadManager/M3U8Lines.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

#include <string_view>

namespace {

QString lineText(const std::string& line) { return QString::fromUtf8(line.data(), qsizetype(line.size())); }

// A tag the playlist lacks becomes a null QString, which isNull() tells apart from a line that is
// there.
QString optionalLine(const std::optional<std::string>& line) { return line ? lineText(*line) : QString(); }

bool isHttp(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

os::Error handlerError(TLM3U8Handler::ErrorCode code, const QString& description) {
    return os::Error(TLM3U8Handler::kErrorDomain, code, {{os::kLocalizedDescriptionKey, description}});
}

// The download fetches every segment and key the record names: a file:
// address would copy a local file into the lesson's folder.
bool onlyHttpAddresses(const TLM3U8SegmentInfo& info, const QUrl& playlistUrl) {
    // The segment addresses were made absolute by parseMediaPlaylist(), so they are tested as they
    // stand. One bad address refuses the whole playlist.
    for (const QString& segment : info.segmentUrl) {
        if (!isHttp(QUrl(segment)))
            return false;
    }
    for (const QString& key : info.key) {
        const QByteArray line = key.toUtf8();
        const auto uri = M3U8Lines::findAttribute(std::string_view(line.constData(), size_t(line.size())), "URI");
        if (uri && !isHttp(playlistUrl.resolved(QUrl(lineText(uri->value)))))
            return false;
    }
    return true;
}

// The playlist reads of one request, in order; the client goes with the last
// completion, on the main thread.
struct PlaylistReads {
    // Null until the media address has passed its checks; the failures before that need only the
    // fail block.
    std::shared_ptr<os::net::HttpClient> client;
    QString lessonId;
    TLM3U8Handler::SuccessBlock success;
    TLM3U8Handler::FailBlock fail;

    void failInBackground(os::Error error) const {
        // The job takes a copy of the block instead of this record, so the client is not carried
        // to the background queue.
        os::globalQueue().async([fail = fail, error = std::move(error)] { fail(error); });
    }
};

void readMediaPlaylist(std::shared_ptr<PlaylistReads> reads, const QUrl& url) {
    std::shared_ptr<os::net::HttpClient> client = reads->client;
    // The completion holds `reads`, and through it the client, so both last until the reply is in.
    client->request(os::net::Method::Get, url.toString(QUrl::FullyEncoded), {},
                    [reads, url](const os::net::Response& response, std::optional<os::Error> error) {
                        if (error) {
                            reads->failInBackground(std::move(*error));
                            return;
                        }
                        // Only the fields needed are captured, not `reads`: a background job
                        // holding it could be the last owner and destroy the client off the main
                        // thread.
                        os::globalQueue().async([body = response.body, url, lessonId = reads->lessonId,
                                                 success = reads->success, fail = reads->fail] {
                            TLM3U8SegmentInfo info = TLM3U8Handler::parseMediaPlaylist(body, url);
                            if (!onlyHttpAddresses(info, url)) {
                                fail(handlerError(TLM3U8Handler::NotHttpAddress,
                                                  QStringLiteral("The media playlist names an address that is not http(s)")));
                                return;
                            }
                            // The parser knows nothing of the lesson, so the id is filled in here,
                            // before the record is handed over.
                            info.path = lessonId;
                            success(std::move(info), QUrl());
                        });
                    });
}

void readMasterPlaylist(std::shared_ptr<PlaylistReads> reads, const QUrl& url) {
    std::shared_ptr<os::net::HttpClient> client = reads->client;
    client->request(
        os::net::Method::Get, url.toString(QUrl::FullyEncoded), {},
        [reads, url](const os::net::Response& response, std::optional<os::Error> error) {
            if (error) {
                reads->failInBackground(std::move(*error));
                return;
            }
            // The block hands `keep` (and the client in it) back to the main thread.
            os::globalQueue().async([keep = reads, body = response.body, url]() mutable {
                const std::optional<std::string> line =
                    M3U8Lines::chooseRendition(std::string_view(body.constData(), size_t(body.size())));
                if (!line) {
                    // The fail block has to run before the move below, which leaves `keep` null.
                    keep->fail(handlerError(TLM3U8Handler::NoRendition,
                                            QStringLiteral("The master playlist names no rendition")));
                    os::dispatchMain([keep = std::move(keep)] {});
                    return;
                }
                const QUrl media = url.resolved(QUrl(lineText(*line)));
                if (!isHttp(media)) {
                    keep->fail(handlerError(TLM3U8Handler::NotHttpAddress,
                                            QStringLiteral("The rendition address is not http(s)")));
                    os::dispatchMain([keep = std::move(keep)] {});
                    return;
                }
                // The client is made, used and dropped on the main thread.
                os::dispatchMain([keep = std::move(keep), media] { readMediaPlaylist(keep, media); });
            });
        });
}

}  // namespace

TLModelSchema TLLessonVideoData::buildModelSchema() {
    using S = TLLessonVideoData;
    // The shared field list calls back into TLLessonVideoKind, which puts mediaConvertStatus right
    // after materialNum.
    TLSchemaBuilder<S> builder(QStringLiteral("TLLessonVideoData"));
    return addLessonFields(builder).build();
}

std::shared_ptr<TLM3U8Handler> TLM3U8Handler::initWithParamaterDic(const QVariantMap& paramaterDic) {
    return std::make_shared<TLM3U8Handler>(paramaterDic);
}

// Static and without state, so the background job can call it when the handler is already gone.
TLM3U8SegmentInfo TLM3U8Handler::parseMediaPlaylist(const QByteArray& body, const QUrl& playlistUrl) {
    const M3U8Lines::MediaPlaylist parsed =
        M3U8Lines::parseMediaPlaylist(std::string_view(body.constData(), size_t(body.size())));
    TLM3U8SegmentInfo info;
    for (const std::string& line : parsed.segmentUrl)
        info.segmentUrl.append(playlistUrl.resolved(QUrl(lineText(line))).toString(QUrl::FullyEncoded));
    for (const std::string& line : parsed.key) info.key.append(lineText(line));
    for (const std::string& line : parsed.inf) info.inf.append(lineText(line));
    info.duration = optionalLine(parsed.duration);
    info.version = optionalLine(parsed.version);
    info.sequence = optionalLine(parsed.sequence);
    info.cache = optionalLine(parsed.cache);
    info.discontinuity = optionalLine(parsed.discontinuity);
    return info;
}

void TLM3U8Handler::requestM3U8UrlsuccessBlock(SuccessBlock success, FailBlock fail) {
    // Read before the request, so a later setParamaterDic() cannot change the id this result
    // carries. The completion captures no `this`; the handler may go before the reply comes.
    const QString lessonId = paramaterDic_.value(QStringLiteral("lessonId")).toString();
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Lesson/getLesson"), TLConfig::sharedConfig()->userToken(), paramaterDic_,
        TLNetAPIClient::POST,
        [lessonId, success = std::move(success), fail = std::move(fail)](QJsonValue reply,
                                                                         std::optional<os::Error> error) {
            // This failure is passed on directly in the reply's completion; the later ones go
            // through the background queue.
            if (error) {
                if (fail)
                    fail(std::move(*error));
                return;
            }
            // A reply that does not map leaves the address unset.
            const std::shared_ptr<TLLessonVideoData> lesson = TLLessonVideoData::modelFromJSON(reply);
            const QUrl mediaUri = lesson ? lesson->mediaUri : QUrl();
            auto reads = std::make_shared<PlaylistReads>();
            reads->lessonId = lessonId;
            // Empty blocks are replaced by ones that do nothing, so the later steps can call them
            // without a test.
            reads->success = success ? success : [](TLM3U8SegmentInfo, QUrl) {};
            reads->fail = fail ? fail : [](os::Error) {};
            // Tested before isHttp(), which also refuses an empty address and would turn
            // NoMediaAddress into NotHttpAddress.
            if (mediaUri.isEmpty()) {
                reads->failInBackground(
                    handlerError(NoMediaAddress, QStringLiteral("The lesson has no media address")));
                return;
            }
            if (!isHttp(mediaUri)) {
                reads->failInBackground(
                    handlerError(NotHttpAddress, QStringLiteral("The media address is not http(s)")));
                return;
            }
            reads->client = std::make_shared<os::net::HttpClient>();
            readMasterPlaylist(std::move(reads), mediaUri);
        });
}
