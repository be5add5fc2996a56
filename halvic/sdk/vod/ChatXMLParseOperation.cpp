/*
 * Turns one chunk of chat XML bytes into a list of chat items through the kit's reader, reporting
 * a parse error on the way without dropping what was read.
 */
#include "halvic/sdk/vod/ChatXMLParseOperation.h"

#include "halvic/sdk/kit/BackgroundParse.h"
#include "halvic/sdk/kit/xml/ChatReader.h"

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
    // A cancel takes effect only here, after the parse, and leaves the result list empty.
    if (cancelled_)
        return;
    VodChatList items;
    for (const auto& chat : parsed.chats)
        items.append(VodChatInfo{chat.timestamp, QString::fromStdString(chat.senderName), chat.senderID,
                                 QString::fromStdString(chat.richText), QString::fromStdString(chat.text), chat.role});
    resultChatArray_ = items;
}
