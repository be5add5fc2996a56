/*
 * Checks the path from HTML to text on screen. attributedStringFromHTML turns markup and options
 * into an AttributedString, where each image is a shared TextAttachment, and RichTextView lays
 * that string out, reports heights, asks for attachment views and has the web and resource images
 * loaded. LazyImageView is tested for loading a single image. Loading is asynchronous, so those
 * tests set their callbacks first, start the load and then run the event loop until a result
 * shows. They also share one ImageCache, which their fixture resets around each test.
 */
#include "os/ui/Font.h"
#include "os/ui/ImageCache.h"
#include "os/ui/RichText.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDataRoot.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace os;
using tltest::pngOf;

// Paragraphs are joined by one newline with none at the end, hence "red\nnext". Runs are looked up
// by searching for their word, so the checks don't depend on counted offsets. The plain run takes
// 13 points and the grey from the options, while the span's own colour and 20px win over both.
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

// A limit of 100 halves the 200 by 50 picture to 100 by 25, keeping its shape. The relative
// address is resolved against baseURL, while the absolute one stays as written. A picture whose
// tag gives no size has an empty displaySize at this stage.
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
    // The attributes keep the HTML's own 200 although displaySize was scaled, so the original
    // width isn't lost.
    EXPECT_EQ(attachments[0]->attributes.value(QStringLiteral("width")).toDouble(), 200);
    EXPECT_EQ(attachments[1]->contentURL, QUrl(QStringLiteral("http://127.0.0.1:1/x.jpg")));
    EXPECT_EQ(attachments[1]->displaySize, (Size{}));
    // Each attachment takes one character of the string: "a", picture, "b", picture make 4.
    // Offsets into the text therefore count pictures too.
    EXPECT_EQ(s.string().size(), 4);
}

// A list item becomes a line starting with a bullet and a space. A br ends a line just as a block
// boundary does, and the last line gets no newline.
TEST(RichTextHTML, ListsAndBreaksKeepTheirLines) {
    const AttributedString s = attributedStringFromHTML("<ul><li>one</li><li>two</li></ul><p>x<br>y</p>");
    EXPECT_EQ(s.string(), QStringLiteral("\u2022 one\n\u2022 two\nx\ny"));
}

TEST(RichTextViewLayout, AsksForAttachmentViewsAndRelaysOut) {
    auto attachment = std::make_shared<TextAttachment>();
    // The size is set before layout because the frame passed to viewForAttachment is built from
    // it. The view made from that frame is later found to be 40 by 30.
    attachment->displaySize = {40, 30};
    AttributedString text(QStringLiteral("before "));
    text.append(AttributedString::withAttachment(attachment));
    text.append(QStringLiteral(" after"));

    RichTextView view(Rect(0, 0, 300, 100));
    int asked = 0;
    view.viewForAttachment = [&](RichTextView&, const std::shared_ptr<TextAttachment>& a, const Rect& frame) -> View* {
        ++asked;
        EXPECT_EQ(a, attachment);
        // The new view is handed over through the return value; the test keeps no pointer of its
        // own and reaches it later through attachmentViews().
        return new View(frame);
    };
    view.setAttributedString(text);
    view.layoutIfNeeded();
    ASSERT_EQ(view.attachmentViews().size(), 1u);
    EXPECT_EQ(view.attachmentViews()[0]->frame().size, (Size{40, 30}));
    const double shortHeight = view.suggestedFrameSizeToFitEntireStringConstrainedToWidth(300).height;

    // The text holds the same shared attachment, so changing it here changes what the view lays
    // out, once relayoutText is called. The view made earlier is resized rather than asked for
    // again, so asked stays 1. The picture grows by 120 - 30 = 90, and asking for more than 80
    // leaves room for the line's own metrics.
    attachment->displaySize = {200, 120};
    view.relayoutText();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view.attachmentViews()[0]->frame().size, (Size{200, 120}));
    EXPECT_GT(view.suggestedFrameSizeToFitEntireStringConstrainedToWidth(300).height, shortHeight + 80);
}

// Serves the tests that load images. The cache is shared by the whole process, so it is reset on
// both sides of a test: a picture left in it could answer a later load without any request.
class RichTextLazyImage : public tltest::DataRootTest {
protected:
    void SetUp() override { ImageCache::resetShared(); }
    void TearDown() override { ImageCache::resetShared(); }
};

