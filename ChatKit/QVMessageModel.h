#pragma once

#include "os/ui/Image.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The kind of a chat message record.
enum QVMessageMediaType : qint64 {
    QVMessageMediaTypeText = 0,
    QVMessageMediaTypePhoto = 1,
    QVMessageMediaTypeVideo = 2,
    QVMessageMediaTypeVoice = 3,
    QVMessageMediaTypeEmotion = 4,
    QVMessageMediaTypeLocalPosition = 5,
    QVMessageMediaTypeMultiMedia = 6,  // link card
    QVMessageMediaTypeTag = 7,         // a centred system line, no sender
    QVMessageMediaTypeNotice = 8,
    QVMessageMediaTypeQuestion = 9,  // question or topic card
};

// The side of the conversation a record is drawn on.
enum QVBubbleMessageType : qint64 {
    QVBubbleMessageTypeSending = 0,    // the local user's, on the right
    QVBubbleMessageTypeReceiving = 1,  // someone else's, on the left
};

// A geographic position of a location message.
struct QVGeoLocation {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const QVGeoLocation&, const QVGeoLocation&) = default;
};

struct QVMessageMemo;

// Shows (true) or hides (false) a bubble's sending indicator or send-failed sign.
using QVMessageStateBlock = std::function<void(bool)>;

// What the message cell, the bubbles and the viewers read of a chat record.
// The accessors are required; the operations below them are optional: a
// record that has no such state keeps these defaults (nothing shown, no
// sender, never read, never failed, state changes ignored).
class QVMessageModel {
public:
    virtual ~QVMessageModel() = default;

    virtual QString text() const = 0;
    virtual os::Image photo() const = 0;
    virtual QString thumbnailUrl() const = 0;
    virtual QString originPhotoUrl() const = 0;
    virtual os::Image videoConverPhoto() const = 0;
    virtual QString videoPath() const = 0;
    virtual QString videoUrl() const = 0;
    virtual QString voicePath() const = 0;
    virtual QString voiceUrl() const = 0;
    virtual QString voiceDuration() const = 0;
    virtual os::Image localPositionPhoto() const = 0;
    virtual QString geolocations() const = 0;
    virtual std::optional<QVGeoLocation> location() const = 0;
    virtual QString emotionPath() const = 0;
    virtual QString multimediaTitle() const = 0;
    virtual QString multimediaSummary() const = 0;
    virtual QString multimediaImage() const = 0;
    virtual QString multimediaSourceUrl() const = 0;
    virtual QString noticeTitle() const = 0;
    virtual QString noticeContent() const = 0;
    virtual QVariantMap noticeRedirectInfo() const = 0;
    virtual os::Image avatar() const = 0;
    virtual QString avatarUrl() const = 0;
    virtual QVMessageMediaType messageMediaType() const = 0;
    virtual QVBubbleMessageType bubbleMessageType() const = 0;
    virtual qint64 roleType() const = 0;
    virtual QString sourcePath() const = 0;
    virtual quint64 questionType() const = 0;

    virtual bool shouldShowUserName() const { return false; }
    virtual bool shouldShowUserInfo() const { return false; }
    virtual QString sender() const { return {}; }
    virtual QDateTime timestamp() const { return {}; }
    virtual bool isRead() const { return false; }
    virtual void setIsRead(bool) {}
    virtual bool isFail() const { return false; }
    virtual void setIsFail(bool) {}
    virtual void setShowBlock(QVMessageStateBlock) {}
    virtual QVMessageStateBlock showBlock() const { return {}; }
    virtual void setFailBlock(QVMessageStateBlock) {}
    virtual QVMessageStateBlock failBlock() const { return {}; }
    virtual void showLoading() {}
    virtual void dismissLoading() {}

    // What the kit measured and formatted for this record (QVMessageMemo.h),
    // kept with it so that a row looks nothing up elsewhere and nothing
    // outlives the record; made by the kit on first use. Main thread.
    std::shared_ptr<QVMessageMemo>& kitMemo() const { return m_kitMemo; }

private:
    mutable std::shared_ptr<QVMessageMemo> m_kitMemo;
};
