// The commands that reach the network, ask the user for input or hand the
// page's content to other features: post, uploadImage, showInput, share
// and redirect.

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Controllers/Web/TLAvatarJPEGEncoding.h"
#include "Controllers/Web/TLBaseWebviewController.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Controllers/Web/TLNativeCoreArguments.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Dispatch.h"
#include "os/net/JsonFragment.h"
#include "os/ui/AlertController.h"
#include "os/ui/ImagePicker.h"
#include "os/ui/TextField.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

using TLNativeCoreArguments::text;

namespace {

// A header the page asks for: refused when its name or value could end the
// header line (a page must not smuggle headers or a body into the request).
bool isSafeHeader(const QByteArray& name, const QByteArray& value) {
    if (name.isEmpty())
        return false;
    // Refuses control characters, spaces, the colon and DEL, so "X-Id" passes while "X Id" and
    // "X:Id" do not. Where char is signed, bytes above 127 are negative and are refused by the
    // first comparison as well.
    for (const char c : name) {
        if (c <= ' ' || c == ':' || c == 127)
            return false;
    }
    // A value may hold spaces and colons; only line breaks and the zero byte are refused.
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

// The reply of a page's success: objects, lists and texts as they are;
// other values have no reply form and are answered without a value.
os::web::PluginResult successWith(const QJsonValue& value) {
    // A body of {"a": 1} reaches the page as an object, while a bare 42, true or null yields a
    // plain ok.
    if (value.isObject())
        return os::web::PluginResult::ok(value.toObject());
    if (value.isArray())
        return os::web::PluginResult::ok(value.toArray());
    if (value.isString())
        return os::web::PluginResult::ok(value.toString());
    return os::web::PluginResult::ok();
}

// The image picker's delegate for one uploadImage call; it lives as long as
// its picker.
class AvatarPickerDelegate : public QObject, public os::ImagePickerDelegate {
public:
    using Picked = std::function<void(const QImage& image)>;
    // The picker becomes the QObject parent, so it deletes this delegate and nobody else has to.
    AvatarPickerDelegate(os::ImagePicker* picker, Picked picked) : QObject(picker), m_picked(std::move(picked)) {}

    void imagePickerDidFinishPicking(os::ImagePicker* picker, const os::PickedMedia& media) override {
        if (m_done)
            return;
        // Set before the callback runs, so a repeated pick cannot start a second upload.
        m_done = true;
        m_picked(media.originalImage.pixels());
        // The loading HUD waits for the end of the dismissal, so it does not appear while the
        // picker is still closing.
        picker->dismissViewControllerAnimated(true, [] { TLHUDView::showLoading(); });
    }
    void imagePickerDidCancel(os::ImagePicker* picker) override {
        // A pick reported after a cancel is ignored. The page is not told of the cancel.
        m_done = true;
        picker->dismissViewControllerAnimated(true);
    }

private:
    Picked m_picked;
    bool m_done = false;
};

}  // namespace

// Takes the address, the headers and the parameters, in that order. The request outlives this
// call, so its client is kept in m_posts under a running number until the reply has been handled;
// several posts can run side by side.
void TLNativeCore::post(const Call& call) {
    // The client's own reply limit, as for the bridge's other requests: a
    // page cannot make the app read a reply of any size.
    auto client = std::make_unique<os::net::HttpClient>();
    const QJsonObject headers = call.argument(1).toObject();
    for (auto header = headers.begin(); header != headers.end(); ++header) {
        const QByteArray name = header.key().toUtf8();
        const QByteArray value = text(header.value()).toUtf8();
        // A refused header is left out without notice and the request still goes ahead with the
        // others.
        if (isSafeHeader(name, value))
            client->setHeader(name, value);
    }
    const int number = m_nextPost++;
    QPointer<TLNativeCore> self(this);
    const QString callbackId = call.callbackId;
    client->request(os::net::Method::Post, text(call.argument(0)), call.argument(2).toObject().toVariantMap(),
                    [self, number, callbackId](const os::net::Response& response, std::optional<os::Error> error) {
                        if (!self)
                            return;
                        if (error) {
                            TLHUDView::sharedInstance()->showError(*error);
                            self->sendLaterResult(os::web::PluginResult::error(), callbackId);
                        } else {
                            // A body that is not JSON still counts as success and is answered
                            // without a value; only a request error gives the page an error.
                            const std::optional<QJsonValue> body = os::net::parseJSONFragment(response.body);
                            self->sendLaterResult(body ? successWith(*body) : os::web::PluginResult::ok(), callbackId);
                        }
                        // The client goes after its completion has returned.
                        os::dispatchMain([self, number] {
                            if (self)
                                self->m_posts.erase(number);
                        });
                    });
    // Storing the client after starting it works because the erase is posted to the main thread
    // and not run inside the completion. The move changes only the owner: the client keeps its
    // address while the request runs.
    m_posts.emplace(number, std::move(client));
}

// Leads through four stages: the picker, the JPEG encoding on a background queue, the return to
// the main thread, and uploadAvatar, which answers the page. Without a host or a photo album it
// ends at once and the page gets no result.
void TLNativeCore::uploadImage(const Call& call) {
    TLBaseWebviewController* page = host();
    if (!page || !os::ImagePicker::isSourceTypeAvailable(os::ImagePickerSourceType::SavedPhotosAlbum))
        return;
    auto* picker = new os::ImagePicker;
    picker->setSourceType(os::ImagePickerSourceType::PhotoLibrary);
    QPointer<TLNativeCore> self(this);
    const QString callbackId = call.callbackId;
    picker->setDelegate(new AvatarPickerDelegate(picker, [self, callbackId](const QImage& image) {
        // uploadAvatar passes no token itself, so the header has to be on the shared client before
        // it runs. It carries the token that is valid when the picture is picked.
        TLNetAPIClient::sharedClient()->httpClient().setHeader("token", TLConfig::sharedConfig()->userToken().toUtf8());
        // JPEG encoding of a camera-sized picture takes a while: off the main thread.
        os::globalQueue().async([self, callbackId, image] {
            // The worker only encodes its own copy of the image; this object's pointer is carried
            // along but not examined until back on the main thread.
            const QByteArray jpeg = TLAvatarJPEGEncoding::encodedAvatar(image);
            os::dispatchMain([self, callbackId, jpeg] {
                // If this object is gone no upload follows, so the HUD shown after the pick has to
                // be cleared here.
                if (self)
                    self->uploadAvatar(jpeg, callbackId);
                else
                    TLHUDView::dismiss();
            });
        });
    }));
    page->presentViewController(picker, true);
}

void TLNativeCore::uploadAvatar(const QByteArray& jpeg, const QString& callbackId) {
    const os::net::MultipartPart part{QStringLiteral("file"), QStringLiteral("avatar.jpeg"), QStringLiteral("image/jpeg"),
                                      jpeg};
    QPointer<TLNativeCore> self(this);
    TLNetAPIClient::sharedClient()->httpClient().upload(
        kUploadAvatarPath, {}, {part},
        [self, callbackId](const os::net::Response& response, std::optional<os::Error> error) {
            if (error) {
                // The loading HUD stays after a success until updateUser.
                TLHUDView::dismiss();
                if (self)
                    self->sendLaterResult(os::web::PluginResult::error(), callbackId);
                return;
            }
            // The reply body is passed on as plain text without parsing, unlike in post, so a JSON
            // reply reaches the page as a string.
            if (self)
                self->sendLaterResult(os::web::PluginResult::ok(QString::fromUtf8(response.body)), callbackId);
        });
}

// Takes the title, the message and the input type. The page hears back only if the user confirms;
// without a host no dialog opens and no result is sent.
void TLNativeCore::showInput(const Call& call) {
    TLBaseWebviewController* page = host();
    if (!page)
        return;
    const bool secure = text(call.argument(2)) == QLatin1String("password");
    auto* alert = new os::AlertController(text(call.argument(0)), text(call.argument(1)),
                                          os::AlertController::Style::Alert);
    alert->addTextFieldWithConfigurationHandler([secure](os::TextField* field) { field->setSecureTextEntry(secure); });
    // The alert holds this action, so the action refers to it through a guarded pointer. If the
    // dialog or its field is gone, the entered text counts as empty.
    QPointer<os::AlertController> dialog(alert);
    QPointer<TLNativeCore> self(this);
    const QString callbackId = call.callbackId;
    alert->addAction({QStringLiteral("确定"), os::AlertAction::Style::Default, [self, dialog, callbackId](const os::AlertAction&) {
                          const QString entered = dialog && dialog->textField() ? dialog->textField()->text() : QString();
                          if (self)
                              self->sendLaterResult(os::web::PluginResult::ok(entered), callbackId);
                      }});
    // Has no handler, so cancelling leaves the page's call without an answer.
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
    page->presentViewController(alert, true);
}

void TLNativeCore::share(const Call& call) {
    TLBaseWebviewController* page = host();
    if (!page)
        return;
    QVariantList items = call.arguments.toVariantList();
    // The page's address goes after the arguments, so its position depends on how many were
    // passed: with three it is the fourth item. It is fully percent-encoded.
    items.append(page->currentUrl().toString(QUrl::FullyEncoded));
    TLSocialSDK::sharedClient()->showShareActivityViewIn(page, items);
    // Sent once the share view has been requested, so it says nothing about whether the user
    // shared.
    sendResult(os::web::PluginResult::ok(), call.callbackId);
}

// Only an object or a list can be forwarded; other values end the command without a result. The
// content is turned back into compact JSON text, since the message manager takes a string.
void TLNativeCore::redirect(const Call& call) {
    const QJsonValue card = call.argument(0);
    QByteArray content;
    if (card.isObject())
        content = QJsonDocument(card.toObject()).toJson(QJsonDocument::Compact);
    else if (card.isArray())
        content = QJsonDocument(card.toArray()).toJson(QJsonDocument::Compact);
    else
        return;
    TLMessageManager::sharedManager()->transpondMessageContent(QString::fromUtf8(content), QStringLiteral("multi"), host());
}
