/*
 * Declares the concrete message record behind the model interface, with its initialisers, plain
 * accessors and archive hooks. A record starts in an initialiser, or blank when it is unarchived,
 * and is then completed through setters, since the initialisers take neither side nor avatar. A
 * view reads it through the model's accessors and attaches its two blocks to follow later state
 * changes. The kind is fixed at creation or by decoding and decides which content fields copy()
 * carries over.
 */
#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/foundation/KeyedArchiver.h"

#include <memory>
#include <utility>
#include <vector>

// Declared ahead of the class so that its own initialisers can return QVMessagePtr.
class QVMessage;
using QVMessagePtr = std::shared_ptr<QVMessage>;

// The record of one chat message as the chat kit shows it: its content by
// kind, its sender, time and side, the read and failed flags, and the two
// callbacks through which the bubble showing it follows the sending
// indicator and the send-failed sign. Texts, maps and callbacks are held by
// value; images are shared pixels.
//
// Records are built with the initialisers below (one per kind), copied with
// copy() and archived with os::KeyedArchiver under the class name
// "QVMessage". The state operations run the bubble's callbacks, which
// change views: main thread.
class QVMessage : public QVMessageModel, public os::Archivable {
public:
    // Used both to register the factory and as the result of archiveClassName(). The two have to
    // agree for an archived record to be built again, and existing archives depend on the text
    // staying the same.
    static constexpr const char* kArchiveClassName = "QVMessage";
    // Makes unarchiving know the class (done by every initialiser too).
    static void registerArchiveClass();

    // Like the other initialisers it leaves the side at Sending; for a received message, call
    // setBubbleMessageType() afterwards.
    static QVMessagePtr initWithText(const QString& text, const QString& sender, const QDateTime& timestamp);
    // The picture and the two URLs are stored as given, with no check that one of them is set.
    static QVMessagePtr initWithPhoto(const os::Image& photo, const QString& thumbnailUrl,
                                      const QString& originPhotoUrl, const QString& sender,
                                      const QDateTime& timestamp);
    // Takes the cover picture, the path and the URL side by side; nothing is loaded or derived
    // from one for another.
    static QVMessagePtr initWithVideoConverPhoto(const os::Image& videoConverPhoto, const QString& videoPath,
                                                 const QString& videoUrl, const QString& sender,
                                                 const QDateTime& timestamp);
    // A voice message recorded here: read from the start.
    static QVMessagePtr initWithVoicePath(const QString& voicePath, const QString& voiceUrl,
                                          const QString& voiceDuration, const QString& sender,
                                          const QDateTime& timestamp);
    // Pass false for a message that still has to be listened to. The duration is kept as text and
    // is not parsed here.
    static QVMessagePtr initWithVoicePath(const QString& voicePath, const QString& voiceUrl,
                                          const QString& voiceDuration, const QString& sender,
                                          const QDateTime& timestamp, bool isRead);
    static QVMessagePtr initWithEmotionPath(const QString& emotionPath, const QString& sender,
                                            const QDateTime& timestamp);
    // The location may be absent; the picture and the geolocations text are stored either way.
    static QVMessagePtr initWithLocalPositionPhoto(const os::Image& localPositionPhoto,
                                                   const QString& geolocations,
                                                   std::optional<QVGeoLocation> location,
                                                   const QString& sender, const QDateTime& timestamp);
    // The imageUrl is read back through multimediaImage(), which is a text and not a picture.
    static QVMessagePtr initWithTitle(const QString& title, const QString& summary, const QString& imageUrl,
                                      const QString& sourceUrl, const QString& sender,
                                      const QDateTime& timestamp);
    // The text is read back through text(), the same field that text messages use.
    static QVMessagePtr initWithTagMessage(const QString& text, const QDateTime& timestamp);
    // The map is stored whole. When the record is archived it passes through
    // os::KeyedArchiver::encodeValue, so its values should be of types the archiver can encode.
    static QVMessagePtr initWithNoticeTitle(const QString& title, const QString& content,
                                            const QVariantMap& redirectInfo, const QString& sender,
                                            const QDateTime& timestamp);
    // questionType: 0 question card, 1 topic card.
    static QVMessagePtr initWithQuestionTitle(const QString& title, const QString& summary,
                                              quint64 questionType, const QString& sender,
                                              const QDateTime& timestamp);

    // A blank text record (what unarchiving fills in).
    QVMessage() = default;

    // A new record of the same kind from the kind's initialiser fields; the
    // side, avatar, role, flags, callbacks and source path stay behind, and
    // a voice copy is read. Tag lines and question cards give none.
    QVMessagePtr copy() const;

