/*
 * Makes encrypted HLS lessons with ffmpeg and serves them from a loopback HTTP server that can
 * hold or cut its answers. makeLessons() finishes one good lesson and copies it into the damaged
 * variants; hlsLessons() keeps the result for the whole process. FolderServer runs httplib on a
 * thread of its own, and a handler ahead of the routing sees each request first: it may block it,
 * send half a segment, or pass it on to the mounted folder. The handler and the test thread share
 * the held path and its counter under one mutex.
 */
#include "HlsFixture.h"

#include "demo/ConnectionServer.h"
#include "demo/live/ProgramRunner.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace mediatest {

namespace {

// Length of the lesson in seconds, which at one second a segment is also the number of segments
// aimed at.
constexpr int kSegments = 3;

// A short write counts as a failure too, and an existing file is emptied first, which lets the
// playlist and the wrong key replace older content.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray randomKey() {
    QByteArray key(16, '\0');
    for (char& byte : key)
        byte = char(QRandomGenerator::global()->bounded(256));
    return key;
}

// Copies the files directly inside the folder, without subfolders. QFile::copy does not overwrite,
// so a file of the same name already in the target makes this fail.
bool copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    return true;
}

// Brings good/ to its final form before copying it, since the variants inherit its renamed
// segments and rewritten playlist. A failed step reports itself and returns an empty HlsLessons,
// dropping fields already filled, so an empty root marks the failure.
HlsLessons makeLessons() {
    HlsLessons lessons;
    const QString root = QString::fromStdString(hvtest::MediaFixtureFolder()) + "/hls";
    const QString good = root + "/good";
    if (!QDir().mkpath(good)) {
        ADD_FAILURE() << "cannot make " << good.toStdString();
        return {};
    }
    // The key line names the key relative to the playlist.
    const QByteArray key = randomKey();
    const QString keyInfo = root + "/key-info";
    // ffmpeg reads this file by lines: first the key address to put into the playlist, then the
    // path to read the key from. With a relative address each copied folder uses its own
    // segmentKey, which wrong-key/ depends on.
    if (!writeFile(good + "/segmentKey", key) ||
        !writeFile(keyInfo, "segmentKey\n" + QFile::encodeName(good + "/segmentKey") + "\n")) {
        ADD_FAILURE() << "cannot write the key files";
        return {};
    }
    std::string error;
    // A segment can only start at a key frame. 25 frames a second with -g and -keyint_min at 25,
    // and scene cuts off, put one at every full second, so -hls_time 1 can cut there.
    // -hls_list_size 0 keeps all segments in the playlist.
    const bool made = hvtest::RunFfmpeg({"-f",
                                         "lavfi",
                                         "-i",
                                         "smptebars=size=320x240:rate=25",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:sample_rate=44100",
                                         "-t",
                                         std::to_string(kSegments),
                                         "-c:v",
                                         "libx264",
                                         "-preset",
                                         "ultrafast",
                                         "-g",
                                         "25",
                                         "-keyint_min",
                                         "25",
                                         "-sc_threshold",
                                         "0",
                                         "-pix_fmt",
                                         "yuv420p",
                                         "-c:a",
                                         "aac",
                                         "-b:a",
                                         "64k",
                                         "-f",
                                         "hls",
                                         "-hls_time",
                                         "1",
                                         "-hls_list_size",
                                         "0",
                                         "-hls_playlist_type",
                                         "vod",
                                         "-hls_key_info_file",
                                         keyInfo.toStdString(),
                                         "-hls_segment_filename",
                                         (good + "/segment%d.ts").toStdString(),
                                         (good + "/movie.m3u8").toStdString()},
                                        &error);
    if (!made) {
        ADD_FAILURE() << "ffmpeg made no lesson: " << error;
        return {};
    }
    // The key file has no extension, and ffmpeg's HLS demuxer checks the extensions of local files
    // unless told to allow all.
    const std::string probed = hvtest::RunFfprobe({"-allowed_extensions", "ALL", "-show_entries", "format=duration",
                                                   "-of", "csv=p=0", (good + "/movie.m3u8").toStdString()});
    bool ok = false;
    lessons.probedDuration = QString::fromStdString(probed).trimmed().toDouble(&ok);
    if (!ok || lessons.probedDuration <= 0) {
        ADD_FAILURE() << "ffprobe gave no duration: " << probed;
        return {};
    }

    // Segments without an extension, as cached lessons name them.
    QFile playlist(good + "/movie.m3u8");
    if (!playlist.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no playlist";
        return {};
    }
    QString text = QString::fromUtf8(playlist.readAll());
    playlist.close();
    // entryList() has returned its whole list before the first rename, so the renames do not
    // disturb the loop. chop(3) removes ".ts": segment0.ts becomes segment0.
    for (const QString& name : QDir(good).entryList({"segment*.ts"}, QDir::Files)) {
        QString bare = name;
        bare.chop(3);
        if (!QFile::rename(good + "/" + name, good + "/" + bare)) {
            ADD_FAILURE() << "cannot rename " << name.toStdString();
            return {};
        }
        ++lessons.segments;
    }
    // With the multiline option ^ and $ match at each line, so only lines that consist of a
    // segment name change. The check below catches a name the pattern did not match.
    text.replace(QRegularExpression(QStringLiteral("^(segment\\d+)\\.ts$"), QRegularExpression::MultilineOption),
                 QStringLiteral("\\1"));
    if (text.contains(QLatin1String(".ts")) || !writeFile(good + "/movie.m3u8", text.toUtf8())) {
        ADD_FAILURE() << "cannot rewrite the playlist:\n" << text.toStdString();
        return {};
    }

    QByteArray otherKey = key;
    // XOR with a non-zero value always changes a byte, so this key is sure to differ from the real
    // one while keeping its 16 bytes.
    otherKey[0] = char(otherKey[0] ^ 0x5a);
    otherKey[15] = char(otherKey[15] ^ 0xa5);
    // Segments are numbered from 0, which makes segment1 the second. The files in cut/ stay whole
    // on disk; the server shortens them as it sends them.
    if (!copyFolder(good, root + "/wrong-key") || !writeFile(root + "/wrong-key/segmentKey", otherKey) ||
        !copyFolder(good, root + "/missing") || !QFile::remove(root + "/missing/segment1") ||
        !copyFolder(good, root + "/cut")) {
        ADD_FAILURE() << "cannot make the damaged lessons";
        return {};
    }
    lessons.root = root;
    return lessons;
}

}  // namespace

