/*
 * Downloads a lesson's video for playing from disk: playlist first, then the segments missing in
 * the folder, the key if there is one, and last a local playlist that names the files.
 * startDownloadVideo begins a run, downloadLessonWithSegmentInfo plans it, and the callbacks of
 * `download` carry it from segment to segment until finishRun or failRun ends it. Starting,
 * stopping, failing and finishing raise m_run; callbacks keep the number of their run, and
 * isCurrent turns away those that come too late. The local playlist is written last because
 * isWholeLessonFolder takes it as the sign of a complete lesson.
 */
#include "Helpers/DownloadManager/TLDownloadManager.h"

#include "Helpers/DownloadManager/M3U8Lines.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLSegmentDownloader.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/net/DownloadSession.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <string_view>

namespace {

const QString kKeyFileName = QStringLiteral("tl_key");
const QString kLocalPlaylistName = QStringLiteral("movie.m3u8");

// Names come from the position in the playlist: id0, id1 and so on. A resumed run finds its
// earlier files by them, and the local playlist refers to the same names.
QString segmentFileName(int index) { return QStringLiteral("id%1").arg(index); }

os::Error managerError(TLDownloadManager::ErrorCode code, const QString& description) {
    return os::Error(TLDownloadManager::kErrorDomain, code, {{os::kLocalizedDescriptionKey, description}});
}

// The URI attribute of a key line, quoted or not ("=" may appear inside it).
std::optional<M3U8Lines::Attribute> keyUri(const QString& keyLine) {
    const QByteArray line = keyLine.toUtf8();
    return M3U8Lines::findAttribute(std::string_view(line.constData(), size_t(line.size())), "URI");
}

}  // namespace

QString TLDownloadManager::loggedInUserId() {
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    return user ? user->userIdentifier : QString();
}

// The manager has to be owned by a shared_ptr, since its callbacks hold weak_from_this(), which
// would be empty for an object on the stack.
std::shared_ptr<TLDownloadManager> TLDownloadManager::initWithDownloadLesson(std::shared_ptr<TLDownLessonsData> lesson) {
    return std::make_shared<TLDownloadManager>(std::move(lesson));
}

// The user is noted at creation, that is when the lesson is queued, and compared again when the
// download starts.
TLDownloadManager::TLDownloadManager(std::shared_ptr<TLDownLessonsData> lesson)
    : m_lesson(std::move(lesson)), m_userId(loggedInUserId()) {}

TLDownloadManager::~TLDownloadManager() {
    // Whatever still transfers is of no use to anyone now.
    stopTransfers();
    if (m_keyDownloader)
        m_keyDownloader->stop();
}

void TLDownloadManager::setStatus(quint64 status) {
    m_status = status;
    // The record is updated before the callback, so a listener reading the lesson sees the new
    // status.
    if (m_lesson)
        m_lesson->downloadStatus = status;
    if (changeStatus)
        changeStatus(status, m_lesson);
}

void TLDownloadManager::startDownloadVideo() {
    // A new number makes callbacks of an earlier run stale, even if that run was not stopped
    // first.
    const quint64 run = ++m_run;
    m_downloading = true;
    m_error.reset();
    // The folder and the lists are the queuing user's: nobody else's may fill them.
    if (m_userId.isEmpty() || loggedInUserId() != m_userId) {
        failRun(managerError(NotLoggedIn, QStringLiteral("The user who queued the lesson is not logged in")));
        return;
    }
    // Held weakly, so that a pending request does not keep the manager alive; once it is gone the
    // reply is dropped.
    std::weak_ptr<TLDownloadManager> weak = weak_from_this();
    auto handler = TLM3U8Handler::initWithParamaterDic(
        {{QStringLiteral("lessonId"), m_lesson->Id}, {QStringLiteral("courseId"), m_lesson->courseId}});
    handler->requestM3U8UrlsuccessBlock(
        [weak, run](TLM3U8SegmentInfo info, QUrl) {
            // The run is checked on the main thread, when the block executes, and not when the
            // reply arrives: a stop in between still counts.
            os::dispatchMain([weak, run, info = std::move(info)] {
                if (auto self = weak.lock(); self && self->isCurrent(run))
                    self->downloadLessonWithSegmentInfo(info);
            });
        },
        [weak, run](os::Error error) {
            os::dispatchMain([weak, run, error = std::move(error)] {
                if (auto self = weak.lock(); self && self->isCurrent(run))
                    self->failRun(error);
            });
        });
}

