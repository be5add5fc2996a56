// Native commands that reach the network or ask the user: post,
// uploadImage, showInput, share and redirect, called from the school's page.

#include "tests/Controllers/Web/native_page_support.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Web/TLNativeCore.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/net/HttpClient.h"
#include "os/ui/AlertController.h"
#include "os/ui/Image.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/TextField.h"
#include "tests/support/EventLoop.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

using webtest::str;

// Adds nothing to the base class; it only gives these tests a suite name of their own.
class NativeCoreRequestsTest : public webtest::WebHostTest {};

TEST_F(NativeCoreRequestsTest, PostSendsTheFormWithTheHeadersAndAnswersTheReply) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    const QString echo = schoolUrl(QStringLiteral("web/echo"));
    // The second value contains a line break, which in HTTP ends a header line. Sent as it is, the
    // rest would count as a separate X-Injected header, so both names are looked for in the
    // request below.
    const QJsonObject headers{{QStringLiteral("X-Page"), QStringLiteral("native")},
                              {QStringLiteral("X-Smuggled"), QStringLiteral("a\r\nX-Injected: 1")}};
    const webtest::CallOutcome posted = callNative(host, QStringLiteral("p1"), QStringLiteral("post"),
                                                   {echo, headers, QJsonObject{{QStringLiteral("message"), QStringLiteral("你好")}}});
    ASSERT_TRUE(posted.ok());
    EXPECT_EQ(posted.value.toObject().value(QStringLiteral("message")).toString(), QStringLiteral("已收到"));
    const std::vector<demo::RecordedRequest> sent = server_.requestsTo("POST", "/web/echo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("X-Page"), "native");
    // The form value comes back as the same UTF-8 text, so it was encoded once and decoded once.
    EXPECT_EQ(sent[0].formValue("message"), "你好");
    // A header that would break the request line is not sent.
    EXPECT_FALSE(sent[0].hasHeader("X-Smuggled"));
    EXPECT_FALSE(sent[0].hasHeader("X-Injected"));
    // A fresh plain client: none of the school's headers.
    EXPECT_FALSE(sent[0].hasHeader("token"));

    // A null value stands for an answer without a value, and the check of hasValue below is
    // derived from it.
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* state;
        QJsonValue value;
    };
    // Success depends on the status and not on the body: a 200 with HTML is still ok, just without
    // a value, while a 500 is an error even though its body is valid JSON. A bare string such as
    // "done" counts as JSON too.
    const Case cases[] = {
        {"text fragment", 200, R"("done")", "ok", QJsonValue(QStringLiteral("done"))},
        {"list", 200, R"([1,2])", "ok", QJsonValue(QJsonArray{1, 2})},
        {"not JSON", 200, "<html></html>", "ok", QJsonValue(QJsonValue::Null)},
        {"server error", 500, R"({"error":"broken"})", "error", QJsonValue(QJsonValue::Null)},
    };
    // Starts at 1 because p1 is taken by the call above, so the rows run as p2 to p5.
    int n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.setReply("POST", "/web/echo", c.status, c.body);
        const webtest::CallOutcome out =
            callNative(host, QStringLiteral("p%1").arg(++n), QStringLiteral("post"), {echo, QJsonObject(), QJsonObject()});
        EXPECT_EQ(str(out.state), c.state);
        EXPECT_EQ(out.value, c.value);
        EXPECT_EQ(out.hasValue, !c.value.isNull());
    }
    // The failure was shown.
    EXPECT_NE(shownHUD(), nullptr);
}

TEST_F(NativeCoreRequestsTest, PostAnswersAReplyLargerThanTheBridgeTakesAsAnError) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    const QString large = schoolUrl(QStringLiteral("web/large"));
    // The limit of the bridge's other requests: the HTTP client's own.
    const size_t tooLarge = size_t(os::net::kDefaultMaxBodyBytes) + 1;
    int n = 0;
    // A declared length can be refused from the header alone, while a chunked reply has none and
    // must be counted as it arrives. Both have to end in the same error, at one byte over the
    // limit.
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked, no length" : "declared length");
        server_.setLargeReply("POST", "/web/large", tooLarge, chunked);
        const webtest::CallOutcome out =
            callNative(host, QStringLiteral("l%1").arg(++n), QStringLiteral("post"), {large, QJsonObject(), QJsonObject()});
        EXPECT_TRUE(out.error()) << str(out.state);
        EXPECT_FALSE(out.hasValue);
        EXPECT_EQ(hudText(), QStringLiteral("resource exceeds maximum size"));
    }
    // One request for each of the two rounds: a reply that is too large is not asked for again.
    EXPECT_EQ(server_.requestsTo("POST", "/web/large").size(), 2u);
}