    // Accessors of the model.
    QString text() const override { return m_text; }
    // The accessors return by value, so assigning to a returned text, map or picture variable does
    // not change the record. Qt's strings and maps are implicitly shared, which keeps such copies
    // cheap.
    os::Image photo() const override { return m_photo; }
    QString thumbnailUrl() const override { return m_thumbnailUrl; }
    QString originPhotoUrl() const override { return m_originPhotoUrl; }
    os::Image videoConverPhoto() const override { return m_videoConverPhoto; }
    QString videoPath() const override { return m_videoPath; }
    QString videoUrl() const override { return m_videoUrl; }
    QString voicePath() const override { return m_voicePath; }
    QString voiceUrl() const override { return m_voiceUrl; }
    QString voiceDuration() const override { return m_voiceDuration; }
    os::Image localPositionPhoto() const override { return m_localPositionPhoto; }
    QString geolocations() const override { return m_geolocations; }
    // Empty when no position is known, so test it before reading the coordinates.
    std::optional<QVGeoLocation> location() const override { return m_location; }
    QString emotionPath() const override { return m_emotionPath; }
    QString multimediaTitle() const override { return m_multimediaTitle; }
    QString multimediaSummary() const override { return m_multimediaSummary; }
    QString multimediaImage() const override { return m_multimediaImage; }
    QString multimediaSourceUrl() const override { return m_multimediaSourceUrl; }
    QString noticeTitle() const override { return m_noticeTitle; }
    QString noticeContent() const override { return m_noticeContent; }
    QVariantMap noticeRedirectInfo() const override { return m_noticeRedirectInfo; }
    os::Image avatar() const override { return m_avatar; }
    QString avatarUrl() const override { return m_avatarUrl; }
    // There is no setter for the kind: it comes from make() or from decodeWithCoder(), or stays at
    // the text default.
    QVMessageMediaType messageMediaType() const override { return m_messageMediaType; }
    QVBubbleMessageType bubbleMessageType() const override { return m_bubbleMessageType; }
    qint64 roleType() const override { return m_roleType; }
    QString sourcePath() const override { return m_sourcePath; }
    quint64 questionType() const override { return m_questionType; }
    bool shouldShowUserName() const override { return m_shouldShowUserName; }
    bool shouldShowUserInfo() const override { return m_shouldShowUserInfo; }
    QString sender() const override { return m_sender; }
    QDateTime timestamp() const override { return m_timestamp; }
    bool sended() const { return m_sended; }

    // The plain setters only store: they run no callback, so a bubble already on screen has to be
    // refreshed by the caller. They do not change the kind either; setPhoto() on a text record
    // leaves it a text record.
    void setText(const QString& v) { m_text = v; }
    void setPhoto(const os::Image& v) { m_photo = v; }
    void setThumbnailUrl(const QString& v) { m_thumbnailUrl = v; }
    void setOriginPhotoUrl(const QString& v) { m_originPhotoUrl = v; }
    void setVideoConverPhoto(const os::Image& v) { m_videoConverPhoto = v; }
    void setVideoPath(const QString& v) { m_videoPath = v; }
    void setVideoUrl(const QString& v) { m_videoUrl = v; }
    void setVoicePath(const QString& v) { m_voicePath = v; }
    void setVoiceUrl(const QString& v) { m_voiceUrl = v; }
    void setVoiceDuration(const QString& v) { m_voiceDuration = v; }
    void setLocalPositionPhoto(const os::Image& v) { m_localPositionPhoto = v; }
    void setGeolocations(const QString& v) { m_geolocations = v; }
    void setLocation(std::optional<QVGeoLocation> v) { m_location = v; }
    void setEmotionPath(const QString& v) { m_emotionPath = v; }
    void setMultimediaTitle(const QString& v) { m_multimediaTitle = v; }
    void setMultimediaSummary(const QString& v) { m_multimediaSummary = v; }
    void setMultimediaImage(const QString& v) { m_multimediaImage = v; }
    void setMultimediaSourceUrl(const QString& v) { m_multimediaSourceUrl = v; }
    void setNoticeTitle(const QString& v) { m_noticeTitle = v; }
    void setNoticeContent(const QString& v) { m_noticeContent = v; }
    void setNoticeRedirectInfo(const QVariantMap& v) { m_noticeRedirectInfo = v; }
    void setAvatar(const os::Image& v) { m_avatar = v; }
    void setAvatarUrl(const QString& v) { m_avatarUrl = v; }
    void setBubbleMessageType(QVBubbleMessageType v) { m_bubbleMessageType = v; }
    void setRoleType(qint64 v) { m_roleType = v; }
    void setSourcePath(const QString& v) { m_sourcePath = v; }
    void setQuestionType(quint64 v) { m_questionType = v; }
    void setShouldShowUserName(bool v) { m_shouldShowUserName = v; }
    void setShouldShowUserInfo(bool v) { m_shouldShowUserInfo = v; }
    void setSender(const QString& v) { m_sender = v; }
    void setTimestamp(const QDateTime& v) { m_timestamp = v; }
    void setSended(bool v) { m_sended = v; }

