#pragma once

#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageBody.h"
#include "os/foundation/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

// One message of an offline batch and the time it is sorted by ("time" as
// a number, whether it came as a number or as text; 0 when unreadable or
// not a number, so that any two times compare).
struct TLIMOfflineMessage {
    double time = 0;
    std::shared_ptr<TLMessage> message;
};

// One text frame of the IM server or of a live room's chat, read: what the
// clients act on, and nothing of a socket. Each client handles the kinds it
// knows and leaves the others.
struct TLIMFrame {
    enum class Kind {
        Pong,          // "pong"
        Connected,     // "connected"
        Message,       // "message"
        FlashMessage,  // "flashMessage": a live room's chat message
        Success,       // "success": the server took one of our sends
        OfflineBatch,  // "offlineMsg"
        MemberJoined,  // "memberJoined"
        Replace,       // "replace"
        Other,         // any other command, or none
    };

    Kind kind = Kind::Other;
    // The "cmd" text (empty when there is none or it is no text).
    QString command;
    // The frame's object as it came: a live room hands some frames on whole.
    QJsonObject object;
    // Connected: the server confirmed the connection ("success" is true).
    bool confirmed = false;
    // Message, FlashMessage and Success: the message the frame is.
    std::shared_ptr<TLMessage> message;
    // Success: the body of the send taken (null when it has none readable).
    std::shared_ptr<TLMessageBody> sentBody;
    // OfflineBatch: its messages in the order they came (elements that are
    // no object left out); nullopt when the batch holds no element at all.
    std::optional<QList<TLIMOfflineMessage>> offlineMessages;
    // OfflineBatch: this batch ends the collection ("fin" is "finished").
    bool finishesCollection = false;
};

// Why a frame was not read: in kTLIMFrameErrorDomain.
inline const QString kTLIMFrameErrorDomain = QStringLiteral("TLIMFrame");
enum TLIMFrameErrorCode {
    kTLIMFrameNotJson = 1,    // not JSON text
    kTLIMFrameNotObject = 2,  // JSON, but not an object
    // The server answered with an error object; the user info holds its
    // "code" and "message" when it gave them as texts or numbers.
    kTLIMFrameServerError = 3,
};

using TLIMFrameReading = std::variant<TLIMFrame, os::Error>;

// Reads one frame from its UTF-8 text.
TLIMFrameReading TLIMReadFrame(const QByteArray& utf8);
TLIMFrameReading TLIMReadFrame(const QString& text);