TEST_F(NativeCoreRequestsTest, UploadImageSendsTheJPEGAndKeepsTheHUDUntilUpdateUser) {
    logIn(QStringLiteral("1"), QStringLiteral("token-1"));
    os::FakeImagePickerSource source;
    os::ImagePickerSourceOverride useSource(source);
    TLBaseWebviewController* host = openHost(nativePageUrl());

    // Only started and not waited for: the answer depends on a picture that the test has yet to
    // pick.
    startCall(host, QStringLiteral("u1"), QStringLiteral("uploadImage"));
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }, 30000));
    auto* picker = qobject_cast<os::ImagePicker*>(navigation()->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), os::ImagePickerSourceType::PhotoLibrary);

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    ASSERT_TRUE(source.pick(os::Image(picture)));
    // Polls until the call has any state, be it success or error, and returns the last outcome
    // read. After a timeout the state is still empty and the assertion below fails.
    const webtest::CallOutcome uploaded = [&] {
        webtest::CallOutcome out;
        tltest::waitUntil([&] {
            out = outcome(host, QStringLiteral("u1"));
            return !out.state.isEmpty();
        }, 30000);
        return out;
    }();
    ASSERT_TRUE(uploaded.ok());
    // The page gets the server's reply as text and not as a parsed object, which is why the match
    // includes the quotes and the space after the colon.
    EXPECT_TRUE(uploaded.value.toString().contains(QStringLiteral("\"status\": \"success\"")));
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);

    const std::vector<demo::RecordedRequest> sent = server_.requestsTo("POST", "/mapi_v2/User/uploadAvatar");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("token"), "token-1");
    const demo::RecordedPart* file = sent[0].part("file");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName, "avatar.jpeg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    QByteArray jpeg = QByteArray::fromStdString(file->content);
    // The buffer works on the array by pointer and does not copy it, so jpeg must live as long as
    // the reader is used.
    QBuffer buffer(&jpeg);
    QImageReader reader(&buffer, "JPEG");
    // Decoding proves that the bytes really are a JPEG, which the content type alone would not,
    // and that the picture kept its 40 by 30 pixels.
    EXPECT_EQ(reader.read().size(), QSize(40, 30));

    // The loading HUD stays until the page refreshes the user.
    ASSERT_NE(TLHUDView::sharedInstance()->hud(), nullptr);
    startCall(host, QStringLiteral("u2"), QStringLiteral("updateUser"));
    ASSERT_TRUE(tltest::waitUntil([&] { return TLHUDView::sharedInstance()->hud() == nullptr; }, 30000));
}

TEST_F(NativeCoreRequestsTest, UploadImageCancelledFailedOrWithoutAlbum) {
    os::FakeImagePickerSource source;
    os::ImagePickerSourceOverride useSource(source);
    TLBaseWebviewController* host = openHost(nativePageUrl());

    // Cancelled: the picker goes and the page hears nothing.
    startCall(host, QStringLiteral("c1"), QStringLiteral("uploadImage"));
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }, 30000));
    ASSERT_TRUE(source.cancel());
    ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() == nullptr; }, 30000));
    // The page has to cope with a call that stays open, because a cancelled pick is not reported
    // as an error.
    EXPECT_TRUE(staysPending(host, QStringLiteral("c1")));

    // Failed upload: an error and no HUD left.
    server_.setReply("POST", "/mapi_v2/User/uploadAvatar", 500, R"({"error":"full"})");
    startCall(host, QStringLiteral("f1"), QStringLiteral("uploadImage"));
    ASSERT_TRUE(tltest::waitUntil([&] { return source.isPicking(); }, 30000));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(source.pick(os::Image(picture)));
    ASSERT_TRUE(tltest::waitUntil([&] { return outcome(host, QStringLiteral("f1")).error(); }, 30000));
    // The opposite of a successful upload, where the HUD waits for updateUser: after an error the
    // page has nothing to refresh, so the upload ends the HUD itself.
    EXPECT_EQ(TLHUDView::sharedInstance()->hud(), nullptr);

    // No saved-photos album: nothing happens at all.
    source.setSourceTypeAvailable(os::ImagePickerSourceType::SavedPhotosAlbum, false);
    // The picker shows the photo library, yet the command depends on the saved-photos album: with
    // only that one unavailable, no picker appears and the page gets no answer.
    startCall(host, QStringLiteral("n1"), QStringLiteral("uploadImage"));
    EXPECT_TRUE(staysPending(host, QStringLiteral("n1")));
    EXPECT_EQ(navigation()->presentedViewController(), nullptr);
}