    // State operations.
    bool isRead() const override { return m_isRead; }
    // Unlike setIsFail(), this tells nobody about the change.
    void setIsRead(bool isRead) override { m_isRead = isRead; }
    bool isFail() const override { return m_isFail; }
    // Stores the flag, then tells the fail block (when set) the same value.
    void setIsFail(bool isFail) override;
    // Replaces the earlier block, so a record reports to one listener at a time; an empty block
    // ends the reports. The block is not called on being set. The record keeps it and may outlive
    // the view, so a block that refers to a bubble has to be cleared or replaced before that
    // bubble goes.
    void setShowBlock(QVMessageStateBlock block) override { m_showBlock = std::move(block); }
    QVMessageStateBlock showBlock() const override { return m_showBlock; }
    // The current flag is not replayed to a new block: read isFail() when attaching one.
    void setFailBlock(QVMessageStateBlock block) override { m_failBlock = std::move(block); }
    QVMessageStateBlock failBlock() const override { return m_failBlock; }
    // The show block (when set) with true, or false.
    void showLoading() override;
    void dismissLoading() override;

    // os::Archivable
    QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
    // Keep this and decodeWithCoder() in step: a field outside the two tables needs a line in
    // both.
    QJsonObject encodeWithCoder() const override;
    // The version is ignored and the result is true for any input; missing values fall back to
    // defaults instead of failing the record.
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

private:
    // Private, so that outside code gets a record with a chosen kind only together with that
    // kind's fields.
    static QVMessagePtr make(QVMessageMediaType kind, const QString& sender, const QDateTime& timestamp);
    // The fields archived under their own names.
    static const std::vector<std::pair<const char*, QString QVMessage::*>>& archivedTexts();
    // Null pictures are left out of the archive.
    static const std::vector<std::pair<const char*, os::Image QVMessage::*>>& archivedImages();

    // Serves both text messages and tag lines.
    QString m_text;
    os::Image m_photo;
    QString m_thumbnailUrl;
    QString m_originPhotoUrl;
    os::Image m_videoConverPhoto;
    QString m_videoPath;
    QString m_videoUrl;
    QString m_voicePath;
    QString m_voiceUrl;
    QString m_voiceDuration;
    QString m_emotionPath;
    os::Image m_localPositionPhoto;
    QString m_geolocations;
    // Unset is different from a position at 0, 0, and the archive keeps that difference.
    std::optional<QVGeoLocation> m_location;
    // The title and summary serve multimedia and question cards alike.
    QString m_multimediaTitle;
    QString m_multimediaSummary;
    QString m_multimediaImage;
    QString m_multimediaSourceUrl;
    QString m_noticeTitle;
    QString m_noticeContent;
    QVariantMap m_noticeRedirectInfo;
    os::Image m_avatar;
    QString m_avatarUrl;
    QString m_sender;
    QDateTime m_timestamp;
    // The two display flags and the role are neither archived nor copied, so they have to be set
    // again on a record that was unarchived or copied.
    bool m_shouldShowUserName = false;
    bool m_shouldShowUserInfo = false;
    qint64 m_roleType = 0;
    // Lives in memory only: neither the archive nor copy() carries it.
    bool m_sended = false;
    // Together with the side below, this makes a default-constructed record a text message on the
    // sending side.
    QVMessageMediaType m_messageMediaType = QVMessageMediaTypeText;
    QVBubbleMessageType m_bubbleMessageType = QVBubbleMessageTypeSending;
    // New records start unread, except for voice messages made without an isRead argument.
    bool m_isRead = false;
    bool m_isFail = false;
    // Both blocks are empty until set, and the state operations test for that before calling.
    QVMessageStateBlock m_showBlock;
    QVMessageStateBlock m_failBlock;
    // Not archived, so it is null again after unarchiving.
    QString m_sourcePath;
    quint64 m_questionType = 0;
};
