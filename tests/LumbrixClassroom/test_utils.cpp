/*
 * Checks helper functions in small groups: MD5 and size text, frame fitting, picture scaling and
 * turning, URL and JSON encoding, and device identity, time and folders. Short expected values are
 * written out, while the orientation test derives them from its source picture and the URL test
 * asks a Python process for them. Two picture checks compare pixel addresses, because a picture
 * that needs no work has to keep its buffer. The device test first puts a temporary data root and
 * a fixed identity in place, then calls the helpers that read them.
 */
#include "LumbrixClassroom/LumbrixUtils.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Paths.h"
#include "tests/support/TempDataRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

TEST(LumbrixUtilsHashing, LowerCaseMd5OfTextsAndBytes) {
    EXPECT_EQ(LumbrixUtils::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(LumbrixUtils::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The three bytes are the character's UTF-8 form, so the text version has to hash UTF-8 and
    // not QString's UTF-16 units.
    EXPECT_EQ(LumbrixUtils::md5("中"), LumbrixUtils::getMd5_32Bit_Data(QByteArray("\xe4\xb8\xad")));
    EXPECT_EQ(LumbrixUtils::getMd5_32Bit_Data({}), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(LumbrixUtilsSizes, WholeUnitsOf1024) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Fractions are cut, not rounded: 1536 / 1024 is 1.5 and gives 1K. From 1048576 up a decimal
    // is printed, but the division is still whole, so 1572864 gives 1.0M rather than 1.5M, and one
    // byte short of 1073741824 stays at 1023.0M.
    for (const Case& c : {Case{0, "0B"}, Case{1023, "1023B"}, Case{1024, "1K"}, Case{1536, "1K"},
                          Case{1048575, "1023K"}, Case{1572864, "1.0M"}, Case{1073741823, "1023.0M"},
                          Case{1073741824, "1.0G"}, Case{5368709120, "5.0G"}}) {
        EXPECT_EQ(LumbrixUtils::fileSizeWithInterge(c.bytes), c.text) << c.bytes;
    }
}

TEST(LumbrixUtilsFrames, FourByThreeInsideTheSecondRectangle) {
    // Width 400 allows a height of 400 * 3 / 4 = 300, centred at (400 - 300) / 2 = 50. The first
    // rectangle has no part in the result.
    EXPECT_EQ(LumbrixUtils::estimateFrame({1, 2, 3, 4}, {0, 0, 400, 400}), os::Rect(0, 50, 400, 300));
    // Here the height limits: 300 * 4 / 3 = 400 wide, centred at (800 - 400) / 2 = 200. The origin
    // (10, 10) is not added, so the result is relative to the rectangle's own corner.
    EXPECT_EQ(LumbrixUtils::estimateFrame({}, {10, 10, 800, 300}), os::Rect(200, 0, 400, 300));
    EXPECT_EQ(LumbrixUtils::estimateFrame({}, {0, 0, 400, 300}), os::Rect(0, 0, 400, 300));
}

os::Image filled(int w, int h) {
    QImage pixels(w, h, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    return os::Image(pixels, 1.0);
}

TEST(LumbrixUtilsPictures, TheLongerSideIsLimitedTo1280) {
    // The factor is 1280 / 4000 = 0.32, and 3000 * 0.32 = 960.
    EXPECT_EQ(LumbrixUtils::imageWithImage(filled(4000, 3000)).size(), (os::Size{1280, 960}));
    EXPECT_EQ(LumbrixUtils::imageWithImage(filled(3000, 4000)).size(), (os::Size{960, 1280}));
    // Exactly at the limit nothing is redrawn. The picture is kept in a variable so that its
    // buffer lives through the comparison, and constBits() is used because bits() could detach and
    // copy it.
    const os::Image square = filled(1280, 1280);
    EXPECT_EQ(LumbrixUtils::imageWithImage(square).pixels().constBits(), square.pixels().constBits());
    // 1024 * 1024 pixels of 4 bytes are 4194304 bytes, which is 4.0 in units of 1048576.
    EXPECT_DOUBLE_EQ(LumbrixUtils::getSize(filled(1024, 1024)), 4.0);
}

// A 3 x 2 picture whose six pixels all differ.
QImage asymmetric() {
    QImage pixels(3, 2, QImage::Format_ARGB32);
    // Red tells the column (10, 50, 90) and green the row (20, 120), so a colour names its source
    // position and a wrong turn or mirror cannot match by chance.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pixels.setPixel(x, y, qRgb(40 * x + 10, 100 * y + 20, 7 * (x + 3 * y)));
    return pixels;
}

TEST(LumbrixUtilsPictures, EveryOrientationIsMadeUprightPixelForPixel) {
    using O = LumbrixImageOrientation;
    const QImage s = asymmetric();
    const int ws = s.width(), hs = s.height();
    struct Case {
        O orientation;
        bool turned;  // the upright picture is hs x ws
        std::function<QPoint(int x, int y)> from;  // stored pixel shown at (x, y)
    };
    // Each function maps backwards, from a place in the upright picture to the stored pixel it
    // must show. For Right with ws = 3 and hs = 2, upright (0, 0) reads stored (0, 1), the lower
    // left pixel.
    const Case cases[] = {
        {O::Down, false, [&](int x, int y) { return QPoint(ws - 1 - x, hs - 1 - y); }},
        {O::UpMirrored, false, [&](int x, int y) { return QPoint(ws - 1 - x, y); }},
        {O::DownMirrored, false, [&](int x, int y) { return QPoint(x, hs - 1 - y); }},
        {O::Right, true, [&](int x, int y) { return QPoint(y, hs - 1 - x); }},
        {O::Left, true, [&](int x, int y) { return QPoint(ws - 1 - y, x); }},
        {O::LeftMirrored, true, [&](int x, int y) { return QPoint(y, x); }},
        {O::RightMirrored, true, [&](int x, int y) { return QPoint(ws - 1 - y, hs - 1 - x); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.orientation));
        const QImage upright = LumbrixUtils::fixOrientation({os::Image(s, 1.0), c.orientation}).pixels();
        // A wrong size ends the test here, since the loops below would otherwise read source
        // pixels outside the picture.
        ASSERT_EQ(upright.size(), c.turned ? QSize(hs, ws) : QSize(ws, hs));
        for (int y = 0; y < upright.height(); ++y)
            for (int x = 0; x < upright.width(); ++x)
                EXPECT_EQ(upright.pixel(x, y), s.pixel(c.from(x, y))) << x << "," << y;
    }
    const os::Image up(s, 1.0);
    EXPECT_EQ(LumbrixUtils::fixOrientation({up, O::Up}).pixels().constBits(), up.pixels().constBits());
}

TEST(LumbrixUtilsText, UrlencodeEscapesLikePythonsQuoteWithNothingSafe) {
    const QStringList samples{"a b", "!*'();:@&=+$,/?%#[]\"", "中文 测试", "-._~AZaz09", "<>{}|\\^`", "😀\n\t"};
    // Samples travel as hex so that control characters and non-ASCII text reach Python whatever
    // the locale. The answers are plain ASCII, one per line, and a newline inside a sample comes
    // back as %0A, so splitting on line ends is unambiguous.
    QStringList args{"-c",
                     "import sys, urllib.parse\n"
                     "for a in sys.argv[1:]: print(urllib.parse.quote(bytes.fromhex(a).decode('utf-8'), safe=''))"};
    for (const QString& s : samples)
        args.append(QString::fromLatin1(s.toUtf8().toHex()));
    QProcess python;
    python.start("/usr/bin/python3", args);
    // This is also false when the interpreter cannot be started, so the test fails instead of
    // comparing with empty output.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList expected = QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), samples.size());
    for (int i = 0; i < samples.size(); ++i)
        EXPECT_EQ(LumbrixUtils::urlencode(samples[i]), expected[i]) << samples[i].toStdString();
}

TEST(LumbrixUtilsText, JsonOfDictionariesAndListsOnly) {
    // QVariantMap keeps its keys sorted, which makes the expected order of members fixed.
    EXPECT_EQ(LumbrixUtils::jsonEncode(QVariantMap{{"a", 1}, {"b", "中"}}), QByteArray("{\"a\":1,\"b\":\"中\"}"));
    EXPECT_EQ(LumbrixUtils::jsonEncode(QVariantList{1, "x"}), QByteArray("[1,\"x\"]"));
    EXPECT_FALSE(LumbrixUtils::jsonEncode(QVariant(3)));
    EXPECT_FALSE(LumbrixUtils::jsonEncode(QVariant()));
}

TEST(LumbrixUtilsDevice, IdentityTimeAndFolders) {
    tltest::TempDataRoot root;
    os::FixedDeviceIdentity identity("3F2504E0-4F89-11D3-9A0C-0305E82C3301", "x86_64", "1");
    EXPECT_EQ(LumbrixUtils::UUID(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(LumbrixUtils::getMacAddress(), LumbrixUtils::UUID());
    // The clock may tick between the calls, so the stamp is held between two readings instead of
    // being compared with one.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 stamp = LumbrixUtils::getTimestamp();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch());

    EXPECT_EQ(LumbrixUtils::stringWithDirectory(0), os::paths::documentsDir());
    EXPECT_EQ(LumbrixUtils::stringWithDirectory(1), os::paths::cachesDir() + "/LumbrixCloudLive");
    EXPECT_EQ(LumbrixUtils::stringWithDirectory(2), os::paths::temporaryDir());
    // The folders must exist on disk once their paths have been asked for, not merely be named.
    for (qint64 kind : {0, 1, 2})
        EXPECT_TRUE(QFileInfo(LumbrixUtils::stringWithDirectory(kind)).isDir()) << kind;
    EXPECT_EQ(LumbrixUtils::stringWithDirectory(3), QString());
}

}  // namespace
