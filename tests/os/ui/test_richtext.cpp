#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/RichText.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace os;

TEST(RichTextHTML, DefaultsFillWhatTheHTMLLeavesOpen) {
    RichTextOptions options;
    options.defaultFontSize = 13;
    options.defaultTextColor = QColor(113, 119, 125);
    const AttributedString s = attributedStringFromHTML(
        "<p>plain <b>bold</b> <span style=\"color:#ff0000; font-size:20px\">red</span></p><p>next</p>", options);
    EXPECT_EQ(s.string(), QStringLiteral("plain bold red\nnext"));
    const TextAttributes plain = s.attributesAt(0);
    EXPECT_EQ(pointSize(*plain.font), 13);
    EXPECT_EQ(*plain.foregroundColor, QColor(113, 119, 125));
    const TextAttributes bold = s.attributesAt(s.string().indexOf(QStringLiteral("bold")));
    EXPECT_GE(bold.font->weight(), QFont::Bold);
    const TextAttributes red = s.attributesAt(s.string().indexOf(QStringLiteral("red")));
    EXPECT_EQ(*red.foregroundColor, QColor(255, 0, 0));
    EXPECT_EQ(pointSize(*red.font), 20);
}

TEST(RichTextHTML, ImagesBecomeAttachmentsWithAddressAndSize) {
    RichTextOptions options;
    options.maxImageWidth = 100;
    options.baseURL = QUrl(QStringLiteral("http://127.0.0.1:1/course/"));
    const AttributedString s = attributedStringFromHTML(
        "<p>a<img src=\"pic.png\" width=\"200\" height=\"50\">b<img src=\"http://127.0.0.1:1/x.jpg\"></p>", options);
    const auto attachments = s.attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]->contentURL, QUrl(QStringLiteral("http://127.0.0.1:1/course/pic.png")));
    EXPECT_EQ(attachments[0]->displaySize, (Size{100, 25}));
    EXPECT_EQ(attachments[0]->attributes.value(QStringLiteral("width")).toDouble(), 200);
    EXPECT_EQ(attachments[1]->contentURL, QUrl(QStringLiteral("http://127.0.0.1:1/x.jpg")));
    EXPECT_EQ(attachments[1]->displaySize, (Size{}));
    EXPECT_EQ(s.string().size(), 4);
}

TEST(RichTextHTML, ListsAndBreaksKeepTheirLines) {
    const AttributedString s = attributedStringFromHTML("<ul><li>one</li><li>two</li></ul><p>x<br>y</p>");
    EXPECT_EQ(s.string(), QStringLiteral("\u2022 one\n\u2022 two\nx\ny"));
}

TEST(RichTextViewLayout, AsksForAttachmentViewsAndRelaysOut) {
    auto attachment = std::make_shared<TextAttachment>();
    attachment->displaySize = {40, 30};
    AttributedString text(QStringLiteral("before "));
    text.append(AttributedString::withAttachment(attachment));
    text.append(QStringLiteral(" after"));

    RichTextView view(Rect(0, 0, 300, 100));
    int asked = 0;
    view.viewForAttachment = [&](RichTextView&, const std::shared_ptr<TextAttachment>& a, const Rect& frame) -> View* {
        ++asked;
        EXPECT_EQ(a, attachment);
        return new View(frame);
    };
    view.setAttributedString(text);
    view.layoutIfNeeded();
    ASSERT_EQ(view.attachmentViews().size(), 1u);
    EXPECT_EQ(view.attachmentViews()[0]->frame().size, (Size{40, 30}));
    const double shortHeight = view.suggestedFrameSizeToFitEntireStringConstrainedToWidth(300).height;

    attachment->displaySize = {200, 120};
    view.relayoutText();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view.attachmentViews()[0]->frame().size, (Size{200, 120}));
    EXPECT_GT(view.suggestedFrameSizeToFitEntireStringConstrainedToWidth(300).height, shortHeight + 80);
}

class RichTextLazyImage : public tltest::DataRootTest {
protected:
    void SetUp() override { ImageCache::resetShared(); }
    void TearDown() override { ImageCache::resetShared(); }
};

TEST_F(RichTextLazyImage, ReportsTheLoadedImageSize) {
    tltest::DemoServer server;
    QImage picture(60, 30, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    server.setReply("GET", "/pic.png", 200, png.toStdString(), "image/png");

    LazyImageView view(Rect(0, 0, 10, 10));
    std::optional<Size> reported;
    view.onImageSizeKnown = [&](LazyImageView& v, Size size) {
        EXPECT_EQ(&v, &view);
        reported = size;
    };
    view.setUrl(server.url(QStringLiteral("pic.png")));
    EXPECT_EQ(view.url(), server.url(QStringLiteral("pic.png")));
    ASSERT_TRUE(tltest::waitUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, (Size{60, 30}));
    EXPECT_EQ(view.image().size(), (Size{60, 30}));
}
