// The reading of the IM servers' frames, on bytes: the kinds, what each
// kind carries, and the frames refused with their errors.
#include "TolvaneIM/TLIMFrame.h"
#include "tests/support/QtText.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cmath>

namespace {

using tltest::str;
using Kind = TLIMFrame::Kind;

// The backslashes are part of these bytes, since a raw literal keeps them. The body can therefore
// be put inside a JSON string, where each \" stands for a quote of the inner object. Used as a
// frame by itself it would not parse.
const char kMessageBody[] = R"({\"t\":\"text\",\"b\":\"hi\",\"i\":\"UB\",\"d\":{\"id\":\"9\",\"type\":\"user\"}})";

// Reads a frame the caller expects to be accepted. A refusal is recorded as a failure with its
// code and text, and a default frame is returned, so the caller goes on. That is why callers
// assert a pointer or an optional before they look inside it.
TLIMFrame readFrame(const QByteArray& text) {
    TLIMFrameReading reading = TLIMReadFrame(text);
    if (const os::Error* error = std::get_if<os::Error>(&reading)) {
        ADD_FAILURE() << "refused: " << error->code() << " " << text.constData();
        return {};
    }
    return std::get<TLIMFrame>(reading);
}

TEST(IMFrame, EveryCommandIsReadAsItsKind) {
    // A frame is confirmed only when "success" is the JSON value true; the text "true" and a
    // missing key both leave it false. A command the reader does not know, one that is no text (7)
    // and one that is missing all end as Other and are not refused.
    const struct {
        const char* text;
        Kind kind;
        bool confirmed;
        const char* msgNo;  // nullptr: no message
    } cases[] = {
        {R"({"cmd":"pong"})", Kind::Pong, false, nullptr},
        {R"({"cmd":"connected","success":true})", Kind::Connected, true, nullptr},
        {R"({"cmd":"connected","success":"true"})", Kind::Connected, false, nullptr},
        {R"({"cmd":"connected"})", Kind::Connected, false, nullptr},
        {R"({"cmd":"message","msgNo":12,"msg":"x"})", Kind::Message, false, "12"},
        {R"({"cmd":"flashMessage","msgNo":"f1"})", Kind::FlashMessage, false, "f1"},
        {R"({"cmd":"memberJoined","convNo":"room1"})", Kind::MemberJoined, false, nullptr},
        {R"({"cmd":"replace"})", Kind::Replace, false, nullptr},
        {R"({"cmd":"welcome"})", Kind::Other, false, nullptr},
        {R"({"cmd":7})", Kind::Other, false, nullptr},
        {R"({})", Kind::Other, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TLIMFrame frame = readFrame(c.text);
        EXPECT_EQ(frame.kind, c.kind);
        EXPECT_EQ(frame.confirmed, c.confirmed);
        // Asserted, as the next step follows the pointer. The pointer must also be null for the
        // rows without msgNo, so a pong that came with a message would fail here.
        ASSERT_EQ(frame.message != nullptr, c.msgNo != nullptr);
        if (c.msgNo) {
            EXPECT_EQ(str(frame.message->msgNo), c.msgNo);
        }
        // The object as it came, for the frames a live room hands on whole.
        EXPECT_EQ(frame.object, QJsonDocument::fromJson(c.text).object());
    }
}

TEST(IMFrame, ASuccessCarriesTheBodyOfTheSendTaken) {
    // The first piece ends with the opening quote of "msg" and the last piece closes it, so the
    // body travels as a text inside the frame and has to be parsed a second time. The first piece
    // is made a QByteArray because two plain literals cannot be joined with +.
    const TLIMFrame frame = readFrame(QByteArray(R"({"cmd":"success","msg":")") + kMessageBody + "\"}");
    EXPECT_EQ(frame.kind, Kind::Success);
    ASSERT_TRUE(frame.sentBody);
    EXPECT_EQ(str(frame.sentBody->uId), "UB");
    EXPECT_EQ(str(frame.sentBody->destination->uId), "9");
    // A body that is no object leaves none.
    EXPECT_FALSE(readFrame(R"({"cmd":"success","msg":"[1]"})").sentBody);
    EXPECT_FALSE(readFrame(R"({"cmd":"success"})").sentBody);
}

TEST(IMFrame, AnOfflineBatchKeepsItsMessagesInOrderWithTheirTimes) {
    // Four elements go in and three come out: the bare text is dropped without spoiling its
    // neighbours. The order is that of arrival, not of time or msgNo. A time may be a text ("10"
    // gives 10) or a number (9.5), and "soon" gives 0.
    const TLIMFrame frame = readFrame(
        R"({"cmd":"offlineMsg","fin":"finished","msgs":[{"msgNo":"8","time":"10"},"not a message",{"msgNo":"7","time":9.5},{"msgNo":"6","time":"soon"}]})");
    EXPECT_EQ(frame.kind, Kind::OfflineBatch);
    EXPECT_TRUE(frame.finishesCollection);
    ASSERT_TRUE(frame.offlineMessages);
    ASSERT_EQ(frame.offlineMessages->size(), 3);
    const struct {
        const char* msgNo;
        double time;
    } expected[] = {{"8", 10}, {"7", 9.5}, {"6", 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(str(frame.offlineMessages->at(i).message->msgNo), expected[i].msgNo);
        EXPECT_EQ(frame.offlineMessages->at(i).time, expected[i].time);
    }

    // Without elements there is no list at all; with elements that are no
    // message, an empty one. Only "finished" ends the collection.
    const struct {
        const char* text;
        bool hasList;
        bool finishes;
    } batches[] = {
        {R"({"cmd":"offlineMsg","fin":"finished"})", false, true},
        {R"({"cmd":"offlineMsg","msgs":[],"fin":"unfinished"})", false, false},
        {R"({"cmd":"offlineMsg","msgs":"x","fin":"finished"})", false, true},
        {R"({"cmd":"offlineMsg","msgs":[1,null]})", true, false},
        {R"({"cmd":"offlineMsg","msgs":[1],"fin":true})", true, false},
    };
    for (const auto& b : batches) {
        SCOPED_TRACE(b.text);
        const TLIMFrame batch = readFrame(b.text);
        // A missing list and an empty one are different results. "msgs":[] gives no list, while
        // [1,null] had elements but none that was a message, so its list is there and empty.
        EXPECT_EQ(batch.offlineMessages.has_value(), b.hasList);
        if (batch.offlineMessages) {
            EXPECT_TRUE(batch.offlineMessages->isEmpty());
        }
        EXPECT_EQ(batch.finishesCollection, b.finishes);
    }
}

// Qt reads the text "nan" as a number; a collection sorted by such a time
// has no order. Every time that is no number counts as 0.
TEST(IMFrame, AnOfflineTimeThatIsNoNumberCountsAsZero) {
    // Each text is sent as a quoted time. "12abc" must give 0 and not the leading 12, and "1e400",
    // too large for a double, must give 0 as well.
    for (const char* time : {"nan", "NaN", "-nan", "inf", "1e400", "12abc"}) {
        SCOPED_TRACE(time);
        const TLIMFrame frame = readFrame(QByteArray(R"({"cmd":"offlineMsg","msgs":[{"msgNo":"7","time":")") + time +
                                          R"("}]})");
        ASSERT_TRUE(frame.offlineMessages && frame.offlineMessages->size() == 1);
        const double read = frame.offlineMessages->first().time;
        EXPECT_FALSE(std::isnan(read));
        // For "inf" the test asks only that the time is not NaN. An infinite time still compares
        // with the others, so a sort keeps an order, whereas a NaN compares false with everything.
        if (QByteArray(time) != "inf") {
            EXPECT_EQ(read, 0);
        }
    }
}

