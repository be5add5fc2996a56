#pragma once

#include <QString>

#include <memory>
#include <string>

namespace mediatest {

// Playing a few seconds of media in real time: a generous bound.
constexpr int kPlayBoundMs = 30000;

// Encrypted HLS lessons made by ffmpeg once per test process: SMPTE colour
// bars with a tone, 1-second segments under AES-128 with the key file
// "segmentKey", segments renamed without an extension and the playlist
// "movie.m3u8" rewritten to match. Served over HTTP on 127.0.0.1 from a
// folder with one lesson per variant:
//   good/      the lesson as made
//   wrong-key/ its key file replaced by other 16 bytes
//   missing/   its second segment removed
//   cut/       the lesson as made, each segment sent short of its
//              Content-Length (the first half, then the connection closes)
struct HlsLessons {
    QString root;               // the served folder
    double probedDuration = 0;  // what ffprobe says of the lesson
    int segments = 0;
};

// The lessons (made on first use); a failure is reported to the test and
// leaves an empty root.
const HlsLessons& hlsLessons();

// A loopback HTTP server that serves a folder (GET only) on a free port of
// 127.0.0.1 until destroyed.
class FolderServer {
public:
    explicit FolderServer(const QString& folder);
    ~FolderServer();
    FolderServer(const FolderServer&) = delete;
    FolderServer& operator=(const FolderServer&) = delete;

    int port() const { return m_port; }
    // Requests for `path` ("/good/segment2") wait, unanswered, until
    // release() (or the server's end).
    void hold(const std::string& path);
    void release();
    // How many requests for the held path came so far.
    int heldRequests() const;
    // "http://127.0.0.1:<port>/<path>"
    QString url(const QString& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = -1;
};

}  // namespace mediatest
