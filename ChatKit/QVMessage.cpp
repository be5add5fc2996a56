/*
 * Builds, copies and archives chat message records. Each initialiser goes through make(), which
 * sets the kind, sender and time, and then fills the fields of its own kind; copy() picks the
 * initialiser by kind and passes the current fields back through it. Archiving is driven by two
 * tables that pair a key with a member, walked by both the encoder and the decoder, while the
 * remaining fields are handled one by one in each. The state operations store a flag or run a
 * callback, and decoding runs no callbacks.
 */
#include "ChatKit/QVMessage.h"

#include <QBuffer>
#include <QJsonObject>

#include <mutex>

void QVMessage::registerArchiveClass() {
    static std::once_flag once;
    // make() comes here for every record, from whatever thread, so the flag keeps the registration
    // to one run. The factory returns a blank record, which decodeWithCoder() can then fill.
    std::call_once(once, [] {
        os::KeyedArchiver::registerClass(QString::fromLatin1(kArchiveClassName),
                                         [] { return std::make_shared<QVMessage>(); });
    });
}

// The common first step of the initialisers. Fields not passed here keep their defaults until the
// caller sets them, so the side is Sending and both callbacks are empty. Registering here means
// that a program which has built a record can also unarchive one; code that only reads archives
// calls registerArchiveClass() itself.
QVMessagePtr QVMessage::make(QVMessageMediaType kind, const QString& sender, const QDateTime& timestamp) {
    registerArchiveClass();
    auto message = std::make_shared<QVMessage>();
    message->m_messageMediaType = kind;
    message->m_sender = sender;
    message->m_timestamp = timestamp;
    return message;
}

QVMessagePtr QVMessage::initWithText(const QString& text, const QString& sender, const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeText, sender, timestamp);
    message->m_text = text;
    return message;
}

QVMessagePtr QVMessage::initWithPhoto(const os::Image& photo, const QString& thumbnailUrl,
                                      const QString& originPhotoUrl, const QString& sender,
                                      const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypePhoto, sender, timestamp);
    message->m_photo = photo;
    message->m_thumbnailUrl = thumbnailUrl;
    message->m_originPhotoUrl = originPhotoUrl;
    return message;
}

QVMessagePtr QVMessage::initWithVideoConverPhoto(const os::Image& videoConverPhoto, const QString& videoPath,
                                                 const QString& videoUrl, const QString& sender,
                                                 const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeVideo, sender, timestamp);
    message->m_videoConverPhoto = videoConverPhoto;
    message->m_videoPath = videoPath;
    message->m_videoUrl = videoUrl;
    return message;
}

QVMessagePtr QVMessage::initWithVoicePath(const QString& voicePath, const QString& voiceUrl,
                                          const QString& voiceDuration, const QString& sender,
                                          const QDateTime& timestamp) {
    // The shorter form differs only in the fixed true for isRead.
    return initWithVoicePath(voicePath, voiceUrl, voiceDuration, sender, timestamp, true);
}

QVMessagePtr QVMessage::initWithVoicePath(const QString& voicePath, const QString& voiceUrl,
                                          const QString& voiceDuration, const QString& sender,
                                          const QDateTime& timestamp, bool isRead) {
    auto message = make(QVMessageMediaTypeVoice, sender, timestamp);
    message->m_voicePath = voicePath;
    message->m_voiceUrl = voiceUrl;
    message->m_voiceDuration = voiceDuration;
    message->m_isRead = isRead;
    return message;
}

QVMessagePtr QVMessage::initWithEmotionPath(const QString& emotionPath, const QString& sender,
                                            const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeEmotion, sender, timestamp);
    message->m_emotionPath = emotionPath;
    return message;
}

QVMessagePtr QVMessage::initWithLocalPositionPhoto(const os::Image& localPositionPhoto,
                                                   const QString& geolocations,
                                                   std::optional<QVGeoLocation> location,
                                                   const QString& sender, const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeLocalPosition, sender, timestamp);
    message->m_localPositionPhoto = localPositionPhoto;
    message->m_geolocations = geolocations;
    message->m_location = location;
    return message;
}

QVMessagePtr QVMessage::initWithTitle(const QString& title, const QString& summary, const QString& imageUrl,
                                      const QString& sourceUrl, const QString& sender,
                                      const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeMultiMedia, sender, timestamp);
    message->m_multimediaTitle = title;
    message->m_multimediaSummary = summary;
    message->m_multimediaImage = imageUrl;
    message->m_multimediaSourceUrl = sourceUrl;
    return message;
}

QVMessagePtr QVMessage::initWithTagMessage(const QString& text, const QDateTime& timestamp) {
    // A tag line has no sender: the null string given here is also left out of the archive.
    auto message = make(QVMessageMediaTypeTag, {}, timestamp);
    message->m_text = text;
    return message;
}

QVMessagePtr QVMessage::initWithNoticeTitle(const QString& title, const QString& content,
                                            const QVariantMap& redirectInfo, const QString& sender,
                                            const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeNotice, sender, timestamp);
    message->m_noticeTitle = title;
    message->m_noticeContent = content;
    message->m_noticeRedirectInfo = redirectInfo;
    return message;
}