TEST(IMFrame, RefusedFramesSayWhy) {
    // The mere presence of "error" refuses a frame: an empty object or null is enough, even beside
    // "success":true. A serverCode of nullptr means that the error must carry no "code" entry at
    // all, not an empty one.
    const struct {
        const char* text;
        int code;
        const char* serverCode;
    } cases[] = {
        {"not json", kTLIMFrameNotJson, nullptr},
        {"", kTLIMFrameNotJson, nullptr},
        {R"({"cmd":"pong")", kTLIMFrameNotJson, nullptr},
        {"[1]", kTLIMFrameNotObject, nullptr},
        // Qt's parser takes no bare scalar at the top.
        {R"("pong")", kTLIMFrameNotJson, nullptr},
        {R"({"cmd":"connected","success":true,"error":{}})", kTLIMFrameServerError, nullptr},
        {R"({"cmd":"message","error":{"code":403,"message":"denied"}})", kTLIMFrameServerError, "403"},
        {R"({"error":null})", kTLIMFrameServerError, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Calls the reader directly, because readFrame would record each refusal expected here as
        // a failure.
        const TLIMFrameReading reading = TLIMReadFrame(QByteArray(c.text));
        const os::Error* error = std::get_if<os::Error>(&reading);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), kTLIMFrameErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->userInfo().contains(QStringLiteral("code")), c.serverCode != nullptr);
        if (c.serverCode) {
            EXPECT_EQ(str(error->userInfo().value(QStringLiteral("code")).toString()), c.serverCode);
            EXPECT_EQ(str(error->userInfo().value(QStringLiteral("message")).toString()), "denied");
        }
    }
}

TEST(IMFrame, TextAndBytesReadAlike) {
    // The name is outside ASCII, so the two readings agree only if the text is turned into UTF-8
    // on its way to the parser.
    const QString text = QStringLiteral(R"({"cmd":"message","msgNo":"1","fromName":"小周"})");
    const TLIMFrameReading fromText = TLIMReadFrame(text);
    ASSERT_TRUE(std::holds_alternative<TLIMFrame>(fromText));
    EXPECT_EQ(std::get<TLIMFrame>(fromText).message->fromName, QStringLiteral("小周"));
    EXPECT_EQ(std::get<TLIMFrame>(fromText).object, readFrame(text.toUtf8()).object);
}

}  // namespace
