// Sending: texts, voice messages, pictures and question or topic cards,
// each shown at once as its own row, and the cover over the input bar
// while the school has IM switched off.
#include "Controllers/Chat/TLChatViewController.h"

#include "os/net/MediaDownload.h"
#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLCloudUpload.h"
#include "TolvaneIM/TLMBFile.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/camera/CameraCapture.h"
#include "os/camera/CameraShotsController.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/NavigationController.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Goes through the system's wall clock and cuts the time down to whole milliseconds.
QDateTime wallDateTimeNow() {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch()).count());
}

// Encodes in memory so that resetSizeOfImageData() can check the size before anything is written
// to a file.
QByteArray jpegOf(const QImage& image, int quality) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return data;
}

}  // namespace

// The room comes first when both are set. With neither, the target is empty.
TLMessageTarget TLChatViewController::sendTarget() const {
    if (m_chatRoom)
        return m_chatRoom;
    if (m_user)
        return m_user;
    return {};
}

// Gives a new row the look of an own message and hands the same row back. Being marked as read
// keeps an own voice message out of unReadMessageDatas().
QVMessagePtr TLChatViewController::makeEcho(QVMessagePtr echo) {
    echo->setAvatar(os::Image::named(QStringLiteral("AvatarIcon")));
    const auto& own = TLConfig::sharedConfig()->userData();
    echo->setAvatarUrl(own ? own->mediumAvatar.toString() : QString());
    echo->setBubbleMessageType(QVBubbleMessageTypeSending);
    echo->setIsRead(true);
    return echo;
}

// The entry marks the row as still sending, so a full load keeps it. It is made before the send
// starts, with no message yet; keepPendingMessage() fills that in and sendCompleted() takes the
// entry out.
void TLChatViewController::addEcho(const QVMessagePtr& echo) {
    m_pendingEchoes.insert(echo.get(), nullptr);
    addMessage(echo);
}

// Sends within m_conversationNo. The callback may already have run when the message is returned,
// so the caller passes the result through keepPendingMessage().
std::shared_ptr<TLMessage> TLChatViewController::sendMessageByType(
    const QString& type, const QString& content, const TLMessageTarget& toData, std::optional<os::Error> uploadState,
    std::function<void(std::shared_ptr<TLMessage>, std::optional<os::Error>)> callback) {
    return TLMessageManager::sharedManager()->sendMessageType(type, content, toData, m_conversationNo, std::move(uploadState),
                                                       std::move(callback));
}

// The end of each send, good or failed. The row stops being pending, and only now does its message
// enter the lists and get bound, so a later full load replaces the row by the stored message.
// Without a message the row stays unbound. With touchesFlags false the failure and loading signs
// are left to the caller.
void TLChatViewController::sendCompleted(const QVMessagePtr& echo, const std::shared_ptr<TLMessage>& message,
                                         const std::optional<os::Error>& error, bool touchesFlags) {
    m_pendingEchoes.remove(echo.get());
    if (message) {
        m_messageDatas.append(message);
        m_allMessageDatas.append(message);
        bindRow(echo, message);
    }
    if (!touchesFlags)
        return;
    echo->setIsFail(error.has_value());
    echo->dismissLoading();
}

// The manager's completion may come within the send call (a socket that
// refuses at once) or later; either way it acts on the main thread.
static std::function<void(std::shared_ptr<TLMessage>, std::optional<os::Error>)> onMainCompletion(
    std::function<void(std::shared_ptr<TLMessage>, std::optional<os::Error>)> block) {
    return [block = std::move(block)](std::shared_ptr<TLMessage> message, std::optional<os::Error> error) {
        // On the main thread the block runs straight away, possibly before the send call has
        // returned. From elsewhere it is queued with its own copies of message and error.
        if (os::isMainThread())
            block(std::move(message), std::move(error));
        else
            os::dispatchMain([block, message, error] { block(message, error); });
    };
}

void TLChatViewController::didSendText(const QString& text, const QString& sender, const QDateTime& date) {
    QVMessagePtr echo = makeEcho(QVMessage::initWithText(text, sender, date));
    addEcho(echo);
    echo->showLoading();
    // The input empties at once, before the IM service answers.
    finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeSending);
    // The send is an argument, so it runs to its end before keepPendingMessage() starts. By then
    // the completion may already have taken the echo out of the pending rows.
    keepPendingMessage(echo, sendMessageByType(QStringLiteral("text"), text, sendTarget(), std::nullopt,
                      onMainCompletion([weak = weakSelf(), echo](auto message, auto error) {
                          whileAlive(weak, [&](TLChatViewController& self) { self.sendCompleted(echo, message, error); })();
                      })));
}

