/*
 * Turns a stored message into the row the chat table displays. The body's type picks the builder:
 * text, photo, voice, card, notice or push, with a fixed text for the rest. Photo and voice rows
 * look for their file on disk first; if it is missing, the result also carries the address and
 * target path. Nothing is downloaded here, so the caller has to act on those two fields.
 */
#include "Controllers/Chat/TLChatRows.h"

#include "Helpers/NSString+Extensions.h"
#include "TolvaneIM/TLMBFile.h"
#include "os/net/MediaDownload.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace TLChatRows {
namespace {

QString bodyText(const TLMessageBody& body) { return body.body.isString() ? body.body.toString() : QString(); }

// A body that is an object, or JSON text of one; empty otherwise.
QJsonObject bodyObject(const TLMessageBody& body) {
    // Text that does not parse, or parses to something other than an object, gives an empty
    // object, and its missing keys later read as empty strings.
    if (body.body.isObject())
        return body.body.toObject();
    return QJsonDocument::fromJson(bodyText(body).toUtf8()).object();
}

QDateTime timestampOf(const TLMessage& message) {
    // Qt reads "nan" and "inf" as numbers: a time that is none, or beyond
    // what milliseconds hold, counts as 0, as the IM client sorts it.
    constexpr double kLongestSeconds = 9e15;
    const double seconds = message.time.toDouble();
    // The limit keeps the product inside 64 bits: 9e15 seconds is 9e18 milliseconds, below the
    // maximum of about 9.22e18. The check has to come before the conversion. An ordinary time of
    // 1.5 seconds becomes 1500.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestSeconds)
        return QDateTime::fromMSecsSinceEpoch(0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

os::Image imageAt(const QString& path) {
    // A file that cannot be read as a picture gives an empty image.
    QImage pixels(path);
    return pixels.isNull() ? os::Image() : os::Image(pixels);
}

// The local file of a photo or voice body: an own unsent file keeps its
// path, a received one lives in the caches folder.
QString localFileOf(const TLMessage& message, os::net::MediaFolder folder, const QString& address) {
    // For a failed message the address is itself the local path, so it must not be mapped into the
    // caches folder.
    if (message.status == TLMessage::Failed)
        return address;
    return os::net::cachedMediaPath(folder, address);
}

TLChatRow photoRow(const TLMessage& message, const QString& address, const QString& sender, const QDateTime& time) {
    TLChatRow made;
    // The row starts with the placeholder picture, which stays until a file is found here or the
    // photo is set later.
    made.row = QVMessage::initWithPhoto(os::Image::named(QStringLiteral("Placeholder")), QString(), address, sender, time);
    const QString path = localFileOf(message, os::net::MediaFolder::Image, address);
    if (QFileInfo::exists(path)) {
        made.row->setPhoto(imageAt(path));
    } else {
        made.downloadAddress = address;
        made.downloadPath = path;
    }
    // Set even while the file is missing, so the row already names the place where it will be.
    made.row->setSourcePath(path);
    return made;
}

TLChatRow voiceRow(const TLMessage& message, const QString& bodyJson, const QString& sender, const QDateTime& time) {
    TLChatRow made;
    // A body that yields no file record counts as an empty address with a duration of 0.
    const auto file = TLMBFile::modelObjectWithJsonString(bodyJson);
    const QString address = file ? file->filePath : QString();
    const qint64 milliseconds = file ? file->audioDurationMilliseconds() : 0;
    const QString path = localFileOf(message, os::net::MediaFolder::Audio, address);
    made.row = QVMessage::initWithVoicePath(path, bodyJson, QString::number(voiceSeconds(milliseconds)), sender, time,
                                            false);
    if (!QFileInfo::exists(path)) {
        made.downloadAddress = address;
        made.downloadPath = path;
    }
    made.row->setSourcePath(path);
    return made;
}

TLChatRow cardRow(const QJsonObject& card, const QString& sender, const QDateTime& time) {
    const QString type = card.value(QStringLiteral("type")).toString();
    const QString title = card.value(QStringLiteral("title")).toString();
    const QString content = card.value(QStringLiteral("content")).toString();
    // Questions and topics share one kind of row, told apart by 0 and 1. Any other type, a missing
    // one included, becomes a link card with image and address.
    if (type == QLatin1String("question") || type == QLatin1String("topic"))
        return {QVMessage::initWithQuestionTitle(title, content, type == QLatin1String("topic") ? 1 : 0, sender, time), {}, {}};
    return {QVMessage::initWithTitle(title, content, card.value(QStringLiteral("image")).toString(),
                                     card.value(QStringLiteral("url")).toString(), sender, time),
            {},
            {}};
}

}  // namespace

// Rounds to the nearest second, halves away from zero: 1499 gives 1, 1500 gives 2 and 400 gives 0.
qint64 voiceSeconds(qint64 milliseconds) {
    const float seconds = static_cast<float>(milliseconds) / 1000.0f;
    return static_cast<qint64>(std::lround(seconds));
}

// Uses the same naming helper family as the media cache, applied to the folder that already holds
// the file.
QString siblingPath(const QString& path, const QString& address) {
    return QFileInfo(path).dir().filePath(os::net::mediaFileName(address));
}

void applyStatusFlags(QVMessage& row, int status) {
    // A row is unread in the Received status alone; a failed message therefore counts as read and
    // is flagged as failed.
    row.setIsRead(status != TLMessage::Received);
    row.setIsFail(status == TLMessage::Failed);
}

TLChatRow make(const TLMessage& message, bool stripsPushTitle) {
    const QString sender = message.fromName;
    const QDateTime time = timestampOf(message);
    const auto body = message.messageBody();
    // A message without a body has an empty type, matches none of the type tests and ends as a
    // notice or as the unsupported text.
    const QString type = body ? body->type : QString();
    const QString text = body ? bodyText(*body) : QString();

    if (type == QLatin1String("text") || type == QLatin1String("announcement.create"))
        return {QVMessage::initWithText(text, sender, time), {}, {}};
    if (type == QLatin1String("image"))
        return photoRow(message, text, sender, time);
    if (type == QLatin1String("audio"))
        return voiceRow(message, text, sender, time);
    if (type == QLatin1String("multi"))
        return cardRow(QJsonDocument::fromJson(text.toUtf8()).object(), sender, time);
    // The order of tests matters. Text, image, audio and multi bodies keep their own rows even in
    // the notice conversation, while a push body there is shown as a notice because this test
    // comes before the push one.
    if (message.convNo == kNoticeConversation) {
        const QJsonObject notice = body ? bodyObject(*body) : QJsonObject();
        return {QVMessage::initWithNoticeTitle(notice.value(QStringLiteral("lessonTitle")).toString(),
                                               notice.value(QStringLiteral("message")).toString(),
                                               notice.toVariantMap(), sender, time),
                {},
                {}};
    }
    if (type == QLatin1String("push")) {
        // The body can be dereferenced here because a type of "push" can only have come from an
        // existing one.
        QString title = bodyObject(*body).value(QStringLiteral("title")).toString();
        // Tags go first, then the line breaks, so breaks left behind by removed tags are cleaned
        // up too.
        if (stripsPushTitle)
            title = NSStringExtensions::removeBlankLine(NSStringExtensions::removeHtmlTags(title));
        return {QVMessage::initWithText(title, sender, time), {}, {}};
    }
    return {QVMessage::initWithText(kUnsupportedText, sender, time), {}, {}};
}

}  // namespace TLChatRows
