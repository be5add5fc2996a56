#pragma once

#include <QByteArray>
#include <QObject>

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QTimer;
class QUrl;

namespace os::net::detail {

// One transfer on a CurlMulti. transferDone() runs from the thread's event
// loop (on the turn whose socket event or time-out ended the transfer),
// never inside a libcurl callback nor inside add(). The ended handle is
// still on the multi handle then, no longer running: giveBack() or remove()
// takes it off, and so does the multi itself once transferDone() returned.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;
    virtual void transferDone(CURLcode result) = 0;
};

// libcurl's multi interface driven by the event loop of the thread that made
// it: a socket notifier per socket libcurl watches and one timer for its
// own time-outs. Connections stay in its cache and are reused per host by
// every transfer of the thread.
class CurlMulti final : public QObject {
public:
    CurlMulti();
    ~CurlMulti() override;

    // The main thread's instance, made on first use (on the main thread).
    static CurlMulti& main();

    // Starts `easy` (its CURLOPT_PRIVATE is set to `owner`) at once: its
    // request goes on the wire inside this call when a connection is ready.
    // Must not be called from inside a libcurl callback. False when libcurl
    // refused the handle (nothing will be reported for it then).
    bool add(CURL* easy, CurlTransfer* owner);
    // Stops it; must not be called from inside one of its callbacks.
    void remove(CURL* easy);

    // How a handle given back may serve again: reset and set up anew, or
    // as its user left it, for a user that sets every option of its own
    // for each transfer (then only its address changes, as long as the
    // set-up's trust anchors are still the same: resetting and setting up
    // a handle costs a good part of a small request).
    enum class Reuse { Reset, AsLeft };

    // An easy handle set up for `url` as newEasy() sets one up, taken from
    // the handles given back when there is one: a fresh handle costs more
    // than the request it carries. Null when libcurl has none. With
    // Reuse::AsLeft, a handle given back so comes with its options as left.
    CURL* takeEasy(const QUrl& url);
    // The same for the address already encoded (QUrl::toEncoded()). When
    // `asLeft` is given it tells whether the handle came as it was left, so
    // that options which never change need not be set again.
    CURL* takeEasy(const QByteArray& encodedUrl, Reuse reuse = Reuse::Reset, bool* asLeft = nullptr);
    // Stops `easy` (as remove()) and keeps it for a later takeEasy(), or
    // frees it; must not be called from inside one of its callbacks.
    void giveBack(CURL* easy, Reuse reuse = Reuse::Reset);

    // Body and head bytes taken by all transfers of all instances; tests
    // wait on it to know that what a server sent has been read.
    static std::uint64_t bytesTaken();
    static void noteTaken(std::size_t bytes);

    // Counts the calls into libcurl that may move data on this thread: the
    // callbacks of one call run at one moment, so a transfer reads the
    // clock once per call, not once per piece.
    static std::uint64_t actions();

private:
    struct Watch;
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    static int onClose(void* self, curl_socket_t socket);
    void watch(curl_socket_t socket, int what);
    void notified(curl_socket_t socket, int mask);
    void act(curl_socket_t socket, int mask);
    void reportDone();
    // A transfer that ended inside add() is reported from the loop.
    void reportDoneLater();

    CURLM* multi_ = nullptr;
    QTimer* timer_ = nullptr;
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> watches_;
    struct SpareEasy {
        CURL* easy = nullptr;
        Reuse reuse = Reuse::Reset;
        QByteArray anchors;  // the trust anchors it was set up with
    };
    std::vector<SpareEasy> spareEasies_;
    // The trust anchors of the handles taken and not yet given back (a few
    // at a time: a short list, no allocation per request).
    struct TakenEasy {
        CURL* easy = nullptr;
        QByteArray anchors;
    };
    std::vector<TakenEasy> taken_;
    void rememberTaken(CURL* easy, QByteArray anchors);
    // Takes `easy` out of `handles`; false when it was not there.
    static bool forget(std::vector<CURL*>& handles, CURL* easy);
    std::vector<CURL*> added_;  // running easy handles on multi_ (a few at a time)
    std::vector<CURL*> ended_;  // ended ones still on multi_ while their owners hear of it
    bool reportPosted_ = false;
    bool adding_ = false;  // inside curl_multi_add_handle()
};

}  // namespace os::net::detail
