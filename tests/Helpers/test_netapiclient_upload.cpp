// The multipart upload form: images as JPEG parts beside the form fields.

#include "test_netapiclient_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cmath>

using namespace netapitest;

namespace {

QImage solidImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Random pixels compress badly: large enough to need the second encoding.
QImage noisyImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each run, so the encoded size and the quality
    // derived from it do not change between runs.
    QRandomGenerator random(20240611);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Format_RGB32 expects the top byte of each pixel to be 0xff, so the random number fills
        // only the lower 24 bits.
        for (int x = 0; x < width; ++x) line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// Encodes with Qt's own JPEG writer so that a test can compare the uploaded bytes exactly. That
// works only as long as the client encodes with the same writer and the same quality. The buffer
// writes straight into bytes and must be open before the writer uses it.
QByteArray jpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Content that is not a readable JPEG gives a null image, whose size then fails the comparison in
// the caller.
QImage decoded(const std::string& content) {
    return QImage::fromData(QByteArray::fromStdString(content), "JPEG");
}

}  // namespace

// Gives the upload tests their own suite name on top of the shared fixture.
class UploadFormTest : public NetAPIClientTest {};

TEST_F(UploadFormTest, ImagesGoAsNumberedJPEGPartsBesideTheFields) {
    server_.setReply("POST", "/mapi_v2/User/uploadAvatar", 200, R"({"error":{"code":5,"message":"x"}})");
    const QImage red = solidImage(40, 30, Qt::red);
    const QImage blue = solidImage(20, 60, Qt::blue);
    // The position in the list decides the part's name and file name: red becomes part "1" with
    // 1.jpeg, blue part "2" with 2.jpeg. The two sizes differ, so swapped images would be noticed.
    const QVariantMap file{{"image", QVariantList{QVariant::fromValue(red), QVariant::fromValue(blue)}}};
    Outcome outcome;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("User/uploadAvatar", file, {{"type", "avatar"}},
                                                            TLNetAPIClient::POST, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    // No error mapping on this form: the parsed reply is the result.
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.result, json(R"({"error":{"code":5,"message":"x"}})"));

    const auto requests = server_.requestsTo("POST", "/mapi_v2/User/uploadAvatar");
    ASSERT_EQ(requests.size(), 1u);
    const demo::RecordedRequest& request = requests[0];
    const demo::RecordedPart* field = request.part("type");
    // part() gives a null pointer for a name that was not sent, so the test has to stop here
    // before it reads the fields.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->content, "avatar");
    EXPECT_TRUE(field->fileName.empty());

    const QImage expected[] = {red, blue};
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const demo::RecordedPart* part = request.part(std::to_string(i));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->fileName, std::to_string(i) + ".jpeg");
        EXPECT_EQ(part->contentType, "image/jpeg");
        // Both images are far below the size limit, so they must arrive in the first encoding, at
        // quality 100. Parts count from 1 and the array from 0, hence i - 1.
        EXPECT_EQ(QByteArray::fromStdString(part->content), jpeg(expected[i - 1], 100));
        EXPECT_EQ(decoded(part->content).size(), expected[i - 1].size());
    }
}

TEST_F(UploadFormTest, ImagesOver1000KiBAreEncodedAgainAtALowerQuality) {
    const QImage noisy = noisyImage(1400, 1400);
    const QByteArray full = jpeg(noisy, 100);
    // The integer division sets the exact limit: 1,024,999 bytes still count as 1000 KiB, and only
    // from 1,025,024 bytes is the image over it.
    ASSERT_GT(full.size() / 1024, 1000) << "the noisy image must need the second encoding";
    // The quality is the share of 1000 KiB (1,024,000 bytes) in the full size, as a rounded
    // percentage. A first encoding of 2,048,000 bytes gives 50, and one of 1,536,000 bytes gives
    // 67. The formula sets the quality, not the resulting size, so the test asks only for fewer
    // bytes than before.
    const int quality = static_cast<int>(std::lround(1024000.0 / full.size() * 100));
    const QByteArray expected = jpeg(noisy, quality);
    // If both encodings had the same size, the comparison with the uploaded bytes could not be
    // relied on to tell which one was sent.
    ASSERT_LT(expected.size(), full.size());

    server_.setReply("POST", "/mapi_v2/Upload/big", 200, "[1]");
    Outcome outcome;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        "Upload/big", QVariantMap{{"image", QVariantList{QVariant::fromValue(noisy)}}}, {}, TLNetAPIClient::POST,
        outcome.callback());
    ASSERT_TRUE(outcome.wait(30000));
    EXPECT_FALSE(outcome.error.has_value());
    EXPECT_EQ(outcome.result, json("[1]"));

    const auto requests = server_.requestsTo("POST", "/mapi_v2/Upload/big");
    ASSERT_EQ(requests.size(), 1u);
    const demo::RecordedPart* part = requests[0].part("1");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fileName, "1.jpeg");
    EXPECT_EQ(QByteArray::fromStdString(part->content), expected);
    // The second encoding lowers only the quality; the image keeps its width and height.
    EXPECT_EQ(decoded(part->content).size(), noisy.size());
}