std::optional<os::Error> TLDownloadManager::creatFile() {
    // The first path is where files are written, the second is the prefix the local playlist puts
    // before the file names. Names are appended to both directly, so both have to end with a
    // separator.
    m_downloadSaveTo = TLTools::getDownloadPathWithLessonId(m_lesson->Id, m_lesson->courseId, false);
    m_localPrefix = TLTools::getDownloadPathWithLessonId(m_lesson->Id, m_lesson->courseId, true);
    // Cleared so that an older failure is not taken for this one. An errno of 0, EEXIST or ENOENT
    // is then reported as ENOTDIR, while EACCES, for example, is passed on.
    errno = 0;
    if (os::paths::makePrivateDir(m_downloadSaveTo)) {
        // A playlist or key whose write a kill cut short left its temporary file.
        os::paths::removeWriteLeftovers(m_downloadSaveTo);
        return std::nullopt;
    }
    // A file in the folder's way fails without a cause of its own.
    const int cause = errno != 0 && errno != EEXIST && errno != ENOENT ? errno : ENOTDIR;
    return os::fileWriteError(m_downloadSaveTo, cause);
}

void TLDownloadManager::downloadLessonWithSegmentInfo(const TLM3U8SegmentInfo& info) {
    m_info = info;
    m_downloadRetryNumber = 0;
    m_downloading = true;
    const qsizetype n = info.segmentUrl.size();
    if (n == 0) {
        failRun(managerError(NoSegments, QStringLiteral("The lesson's playlist names no segment")));
        return;
    }
    // Segment i is written later with inf[i] and, if there are keys, key[i], so both lists must
    // reach n. Ten segments with nine durations fail here; ten with ten durations and no key line
    // at all pass.
    if (info.inf.size() < n || (!info.key.isEmpty() && info.key.size() < n)) {
        failRun(managerError(MissingLines, QStringLiteral("The lesson's playlist has %1 segments but %2 duration "
                                                          "and %3 key lines")
                                               .arg(n)
                                               .arg(info.inf.size())
                                               .arg(info.key.size())));
        return;
    }
    // Checked ahead of the transfers, so a playlist that could not be written at the end fails
    // before anything is downloaded.
    for (const QString& key : info.key) {
        if (!keyUri(key)) {
            failRun(managerError(NoKeyAddress, QStringLiteral("A key line of the lesson's playlist has no address")));
            return;
        }
    }
    if (std::optional<os::Error> error = creatFile()) {
        failRun(*error);
        return;
    }
    m_downloadArray.clear();
    // Only compared with the head of the plan; a pointer left from an earlier plan must not match
    // here.
    m_wholeWaiting = nullptr;
    for (int i = 0; i < n; ++i) {
        // A body is collected under another name and renamed when whole, so a file with its final
        // name needs no second download. With id0 and id2 of four segments on disk the plan is
        // id1, id3.
        if (!QFileInfo::exists(m_downloadSaveTo + segmentFileName(i)))
            m_downloadArray.append(TLSegmentDownloader::initWithUrl(info.segmentUrl.at(i), segmentFileName(i),
                                                                    m_downloadSaveTo));
    }
    // With nothing missing the finish step is called directly; it reports full progress and goes
    // on to the key and the playlist.
    if (!m_downloadArray.isEmpty())
        download(m_downloadArray.first());
    else
        segmentDownloadFinished(nullptr);
}

