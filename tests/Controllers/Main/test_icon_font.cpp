// The tab icon font: its name, its registration from the built-in file and
// icons drawn with it.
#include "Controllers/Main/TLTabbarIconFont.h"
#include "Controllers/Main/TLTabbarIconInfo.h"
#include "Controllers/Main/UIImage+TLTabbarIconFont.h"
#include "os/ui/Screen.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fork Awesome's "home" glyph.
constexpr char32_t kHomeGlyph = 0xF015;

class IconFontTest : public ::testing::Test {
protected:
    // The font database is the whole program's: each test starts without the
    // fonts and names these tests register, as a fresh start does, and
    // leaves none behind.
    void SetUp() override { forgetRegisteredFonts(); }
    void TearDown() override {
        // The name is static as well, so one left set would decide which font later tests get.
        TLTabbarIconFont::setFontName(QString());
        forgetRegisteredFonts();
    }
    static void forgetRegisteredFonts() {
        QFontDatabase::removeAllApplicationFonts();
        // Substitutions are kept by QFont apart from the font database and outlast the removed
        // fonts, so they are dropped name by name. A test that registers a font under another name
        // has to add it here.
        for (const char* name : {"iconfont", "tabglyphs"})
            QFont::removeSubstitutions(QString::fromLatin1(name));
    }
};

TEST_F(IconFontTest, TheNameIsIconfontUnlessSet) {
    EXPECT_EQ(TLTabbarIconFont::fontName(), QStringLiteral("iconfont"));
    TLTabbarIconFont::setFontName(QStringLiteral("otherfont"));
    EXPECT_EQ(TLTabbarIconFont::fontName(), QStringLiteral("otherfont"));
    // An empty name counts as not set, which TearDown relies on.
    TLTabbarIconFont::setFontName(QString());
    EXPECT_EQ(TLTabbarIconFont::fontName(), QStringLiteral("iconfont"));
}

TEST_F(IconFontTest, TheFontIsRegisteredFromTheBuiltInFileAndAnsweredByItsName) {
    // The font has to be unknown at this point, or the check after fontWithSize would not show
    // that asking for the font is what registers it.
    ASSERT_FALSE(TLTabbarIconFont::isFontKnown(QStringLiteral("iconfont")));
    const QFont font = TLTabbarIconFont::fontWithSize(20);
    EXPECT_TRUE(TLTabbarIconFont::isFontKnown(QStringLiteral("iconfont")));
    EXPECT_EQ(font.pixelSize(), 20);
    const QFontInfo info(font);
    // Qt replaces a family it can't find with another one and reports no error, so the test asks
    // QFontInfo for the family really used. It must differ from the one DejaVu Sans resolves to
    // and be listed in the database.
    EXPECT_NE(info.family(), QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family());
    EXPECT_TRUE(QFontDatabase::families().contains(info.family()));
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(kHomeGlyph));
    // Asking again finds it without a second registration.
    const QFont again = TLTabbarIconFont::fontWithSize(12.4);
    // Pixel sizes are whole numbers: 12.4 gives 12.
    EXPECT_EQ(again.pixelSize(), 12);
    EXPECT_EQ(QFontInfo(again).family(), info.family());
}