// Sends a message whose body needs the address of an uploaded file, in three steps: reserve the
// message, upload the file, complete the message. bodyOf is called twice, first with the local
// path for the reserved message and then with the address.
void TLChatViewController::uploadAndSend(const QVMessagePtr& echo, const QString& path,
                                         std::function<QString(const QString& address)> bodyOf, const QString& type) {
    TLMessageManager* manager = TLMessageManager::sharedManager();
    // The message takes its place now, as its row does: the sends of the
    // conversation go out in this order whichever upload ends first.
    const std::shared_ptr<TLMessage> message = manager->reserveMessageType(
        type, bodyOf(path), sendTarget(), m_conversationNo,
        onMainCompletion([weak = weakSelf(), echo](auto sent, auto sendError) {
            whileAlive(weak, [&](TLChatViewController& self) { self.sendCompleted(echo, sent, sendError); })();
        }));
    // Stored before the upload starts, so a full load during a long upload can match the echo to
    // its stored message.
    keepPendingMessage(echo, message);
    manager->uploadMediaFileToCloud(
        path, [weak = weakSelf(), echo, bodyOf = std::move(bodyOf), message](QString address,
                                                                             std::optional<os::Error> error) {
            // The upload moved the file to the address's name.
            if (!error && !address.isEmpty()) {
                // The row must follow the moved file, or it would point at a name that is gone. A
                // voice row keeps a second path for playing, so both are changed.
                const QString moved = TLChatRows::siblingPath(echo->sourcePath(), address);
                if (echo->messageMediaType() == QVMessageMediaTypeVoice)
                    echo->setVoicePath(moved);
                echo->setSourcePath(moved);
            }
            // The manager is asked for again here, since the one that reserved the message may
            // have been replaced during the upload. On success the reserved completion ends the
            // row later.
            if (TLMessageManager::sharedManager()->completeMessage(message, bodyOf(address), error))
                return;
            // Its manager went (a reset) before the upload ended: nothing will send it.
            whileAlive(weak, [&](TLChatViewController& self) {
                // An error of the upload itself is passed on. If the upload went well, a cancelled
                // error stands in, so that the row is still marked as failed.
                self.sendCompleted(echo, message,
                                   error ? error : std::optional<os::Error>(os::Error(
                                                       TLCloudUpload::kErrorDomain, TLCloudUpload::kCancelled)));
            })();
        });
}

void TLChatViewController::didSendVoice(const QString& voicePath, const QString& voiceDuration, const QString& sender,
                                        const QDateTime& date) {
    os::UsageStatistics::current().event(QStringLiteral("chatWindow_voiceButton"));
    QVMessagePtr echo = makeEcho(QVMessage::initWithVoicePath(voicePath, QString(), voiceDuration, sender, date));
    // uploadAndSend() works out the moved file's path from the source path, so it has to be set
    // before the upload.
    echo->setSourcePath(voicePath);
    addEcho(echo);
    echo->showLoading();
    // Single precision, truncated: 3.999 s gives 3999 ms.
    const long milliseconds = static_cast<long>(voiceDuration.toFloat() * 1000.0f);
    uploadAndSend(
        echo, voicePath,
        [milliseconds](const QString& address) {
            TLMBFile file;
            file.filePath = address;
            file.audioDuration = QString::number(milliseconds);
            return file.jsonString();
        },
        QStringLiteral("audio"));
    finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeSending);
}

