/*
 * Tests the string helpers: stripping line breaks and tags, finding images in HTML, escaping and
 * joining addresses, counting, checking and measuring text, and striking a price through. Most
 * tests run a table of inputs and expected texts through one function. The rows hold UTF-8 and are
 * converted to QString on both sides, so Chinese text compares correctly, and a failing row prints
 * its input.
 */
#include "Helpers/NSString+Extensions.h"

#include "os/ui/Font.h"

#include <gtest/gtest.h>

namespace {

using namespace NSStringExtensions;

struct TextCase {
    const char* input;
    const char* expected;
};

// The lines are joined with nothing between them: "a\r\nb" becomes "ab", so words on either side
// of a break run together.
TEST(StringExtensions, RemoveBlankLineDropsEveryLineBreak) {
    const TextCase cases[] = {
        {"a\r\nb\n\nc\r", "abc"},
        {"\n\n", ""},
        {"no breaks", "no breaks"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeBlankLine(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

// A tag is the shortest run from < to > within one line. In "1 < 2 and 3 > 2" that run is "< 2 and
// 3 >", which leaves both spaces around it. A tag broken over two lines stays, while its closing
// tag goes.
TEST(StringExtensions, RemoveHtmlTagsTakesTheShortestTagsOnOneLine) {
    const TextCase cases[] = {
        {"<p>word</p><br/>", "word"},
        {"<P CLASS=\"x\">课程</P>", "课程"},
        {"<a\nhref=\"x\">link</a>", "<a\nhref=\"x\">link"},
        {"1 < 2 and 3 > 2", "1  2"},
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeHtmlTags(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(StringExtensions, ImageUrlsInHtmlInOrder) {
    const QString html = QStringLiteral(
        "<p>a<img src=\"http://x/1.png\" width=\"3\"></p><IMG alt=\"b\" src=\"http://x/2.jpg\"/>"
        "<img SRC=\"http://x/3.gif\">");
    // The third image is missing here but present in the list of whole tags below: the tag name
    // matches in either case, the src attribute only in lower case.
    EXPECT_EQ(imageURLsInHtmlTag(html, false), (QStringList{"http://x/1.png", "http://x/2.jpg"}));
    EXPECT_EQ(imageURLsInHtmlTag(html, true),
              (QStringList{"<img src=\"http://x/1.png\" width=\"3\">", "<IMG alt=\"b\" src=\"http://x/2.jpg\"/>",
                           "<img SRC=\"http://x/3.gif\">"}));
    EXPECT_TRUE(imageURLsInHtmlTag(QStringLiteral("<p>none</p>"), false).isEmpty());
}

TEST(StringExtensions, PercentEscapesReservedAndUnsafeCharacters) {
    EXPECT_EQ(encodeToPercentEscapeString(QStringLiteral("a b!*'();:@&=+$,/?%#[]-._~")),
              QStringLiteral("a%20b%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D-._~"));
    // Escaping works on UTF-8 bytes, so this one character becomes three escapes.
    EXPECT_EQ(encodeToPercentEscapeString(QStringLiteral("课")), QStringLiteral("%E8%AF%BE"));
}

TEST(StringExtensions, JoiningAPathKeepsTheAddressPathAndPortAndDropsTheQuery) {
    const struct {
        const char* address;
        const char* path;
        const char* expected;
    } cases[] = {
        {"http://school.example:8080/base/?a=1#top", "/mobile/main#/abc",
         "http://school.example:8080/base/mobile/main#/abc"},
        {"http://127.0.0.1:18080", "/mobile/main#/course/6", "http://127.0.0.1:18080/mobile/main#/course/6"},
        {"http://school.example:80/base", "x", "http://school.example:80/base/x"},
        {"https://school.example", "mobile//main/", "https://school.example/mobile/main"},
        {"http://school.example/a%20b", "c", "http://school.example/a b/c"},
    };
    // In the first row "?a=1#top" is dropped and the two slashes at the joint become one, while
    // the # inside the appended path stays unescaped. Doubled and trailing slashes of the path go,
    // an explicit port 80 stays, and "%20" comes out as a plain space.
    for (const auto& c : cases) {
        EXPECT_EQ(URLStringByAppendingPathString(QString::fromUtf8(c.address), QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.expected))
            << c.address;
    }
}

TEST(StringExtensions, RealStringLengthCountsNonZeroUtf16Bytes) {
    EXPECT_EQ(realStringLength(QString()), 0);
    // Six bytes in UTF-16, three of them zero, so ASCII counts one per character. Both bytes of
    // each Chinese character below are non-zero, so those count two.
    EXPECT_EQ(realStringLength(QStringLiteral("abc")), 3);
    EXPECT_EQ(realStringLength(QStringLiteral("课程")), 4);
    EXPECT_EQ(realStringLength(QString(QChar(0x4E00))), 1);  // low byte zero
}

TEST(StringExtensions, MobileAndEmailChecksMatchWholeTexts) {
    const struct {
        const char* text;
        bool mobile;
        bool email;
    } cases[] = {
        {"13812345678", true, false},  {"12812345678", false, false}, {"1381234567", false, false},
        {"147123456789", false, false}, {"17012345678", true, false},  {"a.b+c@school.example.com", false, true},
        {"a@b.c", false, false},        {"x a@b.com", false, false},   {"", false, false},
    };
    // A mobile number has eleven digits and an accepted prefix: 138 and 170 pass, 128 does not,
    // and ten or twelve digits fail. An address with a one-letter ending or with text before it is
    // refused.
    for (const auto& c : cases) {
        EXPECT_EQ(isMobileNumber(QString::fromUtf8(c.text)), c.mobile) << c.text;
        EXPECT_EQ(isEmailAddress(QString::fromUtf8(c.text)), c.email) << c.text;
    }
}

TEST(StringExtensions, TextSizeWrapsWithinTheWidth) {
    const QFont font = os::systemFont(15);
    // Empty text measures zero in both directions, not the height of one line.
    EXPECT_EQ(getSizeWithFont(QString(), font, {200, 1000}), QSizeF(0, 0));
    const QSizeF oneLine = getSizeWithFont(QStringLiteral("课程"), font, {200, 1000});
    const QString longText = QStringLiteral("这是一段很长的课程介绍文字，需要在窄的宽度里换成好几行来显示。");
    const QSizeF wrapped = getSizeWithFont(longText, font, {100, 1000});
    EXPECT_GT(oneLine.height(), 0);
    EXPECT_LE(wrapped.width(), 100);
    // Only a lower bound is asked for, as the exact number of lines depends on the font.
    EXPECT_GE(wrapped.height(), 3 * oneLine.height());
    // The height is cut to the box even when the text needs more lines.
    EXPECT_LE(getSizeWithFont(longText, font, {100, 20}).height(), 20);
}

}  // namespace

#include "os/ui/AttributedString.h"

namespace {

TEST(StringExtensions, StruckThroughPriceCoversTheWholeText) {
    const os::AttributedString price = NSStringExtensions::underlineTextColor(QStringLiteral("¥99.00"), QColor(113, 119, 125));
    os::TextRange range;
    const os::TextAttributes attributes = price.attributesAt(0, &range);
    EXPECT_EQ(price.string(), QStringLiteral("¥99.00"));
    // The run found at index 0 spans all six characters, so no part of the price is left without
    // the line.
    EXPECT_EQ(range, (os::TextRange{0, 6}));
    EXPECT_EQ(attributes.strikethroughStyle, os::UnderlineStyle::Single);
    EXPECT_EQ(attributes.strikethroughColor, QColor(113, 119, 125));
}

}  // namespace
