// The commands that open, close and step through screens.

#include "Controllers/Chat/TLCInfoViewController.h"
#include "Controllers/Chat/TLChatViewController.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Me/TLMSettingsViewController.h"
#include "Controllers/Thread/TLAskQuestionController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Controllers/Web/TLBaseWebviewController.h"
#include "Controllers/Web/TLNativeCore.h"
#include "Controllers/Web/TLNativeCoreArguments.h"
#include "Controllers/Web/TLWebAddressEscaping.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLTools.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseData.h"
#include "Models/TLUserData.h"
#include "Models/V9TLClassroomData.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PhotoBrowser.h"

#include <QJsonObject>
#include <QPointer>

using TLNativeCoreArguments::integer;
using TLNativeCoreArguments::text;

// The number of arguments picks the screen. ("12", "courseSet") opens course set 12, ("12", any
// other text) opens course 12, and "12" alone opens the V9 screen.
void TLNativeCore::openNativeCourseDetailPage(const Call& call) {
    const QString courseId = text(call.argument(0));
    if (call.arguments.size() >= 2) {
        if (text(call.argument(1)) == QLatin1String("courseSet"))
            pushOnHost(TLCourseViewController::initWithCourseSetId(courseId));
        else
            pushOnHost(TLCourseViewController::initWithCourseId(courseId));
        return;
    }
    // Only the id is filled in; the record serves to carry it to the screen.
    auto course = std::make_shared<TLCourseData>();
    course->courseId = courseId;
    pushOnHost(new V9TLCourseViewController(course));
}

void TLNativeCore::openNativeClassroomDetailPage(const Call& call) {
    const QString classroomId = text(call.argument(0));
    // Unlike the course command, the choice here depends on the site data and not on what the page
    // passed.
    if (TLTools::isNewerScreenGeneration(TLConfig::sharedConfig()->siteData())) {
        auto classroom = std::make_shared<TLClassroomData>();
        classroom->classroomIdentifier = classroomId;
        pushOnHost(TLCourseViewController::initWithClassroomData(classroom));
        return;
    }
    auto classroom = std::make_shared<V9TLClassroomData>();
    classroom->classroomIdentifier = classroomId;
    pushOnHost(new V9TLCourseViewController(classroom));
}

// The index is the first argument and the list the second. The stored list is replaced on each
// call, also on one that is then refused, and a second argument that is not an array empties it.
void TLNativeCore::showImages(const Call& call) {
    const QJsonValue list = call.argument(1);
    m_imageURLs = list.isArray() ? list.toArray() : QJsonArray();
    // Kept as a 64-bit value until it has been compared with the list's size, so the later cast to
    // int cannot turn a huge index into a valid one. With three images, 0 to 2 can open the
    // browser, while 3 and -1 are answered as errors.
    const long long index = integer(call.argument(0));
    if (index < 0 || m_imageURLs.isEmpty()) {
        sendResult(os::web::PluginResult::error(), call.callbackId);
        return;
    }
    QList<os::BrowserPhoto> photos;
    // An entry is added for each address, even an unusable one, so that the page's index still
    // points at the same picture.
    for (const QJsonValue& address : std::as_const(m_imageURLs))
        photos.append(os::BrowserPhoto::withURL(QUrl(text(address))));
    // The browser opens only on an image of the list: an index past its
    // end shows nothing and is answered as an error.
    const bool shown = index < photos.size() && host() &&
                       os::PhotoBrowserPresenter::current().showPhotos(host(), photos, static_cast<int>(index), false);
    sendResult(shown ? os::web::PluginResult::ok() : os::web::PluginResult::error(), call.callbackId);
}

void TLNativeCore::openDrawer(const Call&) {}

void TLNativeCore::showKeyInput(const Call&) {}

// Presented over the key window's screen rather than pushed on the page, so it does not need a
// host; with no screen to present on, nothing happens. The navigation controller gives the login
// screens a stack of their own.
void TLNativeCore::originalLogin(const Call&) {
    if (os::ViewController* over = TLKeyWindowPresentationHost())
        over->presentViewController(new os::NavigationController(new TLMLoginViewController), true);
}

// The web host's constructor expects an address that is already escaped, so the page's raw text is
// escaped here first.
void TLNativeCore::openWebView(const Call& call) {
    auto* page = new TLBaseWebviewController(TLWebAddressEscaping::escapedPageAddress(text(call.argument(0))));
    // Set before the push, so that it already holds when the page goes onto the stack.
    page->setHidesBottomBarWhenPushed(true);
    pushOnHost(page);
    // Reports that the command was carried out, not that the new page has loaded.
    sendResult(os::web::PluginResult::ok(), call.callbackId);
}

void TLNativeCore::closeWebView(const Call& call) {
    // Answered first: once the host is gone the page cannot hear it.
    sendResult(os::web::PluginResult::ok(), call.callbackId);
    closeHost();
}

// Answered before moving, because either way out takes the page that asked off the screen.
void TLNativeCore::backWebView(const Call& call) {
    sendResult(os::web::PluginResult::ok(), call.callbackId);
    TLBaseWebviewController* page = host();
    // Steps back in the page's own history while there is any. On the first page, or without a
    // host, the command turns into closing the screen.
    if (page && page->canGoBack())
        page->goBack();
    else
        closeHost();
}

