#pragma once

#include "Helpers/DownloadManager/TLLessonRecordCore.h"
#include "os/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

// The "Lesson/getLesson" reply's record: the course-directory fields, the
// media's conversion state, and the media address read as a URL.
struct TLLessonVideoKind {
    using MediaUri = QUrl;

    template <class Self>
    static void addAfterId(TLSchemaBuilder<Self>&) {}
    template <class Self>
    static void addAfterMaterialNum(TLSchemaBuilder<Self>& builder) {
        builder.template field<&Self::mediaConvertStatus>(QStringLiteral("mediaConvertStatus"));
    }
    template <class Self>
    static void addAfterType(TLSchemaBuilder<Self>&) {}
};

// The lesson record of the "Lesson/getLesson" reply; the download side uses
// its `mediaUri` only.
class TLLessonVideoData : public TLLessonRecordCore<TLLessonVideoData, TLLessonVideoKind> {
public:
    QString mediaConvertStatus;

    static TLModelSchema buildModelSchema();
};

// A lesson's media playlist as plain lines, each a whole playlist line
// (tag included); fields the playlist lacks stay null. Index i of
// segmentUrl, inf and key belongs to segment i.
struct TLM3U8SegmentInfo {
    QStringList segmentUrl;  // segment addresses, absolute, in playlist order
    QStringList key;         // "#EXT-X-KEY:" lines
    QStringList inf;         // "#EXTINF:" lines
    QString duration;        // the "#EXT-X-TARGETDURATION:" line
    QString version;         // the "#EXT-X-VERSION:" line
    QString sequence;        // the "#EXT-X-MEDIA-SEQUENCE:" line
    QString cache;           // the "#EXT-X-ALLOW-CACHE:" line
    QString discontinuity;   // the last "#EXT-X-DISCONTINUITY" line
    QString path;            // the lesson id
};

// Fetches the media playlist a lesson downloads from: asks the school for
// the lesson's media address, reads the master playlist there, picks its
// high-definition rendition (else the standard one) and parses that media
// playlist (Helpers/DownloadManager/M3U8Lines.h).
class TLM3U8Handler {
public:
    // Failures after the lesson request (domain kErrorDomain); a playlist
    // that cannot be read fails with the HTTP client's own error.
    static inline const QString kErrorDomain = QStringLiteral("TLM3U8HandlerErrorDomain");
    enum ErrorCode {
        NoMediaAddress = 1,  // the lesson has no media address
        NotHttpAddress = 2,  // an address that is not http(s): only those are read (the
                             // playlists, and the segments and keys the download reads)
        NoRendition = 3,     // the master playlist has no "/hd/" or "/sd/" line
    };

    // `paramaterDic`: {"lessonId": ..., "courseId": ...}.
    static std::shared_ptr<TLM3U8Handler> initWithParamaterDic(const QVariantMap& paramaterDic);
    explicit TLM3U8Handler(QVariantMap paramaterDic) : paramaterDic_(std::move(paramaterDic)) {}

    const QVariantMap& paramaterDic() const { return paramaterDic_; }
    void setParamaterDic(QVariantMap paramaterDic) { paramaterDic_ = std::move(paramaterDic); }

    using SuccessBlock = std::function<void(TLM3U8SegmentInfo info, QUrl mediaUrl)>;
    using FailBlock = std::function<void(os::Error error)>;

    // POST "Lesson/getLesson" (mobile API, the user's token, the parameters),
    // then the playlists. Exactly one block is called: the failure block
    // with the request's error on the main thread; after the request, on a
    // background queue, the success block with the record (`path` the
    // "lessonId" parameter; the media address is always empty) or the
    // failure block when an address is missing, not http(s) or cannot be
    // read, a segment or key address is not http(s), or the master playlist
    // names no rendition. A relative rendition
    // or segment address is resolved against its playlist's address, and
    // CRLF line ends are read like LF.
    void requestM3U8UrlsuccessBlock(SuccessBlock success, FailBlock fail);

    // The media playlist body of `playlistUrl` parsed, its segment
    // addresses resolved against `playlistUrl`.
    static TLM3U8SegmentInfo parseMediaPlaylist(const QByteArray& body, const QUrl& playlistUrl);

private:
    QVariantMap paramaterDic_;
};
