// Question and topic cards: the page that posts the thread, and the thread
// page a card opens.
#include "Controllers/Chat/TLChatViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/ThreadRoutes.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "os/foundation/Clock.h"
#include "os/ui/NavigationController.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

void TLChatViewController::openAskQuestion(int type) {
    const auto& make = ThreadRoutes::installed().makeAskQuestion;
    if (!m_chatRoom || !make)
        return;
    // Classroom rooms give 0, and rooms of another type, courses among them, give 1.
    const int source = m_chatRoom->type == QLatin1String("classroom") ? 0 : 1;
    os::ViewController* ask =
        make(m_chatRoom->chatRoomIdentifier, source, type, [weak = weakSelf(), type](const QVariantMap& thread) {
            // The page reports the posted thread later, perhaps after this chat has closed, so the
            // card is sent only if the controller still exists.
            whileAlive(weak, [&](TLChatViewController& self) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    os::clock::wallNow().time_since_epoch());
                self.sendQuestionWithParmars(thread, type, self.messageSender(),
                                             QDateTime::fromMSecsSinceEpoch(now.count()));
            })();
        });
    // The maker may return no page, and then nothing is presented.
    if (ask)
        presentViewController(new os::NavigationController(ask), true);
}

void TLChatViewController::openThread(const std::shared_ptr<TLMessage>& message) {
    const auto body = message->messageBody();
    // A missing body, one that is not text or invalid JSON all end as an empty object, so the
    // fields below read as empty strings.
    const QJsonObject card =
        QJsonDocument::fromJson((body && body->body.isString() ? body->body.toString() : QString()).toUtf8()).object();
    const QJsonValue threadValue = card.value(QStringLiteral("threadId"));
    // The identifier may come as a number or as text. Format 'f' with no decimals keeps 12345678
    // as "12345678"; the default format would give "1.23457e+07".
    const QString threadId =
        threadValue.isDouble() ? QString::number(threadValue.toDouble(), 'f', 0) : threadValue.toString();
    const QString roomId = m_chatRoom ? m_chatRoom->chatRoomIdentifier : QString();
    // The card's own "fromType" tells which thread list it belongs to (its
    // group's kind).
    const QString fromType = card.value(QStringLiteral("fromType")).toString() == QLatin1String("course")
                                 ? QStringLiteral("course")
                                 : QStringLiteral("classroom");
    TLHUDView::showLoading();
    ThreadRoutes::requestThreadPageOf(fromType, roomId, threadId,
                                      m_generation->firstGenerationPages,
                                      [weak = weakSelf()](os::ViewController* page) {
                                          // Dismissed outside the alive check, so the loading view
                                          // also goes away when the chat was closed while waiting.
                                          TLHUDView::dismiss();
                                          whileAlive(weak, [&](TLChatViewController& self) { self.push(page); })();
                                      });
}
