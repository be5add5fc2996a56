// What the rows answer: time lines, taps by kind, double taps, avatars,
// forwarding, voice playback and resending a failed own message.
#include "Controllers/Chat/TLChatViewController.h"

#include "ChatKit/QVDisplayTextViewController.h"
#include "ChatKit/QVMessageBubbleView.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LiveRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMBFile.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/AlertController.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PhotoBrowser.h"

#include <QUrl>

#include <chrono>

namespace {

// The text after its last "/" (a card address's identifier).
QString identifierAtEnd(const QString& address) { return address.mid(address.lastIndexOf(QLatin1Char('/')) + 1); }

// Cards carry web addresses; any other scheme (a native command) is not opened.
bool isWebLink(const QString& address) {
    // Both tests matter: QUrl accepts text such as "http:abc", which has the right scheme but no
    // host, so the scheme alone would let it through. The scheme is compared in lower case, so
    // "HTTPS" passes as well.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

// Tells the table which optional row callbacks this controller handles. An operation outside the
// list answers false, so a newly overridden callback needs its case here too.
bool TLChatViewController::responds(Operation operation) const {
    switch (operation) {
    case Operation::MessageDidTapped:
    case Operation::MultiMediaMessageDidSelected:
    case Operation::DidDoubleSelectedOnTextMessage:
    case Operation::DidSelectedAvatar:
    case Operation::MenuDidSelected:
        return true;
    }
    return false;
}

// --- time lines

bool TLChatViewController::shouldDisplayTimestampForRowAtIndexPath(const os::IndexPath& indexPath) {
    // The first row has no predecessor to measure against, so it gets a time line. A row past the
    // end takes the same exit, which keeps both at() calls below within range.
    const int row = indexPath.row;
    if (row == 0 || row >= messages().size())
        return true;
    // Whole seconds between this row and the one above. The division drops the fraction, so a gap
    // of 59,999 ms counts as 59 s and does not reach a limit of 60. A message dated before its
    // predecessor gives a negative or zero gap.
    const qint64 seconds =
        messages().at(row - 1)->timestamp().msecsTo(messages().at(row)->timestamp()) / 1000;  // toward zero
    return seconds >= kTimestampInterval;
}

// --- taps

void TLChatViewController::multiMediaMessageDidSelectedOnMessage(const QVMessageModelPtr& message,
                                                                 const os::IndexPath& indexPath,
                                                                 QVMessageTableViewCell* cell) {
    if (!message)
        return;
    // The kind of the tapped message decides the action; kinds without a case do nothing here.
    switch (message->messageMediaType()) {
    case QVMessageMediaTypePhoto: {
        // Each photo row of the chat becomes one browser page, so the user can swipe from the
        // tapped photo to the others.
        const QList<os::IndexPath>& photos = imageDataSource();
        QList<os::BrowserPhoto> pages;
        int start = -1;
        for (int i = 0; i < photos.size(); ++i) {
            const int row = photos.at(i).row;
            // Turns the table row into a page number. With photos in rows 2, 5 and 9, a tap on row
            // 5 gives start = 1.
            if (row == indexPath.row)
                start = i;
            // A row number past the end still adds a page, with an empty image. Skipping it would
            // shift the later pages and make start point at the wrong photo.
            pages.append(os::BrowserPhoto::withImage(row < messages().size() ? messages().at(row)->photo() : os::Image()));
        }
        // start stays -1 when the tapped row is not among the photo rows, and then no browser
        // opens.
        if (start >= 0)
            os::PhotoBrowserPresenter::current().showPhotos(this, pages, start, false);
        break;
    }
    case QVMessageMediaTypeVoice:
        // playVoice works with the row object held in messages(), not with the model passed in, so
        // the index is checked before the lookup.
        if (indexPath.row >= 0 && indexPath.row < messages().size())
            playVoice(messages().at(indexPath.row), cell);
        break;
    case QVMessageMediaTypeMultiMedia:
        openLink(message->multimediaSourceUrl());
        break;
    case QVMessageMediaTypeNotice:
        openNotice(message->noticeRedirectInfo());
        break;
    case QVMessageMediaTypeQuestion:
        // An own card whose send has not completed has no message yet.
        if (const auto stored = messageOfRow(indexPath.row))
            openThread(stored);
        break;
    default:
        break;
    }
}

// Routes a card's address: a course set page if this generation opens those, then a course or
// classroom page, and the general web page for whatever remains. Addresses that fail isWebLink end
// here without a message.
void TLChatViewController::openLink(const QString& address) {
    if (!isWebLink(address))
        return;
    const auto& routes = ExploreRoutes::installed();
    const bool first = m_generation->firstGenerationPages;
    // For an address ending in "/course/42" this is "42". Without a slash it would be the whole
    // text, and after a final slash it is empty.
    const QString id = identifierAtEnd(address);
    // When the generation does not open course sets, such an address also fails the loop below,
    // because "course/" with its slash does not match "course_set/". It then ends as a web page.
    if (m_generation->opensCourseSetLinks && address.contains(QLatin1String("/mobile/main#/course_set/"))) {
        ExploreRoutes::pushCourseSetPage(navigationController(), id);
        return;
    }
    for (const QString& kind : {QStringLiteral("course"), QStringLiteral("classroom")}) {
        if (address.contains(QStringLiteral("/mobile/main#/%1/").arg(kind))) {
            if (routes.makeThreadOrigin)
                push(routes.makeThreadOrigin(kind, id, first));
            // A recognised course or classroom address stops here even when no page maker is
            // installed; it does not fall back to the web page.
            return;
        }
    }
    WebRoutes::pushWebPage(navigationController(), address);
}

// Reacts to notices of type "live_start" alone. Missing identifiers arrive as empty strings and
// are passed on as such.
void TLChatViewController::openNotice(const QVariantMap& info) {
    if (info.value(QStringLiteral("type")).toString() != QLatin1String("live_start"))
        return;
    const QString courseId = info.value(QStringLiteral("courseId")).toString();
    const QString lessonId = info.value(QStringLiteral("lessonId")).toString();
    const auto& routes = LiveRoutes::installed();
    // The generation picks which live page is built. The two makers are separate, and if the
    // chosen one is not installed nothing opens; the other is not tried in its place.
    if (m_generation->firstGenerationPages) {
        if (routes.makeTaskLivePage)
            push(routes.makeTaskLivePage(courseId, lessonId, {}));
    } else if (routes.makeV9LessonLivePage) {
        push(routes.makeV9LessonLivePage(courseId, lessonId));
    }
}

void TLChatViewController::didDoubleSelectedOnTextMessage(const QVMessageModelPtr& message, const os::IndexPath&) {
    auto* page = new QVDisplayTextViewController();
    page->setMessage(message);
    push(page);
}

// The avatar's user comes from the stored message behind the row, not from the model passed in. A
// row without a stored message ignores the tap.
void TLChatViewController::didSelectedAvatarOnMessage(const QVMessageModelPtr&, const os::IndexPath& indexPath) {
    if (const auto stored = messageOfRow(indexPath.row))
        showChatRoomUserInfo(stored);
}

void TLChatViewController::menuDidSelectedOnMessage(const QVMessageModelPtr&, const os::IndexPath& indexPath,
                                                    QVBubbleMessageMenuSelecteType type) {
    // Forwarding is the one menu choice handled here; the others return at once.
    if (type != QVBubbleMessageMenuSelecteTypeTextTranspond)
        return;
    // Each lookup can come back empty: the row may have no stored message, and the message no
    // readable body. Both cases end before the body is used.
    const auto stored = messageOfRow(indexPath.row);
    const auto body = stored ? stored->messageBody() : nullptr;
    if (!body)
        return;
    TLMessageManager::sharedManager()->transpondMessageContent(body->body.toString(), body->type, this);
}

// --- voice

void TLChatViewController::stopCellAnimation(QVMessageTableViewCell* cell) {
    // The chain is tested link by link because callers pass the current cell without checking it,
    // and a bubble need not have a voice image.
    if (cell && cell->messageBubbleView() && cell->messageBubbleView()->animationVoiceImageView())
        cell->messageBubbleView()->animationVoiceImageView()->stopAnimating();
}

// Starts, switches or stops voice playback for a tapped row. It only hands a queue to the shared
// player; the animation and the read mark follow in didAudioPlayerBeginPlay, which also records
// the playing cell.
void TLChatViewController::playVoice(const QVMessagePtr& row, QVMessageTableViewCell* cell) {
    QVAudioPlayerHelper* player = QVAudioPlayerHelper::shareInstance();
    // The player is shared, so this controller makes itself the delegate before each use;
    // otherwise the begin and stop calls could go elsewhere.
    player->setDelegate(this);
    stopCellAnimation(m_currentSelectedCell);
    // A second tap on the playing cell means stop. Clearing the pointer lets a third tap start the
    // voice again instead of stopping once more.
    if (cell && cell == m_currentSelectedCell) {
        player->stopAudio();
        m_currentSelectedCell = nullptr;
        return;
    }
    QList<QVMessagePtr> queue;
    // A voice already heard plays alone, while an unheard one also brings the unheard ones after
    // it.
    if (row->isRead()) {
        queue.append(row);
    } else {
        const QList<QVMessagePtr>& unread = unReadMessageDatas();
        // With unread voices A, B, C and D, a tap on B queues B, C and D. mid() makes a separate
        // list, so removing entries from the unread list during playback does not disturb the
        // queue. A row missing from the unread list leaves the queue empty and nothing plays.
        const qsizetype from = unread.indexOf(row);
        if (from >= 0)
            queue = unread.mid(from);
    }
    if (!queue.isEmpty())
        player->playAudiosWithAudioMessages(queue);
}

void TLChatViewController::didAudioPlayerBeginPlay(os::MediaPlayer*, const QVMessagePtr& message) {
    // The row is looked up afresh, since the queue may reach a message whose position has changed
    // since the tap. One no longer in the table is left alone.
    const int row = rowOf(message.get());
    if (row < 0)
        return;
    // There may be no cell for this row. The steps on cells are then skipped, but the stored
    // status and the read mark are still updated.
    auto* cell = messageTableView()
                     ? qobject_cast<QVMessageTableViewCell*>(messageTableView()->cellForRowAtIndexPath(os::IndexPath::forRow(row, 0)))
                     : nullptr;
    if (cell && cell->messageBubbleView() && cell->messageBubbleView()->animationVoiceImageView())
        cell->messageBubbleView()->animationVoiceImageView()->startAnimating();
    // Assigned even when null, so the cell of the previous voice no longer counts as the playing
    // one.
    m_currentSelectedCell = cell;
    // The status test avoids a database write on each replay: the first playback stores Sent, and
    // later ones find it already set.
    if (const auto stored = messageOf(message); stored && stored->status != TLMessage::Sent) {
        stored->status = TLMessage::Sent;
        TLIMDBManager::sharedManager()->updateMessage(*stored);
    }
    // Takes the voice out of the unread list, if that list has been built, so a later tap does not
    // queue it again.
    if (m_unReadMessageDatas)
        m_unReadMessageDatas->removeAll(message);
    // From now on playVoice treats this row as heard and plays it by itself.
    message->setIsRead(true);
    if (cell && cell->messageBubbleView() && cell->messageBubbleView()->voiceUnreadDotImageView())
        cell->messageBubbleView()->voiceUnreadDotImageView()->setHidden(true);
}

void TLChatViewController::didAudioPlayerStopPlay(os::MediaPlayer*, const QVMessagePtr&) {
    if (!m_currentSelectedCell)
        return;
    stopCellAnimation(m_currentSelectedCell);
    m_currentSelectedCell = nullptr;
}

// Playback is paused and its animation stopped before the base class begins recording, so the
// chat's own sound does not run into the new voice.
void TLChatViewController::didStartRecordingVoiceAction() {
    QVAudioPlayerHelper::shareInstance()->pausePlayingAudio();
    stopCellAnimation(m_currentSelectedCell);
    QVMessageTableViewController::didStartRecordingVoiceAction();
}

// --- resending

void TLChatViewController::messageDidTappedOnMessage(const QVMessageModelPtr& message, const os::IndexPath& indexPath,
                                                     QVMessageTableViewCell* cell) {
    QVMessageTableViewController::messageDidTappedOnMessage(message, indexPath, cell);
    if (indexPath.row < 0 || indexPath.row >= messages().size())
        return;
    const QVMessagePtr row = messages().at(indexPath.row);
    // The resend question is for own messages that failed and have a stored message to send again.
    // Received rows, and rows that did not fail, stop here.
    if (!messageOf(row) || !row->isFail() || row->bubbleMessageType() == QVBubbleMessageTypeReceiving)
        return;
    os::AlertHelper::showAlertWithTitle(this, QString(), kResendQuestion, QStringLiteral("取消"), {QStringLiteral("重发")},
                                        [weak = weakSelf(), row](int index) {
                                            // Index 0 is the cancel button "取消"; "重发" follows as
                                            // index 1.
                                            if (index == 0)
                                                return;
                                            // The alert can outlive the controller, so it holds a
                                            // weak reference. The row itself is held by shared
                                            // pointer and stays valid until the answer.
                                            whileAlive(weak, [&](TLChatViewController& self) { self.resendMessage(row); })();
                                        });
}

// Moves a failed message to the end of the chat with a new time, then sends it. Photos and voices
// are uploaded first, because their body must name the new file address. The same row and stored
// objects are reused, so no second copy appears.
void TLChatViewController::resendMessage(const QVMessagePtr& row) {
    // Both lookups come before any change, because the index is needed for the removal and a
    // failed lookup must leave the lists untouched.
    const auto stored = messageOf(row);
    const int index = rowOf(row.get());
    if (!stored || index < 0)
        return;
    m_messageDatas.removeAll(stored);
    m_allMessageDatas.removeAll(stored);
    removeMessageAtIndexPath(os::IndexPath::forRow(index, 0));
    // Taking out a row shifts those behind it: after removing row 3, the old row 4 is row 3. Lists
    // built from the former order must go before they are used again.
    dropDerivedLists();
    // Seconds since 1970 with a fraction. "%f" writes six decimals, so 1700000000.25 becomes
    // "1700000000.250000".
    const double now = std::chrono::duration<double>(os::clock::wallNow().time_since_epoch()).count();
    stored->time = QString::asprintf("%f", now);
    m_messageDatas.append(stored);
    m_allMessageDatas.append(stored);
    addMessage(row);
    bindRow(row, stored);
    // The spinner must be taken down on each way out: a failed upload, a missing body and the
    // answer to the send all call dismissLoading.
    row->showLoading();

    const Weak weak = weakSelf();
    // Copied now because an upload may finish after the controller is gone; the send below then
    // needs nothing from it.
    const QString convNo = m_conversationNo;
    auto resend = [weak, row, stored, convNo] {
        TLMessageManager::sharedManager()->resendMessage(stored, convNo, [weak, row](std::optional<os::Error> error) {
            // Sets the outcome on the row: an error marks it failed, and success clears the
            // earlier mark. It runs on the main thread, directly or by dispatch, as it changes
            // what the row shows.
            const auto flag = [row, error] {
                row->setIsFail(error.has_value());
                row->dismissLoading();
            };
            if (os::isMainThread())
                flag();
            else
                os::dispatchMain(flag);
        });
    };
    const auto kind = row->messageMediaType();
    // Kinds without a media file go out at once; photo and voice wait for the upload.
    if (kind != QVMessageMediaTypePhoto && kind != QVMessageMediaTypeVoice) {
        resend();
        return;
    }
    TLMessageManager::sharedManager()->uploadMediaFileToCloud(
        row->sourcePath(), [row, stored, resend](QString address, std::optional<os::Error> error) {
            if (error) {
                // Marked failed again, so the row passes the test in messageDidTappedOnMessage and
                // can be tapped for another try.
                row->setIsFail(true);
                row->dismissLoading();
                return;
            }
            const auto body = stored->messageBody();
            if (!body) {
                row->setIsFail(true);
                row->dismissLoading();
                return;
            }
            // Worked out before setSourcePath below replaces the old path it starts from.
            const QString moved = TLChatRows::siblingPath(row->sourcePath(), address);
            if (row->messageMediaType() == QVMessageMediaTypeVoice) {
                // A voice body is itself JSON, so it is parsed and only the file address changed,
                // which keeps its other fields. If it cannot be parsed, a new record with just the
                // address takes its place. A photo body is the plain address.
                auto file = TLMBFile::modelObjectWithJsonString(body->body.toString());
                if (!file)
                    file = std::make_shared<TLMBFile>();
                file->filePath = address;
                body->body = file->jsonString();
                row->setVoicePath(moved);
            } else {
                body->body = address;
            }
            row->setSourcePath(moved);
            // The stored text must be rebuilt from the changed body before resend(), or the
            // message would go out with the old address.
            stored->msg = body->jsonString();
            resend();
        });
}