TEST_F(RichTextLazyImage, ReportsTheLoadedImageSize) {
    tltest::DemoServer server;
    const QByteArray png = pngOf(60, 30);
    server.setReply("GET", "/pic.png", 200, png.toStdString(), "image/png");

    // The view is 10 by 10 and the picture 60 by 30, so a report of the view's own size could not
    // pass for the picture's.
    LazyImageView view(Rect(0, 0, 10, 10));
    std::optional<Size> reported;
    // Set before setUrl so that no report can come too early to be heard.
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

// ---- options ----

TEST(RichTextOptions, FontNameMapsLikeNamedFontsAndKeepsTheHTMLsBold) {
    RichTextOptions options;
    options.fontName = QStringLiteral("PingFangSC-Light");
    options.defaultFontSize = 15;
    const AttributedString s = attributedStringFromHTML("<p>plain <b>bold</b></p>", options);
    // Family and weight are compared with what fontWithName gives here, not with fixed values, so
    // the test holds whichever fonts are installed. Bold text keeps the family but is raised to at
    // least Bold, even from a light named font.
    const QFont expected = fontWithName(options.fontName, 15);
    const QFont plain = *s.attributesAt(0).font;
    EXPECT_EQ(plain.family(), expected.family());
    EXPECT_EQ(plain.weight(), expected.weight());
    EXPECT_EQ(pointSize(plain), 15);
    const QFont bold = *s.attributesAt(s.string().indexOf(QStringLiteral("bold"))).font;
    EXPECT_EQ(bold.family(), expected.family());
    EXPECT_GE(bold.weight(), QFont::Bold);
    // Without a name: the system font, as before.
    EXPECT_EQ(attributedStringFromHTML("<p>x</p>").attributesAt(0).font->family(), systemFont(13).family());
    EXPECT_EQ(attributedStringFromHTML("<p>x</p>").attributesAt(0).font->weight(), QFont::Normal);
}

TEST(RichTextOptions, LinksTakeTheLinkColour) {
    const QByteArray html = "<p>see <a href=\"http://127.0.0.1/a\">this page</a> now</p>";
    RichTextOptions options;
    options.linkColor = QColor(0, 122, 255);
    const AttributedString s = attributedStringFromHTML(html, options);
    // This index is used again for the conversion without options below. That works because both
    // conversions read the same HTML and colours don't change the characters.
    const int link = s.string().indexOf(QStringLiteral("this page"));
    const TextAttributes linkAttributes = s.attributesAt(link);
    ASSERT_TRUE(linkAttributes.link.has_value());
    EXPECT_EQ(*linkAttributes.link, QUrl(QStringLiteral("http://127.0.0.1/a")));
    EXPECT_EQ(*linkAttributes.foregroundColor, QColor(0, 122, 255));
    EXPECT_EQ(*s.attributesAt(0).foregroundColor, options.defaultTextColor);
    EXPECT_EQ(*s.attributesAt(s.string().indexOf(QStringLiteral("now"))).foregroundColor, options.defaultTextColor);
    EXPECT_NE(*attributedStringFromHTML(html).attributesAt(link).foregroundColor, QColor(0, 122, 255));

    // Drawn in that colour.
    RichTextView view(Rect(0, 0, 300, 40));
    view.setAttributedString(s);
    view.layoutIfNeeded();
    QImage canvas(300, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view.draw(painter, view.bounds());
    painter.end();
    // Counts only pixels of exactly the link colour. Antialiased edges blend with the white
    // background and don't match, so 20 is a low bar that the solid parts of the letters must
    // clear.
    int linkPixels = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            linkPixels += canvas.pixelColor(x, y) == QColor(0, 122, 255) ? 1 : 0;
    EXPECT_GT(linkPixels, 20);
}

// Heights of HTML inputs at two widths, in plain lines (the height of one
// line of plain text); 0 means "wraps": more than one line at the wide
// width, more than at the wide width at the narrow one.
struct HeightCase {
    // Becomes the last part of the test's name through the generator at the end of the suite, so
    // it must be unique and made of letters, digits or underscores.
    const char* name;
    const char* html;
    // Goes into the options unchanged. With 0 a line is as high as in the reference text; with 2
    // two lines measure as four.
    double lineHeightMultiple;
    double linesWide;
    double linesNarrow;
};

class RichTextHeights : public testing::TestWithParam<HeightCase> {};

// Lays out one view at 320 and then at 160, and compares each height with that of a single plain
// line. Measuring that line first keeps the expectations free of any font's real height.
TEST_P(RichTextHeights, AtTwoWidths) {
    const HeightCase c = GetParam();
    RichTextView reference(Rect(0, 0, 320, 10));
    reference.setAttributedString(attributedStringFromHTML("<p>x</p>"));
    const double line = reference.contentHeightForWidth(320);
    // Guards the unit: with a line of zero height the comparisons below would mean little. The
    // reference frame is 10 high, so a larger value also shows that the height comes from the
    // text.
    ASSERT_GT(line, 10);

    RichTextOptions options;
    options.lineHeightMultiple = c.lineHeightMultiple;
    RichTextView view(Rect(0, 0, 320, 10));
    view.setAttributedString(attributedStringFromHTML(c.html, options));
    // Collects one height per finished layout. Exactly two are expected, so a layout that reported
    // twice or not at all fails before the values are read.
    std::vector<double> reported;
    view.onLayoutDone = [&](RichTextView& v, double height) {
        EXPECT_EQ(&v, &view);
        reported.push_back(height);
    };
    view.layoutIfNeeded();
    view.setFrame(Rect(0, 0, 160, 10));
    view.layoutIfNeeded();
    ASSERT_EQ(reported.size(), 2u);
    const double wide = reported[0], narrow = reported[1];
    // Measuring must agree exactly with laying out, and this asks for 320 while the view is
    // already 160 wide.
    EXPECT_EQ(wide, view.contentHeightForWidth(320));
    EXPECT_EQ(narrow, view.contentHeightForWidth(160));
    // The tolerance is one unit per expected line, so three lines may be off by 3, which allows
    // for rounding in each line. For a wrapping text, 1.5 lines separates one line from two, and
    // half a line more at the narrow width shows a further wrap.
    if (c.linesWide > 0)
        EXPECT_NEAR(wide, c.linesWide * line, c.linesWide);
    else
        EXPECT_GT(wide, line * 1.5);
    if (c.linesNarrow > 0)
        EXPECT_NEAR(narrow, c.linesNarrow * line, c.linesNarrow);
    else
        EXPECT_GT(narrow, wide + line / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RichTextHeights,
    testing::Values(
        HeightCase{"OneShortLine", "<p>一行字</p>", 0, 1, 1},
        HeightCase{"LineBreak", "<div>第一行<br>第二行</div>", 0, 2, 2},
        HeightCase{"ListItems", "<ul><li>one</li><li>two</li><li>three</li></ul>", 0, 3, 3},
        HeightCase{"LongParagraphWraps",
                   "<p>这是一段很长的课程介绍文字，用来看它在窄的宽度上会折成更多的行，而在宽的宽度上行数更少。</p>", 0,
                   0, 0},
        HeightCase{"DoubleLineHeight", "<div>第一行<br>第二行</div>", 2, 4, 4},
        HeightCase{"OneAndAHalfLineHeight", "<p>一行字</p>", 1.5, 1.5, 1.5}),
    [](const testing::TestParamInfo<HeightCase>& info) { return info.param.name; });

// A view asked again at one width answers as a fresh view would after each
// change of its text or insets.
TEST(RichTextViewLayout, HeightsFollowEachChangeOfTextAndInsetsAtOneWidth) {
    const AttributedString shortText = attributedStringFromHTML("<p>一行字</p>");
    const AttributedString longText = attributedStringFromHTML("<p>第一行</p><p>第二行</p><p>第三行</p>");
    // Both insets have 10 at the left and right, so the text gets 300 of the 320 either way and
    // wraps alike. Only the vertical part differs: 20 in total here against 70 in the other, which
    // makes the heights differ by 50.
    const EdgeInsets wide{10, 10, 10, 10};
    const EdgeInsets tall{40, 10, 30, 10};
    // Gives the expected height from a view that has had no other text or insets, so it can't hold
    // an answer from an earlier state.
    auto freshHeight = [](const AttributedString& text, const EdgeInsets& insets) {
        RichTextView fresh(Rect(0, 0, 320, 10));
        fresh.setAttributedString(text);
        fresh.setEdgeInsets(insets);
        return fresh.contentHeightForWidth(320);
    };
    RichTextView view(Rect(0, 0, 320, 10));
    view.setAttributedString(shortText);
    view.setEdgeInsets(wide);
    // Asks once before the first change, so that a height remembered from this state would show up
    // as a wrong answer in the steps below.
    view.contentHeightForWidth(320);
    struct Step {
        const AttributedString* text;
        EdgeInsets insets;
    };
    // Each step changes one thing only.
    double last = view.contentHeightForWidth(320);
    for (const Step& step : {Step{&longText, wide}, Step{&longText, tall}, Step{&shortText, tall}}) {
        // The setters are called only for what differs, so each step goes through one of them:
        // first the text, then the insets, then the text again. Setting both every time could hide
        // one that fails to renew the height.
        if (view.attributedString().string() != step.text->string())
            view.setAttributedString(*step.text);
        if (view.edgeInsets() != step.insets)
            view.setEdgeInsets(step.insets);
        const double height = view.contentHeightForWidth(320);
        EXPECT_EQ(height, freshHeight(*step.text, step.insets));
        EXPECT_EQ(height, view.contentHeightForWidth(320));
        // Neighbouring steps must differ in height, or an outdated answer would look right.
        EXPECT_NE(height, last);
        last = height;
    }
}

TEST(RichTextAddresses, OnlyWebAddressesAndOwnResourcesAreLoadable) {
    const struct {
        const char* url;
        bool loadable;
    } cases[] = {
        {"http://127.0.0.1/pic.png", true},
        {"https://127.0.0.1/pic.png", true},
        {"HTTP://127.0.0.1/pic.png", true},
        {"qrc:/images/placeholder.svg", true},
        {"file:///etc/hostname", false},
        {"file:pic.png", false},
        {"pic.png", false},
        {"/etc/hostname", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"ftp://127.0.0.1/pic.png", false},
        {"http:///pic.png", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isLoadableImageURL(QUrl(QString::fromLatin1(c.url))), c.loadable) << c.url;
}

// ---- attachments and their images ----

TEST_F(RichTextLazyImage, AttachmentsKeepTheirSizeAndAreScaledDownToTheWidth) {
    // This picture has no size in its tag, so its 400 by 100 is known only after loading. The two
    // resource pictures state theirs in the HTML.
    tltest::DemoServer server;
    server.setReply("GET", "/natural.png", 200, pngOf(400, 100).toStdString(), "image/png");
    RichTextOptions options;
    options.baseURL = server.url();
    RichTextView view(Rect(0, 0, 320, 10));
    view.setEdgeInsets({0, 10, 0, 10});
    view.setAttributedString(attributedStringFromHTML(
        "<p>前<img src=\"qrc:/images/placeholder.svg\" width=\"240\" height=\"120\">后</p>"
        "<p><img src=\"natural.png\"></p><p><img src=\"qrc:/images/placeholder.svg\" width=\"40\" height=\"20\"></p>",
        options));
    std::vector<double> reported;
    view.onLayoutDone = [&](RichTextView&, double height) { reported.push_back(height); };
    view.layoutIfNeeded();
    const auto attachments = view.attributedString().attachments();
    ASSERT_EQ(attachments.size(), 3u);
    // These are the attachments the view itself holds, so their images fill in as loads finish.
    // Another layout follows, because the size of natural.png wasn't known in the first one.
    ASSERT_TRUE(tltest::waitUntil([&] {
        return std::all_of(attachments.begin(), attachments.end(), [](const auto& a) { return !a->image.isNull(); });
    }));
    view.layoutIfNeeded();

    // The side insets take 20, leaving 300 and 140 for pictures. At 320 only the 400 by 100 one is
    // too wide and becomes 300 by 75. At 160 the first becomes 140 by 70 and the second 140 by 35.
    // The 40 by 20 picture fits both times and is never enlarged.
    const struct {
        double viewWidth;
        Size shown[3];
    } widths[] = {
        {320, {{240, 120}, {300, 75}, {40, 20}}},
        {160, {{140, 70}, {140, 35}, {40, 20}}},
    };
    std::map<double, double> heightAt;
    for (const auto& w : widths) {
        view.setFrame(Rect(0, 0, w.viewWidth, 10));
        view.layoutIfNeeded();
        for (size_t i = 0; i < attachments.size(); ++i) {
            EXPECT_EQ(attachments[i]->displaySize, w.shown[i]) << w.viewWidth << " #" << i;
            EXPECT_EQ(view.attachmentFrames()[i].size, w.shown[i]) << w.viewWidth << " #" << i;
            // The right edge must stay left of the right inset of 10; the extra 0.01 allows for
            // rounding.
            EXPECT_LE(view.attachmentFrames()[i].x() + view.attachmentFrames()[i].width(), w.viewWidth - 10 + 0.01);
        }
        EXPECT_EQ(reported.back(), view.contentHeightForWidth(w.viewWidth));
        // The pictures stand in separate paragraphs, so their heights add up: 120 + 75 + 20 = 215
        // at the wide width, 70 + 35 + 20 = 125 at the narrow one.
        EXPECT_GT(reported.back(), w.shown[0].height + w.shown[1].height + w.shown[2].height);
        heightAt[w.viewWidth] = reported.back();
    }
    // Each keeps its original size, whatever the width.
    EXPECT_EQ(view.originalSizeOfAttachment(attachments[0]), (Size{240, 120}));
    EXPECT_EQ(view.originalSizeOfAttachment(attachments[1]), (Size{400, 100}));
    EXPECT_EQ(view.originalSizeOfAttachment(attachments[2]), (Size{40, 20}));
    // Measuring at another width leaves what is shown alone.
    EXPECT_EQ(view.contentHeightForWidth(320), heightAt[320]);
    EXPECT_EQ(attachments[1]->displaySize, (Size{140, 35}));
    EXPECT_EQ(view.attachmentFrames()[1].size, (Size{140, 35}));
}

TEST_F(RichTextLazyImage, AFileAddressIsNotLoaded) {
    tltest::DemoServer server;
    server.setReply("GET", "/web.png", 200, pngOf(30, 30).toStdString(), "image/png");
    // A real picture on disk: only the address keeps it from being read.
    const QString localPath = dataRoot_.path() + QStringLiteral("/local.png");
    {
        // The inner scope closes the file, so the picture is completely written before anything
        // could read it.
        QFile file(localPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOf(30, 30, Qt::red));
    }
    const QUrl fileURL = QUrl::fromLocalFile(localPath);
    RichTextView view(Rect(0, 0, 320, 10));
    view.setAttributedString(attributedStringFromHTML(
        QStringLiteral("<p><img src=\"%1\" width=\"30\" height=\"30\"><img src=\"%2\" width=\"30\" height=\"30\"></p>")
            .arg(fileURL.toString(), server.urlString(QStringLiteral("web.png")))
            .toUtf8()));
    std::vector<std::pair<QUrl, Error>> failures;
    view.onAttachmentLoadFailed = [&](RichTextView&, const std::shared_ptr<TextAttachment>& a, const Error& error) {
        failures.emplace_back(a->contentURL, error);
    };
    // Capturing starts before the layout, since the refusal is logged during it, and exactly one
    // line is expected for this address.
    tltest::LogCapture log;
    view.layoutIfNeeded();
    EXPECT_EQ(log.captured().filter(QStringLiteral("not loading the image at ") + fileURL.toDisplayString()).size(), 1);
    const auto attachments = view.attributedString().attachments();
    ASSERT_EQ(attachments.size(), 2u);
    ASSERT_EQ(attachments[0]->contentURL, fileURL);
    // The web picture serves as the sign that loading works and has had its time. Running until
    // idle then drains what is left, so the missing local image means a refusal and not a slow
    // load.
    ASSERT_TRUE(tltest::waitUntil([&] { return !attachments[1]->image.isNull(); }));
    ASSERT_TRUE(tltest::runUntilIdle());

    EXPECT_TRUE(attachments[0]->image.isNull());
    EXPECT_TRUE(ImageCache::shared().imageFromMemory(fileURL).isNull());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, fileURL);
    EXPECT_EQ(failures[0].second.domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(failures[0].second.code(), -1002);

    // An image view asked for it refuses it the same way.
    LazyImageView imageView(Rect(0, 0, 30, 30));
    // Both callbacks are set before setUrl, so the refusal is heard whether it comes at once or
    // from the event loop. A refused address reports an error and no size.
    std::optional<Error> refused;
    bool sized = false;
    imageView.onImageLoadFailed = [&](LazyImageView&, const Error& error) { refused = error; };
    imageView.onImageSizeKnown = [&](LazyImageView&, Size) { sized = true; };
    imageView.setUrl(fileURL);
    ASSERT_TRUE(tltest::runUntilIdle());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), -1002);
    EXPECT_FALSE(sized);
    EXPECT_TRUE(imageView.image().isNull());
}