void TLDownloadManager::download(const std::shared_ptr<TLSegmentDownloader>& downloader) {
    if (!m_downloading || !downloader)
        return;
    const quint64 run = m_run;
    std::weak_ptr<TLDownloadManager> weak = weak_from_this();
    // The three callbacks are, in order: file in place, failure, and body whole but not yet
    // renamed. The next transfer is started from the third or, when that had to wait, from the
    // first.
    downloader->startsuccessBlock(
        [weak, run](TLSegmentDownloader* done) {
            auto self = weak.lock();
            if (!self || !self->isCurrent(run))
                return;
            // In place: it counts from now on.
            self->m_downloadArray.removeIf([done](const auto& each) { return each.get() == done; });
            self->segmentDownloadFinished(done);
            // The call above may have ended the run, hence the second check. Example with A, B, C:
            // A is whole and B starts; B is whole before A is renamed and is noted as waiting;
            // once A is in place B is the head, and C starts.
            if (self->isCurrent(run) && self->m_wholeWaiting && !self->m_downloadArray.isEmpty() &&
                self->m_downloadArray.first().get() == self->m_wholeWaiting) {
                self->m_wholeWaiting = nullptr;
                self->downloadAfterHead();
            }
        },
        [weak, run, downloader](std::optional<os::Error> error) {
            auto self = weak.lock();
            // An error coded -999 counts neither as a failure nor towards the retries; downloadKey
            // treats it the same way.
            if (!self || !self->isCurrent(run) || !error || error->code() == -999)
                return;
            // The disk or the folder fails every segment alike: no retry.
            if (error->domain() == os::kCocoaErrorDomain) {
                self->failRun(*error);
                return;
            }
            // The counter belongs to the run, not to a segment, and goes back to 0 when a body is
            // whole. Five failures in a row are retried; the sixth ends the run with its error.
            if (++self->m_downloadRetryNumber > 5) {
                self->m_downloadRetryNumber = 0;
                self->failRun(*error);
                return;
            }
            // The failed segment is still in the plan, so the same downloader is started again and
            // the order is kept.
            self->download(downloader);
        },
        [weak, run](TLSegmentDownloader* whole) {
            // The body is whole in its ".part" file: the next segment need
            // not wait for its rename.
            auto self = weak.lock();
            if (!self || !self->isCurrent(run))
                return;
            self->m_downloadRetryNumber = 0;
            // One commit at a time: behind a slower one the next segment waits.
            if (self->m_downloadArray.isEmpty() || self->m_downloadArray.first().get() != whole)
                self->m_wholeWaiting = whole;
            else
                self->downloadAfterHead();
        });
}

void TLDownloadManager::downloadAfterHead() {
    // The head is whole but still being renamed, so the next one to transfer is element 1. With
    // only the head left there is nothing to start.
    if (m_downloadArray.size() > 1)
        download(m_downloadArray.at(1));
}

void TLDownloadManager::segmentDownloadFinished(TLSegmentDownloader*) {
    const quint64 run = m_run;
    // With 10 segments and 3 still in the plan, 7 are in place and the progress is 0.7. This holds
    // for a resumed lesson too, as files found on disk never entered the plan.
    const int n = int(m_info.segmentUrl.size());
    // The plan held every segment missing on disk; each success took its own out.
    const int inPlace = n - int(m_downloadArray.size());
    m_progress = n > 0 ? float(double(inPlace) / double(n)) : 0.0f;
    if (downloadDidStart)
        downloadDidStart(m_lesson, m_progress);
    // The progress callback may have stopped or restarted the download, so the run noted before it
    // is checked again.
    if (!isCurrent(run) || inPlace < n)
        return;
    // size() is 0 for a missing file as well as for an empty one, so both lead to a new key
    // download, while a key from an earlier run is used again.
    if (m_info.key.isEmpty() || QFileInfo(m_downloadSaveTo + kKeyFileName).size() > 0) {
        writePlaylistAndFinish();
        return;
    }
    downloadSegmentKeyWithUrl(getSegmentKeyUrl());
}