// Fits the longer side into kPictureSide, keeps the proportions and never enlarges. A picture
// twice that wide and just that high gets scale 0.5, so its height is halved as well. A square one
// is handled by the first branch.
QByteArray TLChatViewController::resetSizeOfImageData(const QImage& image, qint64 maxKiB) {
    const double w = image.width();
    const double h = image.height();
    double scale = 1.0;
    if (w > kPictureSide && w >= h)
        scale = kPictureSide / w;
    else if (h > kPictureSide && h > w)
        scale = kPictureSide / h;
    const QImage reduced = scale == 1.0 ? image
                                        : image.scaled(qRound(w * scale), qRound(h * scale), Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    const QByteArray best = jpegOf(reduced, 100);
    // The division drops the remainder: with a limit of 300, a JPEG of 308223 bytes counts as 300
    // KiB and passes, while 308224 counts as 301 and is encoded again at quality 50. That second
    // result is returned whatever its size.
    if (best.size() / 1024 > maxKiB)
        return jpegOf(reduced, 50);
    return best;
}

QString TLChatViewController::nextPicturePath() {
    const QString stamp = wallDateTimeNow().toString(kPictureNameFormat);
    const QDir folder(os::net::mediaFolderPath(os::net::MediaFolder::Image));
    // Pictures of one loop come within a millisecond: each gets its own name.
    int suffix = stamp == m_lastPictureName ? m_lastPictureSuffix + 1 : 0;
    QString path;
    for (;; ++suffix) {
        const QString name = suffix == 0 ? stamp : QStringLiteral("%1-%2").arg(stamp).arg(suffix);
        path = folder.filePath(name + QStringLiteral(".jpg"));
        if (!QFileInfo::exists(path))
            break;
    }
    m_lastPictureName = stamp;
    m_lastPictureSuffix = suffix;
    return path;
}

void TLChatViewController::didSendPhoto(const os::Image& photo, const QString& sender, const QDateTime& date) {
    const QString path = nextPicturePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A QSaveFile writes to a temporary file and puts it in place on commit, so the path never
    // holds a half-written picture.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(resetSizeOfImageData(photo.pixels(), kPictureKiB));
        file.commit();
    }
    QVMessagePtr echo = makeEcho(QVMessage::initWithPhoto(photo, QString(), QString(), sender, date));
    echo->setSourcePath(path);
    // The echo is not in the rows yet, so the present count is the number it will get: with 5 rows
    // shown, 5. If there is no list, imageDataSource() builds it after the echo was added, which
    // avoids a double entry.
    if (m_imageDataSource)
        m_imageDataSource->append(os::IndexPath::forRow(static_cast<int>(messages().size()), 0));
    addEcho(echo);
    imageDataSource();
    echo->showLoading();
    // A picture's message body is the bare address, without any JSON around it.
    uploadAndSend(
        echo, path, [](const QString& address) { return address; }, QStringLiteral("image"));
    finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeReceiving);
}

void TLChatViewController::didSelecteShareMenuItem(const QVShareMenuItem&, int index) {
    if (index == 0) {
        os::UsageStatistics::current().event(QStringLiteral("chatWindow_PlusButton_picture"));
        auto* sheet = new os::AlertController(QString(), QString(), os::AlertController::Style::ActionSheet);
        sheet->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        // The actions hold the controller weakly, so a sheet that outlives the chat does nothing
        // when tapped.
        Weak weak = weakSelf();
        sheet->addAction({QStringLiteral("拍摄"), os::AlertAction::Style::Default,
                          [weak](const os::AlertAction&) {
                              whileAlive(weak, [](TLChatViewController& self) { self.pickPictures(true); })();
                          }});
        sheet->addAction({QStringLiteral("从相册选择"), os::AlertAction::Style::Default,
                          [weak](const os::AlertAction&) {
                              whileAlive(weak, [](TLChatViewController& self) { self.pickPictures(false); })();
                          }});
        presentViewController(sheet, true);
        return;
    }
    // The entries after the picture one need a room; in a chat with a single user they do nothing.
    if ((index != 1 && index != 2) || !m_chatRoom)
        return;
    openAskQuestion(index == 1 ? 0 : 1);
}

void TLChatViewController::sendQuestionWithParmars(const QVariantMap& params, int type, const QString& sender,
                                                   const QDateTime& date) {
    const QString title = params.value(QStringLiteral("title")).toString();
    const QString content = params.value(QStringLiteral("content")).toString();
    QVMessagePtr echo = makeEcho(QVMessage::initWithQuestionTitle(title, content, type, sender, date));
    addEcho(echo);
    if (!m_chatRoom)
        return;
    // The card's data travel as JSON in the message text. The thread id keeps its kind, so a
    // number stays a number and a missing one becomes null. For a room of type "course" with
    // identifier 12, the url ends in /mobile/main#/course/12.
    const QJsonObject card{
        {QStringLiteral("source"), QStringLiteral("self")},
        {QStringLiteral("content"), content},
        {QStringLiteral("id"), QStringLiteral("0")},
        {QStringLiteral("title"), title},
        {QStringLiteral("fromType"), m_chatRoom->type},
        {QStringLiteral("type"), type == 0 ? QStringLiteral("question") : QStringLiteral("topic")},
        {QStringLiteral("threadId"), QJsonValue::fromVariant(params.value(QStringLiteral("threadId")))},
        {QStringLiteral("url"), QStringLiteral("%1/mobile/main#/%2/%3")
                                    .arg(TLConfig::sharedConfig()->apiBaseURLString(), m_chatRoom->type,
                                         m_chatRoom->chatRoomIdentifier)},
        {QStringLiteral("image"), m_chatRoom->picture},
    };
    const QString text = QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact));
    keepPendingMessage(echo, sendMessageByType(QStringLiteral("multi"), text, m_chatRoom, std::nullopt,
                      onMainCompletion([weak = weakSelf(), echo](auto message, auto error) {
                          // A card's failure shows its sign like any other send.
                          whileAlive(weak, [&](TLChatViewController& self) {
                              // False because a card never shows the loading sign, so there is
                              // none to take away; the failure flag is set separately below.
                              self.sendCompleted(echo, message, error, false);
                              echo->setIsFail(error.has_value());
                          })();
                      })));
}

