// A recording's chat XML: messages, their rich text and plain text, and
// what a broken chunk keeps.
#include "halvic/sdk/kit/xml/ChatReader.h"

#include <gtest/gtest.h>

using hvkit::xml::readChats;

TEST(ChatReader, AMessageTakesItsChatsTimeAndItsSender)
{
    // The time sits on the chat element and the sender on the ems inside it, so the reader has to
    // carry the time down to the message.
    const auto r = readChats("<chat timestamp=\"12.5\"><ems sender=\"A\" senderId=\"7\" senderRole=\"1\">"
                             "<richtext>hi</richtext></ems></chat>");
    EXPECT_FALSE(r.error);
    ASSERT_EQ(r.chats.size(), 1u);
    EXPECT_FLOAT_EQ(r.chats[0].timestamp, 12.5f);
    EXPECT_EQ(r.chats[0].senderName, "A");
    EXPECT_EQ(r.chats[0].senderID, 7u);
    EXPECT_EQ(r.chats[0].role, 1u);
    EXPECT_EQ(r.chats[0].richText, "hi");
    // Rich text is not copied into the plain text; a message with nothing outside its richtext has
    // an empty text.
    EXPECT_EQ(r.chats[0].text, "");
}

TEST(ChatReader, PlainTextBeforeOrAfterTheRichTextIsTheText)
{
    struct Case {
        const char* xml;
        const char* text;
        const char* richText;
    };
    // Both texts are trimmed, and plain text has its entities decoded: "x &amp; y" becomes "x &
    // y".
    const Case cases[] = {
        {"<chat><ems sender=\"a\">  plain \n</ems></chat>", "plain", ""},
        {"<chat><ems sender=\"a\">before<richtext> rich </richtext></ems></chat>", "before", "rich"},
        {"<chat><ems sender=\"a\"><richtext>rich</richtext> after </ems></chat>", "after", "rich"},
        {"<chat><ems sender=\"a\">x &amp; y</ems></chat>", "x & y", ""},
    };
    for (const Case& c : cases) {
        const auto r = readChats(c.xml);
        ASSERT_EQ(r.chats.size(), 1u) << c.xml;
        EXPECT_EQ(r.chats[0].text, c.text) << c.xml;
        EXPECT_EQ(r.chats[0].richText, c.richText) << c.xml;
    }
}

TEST(ChatReader, AnElementInsideTheRichTextKeepsTheMessage)
{
    const auto r = readChats("<chat timestamp=\"3\"><ems sender=\"a\"><richtext>看<img src=\"e/1.gif\" alt=\"[微笑]\"/>"
                             "<span class=\"b\">好 &lt;3</span></richtext></ems>"
                             "<ems sender=\"b\">next</ems></chat>");
    EXPECT_FALSE(r.error);
    ASSERT_EQ(r.chats.size(), 2u);
    // Inner elements are written out again as markup, not copied: the self-closed img returns as
    // an opening and a closing tag. The &lt; stays escaped here, since decoding it would change
    // the markup.
    EXPECT_EQ(r.chats[0].richText, "看<img src=\"e/1.gif\" alt=\"[微笑]\"></img><span class=\"b\">好 &lt;3</span>");
    EXPECT_EQ(r.chats[1].text, "next");
}

TEST(ChatReader, ABrokenChunkKeepsTheMessagesBeforeTheError)
{
    const auto r = readChats("<chat><ems sender=\"a\">one</ems><ems sender=\"b\">two</ems><ems sender=");
    EXPECT_TRUE(r.error);
    // The chat element is never closed, yet both finished messages are there, so a message is
    // complete at the end of its own ems. The third breaks off inside its tag and is dropped.
    ASSERT_EQ(r.chats.size(), 2u);
    EXPECT_EQ(r.chats[1].senderName, "b");
    EXPECT_TRUE(readChats("").chats.empty());
}