TEST_F(NativeCoreRequestsTest, ShowInputAnswersTheTextOnlyWhenConfirmed) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // The flag drives two things at once: the confirmed round asks for a password and taps the
    // first button, the cancelled round asks for text and taps the second.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        const QString id = confirm ? QStringLiteral("i1") : QStringLiteral("i2");
        startCall(host, id, QStringLiteral("showInput"),
                  {QStringLiteral("密码"), QStringLiteral("请输入密码"), confirm ? QStringLiteral("password") : QStringLiteral("text")});
        ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() != nullptr; }, 30000));
        auto* dialog = qobject_cast<os::AlertController*>(navigation()->presentedViewController());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->alertTitle(), QStringLiteral("密码"));
        EXPECT_EQ(dialog->message(), QStringLiteral("请输入密码"));
        ASSERT_EQ(dialog->actions().size(), 2);
        EXPECT_EQ(dialog->actions()[0].title, QStringLiteral("确定"));
        EXPECT_EQ(dialog->actions()[0].style, os::AlertAction::Style::Default);
        EXPECT_EQ(dialog->actions()[1].title, QStringLiteral("取消"));
        EXPECT_EQ(dialog->actions()[1].style, os::AlertAction::Style::Cancel);
        // The view is loaded explicitly so that the text field exists before it is read.
        dialog->loadViewIfNeeded();
        ASSERT_NE(dialog->textField(), nullptr);
        EXPECT_EQ(dialog->textField()->secureTextEntry(), confirm);
        dialog->textField()->setText(QStringLiteral("秘密123"));
        dialog->tapAction(confirm ? 0 : 1);
        // The dialog must be gone before the next round, whose first wait would otherwise take
        // this one for its own.
        ASSERT_TRUE(tltest::waitUntil([&] { return navigation()->presentedViewController() == nullptr; }, 30000));
        if (confirm) {
            webtest::CallOutcome out;
            ASSERT_TRUE(tltest::waitUntil([&] {
                out = outcome(host, id);
                return out.ok();
            }, 30000));
            EXPECT_EQ(out.value.toString(), QStringLiteral("秘密123"));
        } else {
            EXPECT_TRUE(staysPending(host, id));
        }
    }
}

TEST_F(NativeCoreRequestsTest, ShareAddsThePageAddressAndRedirectForwardsTheCard) {
    TLBaseWebviewController* host = openHost(nativePageUrl());
    const QJsonArray items{QStringLiteral("http://s.example/c/1"), QStringLiteral("课程"), QStringLiteral("简介"),
                           QStringLiteral("http://s.example/c/1.png")};
    EXPECT_TRUE(callNative(host, QStringLiteral("s1"), QStringLiteral("share"), items).ok());
    TLShareActivityViewController* panel = TLSocialSDK::sharedClient()->shareActivity();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->shareActivityItems().isEmpty());
    const QVariantList shared = panel->shareActivityItems().first()->shareItems();
    // The page sends four items and the command appends the address of the page, so it is found at
    // index 4.
    ASSERT_EQ(shared.size(), 5);
    EXPECT_EQ(shared[0].toString(), QStringLiteral("http://s.example/c/1"));
    EXPECT_EQ(shared[4].toString(), nativePageUrl());

    const QJsonObject card{{QStringLiteral("type"), QStringLiteral("course")}, {QStringLiteral("id"), 1},
                           {QStringLiteral("title"), QStringLiteral("摄影")}};
    startCall(host, QStringLiteral("r1"), QStringLiteral("redirect"), {card});
    // The call itself gets no answer, so the forwarded message is the sign that the command ran.
    // It is an optional and is read only after this wait has found it set.
    ASSERT_TRUE(tltest::waitUntil([] { return TLMessageManager::sharedManager()->lastTranspond().has_value(); }, 30000));
    const TLMessageManager::Transpond sent = *TLMessageManager::sharedManager()->lastTranspond();
    // The type of the message is fixed for cards and is not the card's own type, which is "course"
    // here.
    EXPECT_EQ(sent.type, QStringLiteral("multi"));
    // Parsed and compared as an object, so the order of the keys in the text does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(sent.content.toUtf8()).object(), card);
    EXPECT_FALSE(sent.content.contains(QLatin1Char('\n')));  // compact
    EXPECT_TRUE(staysPending(host, QStringLiteral("r1")));
}

}  // namespace
