#include "halvic/sdk/vod/ChatXMLParseOperation.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/xml/ChatReader.h"

namespace {

QString text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }

}  // namespace

ChatXMLParseOperation::ChatXMLParseOperation(QByteArray dataToParse)
    : dataToParse_(std::move(dataToParse)), elementsToParse_{QStringLiteral("richtext"), QStringLiteral("ems")}
{
}

void ChatXMLParseOperation::main()
{
    const auto parsed =
        hvkit::xml::readChats(std::string_view(dataToParse_.constData(), size_t(dataToParse_.size())));
    if (parsed.error && errorHandler_)
        errorHandler_(hvkit::xmlError(*parsed.error));
    if (cancelled_)
        return;
    VodChatList items;
    for (const auto& chat : parsed.chats)
        items.append(VodChatInfo{chat.timestamp, text(chat.senderName), chat.senderID, text(chat.richText),
                                 text(chat.text), chat.role});
    resultChatArray_ = items;
}
