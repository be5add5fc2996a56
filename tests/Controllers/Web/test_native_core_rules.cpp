// The pure rules behind the native commands: the avatar's JPEG re-encoding,
// the escaping of addresses pages open, and how page arguments are read.

#include "Controllers/Web/TLAvatarJPEGEncoding.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Controllers/Web/TLNativeCoreArguments.h"
#include "Controllers/Web/TLWebAddressEscaping.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Calls the helpers directly with chosen inputs and compares exact results, without loading a
// page. The table tests list independent rows of input and expected output. The encoding tests go
// from the quality formula, through a fake encoder that records its calls, to a real picture. The
// last test checks a command object against the static list of names.
TEST(AvatarJPEGEncodingTest, SecondQualityOnlyAboveOneThousandKiB) {
    struct Case {
        qint64 bytes;
        std::optional<double> quality;
    };
    const Case cases[] = {
        {2048000, 0.5},
        {1024000, std::nullopt},  // exactly 1000 KiB stays
        {1024001, 1024000.0 / 1024001.0},
        {4096000, 0.25},
        {0, std::nullopt},
        {500, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> quality = TLAvatarJPEGEncoding::secondEncodingQuality(c.bytes);
        // Presence is compared first, so the dereference of c.quality below runs only when both
        // sides hold a value. The expected quality is 1024000 divided by the size: 4096000 bytes
        // give 0.25.
        ASSERT_EQ(quality.has_value(), c.quality.has_value()) << c.bytes;
        if (quality) {
            EXPECT_DOUBLE_EQ(*quality, *c.quality) << c.bytes;
        }
    }
}

TEST(AvatarJPEGEncodingTest, EncodesAgainOnlyWhenTheFirstEncodingIsTooLarge) {
    for (const qint64 firstSize : {qint64(2048000), qint64(1024000)}) {
        std::vector<double> qualities;
        const QByteArray sent = TLAvatarJPEGEncoding::encodedAvatar([&](double quality) {
            qualities.push_back(quality);
            // Quality 1.0 yields firstSize bytes and any other quality yields 7, so the length of
            // the result tells which encoding was returned.
            return QByteArray(quality == 1.0 ? firstSize : 7, 'j');
        });
        if (firstSize == 2048000) {
            EXPECT_EQ(qualities, (std::vector<double>{1.0, 0.5}));
            EXPECT_EQ(sent.size(), 7);  // the second encoding is sent
        } else {
            EXPECT_EQ(qualities, (std::vector<double>{1.0}));
            EXPECT_EQ(sent.size(), firstSize);  // the first encoding is sent
        }
    }
}

TEST(AvatarJPEGEncodingTest, RealPictureBecomesAJPEG) {
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    const QByteArray jpeg = TLAvatarJPEGEncoding::encodedAvatar(picture);
    ASSERT_GT(jpeg.size(), 2);
    // A JPEG stream starts with the bytes FF D8. The cast is needed because char may be signed,
    // and 0xFF would then compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    QBuffer buffer;
    buffer.setData(jpeg);
    // The buffer needs no open() call: QImageReader opens a closed device for reading itself.
    QImageReader reader(&buffer, "JPEG");
    EXPECT_EQ(reader.read().size(), QSize(64, 48));
}

TEST(WebAddressEscapingTest, PageAddressesKeepTheirSyntaxAndEscapes) {
    // The two results differ in percent signs and square brackets: a page address keeps them,
    // while a payment address turns % into %25 and [0] into %5B0%5D.
    struct Case {
        QString in;
        QString page;
        QString payment;
    };
    const Case cases[] = {
        {QStringLiteral("http://s.example/a/b?x=1&y=2#top"), QStringLiteral("http://s.example/a/b?x=1&y=2#top"),
         QStringLiteral("http://s.example/a/b?x=1&y=2#top")},
        {QStringLiteral("http://s.example/a b"), QStringLiteral("http://s.example/a%20b"),
         QStringLiteral("http://s.example/a%20b")},
        // Already escaped: kept for pages, escaped again for payments.
        {QStringLiteral("http://s.example/q?t=%E4%BD%A0"), QStringLiteral("http://s.example/q?t=%E4%BD%A0"),
         QStringLiteral("http://s.example/q?t=%25E4%25BD%25A0")},
        {QStringLiteral("http://s.example/课程?i[0]=1"), QStringLiteral("http://s.example/%E8%AF%BE%E7%A8%8B?i[0]=1"),
         QStringLiteral("http://s.example/%E8%AF%BE%E7%A8%8B?i%5B0%5D=1")},
        {QStringLiteral("a!$&'()*+,-./:;=?@_~\"<>\\^`{|}"), QStringLiteral("a!$&'()*+,-./:;=?@_~%22%3C%3E%5C%5E%60%7B%7C%7D"),
         QStringLiteral("a!$&'()*+,-./:;=?@_~%22%3C%3E%5C%5E%60%7B%7C%7D")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TLWebAddressEscaping::escapedPageAddress(c.in), c.page) << c.in.toStdString();
        EXPECT_EQ(TLWebAddressEscaping::escapedPaymentAddress(c.in), c.payment) << c.in.toStdString();
    }
}

TEST(NativeCoreArgumentsTest, TextsAndIntegersAsPagesPassThem) {
    EXPECT_EQ(TLNativeCoreArguments::text(QJsonValue(QStringLiteral("12"))), QStringLiteral("12"));
    EXPECT_EQ(TLNativeCoreArguments::text(QJsonValue(12)), QStringLiteral("12"));
    EXPECT_EQ(TLNativeCoreArguments::text(QJsonValue(1.5)), QStringLiteral("1.5"));
    // isNull() is stricter than isEmpty(): undefined and an object have to give a null string, not
    // merely an empty one.
    EXPECT_TRUE(TLNativeCoreArguments::text(QJsonValue(QJsonValue::Undefined)).isNull());
    EXPECT_TRUE(TLNativeCoreArguments::text(QJsonValue(QJsonObject())).isNull());

    struct Case {
        QJsonValue value;
        long long integer;
    };
    // Numbers are cut towards zero, so 2.9 gives 2 and -0.5 gives 0. Strings are read for a
    // leading integer after blanks, ignoring what follows: " -4px" gives -4, and "x" gives 0.
    const Case cases[] = {
        {QJsonValue(2), 2},
        {QJsonValue(2.9), 2},
        {QJsonValue(-1), -1},
        {QJsonValue(-0.5), 0},
        {QJsonValue(QStringLiteral("3")), 3},
        {QJsonValue(QStringLiteral(" -4px")), -4},
        {QJsonValue(QStringLiteral("x")), 0},
        {QJsonValue(QJsonValue::Undefined), 0},
        {QJsonValue(QJsonValue::Null), 0},
        {QJsonValue(true), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TLNativeCoreArguments::integer(c.value), c.integer);
}

TEST(NativeCoreCommandsTest, EveryCommandOfTheTableIsRegistered) {
    TLNativeCore core;
    // The fixed count has to change with the command table. It also keeps the loop below from
    // passing on an empty list.
    ASSERT_EQ(TLNativeCore::commandNames().size(), 25);
    for (const QString& name : TLNativeCore::commandNames())
        EXPECT_TRUE(core.hasCommand(name)) << name.toStdString();
    EXPECT_FALSE(core.hasCommand(QStringLiteral("bindOpenLoginWithUserInfo")));  // not a page command
}

}  // namespace