TEST_F(IconFontTest, UnknownNamesAndFilesAreNotRegistered) {
    TLTabbarIconFont::setFontName(QStringLiteral("nosuchiconfont"));
    // A name with no font behind it still gives a QFont of the size asked for, but the name does
    // not become known.
    const QFont font = TLTabbarIconFont::fontWithSize(16);
    EXPECT_FALSE(TLTabbarIconFont::isFontKnown(QStringLiteral("nosuchiconfont")));
    EXPECT_EQ(font.pixelSize(), 16);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(TLTabbarIconFont::registerFontWithURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.ttf")))));
    QFile notAFont(dir.filePath(QStringLiteral("text.ttf")));
    ASSERT_TRUE(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("not a font");
    // Closing writes out the buffered bytes, so the registration below reads the finished file.
    notAFont.close();
    // The .ttf ending is not enough: the content has to load as a font.
    EXPECT_FALSE(TLTabbarIconFont::registerFontWithURL(QUrl::fromLocalFile(notAFont.fileName())));
    EXPECT_FALSE(TLTabbarIconFont::isFontKnown(QStringLiteral("text")));
    // A web address is refused even though its path ends in a font file's name.
    EXPECT_FALSE(TLTabbarIconFont::registerFontWithURL(QUrl(QStringLiteral("http://127.0.0.1:9/iconfont.ttf"))));
}

TEST_F(IconFontTest, ALocalFileIsKnownByItsBaseName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("tabglyphs.ttf"));
    // The same built-in font under another file name: tabglyphs.ttf must become known as
    // "tabglyphs", so the name comes from the file and not from the family inside it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/fonts/iconfont.ttf"), copy));
    EXPECT_FALSE(TLTabbarIconFont::isFontKnown(QStringLiteral("tabglyphs")));
    EXPECT_TRUE(TLTabbarIconFont::registerFontWithURL(QUrl::fromLocalFile(copy)));
    EXPECT_TRUE(TLTabbarIconFont::isFontKnown(QStringLiteral("tabglyphs")));
    // Once registered, the new name can be set and fontWithSize answers with the copied font, home
    // glyph included.
    TLTabbarIconFont::setFontName(QStringLiteral("tabglyphs"));
    EXPECT_TRUE(QFontMetrics(TLTabbarIconFont::fontWithSize(18)).inFontUcs4(kHomeGlyph));
}

TEST(IconInfoTest, KeepsWhatItIsMadeWith) {
    const TLTabbarIconInfo made(QStringLiteral("\uf015"), 24, QColor(255, 114, 0));
    EXPECT_EQ(made.text, QStringLiteral("\uf015"));
    EXPECT_EQ(made.size, 24);
    EXPECT_EQ(made.color, QColor(255, 114, 0));
    const auto info = TLTabbarIconInfo::iconInfoWithText(QStringLiteral("a"), 10, Qt::blue);
    // The factory hands back a pointer, unlike the constructor above, so null is ruled out before
    // the fields are read.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text, QStringLiteral("a"));
    EXPECT_EQ(info->size, 10);
    EXPECT_EQ(info->color, QColor(Qt::blue));
}

// The number of pixels that are mostly `color`.
int pixelsOfColor(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The alpha limit leaves out faint edge pixels and the clear background, which could
            // otherwise count as black. Each channel may be off by up to 39: for the accent 255,
            // 114, 0 that means red 216 to 255, green 75 to 153 and blue 0 to 39.
            if (pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 40 &&
                std::abs(pixel.green() - color.green()) < 40 && std::abs(pixel.blue() - color.blue()) < 40)
                ++count;
        }
    return count;
}

TEST(IconImageTest, AGlyphIsDrawnInItsColourAtTheScreensScale) {
    const QColor accent(255, 114, 0);
    const os::Image icon =
        UIImageTLTabbarIconFont::iconWithInfo(TLTabbarIconInfo(QString(QChar(0xF015)), 24, accent));
    ASSERT_FALSE(icon.isNull());
    const double scale = os::Screen::main().scale();
    EXPECT_DOUBLE_EQ(icon.scale(), scale);
    EXPECT_DOUBLE_EQ(icon.size().width, 24);
    EXPECT_DOUBLE_EQ(icon.size().height, 24);
    // The size stays in points while the pixels follow the screen: at a scale of 2, a 24 point
    // icon is 48 pixels wide.
    EXPECT_EQ(icon.pixels().width(), qRound(24 * scale));
    const int drawn = pixelsOfColor(icon.pixels(), accent);
    // A solid glyph covers a good part of its square, and nothing else is drawn.
    EXPECT_GT(drawn, icon.pixels().width() * icon.pixels().height() / 10);
    // Black pixels would mean that something was painted in a colour other than the one asked for.
    EXPECT_EQ(pixelsOfColor(icon.pixels(), Qt::black), 0);

    // Without text no accent pixel may appear. The count is 0 for a null image too, since the
    // loops then have nothing to visit.
    const os::Image blank = UIImageTLTabbarIconFont::iconWithInfo(TLTabbarIconInfo(QString(), 24, accent));
    EXPECT_EQ(pixelsOfColor(blank.pixels(), accent), 0);
    // A size of 0 leaves no area to draw on, and the answer is a null image even though there is
    // text.
    EXPECT_TRUE(UIImageTLTabbarIconFont::iconWithInfo(TLTabbarIconInfo(QStringLiteral("a"), 0, accent)).isNull());
}

}  // namespace