// The title comes first and the address second. The address goes through the payment form of
// escaping, not the one openWebView uses, and the page that asked gets no result from this
// command.
void TLNativeCore::pay(const Call& call) {
    auto* page = new TLBaseWebviewController(TLWebAddressEscaping::escapedPaymentAddress(text(call.argument(1))));
    page->setTitle(text(call.argument(0)));
    pushOnHost(page);
}

// Shown modally in a navigation controller of its own, so it leaves the page's stack as it was;
// without a host nothing opens.
void TLNativeCore::showDownLesson(const Call& call) {
    if (TLBaseWebviewController* page = host())
        page->presentViewController(
            new os::NavigationController(new TLLessonDownloadController(text(call.argument(0)))), true);
}

void TLNativeCore::showCourseSetting(const Call& call) {
    // Only the exact text "course" gives 1; anything else, including an absent argument, gives 0.
    const int type = text(call.argument(1)) == QLatin1String("course") ? 1 : 0;
    pushOnHost(new TLCInfoViewController(text(call.argument(0)), type));
}

// ---- startAppView ----

void TLNativeCore::startAppView(const Call& call) {
    const QString name = text(call.argument(0));
    // A second argument that is not an object becomes an empty one, so the helpers meet absent
    // values instead of having to check the type.
    const QJsonObject params = call.argument(1).toObject();
    // Names are compared exactly, and an unknown one is ignored. None of the branches sends a
    // result to the page.
    if (name == QLatin1String("threadDiscuss"))
        openThreadDiscussion(params);
    else if (name == QLatin1String("courseConsult"))
        openCourseConsult(params);
    else if (name == QLatin1String("setting"))
        openSettings();
    else if (name == QLatin1String("quillatLivePlayer"))
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("不支持该直播"));
    else if (name == QLatin1String("threadCreate"))
        openThreadCompose(params);
}

void TLNativeCore::openThreadDiscussion(const QJsonObject& params) {
    TLHUDView::showLoading();
    // Any target type other than "course" is handled as a classroom, and this one flag decides
    // both the request sent and the type given to the question screen.
    const bool courseThread = text(params.value(QStringLiteral("targetType"))) == QLatin1String("course");
    const QString questionType = courseThread ? QStringLiteral("course") : QStringLiteral("classroom");
    QPointer<TLNativeCore> self(this);
    // One callback serves both requests. It is moved into whichever branch runs, so it must not be
    // used again after the branches.
    TLQuestionCallback opened = [self, questionType](std::shared_ptr<TLQuestionData> question,
                                                     std::optional<os::Error> error) {
        if (error) {
            TLHUDView::sharedInstance()->showError(*error);
            return;
        }
        if (!question)
            return;
        // The HUD is cleared before the check of this object, so it does not stay up if the page
        // was closed while the thread loaded.
        TLHUDView::dismiss();
        if (self)
            self->pushOnHost(new TLQuestionViewController(questionType, question));
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    const QString threadId = text(params.value(QStringLiteral("threadId")));
    // A course thread is looked up by course id and thread id together, a classroom thread by its
    // thread id alone. The two requests also take the token in different positions.
    if (courseThread) {
        const QVariantMap query{{QStringLiteral("courseId"), text(params.value(QStringLiteral("targetId")))},
                                {QStringLiteral("threadId"), threadId}};
        TLQuestionData::requestThreadDataWithParams(query, token, std::move(opened));
    } else {
        TLQuestionData::requestClassThreadDataWithUserToken(token, threadId, std::move(opened));
    }
}

void TLNativeCore::openCourseConsult(const QJsonObject& params) {
    // Pages pass the id as a number or a text; the user record keeps text.
    const QJsonObject user{{QStringLiteral("id"), text(params.value(QStringLiteral("userId")))}};
    std::shared_ptr<TLUserData> userData = TLUserData::modelFromJSON(QJsonObject{{QStringLiteral("user"), user}});
    pushOnHost(new TLChatViewController(userData));
}

void TLNativeCore::openSettings() {
    TLBaseWebviewController* page = host();
    // The settings screen goes onto the page's own stack, so the bar is brought back first,
    // without animation, in case it was hidden for the page.
    if (os::NavigationController* navigation = page ? page->navigationController() : nullptr)
        navigation->setNavigationBarHidden(false, false);
    pushOnHost(new TLMSettingsViewController, false);
}

void TLNativeCore::openThreadCompose(const QJsonObject& params) {
    // The two flags run in opposite directions: "course" gives source 1, while "question" gives
    // type 0. A course question is therefore (1, 0), and parameters with neither text give (0, 1).
    const int source = text(params.value(QStringLiteral("targetType"))) == QLatin1String("course") ? 1 : 0;
    const int type = text(params.value(QStringLiteral("type"))) == QLatin1String("question") ? 0 : 1;
    auto* compose = new TLAskQuestionController(text(params.value(QStringLiteral("targetId"))), source, type);
    // Fixes the page that asked at this moment, so the event goes to that page. It is guarded
    // because the page may be gone by the time the compose screen runs the block.
    QPointer<TLBaseWebviewController> page(host());
    compose->setDismissBlock([page] {
        if (page)
            page->evaluateScript(QStringLiteral("jsBridgeAdapter.sendEvent('createThreadEvent')"));
    });
    pushOnHost(compose);
}