void TLDownloadManager::writePlaylistAndFinish() {
    if (std::optional<os::Error> error = createLocalM3U8file()) {
        failRun(std::move(*error));
        return;
    }
    finishRun();
}

QString TLDownloadManager::getSegmentKeyUrl() const {
    if (m_info.key.isEmpty())
        return {};
    const std::optional<M3U8Lines::Attribute> uri = keyUri(m_info.key.first());
    if (!uri)
        return {};
    const QString text = QString::fromUtf8(uri->value.data(), qsizetype(uri->value.size()));
    // The segment addresses are absolute (resolved against their playlist);
    // a relative key address resolves against the same folder.
    const QUrl base(m_info.segmentUrl.value(0));
    // A relative "k.bin" beside a segment "a/0.ts" becomes "a/k.bin" on the segment's host; an
    // absolute key address comes out of resolved() as it is.
    return base.resolved(QUrl(text)).toString(QUrl::FullyEncoded);
}

void TLDownloadManager::downloadSegmentKeyWithUrl(const QString& url) {
    const quint64 run = m_run;
    std::weak_ptr<TLDownloadManager> weak = weak_from_this();
    downloadKey(
        url, m_downloadSaveTo,
        [weak, run] {
            auto self = weak.lock();
            if (!self || !self->isCurrent(run))
                return;
            self->writePlaylistAndFinish();
        },
        [weak, run](os::Error error) {
            auto self = weak.lock();
            if (self && self->isCurrent(run))
                self->failRun(std::move(error));
        });
}

void TLDownloadManager::downloadKey(const QString& url, const QString& folder, std::function<void()> success,
                                    std::function<void(os::Error)> fail) {
    // Kept in a member so that stopDownloadVideo and the destructor can reach the transfer. The
    // key is fetched by the same class as the segments, under its own file name.
    m_keyDownloader = TLSegmentDownloader::initWithUrl(url, kKeyFileName, folder);
    m_keyDownloader->startsuccessBlock([success = std::move(success)](TLSegmentDownloader*) { success(); },
                                       [fail = std::move(fail)](std::optional<os::Error> error) {
                                           if (error && error->code() != -999)
                                               fail(*error);
                                       });
}