void TLChatViewController::keepPendingMessage(const QVMessagePtr& echo, const std::shared_ptr<TLMessage>& message) {
    // Not when the send completed within the call.
    if (m_pendingEchoes.contains(echo.get()))
        m_pendingEchoes.insert(echo.get(), message);
}

void TLChatViewController::checkIM() {
    if (TLConfig::sharedConfig()->IMEnabled() || !messageInputView())
        return;
    QVMessageInputView* bar = messageInputView();
    // The cover is a child of the bar, so the bar has to take touches for a tap to reach it. The
    // cover is transparent and has the size of the bar at this moment.
    bar->setUserInteractionEnabled(true);
    auto* cover = new os::Button(os::ButtonType::Custom, bar->bounds());
    cover->setBackgroundColor(Qt::transparent);
    cover->addTarget([this](os::Control&) { showInfoMessage(); }, os::ControlEventTouchUpInside);
    bar->addSubview(cover);
    m_imOffCover = cover;
}

void TLChatViewController::showInfoMessage() { TLHUDView::sharedInstance()->showText(kIMOffText); }

namespace {

// The library's choice of several pictures: each full-size picture is sent
// in the order chosen, then the picker goes.
class PictureChoice : public os::ImagePickerDelegate {
public:
    explicit PictureChoice(std::function<void(const QList<os::Image>&)> send) : m_send(std::move(send)) {}
    // A single choice takes the same way as several, as a list of one.
    void imagePickerDidFinishPicking(os::ImagePicker* picker, const os::PickedMedia& media) override {
        imagePickerDidFinishPickingMultiple(picker, {media});
    }
    void imagePickerDidFinishPickingMultiple(os::ImagePicker* picker, const QList<os::PickedMedia>& media) override {
        QList<os::Image> pictures;
        for (const auto& one : media)
            if (!one.originalImage.isNull())
                pictures.append(one.originalImage);
        // The dismissal is asked for before the sending starts, so the rows are added to the chat
        // while the picker is on its way out.
        picker->dismissViewControllerAnimated(true);
        m_send(pictures);
    }

private:
    std::function<void(const QList<os::Image>&)> m_send;
};

}  // namespace

void TLChatViewController::pickPictures(bool camera) {
    const Weak weak = weakSelf();
    // Shared by camera and library. Each picture becomes a message of its own with its own time,
    // and nothing is sent if the chat has gone by then.
    auto send = [weak](const QList<os::Image>& pictures) {
        whileAlive(weak, [&](TLChatViewController& self) {
            for (const os::Image& picture : pictures)
                self.didSendPhoto(picture, self.messageSender(), wallDateTimeNow());
        })();
    };
    if (camera) {
        auto* shots = new os::CameraShotsController(os::CameraShotsController::kDefaultMaximumShots);
        shots->setFinishedBlock([send](os::CameraShotsController* screen, const QList<QImage>& taken) {
            QList<os::Image> pictures;
            for (const QImage& shot : taken)
                pictures.append(os::Image(shot));
            screen->dismissViewControllerAnimated(true);
            send(pictures);
        });
        presentViewController(shots, true);
        return;
    }
    auto* picker = new os::ImagePicker();
    picker->setSourceType(os::ImagePickerSourceType::SavedPhotosAlbum);
    picker->setMaximumSelectionCount(os::ImagePicker::kMaximumSelectionLimit);
    // The picker is given a bare pointer, so this member keeps the delegate alive. The delegate
    // reaches the controller only through a weak reference, so the two do not hold each other.
    m_pictureChoice = std::make_shared<PictureChoice>(send);
    picker->setDelegate(m_pictureChoice.get());
    presentViewController(picker, true);
}