const HlsLessons& hlsLessons() {
    // A failed attempt is kept as well: later callers get the same empty lessons without a new try
    // or a new report.
    static const HlsLessons lessons = makeLessons();
    return lessons;
}

struct FolderServer::Impl {
    demo::ConnectionServer server;
    QString folder;
    std::thread thread;
    // Guards heldPath and held, which the server's worker threads and the test thread both use.
    mutable std::mutex mutex;
    std::condition_variable released;
    // Empty when nothing is held; otherwise compared with the whole request path, leading slash
    // included.
    std::string heldPath;
    int held = 0;
};

FolderServer::FolderServer(const QString& folder) : m_impl(std::make_unique<Impl>()) {
    if (!m_impl->server.set_mount_point("/", folder.toStdString())) {
        ADD_FAILURE() << "cannot serve " << folder.toStdString();
        return;
    }
    m_impl->folder = folder;
    Impl* impl = m_impl.get();
    // Runs on httplib's worker threads. It captures the Impl pointer, which stays valid because
    // the destructor joins the server thread before Impl goes.
    m_impl->server.set_pre_routing_handler([impl](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(impl->mutex);
        if (!impl->heldPath.empty() && request.path == impl->heldPath) {
            ++impl->held;
            // Waiting gives up the mutex, so release() and heldRequests() can run meanwhile. The
            // condition is checked again at each wake-up, so a spurious one does not let the
            // request through.
            impl->released.wait(lock, [impl, &request] { return impl->heldPath != request.path; });
        }
        // Unlocked before the file is read, so that one request's disk work does not block the
        // others.
        lock.unlock();
        static const QRegularExpression cutSegment(QStringLiteral("^/cut/segment\\d+$"));
        if (!cutSegment.match(QString::fromStdString(request.path)).hasMatch())
            return httplib::Server::HandlerResponse::Unhandled;
        QFile file(impl->folder + QString::fromStdString(request.path));
        if (!file.open(QIODevice::ReadOnly))
            return httplib::Server::HandlerResponse::Unhandled;
        // The whole length announced, half of it sent.
        const auto body = std::make_shared<QByteArray>(file.readAll());
        const size_t sent = size_t(body->size()) / 2;
        response.set_content_provider(size_t(body->size()), "application/octet-stream",
                                      [body, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // For a 1000-byte segment, 1000 is announced and the
                                          // first call writes at most 500. Returning false then
                                          // aborts the answer, so the client sees the connection
                                          // end early.
                                          if (offset < sent)
                                              sink.write(body->constData() + offset, std::min(length, sent - offset));
                                          return false;
                                      });
        return httplib::Server::HandlerResponse::Handled;
    });
    // Binding here and listening on the thread means the port is known, and url() usable, once the
    // constructor returns.
    m_port = m_impl->server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1";
        return;
    }
    httplib::Server* server = &m_impl->server;
    m_impl->thread = std::thread([server] { server->listen_after_bind(); });
}

FolderServer::~FolderServer() {
    // Held requests must go first: the server waits for its workers when it shuts down, so join()
    // would hang on a blocked one. A constructor that failed has started no thread, and the
    // destructor stops there.
    release();
    if (!m_impl->thread.joinable())
        return;
    // httplib's stop() only acts on a running server.
    while (!m_impl->server.is_running())
        std::this_thread::yield();
    m_impl->server.stop();
    m_impl->thread.join();
}

void FolderServer::hold(const std::string& path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->heldPath = path;
}

void FolderServer::release() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->heldPath.clear();
    // Several requests for the held path may be waiting, so all are woken.
    m_impl->released.notify_all();
}

int FolderServer::heldRequests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->held;
}

QString FolderServer::url(const QString& path) const {
    // The path is given without a leading slash, unlike in hold(). It is filled in last, so an
    // escape such as %20 in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

}  // namespace mediatest
