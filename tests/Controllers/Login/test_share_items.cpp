/*
 * Checks the plain text work behind sharing: decoding HTML entities, preparing the list of items
 * and writing the JSON card for a chat. The list goes by position: address, title, summary,
 * picture and, when there is one, an in-app address. Preparing decodes the title and the summary
 * and also strips and shortens the summary, while the address and the picture pass through. The
 * functions are static and keep to their arguments, so no window or fixture is needed.
 */
#include "Controllers/Login/TLShareItems.h"
#include "tests/support/QtText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using tltest::str;

// Decoding makes a single pass, so "&amp;amp;" gives "&amp;" and not "&". Unknown names, a missing
// semicolon and numbers that are no valid character (zero, a surrogate, one beyond Unicode) leave
// the text as it was.
TEST(ShareItemsEntities, DecodesNumericAndNamedEntities) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt;", "<b>"},
        {"&quot;摄影&quot;", "\"摄影\""},
        {"&#39;a&#x27;", "'a'"},
        {"&#25668;&#24433;", "摄影"},
        {"&#x1F600;", "\U0001F600"},
        {"a&nbsp;b", "a\u00A0b"},
        {"&unknown; stays", "&unknown; stays"},
        {"AT&T and more; text", "AT&T and more; text"},
        {"&#0; &#xD800; &#99999999;", "&#0; &#xD800; &#99999999;"},
        {"trailing &amp", "trailing &amp"},
        {"&amp;amp;", "&amp;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(TLShareItems::unescapeHtmlEntities(QString::fromUtf8(c.text))), c.expected) << c.text;
}

TEST(ShareItemsPrepared, TitleUnescapedSummaryStrippedAndCut) {
    const QString longText = QString(120, QChar(0x6587));
    const QVariantList items{QStringLiteral("http://school/course/1"), QStringLiteral("摄影 &amp; 后期"),
                             QStringLiteral("<p>基础&lt;入门&gt;</p>") + longText, QStringLiteral("http://school/c.jpg")};
    const QVariantList prepared = TLShareItems::prepared(items);
    ASSERT_EQ(prepared.size(), 4);
    EXPECT_EQ(prepared[0], items[0]);
    EXPECT_EQ(str(prepared[1].toString()), "摄影 & 后期");
    const QString summary = prepared[2].toString();
    EXPECT_EQ(summary.size(), 100);
    // Decoded first, so the decoded brackets are taken as a tag too.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("基础") + QChar(0x6587))) << str(summary.left(8));
    EXPECT_EQ(prepared[3], items[3]);
}

TEST(ShareItemsPrepared, TheSummaryIsCutAtAHundredCharactersNotHalves) {
    struct Case {
        int count;
        int kept;
    };
    const Case cases[] = {{99, 99}, {100, 100}, {101, 100}, {150, 100}};
    const QString smile = QString::fromUcs4(U"\U0001F600");  // two UTF-16 units
    for (const Case& c : cases) {
        QString summary;
        for (int i = 0; i < c.count; ++i)
            summary += smile;
        const QVariantList prepared =
            TLShareItems::prepared({QStringLiteral("a"), QStringLiteral("t"), summary, QStringLiteral("c")});
        const QString cut = prepared[2].toString();
        EXPECT_EQ(cut.toUcs4().size(), c.kept) << c.count;
        // Each smile takes two UTF-16 units, so 101 of them are cut to 100 characters, which is
        // 200 units. Counting units instead would have kept only 50.
        EXPECT_EQ(cut.size(), 2 * c.kept) << c.count;
        EXPECT_FALSE(cut.back().isHighSurrogate());
    }
}

TEST(ShareItemsPrepared, ShortListsStayAsTheyAre) {
    EXPECT_TRUE(TLShareItems::prepared({}).isEmpty());
    // The single item holds an entity on purpose: it would come back as "&" if a short list were
    // decoded too.
    const QVariantList one{QStringLiteral("&amp;")};
    EXPECT_EQ(TLShareItems::prepared(one), one);
}

TEST(ShareItemsCard, EightMembersAndTheInAppAddressWhenGiven) {
    QVariantList items{QStringLiteral("http://school/course/1"), QStringLiteral("标题"), QStringLiteral("简介"),
                       QStringLiteral("http://school/c.jpg")};
    for (bool inApp : {false, true}) {
        if (inApp)
            items.append(QStringLiteral("/mobile/course/1"));
        // The second turn uses the same list with a fifth item, which replaces the web address in
        // "url" and changes nothing else.
        const QString text = TLShareItems::chatCardJSON(items);
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));
        const QJsonObject card = QJsonDocument::fromJson(text.toUtf8()).object();
        EXPECT_EQ(card.size(), 8);
        EXPECT_EQ(str(card.value("source").toString()), "self");
        EXPECT_EQ(str(card.value("content").toString()), "简介");
        // toString() gives an empty text for a JSON number, so this also checks that the id is
        // written as a string.
        EXPECT_EQ(str(card.value("id").toString()), "0");
        EXPECT_EQ(str(card.value("title").toString()), "标题");
        EXPECT_EQ(str(card.value("image").toString()), "http://school/c.jpg");
        EXPECT_EQ(str(card.value("fromType").toString()), "share.course");
        EXPECT_EQ(str(card.value("type").toString()), "share.redirect");
        EXPECT_EQ(str(card.value("url").toString()), inApp ? "/mobile/course/1" : "http://school/course/1");
    }
}

}  // namespace