QVMessagePtr QVMessage::initWithQuestionTitle(const QString& title, const QString& summary,
                                              quint64 questionType, const QString& sender,
                                              const QDateTime& timestamp) {
    auto message = make(QVMessageMediaTypeQuestion, sender, timestamp);
    // Question cards reuse the title and summary fields of the multimedia kind; the kind tells the
    // two apart. The multimedia image and source URL stay null here.
    message->m_multimediaTitle = title;
    message->m_multimediaSummary = summary;
    message->m_questionType = questionType;
    return message;
}

// Going through the initialisers means that a field is copied only if it belongs to the kind. A
// text record that was also given a photo by setPhoto() yields a copy with the text alone. Callers
// have to check for null, since some kinds have no copy.
QVMessagePtr QVMessage::copy() const {
    switch (m_messageMediaType) {
    case QVMessageMediaTypeText:
        return initWithText(m_text, m_sender, m_timestamp);
    case QVMessageMediaTypePhoto:
        return initWithPhoto(m_photo, m_thumbnailUrl, m_originPhotoUrl, m_sender, m_timestamp);
    case QVMessageMediaTypeVideo:
        return initWithVideoConverPhoto(m_videoConverPhoto, m_videoPath, m_videoUrl, m_sender, m_timestamp);
    case QVMessageMediaTypeVoice:
        // This is the overload without isRead, which passes true whatever this record's own flag
        // is.
        return initWithVoicePath(m_voicePath, m_voiceUrl, m_voiceDuration, m_sender, m_timestamp);
    case QVMessageMediaTypeEmotion:
        return initWithEmotionPath(m_emotionPath, m_sender, m_timestamp);
    case QVMessageMediaTypeLocalPosition:
        return initWithLocalPositionPhoto(m_localPositionPhoto, m_geolocations, m_location, m_sender,
                                          m_timestamp);
    case QVMessageMediaTypeMultiMedia:
        return initWithTitle(m_multimediaTitle, m_multimediaSummary, m_multimediaImage, m_multimediaSourceUrl,
                             m_sender, m_timestamp);
    case QVMessageMediaTypeNotice:
        return initWithNoticeTitle(m_noticeTitle, m_noticeContent, m_noticeRedirectInfo, m_sender, m_timestamp);
    default:
        // Tag lines, question cards and unknown kinds have no copy.
        return nullptr;
    }
}

void QVMessage::setIsFail(bool isFail) {
    // Stored before the callback runs, so a block that reads isFail() sees the new value. The
    // block runs on each call, even when the flag does not change.
    m_isFail = isFail;
    if (m_failBlock)
        m_failBlock(isFail);
}

// The loading state is not stored anywhere: with no block set the call has no effect, and a block
// set later is not told about it.
void QVMessage::showLoading() {
    if (m_showBlock)
        m_showBlock(true);
}

void QVMessage::dismissLoading() {
    if (m_showBlock)
        m_showBlock(false);
}

namespace {

// The buffer writes straight into data, which is declared first so that it outlives the buffer.
// PNG is lossless and keeps transparency, so repeated archiving does not wear the picture down.
QByteArray pngData(const os::Image& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.pixels().save(&buffer, "PNG");
    return data;
}

}  // namespace

// Each entry joins an archive key to a pointer to the member that holds the value. Encoder and
// decoder both walk this table, so a text field added here is saved and restored with no further
// code. The keys are part of the archive format: after a key is renamed, the value in an existing
// archive is no longer found and the field stays null. The list is built on first use and then
// shared.
const std::vector<std::pair<const char*, QString QVMessage::*>>& QVMessage::archivedTexts() {
    static const std::vector<std::pair<const char*, QString QVMessage::*>> fields{
        {"text", &QVMessage::m_text},
        {"thumbnailUrl", &QVMessage::m_thumbnailUrl},
        {"originPhotoUrl", &QVMessage::m_originPhotoUrl},
        {"videoPath", &QVMessage::m_videoPath},
        {"videoUrl", &QVMessage::m_videoUrl},
        {"voicePath", &QVMessage::m_voicePath},
        {"voiceUrl", &QVMessage::m_voiceUrl},
        {"voiceDuration", &QVMessage::m_voiceDuration},
        {"emotionPath", &QVMessage::m_emotionPath},
        {"geolocations", &QVMessage::m_geolocations},
        {"multimediaTitle", &QVMessage::m_multimediaTitle},
        {"multimediaSummary", &QVMessage::m_multimediaSummary},
        {"multimediaImage", &QVMessage::m_multimediaImage},
        {"multimediaSourceUrl", &QVMessage::m_multimediaSourceUrl},
        {"noticeTitle", &QVMessage::m_noticeTitle},
        {"noticeContent", &QVMessage::m_noticeContent},
        {"avatarUrl", &QVMessage::m_avatarUrl},
        {"sender", &QVMessage::m_sender},
    };
    return fields;
}

