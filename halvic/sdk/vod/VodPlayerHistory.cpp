// The lecture's chat and question history pages from the provider's
// client API channel.
#include "halvic/sdk/vod/VodPlayer.h"

#include "halvic/sdk/kit/HalvicKitHttps.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/kit/xml/HistoryReader.h"

#include "os/foundation/Dispatch.h"

#include <QPointer>
#include <QUrl>

namespace {

// Builds one map per record, in the order the records came. With numericTime set, the value under
// "time" becomes a double: "12.5" is passed on as 12.5, and text that is not a number as 0. Other
// keys stay text, and so does "time" itself when the flag is off.
QVariantList items(const std::vector<hvkit::xml::HistoryReply::Item>& records, bool numericTime)
{
    QVariantList list;
    for (const auto& record : records) {
        QVariantMap item;
        for (const auto& [key, value] : record) {
            if (numericTime && key == "time")
                item.insert(QStringLiteral("time"), QString::fromStdString(value).toDouble());
            else
                item.insert(QString::fromStdString(key), QString::fromStdString(value));
        }
        list.append(item);
    }
    return list;
}

}  // namespace

void VodPlayer::getChatListWithPageIndex(int32_t page)
{
    // Stored before the body is built, because chatListContent() reads the page from this member.
    // It also stays behind as the page that getChatAndQalistAction() asks for later.
    chatPageIndex_ = page;
    requestEx(chatListContent());
}

void VodPlayer::getQaListWithPageIndex(int32_t page)
{
    qaPageIndex_ = page;
    requestEx(QaListContent());
}

// Takes no page of its own: both bodies use the page numbers last stored. The two requests are
// independent, so nothing here fixes which answer comes first.
void VodPlayer::getChatAndQalistAction()
{
    requestEx(chatListContent());
    requestEx(QaListContent());
}

QString VodPlayer::chatListContent() const
{
    // The download id is text and is escaped, so a quote or an ampersand in it cannot end the
    // attribute early. The other values are inserted as they are.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><chatHistory  siteid=\"%1\" confid=\"%2\" "
                          "userid=\"%3\" live=\"false\" page=\"%4\"></chatHistory>")
        .arg(playItem_.llSiteID)
        .arg(playItem_.strDownloadID.toHtmlEscaped())
        .arg(playItem_.llUserID)
        .arg(chatPageIndex_);
}

QString VodPlayer::QaListContent() const
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><qaHistory  siteid=\"%1\" confid=\"%2\" "
                          "userid=\"%3\" live=\"false\"  page=\"%4\"></qaHistory>")
        .arg(playItem_.llSiteID)
        .arg(playItem_.strDownloadID.toHtmlEscaped())
        .arg(playItem_.llUserID)
        .arg(qaPageIndex_);
}

void VodPlayer::requestEx(const QString& body)
{
    // The request goes through the kit's HTTPS layer, which answers on the
    // main thread: no thread of its own is needed to send it.
    if (playItem_.mDomain.isEmpty())
        return;
    const QUrl url(clientApiAddress(playItem_));
    // The answer comes later and the player may be gone by then; the guarded pointer then reads
    // null instead of dangling.
    QPointer<VodPlayer> self(this);
    hvkit::https::post(url, body.toUtf8(), "text/xml", [self](const hvkit::https::Reply& reply) {
        if (reply.transportError) {
            hvkit::log("requestEx", __LINE__,
                       QStringLiteral("error: %1").arg(reply.transportError->localizedDescription()));
            return;
        }
        if (!self || reply.status < 200 || reply.status > 299)
            return;
        const auto page =
            hvkit::xml::readHistoryReply(std::string_view(reply.body.constData(), size_t(reply.body.size())));
        if (!page)
            return;
        using Kind = hvkit::xml::HistoryReply::Kind;
        const QVariantList chats = items(page->chats, page->kind == Kind::Chat);
        const QVariantList qa = items(page->qa, false);
        const bool more = page->more;
        const int32_t index = page->page;
        // A chat reply is reported even when its list is empty, so the delegate still learns the
        // page index and whether more follows. In the other kind, a list is reported when it has
        // entries.
        if (page->kind == Kind::Chat) {
            self->tell(VodPlayDelegate::Method::vodRecChatList,
                       [&](VodPlayDelegate& d) { d.vodRecChatList(chats, more, index); });
            return;
        }
        if (!qa.isEmpty())
            self->tell(VodPlayDelegate::Method::vodRecQaList,
                       [&](VodPlayDelegate& d) { d.vodRecQaList(qa, more, index); });
        // Tested again because the delegate's code has just run and may have deleted the player.
        if (self && !chats.isEmpty())
            self->tell(VodPlayDelegate::Method::vodRecChatList,
                       [&](VodPlayDelegate& d) { d.vodRecChatList(chats, more, index); });
    });
}