TEST_F(UploadFormTest, RepliesAreParsedWithoutErrorMapping) {
    const QVariantMap file{{"image", QVariantList{QVariant::fromValue(solidImage(8, 8, Qt::green))}}};

    server_.setReply("POST", "/mapi_v2/Upload/text", 200, "\"saved\"");
    Outcome scalar;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Upload/text", file, {}, TLNetAPIClient::POST,
                                                            scalar.callback());
    ASSERT_TRUE(scalar.wait());
    EXPECT_FALSE(scalar.error.has_value());
    // The reply is a bare JSON string, so this form must accept a top-level value that is neither
    // an object nor an array.
    EXPECT_EQ(scalar.result, QJsonValue("saved"));

    // A reply that is not JSON gives the parse error.
    server_.setReply("POST", "/mapi_v2/Upload/html", 200, "<html></html>", "text/html");
    Outcome html;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Upload/html", file, {}, TLNetAPIClient::POST,
                                                            html.callback());
    ASSERT_TRUE(html.wait());
    ASSERT_TRUE(html.error.has_value());
    EXPECT_TRUE(html.result.isUndefined());
    EXPECT_EQ(str(html.error->domain()), str(os::kCocoaErrorDomain));
    EXPECT_EQ(html.error->code(), 3840);

    // A failed reply gives the transport error unchanged, whatever its body says.
    server_.setReply("POST", "/mapi_v2/Upload/fail", 500, R"({"error":{"code":5,"message":"x"}})");
    Outcome failed;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Upload/fail", file, {}, TLNetAPIClient::POST,
                                                            failed.callback());
    ASSERT_TRUE(failed.wait());
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_TRUE(failed.result.isUndefined());
    EXPECT_EQ(str(failed.error->domain()), str(os::kURLErrorDomain));
    // The error comes from the failed HTTP reply, so its code is not the 5 given in the body. The
    // body is still kept in the error's userInfo.
    EXPECT_EQ(failed.error->code(), -1011);
    EXPECT_TRUE(failed.error->userInfo().contains(os::kResponseDataKey));
}

// The list holds a null image, a string and a real image at positions 1, 2 and 3. The first two
// give no part, and the third keeps its number, so the server sees "3" with 3.jpeg and not "1".
// The unusable entries do not stop the request, and the form field is sent as usual.
TEST_F(UploadFormTest, EntriesThatAreNoImageAreLeftOutAndNumberingKeepsPositions) {
    const QVariantMap file{{"image", QVariantList{QVariant::fromValue(QImage()), QString("not an image"),
                                                  QVariant::fromValue(solidImage(10, 10, Qt::white))}}};
    Outcome outcome;
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath("Upload/mixed", file, {{"k", "v"}},
                                                            TLNetAPIClient::POST, outcome.callback());
    ASSERT_TRUE(outcome.wait());
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].part("1"), nullptr);
    EXPECT_EQ(requests[0].part("2"), nullptr);
    ASSERT_NE(requests[0].part("3"), nullptr);
    EXPECT_EQ(requests[0].part("3")->fileName, "3.jpeg");
    ASSERT_NE(requests[0].part("k"), nullptr);
}