// The same pairing for pictures, kept apart because the member type differs and the values are
// converted to PNG bytes on the way out and back to images on the way in.
const std::vector<std::pair<const char*, os::Image QVMessage::*>>& QVMessage::archivedImages() {
    static const std::vector<std::pair<const char*, os::Image QVMessage::*>> fields{
        {"photo", &QVMessage::m_photo},
        {"videoConverPhoto", &QVMessage::m_videoConverPhoto},
        {"localPositionPhoto", &QVMessage::m_localPositionPhoto},
        {"avatar", &QVMessage::m_avatar},
    };
    return fields;
}

// Absent objects are left out, as a nil object is; images go as PNG data.
QJsonObject QVMessage::encodeWithCoder() const {
    QJsonObject fields;
    // The test is for null, not for empty: a text set to "" is still written, as an empty string,
    // while one that was never set has no key.
    for (const auto& [key, field] : archivedTexts())
        if (!(this->*field).isNull())
            fields.insert(QLatin1String(key), this->*field);
    for (const auto& [key, field] : archivedImages())
        if (!(this->*field).isNull())
            fields.insert(QLatin1String(key), os::KeyedArchiver::encodeValue(pngData(this->*field)));
    // Without a location there is no key at all, so a missing position cannot be mistaken for
    // latitude 0, longitude 0.
    if (m_location)
        fields.insert(QStringLiteral("location"),
                      QJsonObject{{QStringLiteral("latitude"), m_location->latitude},
                                  {QStringLiteral("longitude"), m_location->longitude}});
    // An empty map is left out, so a map that was set empty and one that was never set look the
    // same in the archive.
    if (!m_noticeRedirectInfo.isEmpty())
        fields.insert(QStringLiteral("noticeRedirectInfo"), os::KeyedArchiver::encodeValue(m_noticeRedirectInfo));
    if (m_timestamp.isValid())
        fields.insert(QStringLiteral("timestamp"), os::KeyedArchiver::encodeValue(m_timestamp));
    // Numbers and flags are written even when zero or false. The cast to a signed type is needed
    // because QJsonValue has no constructor for quint64. The question type survives it: 1 is
    // stored as 1, and a value above the signed range is stored as a negative number that the
    // decoder's cast turns back into the same value.
    fields.insert(QStringLiteral("messageMediaType"), qint64(m_messageMediaType));
    fields.insert(QStringLiteral("bubbleMessageType"), qint64(m_bubbleMessageType));
    fields.insert(QStringLiteral("questionType"), qint64(m_questionType));
    fields.insert(QStringLiteral("isRead"), m_isRead);
    fields.insert(QStringLiteral("isFail"), m_isFail);
    return fields;
}

// A missing key leaves its field empty, zero or NO.
bool QVMessage::decodeWithCoder(const QJsonObject& fields, int /*version*/) {
    // Expects a blank record. Texts, pictures, the location, the redirect map and the timestamp
    // are assigned only when their keys are present, so a record already in use would keep its old
    // ones, while the numbers and flags below are overwritten in any case.
    for (const auto& [key, field] : archivedTexts()) {
        const QJsonValue value = fields.value(QLatin1String(key));
        // A value of another type is skipped and the field keeps what it had.
        if (value.isString())
            this->*field = value.toString();
    }
    for (const auto& [key, field] : archivedImages()) {
        const QJsonValue value = fields.value(QLatin1String(key));
        // Undoes the encoder's steps in reverse: the archived value to bytes, then the bytes to an
        // image.
        if (!value.isUndefined())
            this->*field = os::Image::fromData(os::KeyedArchiver::decodeValue(value).toByteArray());
    }
    const QJsonObject location = fields.value(QStringLiteral("location")).toObject();
    // Both coordinates must be present. A missing location reads as an empty object and fails this
    // test, which leaves m_location unset; half a position is dropped rather than completed with
    // 0.
    if (location.contains(QStringLiteral("latitude")) && location.contains(QStringLiteral("longitude")))
        m_location = QVGeoLocation{location.value(QStringLiteral("latitude")).toDouble(),
                                   location.value(QStringLiteral("longitude")).toDouble()};
    if (fields.contains(QStringLiteral("noticeRedirectInfo")))
        m_noticeRedirectInfo =
            os::KeyedArchiver::decodeValue(fields.value(QStringLiteral("noticeRedirectInfo"))).toMap();
    if (fields.contains(QStringLiteral("timestamp")))
        m_timestamp = os::KeyedArchiver::decodeValue(fields.value(QStringLiteral("timestamp"))).toDateTime();
    // The number is not checked against the known kinds. One that matches none is kept as it is
    // and ends in the default case of copy(). A value that is not a number reads as 0.
    m_messageMediaType = QVMessageMediaType(fields.value(QStringLiteral("messageMediaType")).toInteger());
    m_bubbleMessageType = QVBubbleMessageType(fields.value(QStringLiteral("bubbleMessageType")).toInteger());
    m_questionType = quint64(fields.value(QStringLiteral("questionType")).toInteger());
    // Assigned directly, not through setIsFail(), so restoring a record does not run the fail
    // block. A value that is not a boolean reads as false.
    m_isRead = fields.value(QStringLiteral("isRead")).toBool();
    m_isFail = fields.value(QStringLiteral("isFail")).toBool();
    return true;
}
