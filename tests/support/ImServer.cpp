/*
 * Gives tests an IM server by forwarding to the demo::ImSocketServer held in Impl, where the
 * connections, frames and settings live. Arguments and results pass through as they are, except in
 * frames(), which converts the server's records to this class's own Frame type. As the server
 * works on the test's thread, a test that blocks without running the event loop also holds up the
 * server.
 */
#include "tests/support/ImServer.h"

#include "demo/ImSocketServer.h"

namespace tltest {

struct ImServer::Impl {
    // On the test's thread: the client's and the server's work interleave in
    // one event loop, in a fixed order.
    demo::ImSocketServer server{0, demo::ImSocketServer::Threading::OwnersThread};
    // The frames as last read: frames() hands out a reference.
    QList<Frame> frames;
};

ImServer::ImServer() : impl_(std::make_unique<Impl>()) {}
// Defaulted here rather than where Impl is only declared: unique_ptr needs the complete type to
// delete it.
ImServer::~ImServer() = default;

bool ImServer::isListening() const { return impl_->server.isListening(); }
quint16 ImServer::port() const { return impl_->server.port(); }

QString ImServer::address(const QString& path, const QString& query) const {
    return impl_->server.address(path, query);
}

int ImServer::connectionCount() const { return impl_->server.connectionCount(); }
int ImServer::openConnectionCount() const { return impl_->server.openConnectionCount(); }
QList<QUrl> ImServer::connectionUrls() const { return impl_->server.connectionUrls(); }
QUrlQuery ImServer::connectionQuery(int connection) const { return impl_->server.connectionQuery(connection); }

// Refills one list on each call, so the returned reference stays the same while its contents
// change. If a test reads 2 frames and the server has 3 by the next call, the earlier reference
// then shows 3 as well, and iterators or element references from the first call are no longer
// valid. Copy the list to compare before with after.
const QList<ImServer::Frame>& ImServer::frames() const {
    // The method can be const because its constness stops at the impl_ pointer. Without the clear,
    // frames read before would be listed again.
    impl_->frames.clear();
    for (const demo::ImSocketServer::Frame& frame : impl_->server.frames())
        impl_->frames.append(Frame{frame.connection, frame.text, frame.json});
    return impl_->frames;
}

QList<QJsonObject> ImServer::commands(const QString& cmd) const { return impl_->server.commands(cmd); }
QStringList ImServer::commandTexts(const QString& cmd) const { return impl_->server.commandTexts(cmd); }

bool ImServer::send(const QString& text) { return impl_->server.send(text); }
bool ImServer::sendJson(const QJsonObject& object) { return impl_->server.sendJson(object); }
bool ImServer::sendConnected(std::optional<bool> success) { return impl_->server.sendConnected(success); }
bool ImServer::sendMessage(const QJsonObject& message) { return impl_->server.sendMessage(message); }
bool ImServer::sendFlashMessage(const QJsonObject& message) { return impl_->server.sendFlashMessage(message); }
bool ImServer::sendSuccess(const QString& bodyText) { return impl_->server.sendSuccess(bodyText); }

bool ImServer::sendOfflineBatch(const std::optional<QJsonArray>& msgs, const QString& fin) {
    return impl_->server.sendOfflineBatch(msgs, fin);
}

// Needs no running server: it only builds the object, which a test can change before passing it to
// a send method.
QJsonObject ImServer::messageObject(const QString& msgNo, const QString& time, const QString& text,
                                    const QString& convNo) {
    return demo::ImSocketServer::messageObject(msgNo, time, text, convNo);
}

void ImServer::setAnswersPings(bool answers) { impl_->server.setAnswersPings(answers); }
void ImServer::setGreeting(std::optional<bool> success) { impl_->server.setGreeting(success); }
void ImServer::setConfirmsSends(bool confirms) { impl_->server.setConfirmsSends(confirms); }
void ImServer::setResendsUnacknowledged(bool resends) { impl_->server.setResendsUnacknowledged(resends); }
bool ImServer::setRefusing(bool refusing) { return impl_->server.setRefusing(refusing); }
void ImServer::abortAtFrame(int frameNumber) { impl_->server.abortAtFrame(frameNumber); }
void ImServer::abortAll() { impl_->server.abortAll(); }
void ImServer::closeAll(int code, const QString& reason) { impl_->server.closeAll(code, reason); }
QList<QJsonObject> ImServer::unacknowledged() const { return impl_->server.unacknowledged(); }

}  // namespace tltest