// Gives no text when a key line lacks its URI. Relies on the length checks in
// downloadLessonWithSegmentInfo, as at(i) reads the key and duration lists without a test of its
// own.
std::optional<QString> TLDownloadManager::localPlaylistText() const {
    const QString& prefix = m_localPrefix;
    QString text = QStringLiteral("#EXTM3U\n");
    // A header line the playlist lacks is left out rather than written empty.
    for (const QString& header : {m_info.version, m_info.sequence, m_info.cache, m_info.duration}) {
        if (!header.isEmpty())
            text += header + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
    const QString keyAddress = prefix + kKeyFileName;
    for (int i = 0; i < m_info.segmentUrl.size(); ++i) {
        if (!m_info.key.isEmpty()) {
            // The key line as it came, METHOD and IV kept, its URI the lesson's key file.
            QByteArray line = m_info.key.at(i).toUtf8();
            const auto uri = M3U8Lines::findAttribute(std::string_view(line.constData(), size_t(line.size())), "URI");
            if (!uri)
                return std::nullopt;
            // The replaced range lies inside the quotes when there are any, so a quoted value gets
            // the bare address and an unquoted one gets quotes with it. Both URI="k" and URI=k end
            // as the quoted path of the key file.
            const QByteArray quoted = uri->quoted ? keyAddress.toUtf8() : '"' + keyAddress.toUtf8() + '"';
            line.replace(qsizetype(uri->begin), qsizetype(uri->end - uri->begin), quoted);
            text += QString::fromUtf8(line) + QLatin1Char('\n');
        }
        text += m_info.inf.at(i) + QLatin1Char('\n') + prefix + segmentFileName(i) + QLatin1Char('\n');
    }
    // Has to stay the last line: isWholeLessonFolder takes a playlist without this ending for one
    // that was cut short.
    text += QStringLiteral("#EXT-X-ENDLIST");
    return text;
}

std::optional<os::Error> TLDownloadManager::createLocalM3U8file() {
    const std::optional<QString> text = localPlaylistText();
    if (!text)
        return managerError(NoKeyAddress, QStringLiteral("A key line of the lesson's playlist has no address"));
    const QByteArray bytes = text->toUtf8();
    const QString path = m_downloadSaveTo + kLocalPlaylistName;
    // A resumed lesson's playlist in place stays as it is; one cut short by
    // an earlier failure does not.
    QFile existing(path);
    // The sizes are compared first, so a file of another length is not read. Equal bytes mean
    // there is nothing to write, and a finished lesson can be run again without touching its
    // playlist.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
        return std::nullopt;
    existing.close();
    // Cleared so that the cause reported belongs to this write; a failure that sets no errno is
    // given as EIO.
    errno = 0;
    if (!os::paths::writePrivateFile(path, bytes))
        return os::fileWriteError(QFileInfo(path).absolutePath(), errno != 0 ? errno : EIO);
    return std::nullopt;
}

// Judges by the files alone, without a manager or the lists, which lets the start-up repair use
// it. `folder` has to end with a separator, as names are appended directly.
bool TLDownloadManager::isWholeLessonFolder(const QString& folder) {
    QFile file(folder + kLocalPlaylistName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray body = file.readAll();
    if (!body.trimmed().endsWith("#EXT-X-ENDLIST"))
        return false;
    const M3U8Lines::MediaPlaylist playlist =
        M3U8Lines::parseMediaPlaylist(std::string_view(body.constData(), size_t(body.size())));
    // A playlist with a proper ending but no segments does not count as a lesson.
    if (playlist.segmentUrl.empty())
        return false;
    for (const std::string& segment : playlist.segmentUrl) {
        // Only the last part of the address is used, so the files are looked up in the given
        // folder whatever prefix the playlist was written with.
        const QString name = QUrl(QString::fromStdString(segment)).fileName();
        if (name.isEmpty() || !QFileInfo(folder + name).isFile())
            return false;
    }
    return playlist.key.empty() || QFileInfo(folder + kKeyFileName).size() > 0;
}

void TLDownloadManager::stopDownloadVideo() {
    m_downloading = false;
    // Raised before the transfers are stopped, so callbacks set off by the stopping already belong
    // to an old run and change nothing.
    ++m_run;
    m_downloadRetryNumber = 0;
    stopTransfers();
    if (m_keyDownloader) {
        m_keyDownloader->stop();
        m_keyDownloader.reset();
    }
    if (downloadStop)
        downloadStop(m_lesson);
}

// Ends the run and its transfers but removes no file and no list entry itself.
void TLDownloadManager::deleteDownloadVideo() { stopDownloadVideo(); }

// The plan is not cleared here; downloadLessonWithSegmentInfo does that when it builds the next
// one.
void TLDownloadManager::stopTransfers() {
    // A segment whose body is whole still commits; the one after it may be in transfer.
    for (const auto& downloader : m_downloadArray) downloader->stop();
}

void TLDownloadManager::failRun(os::Error error) {
    m_downloading = false;
    ++m_run;
    m_downloadRetryNumber = 0;
    // A failed commit ends the transfer that went on beside it.
    stopTransfers();
    // Stored before the callback, so that a listener of downloadFail can already read the cause;
    // startDownloadVideo clears it again.
    m_error = std::move(error);
    if (downloadFail)
        downloadFail(m_lesson);
}

void TLDownloadManager::finishRun() {
    m_downloading = false;
    // Closes the run, so the success callback that led here finds it over and starts no further
    // segment.
    ++m_run;
    m_keyDownloader.reset();
    // Comes last, when the run's state is settled, so the listener may start another run from
    // here.
    if (downloadFinish)
        downloadFinish(m_lesson);
}
