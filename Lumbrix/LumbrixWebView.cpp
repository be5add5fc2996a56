#include "Lumbrix/LumbrixWebView.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "Lumbrix/LumbrixWebPage.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/StatusBar.h"
#include "os/web/WebEngineModule.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kFirstRetrySeconds = 1;
constexpr double kLongestRetrySeconds = 30;
constexpr double kLoadIndicatorSide = 32;
const QColor kBackground(246, 246, 246);
// How much of a refusal's body may stand as its message.
constexpr int kLongestRefusalText = 200;

bool isRefusal(const os::web::LoadingInfo& info) {
    return info.httpStatusError && info.errorCode >= 400 && info.errorCode < 500;
}

// The provider's "msg" of a JSON error reply ({"code": not 0, "msg"}).
std::optional<QString> errorReplyMessage(const QString& body) {
    const QJsonObject reply = QJsonDocument::fromJson(body.trimmed().toUtf8()).object();
    const QJsonValue code = reply.value(QStringLiteral("code"));
    if (reply.isEmpty() || code.isUndefined() || code.toVariant().toInt() == 0)
        return std::nullopt;
    const QString message = reply.value(QStringLiteral("msg")).toVariant().toString();
    return message.isEmpty() ? QStringLiteral("code %1").arg(code.toVariant().toString()) : message;
}

QString withoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded); }

}  // namespace

LumbrixWebView::LumbrixWebView(os::View* pptContainer, const QVariantMap& parameters) {
    m_isPlayback = parameters.value(QStringLiteral("LumbrixIsPlayback")).toBool();
    m_mode = parameters.value(QStringLiteral("LumbrixSDKMode")).toInt() == 2 ? 2 : 1;
    setBackgroundColor(kBackground);
    setAutoresizingMask(os::AutoresizingFlexibleWidth);

    std::variant<os::web::WebPage*, os::Error> page = LumbrixWebPage::make(this);
    if (const os::Error* error = std::get_if<os::Error>(&page)) {
        m_engineError = *error;
    } else {
        m_page = std::get<os::web::WebPage*>(page);
        observePage();
    }

    m_myPPTContainer = pptContainer;
    if (pptContainer) {
        m_constPPTContainer = pptContainer;
        m_width = pptContainer->bounds().size.width;
        m_height = pptContainer->bounds().size.height;
        observe(pptContainer);
        // The slides show from the start, not only once the container moves.
        refit(pptContainer->frame());
        pptContainer->addSubview(this);
    }
}

void LumbrixWebView::observePage() {
    m_page->setBackgroundColor(kBackground);
    m_page->widget()->setGeometry(rect());
    connect(m_page, &os::web::WebPage::loadingChanged, this, [this](const os::web::LoadingInfo& info) {
        using Status = os::web::LoadingInfo::Status;
        switch (info.status) {
        case Status::Started: loadStarted(info.url); break;
        case Status::Succeeded: loadFinished(true, false, info.url, 0); break;
        case Status::Stopped: loadFinished(false, true, info.url, -999); break;
        case Status::Failed:
            loadFinished(false, false, info.url, info.errorCode, isRefusal(info), info.isErrorPage);
            break;
        }
        if (info.status != Status::Started && m_awaitingIdleEngine)
            loadAfterEngineRun();
    });
    // A main frame that shows anything but the SDK's page has lost it (the
    // engine moves a page to "about:blank#blocked" by itself, without asking
    // the navigation policy, when the page navigates to a too long address).
    connect(m_page, &os::web::WebPage::urlChanged, this, [this](const QUrl& url) {
        if (isShownPage(url))
            return;
        LUMBRIX_LOG("LumbrixWebView", "the room page was replaced:%s", qPrintable(url.scheme() + "://" + url.host()));
        pageLost();
    });
    connect(m_page, &os::web::WebPage::renderProcessTerminated, this, [this](bool abnormal, int code) {
        if (!abnormal)
            return;
        LUMBRIX_LOG("LumbrixWebView", "the room page's renderer is gone:%d,%d", int(abnormal), code);
        pageLost();
    });
    connect(this, &os::View::frameChanged, this, [this] {
        if (m_page)
            m_page->widget()->setGeometry(rect());
    });
    connect(m_page, &os::web::WebPage::scrollPositionChanged, this, &LumbrixWebView::pageScrolled);
}

QWidget* LumbrixWebView::webView() const { return m_page ? m_page->widget() : nullptr; }

LumbrixWebView::~LumbrixWebView() {
    m_alive.reset();
    if (m_retry)
        m_retry->cancel();
    // A view dropped for the next class goes a loop turn later, when that
    // class's view may have registered already: only the registration of
    // this view ends with it. The tools belong to the session (LumbrixSDK).
    if (registeredView() == this) {
        registeredView() = nullptr;
        LumbrixURLProtocol::unregisterClass();
    }
}

LumbrixWebView*& LumbrixWebView::registeredView() {
    static LumbrixWebView* view = nullptr;
    return view;
}

os::Rect LumbrixWebView::fitFrame(const os::Size& size) {
    const double W = size.width, H = size.height;
    const double w = H * 4.0 / 3.0;
    if (w > W)
        return {0, -(W * 0.75 - H) / 2, W, W * 0.75};
    return {-(w - W) / 2, 0, w, H};
}

void LumbrixWebView::refit(const os::Rect& containerFrame) { setFrame(fitFrame(containerFrame.size)); }

void LumbrixWebView::observe(os::View* container) {
    disconnect(m_frameObservation);
    if (container)
        m_frameObservation = connect(container, &os::View::frameChanged, this, &LumbrixWebView::refit);
}

void LumbrixWebView::setMyPPTContainer(os::View* container) {
    m_myPPTContainer = container;
    observe(container);
}

void LumbrixWebView::setPlayer(QObject*) {
    removeFromSuperview();
    if (!m_myPPTContainer)
        return;
    refit(m_myPPTContainer->frame());
    m_myPPTContainer->insertSubview(this, 0);
}

bool LumbrixWebView::isPageHost(const QUrl& url) {
    const QString authority = url.host() + QLatin1Char(':') + QString::number(url.port(443));
    return url.scheme() == QLatin1String("https") &&
           (authority == LumbrixConfig::primaryPageHost() || authority == LumbrixConfig::secondaryPageHost());
}

void LumbrixWebView::supersedeCurrent() {
    if (m_retry) {
        m_retry->cancel();
        m_retry.reset();
    }
    if (!m_current.isEmpty())
        m_superseded.append(m_current);
    m_current = QUrl();
    m_active = false;
    m_awaitingIdleEngine = false;
}

void LumbrixWebView::start(const QString& address) {
    m_lostReloads = 0;
    m_ended = false;
    begin(address);
}

void LumbrixWebView::begin(const QString& address) {
    supersedeCurrent();
    if (!m_page) {
        // Told from the event loop, as a load's end is: start() returns at once.
        QPointer<LumbrixWebView> self(this);
        os::dispatchMain([self] {
            if (self && !self->m_ended)
                self->endPage(os::web::webEngineUnavailableText(*self->m_engineError),
                              {{QStringLiteral("reason"), QStringLiteral("engine")}});
        });
        return;
    }
    const QUrl url(address);
    m_current = url;
    LumbrixURLProtocol::unregisterClass();
    LumbrixURLProtocol::registerClass({m_isPlayback, m_playbackID});
    registeredView() = this;
    // Issued from the event loop: start() returns at once.
    QPointer<LumbrixWebView> self(this);
    os::dispatchMain([self, url] {
        if (self && self->m_current == url)
            self->load(url);
    });
}

bool LumbrixWebView::engineIsBetweenRuns() {
    if (!m_page->isLoading())
        return true;
    // The engine reports one start and one end per run of loads. A load
    // handed over while a run goes on starts no run of its own, and when the
    // run ends with its own page before this load has loaded (the engine's
    // "about:blank#blocked", a page the view superseded), nothing ever
    // reports this load. So the run is stopped first; the load follows its end.
    m_awaitingIdleEngine = true;
    m_page->stop();
    return false;
}

void LumbrixWebView::loadAfterEngineRun() {
    m_awaitingIdleEngine = false;
    // Not from inside the engine's own report.
    QPointer<LumbrixWebView> self(this);
    const QUrl url = m_current;
    os::dispatchMain([self, url] {
        if (self && !url.isEmpty() && self->m_current == url && !self->m_active)
            self->load(url);
    });
}

void LumbrixWebView::load(const QUrl& url) {
    if (!m_isPlayback || m_playbackID.isEmpty()) {
        if (engineIsBetweenRuns())
            m_page->load(url);
        return;
    }
    // A stored page of the class comes from its store, at its own address
    // (its scripts and requests keep the provider's origin).
    QPointer<LumbrixWebView> self(this);
    const QString id = m_playbackID;
    os::globalQueue().async([self, id, url] {
        std::optional<LumbrixUrlCacheModel> page = LumbrixURLProtocol::cachedResponse(id, url.toString(QUrl::FullyEncoded));
        os::dispatchMain([self, url, page = std::move(page)] {
            if (!self || self->m_current != url || !self->engineIsBetweenRuns())
                return;
            if (page) {
                self->m_storedPageLoad = true;
                self->m_storedPagePending = true;
                self->m_page->setHtml(QString::fromUtf8(page->data), url);
            }
            else
                self->m_page->load(url);
        });
    });
}

void LumbrixWebView::stopLoadIndicator() {
    if (m_loadIndicator)
        m_loadIndicator->stopAnimating();
}

void LumbrixWebView::stopLoading() {
    supersedeCurrent();
    stopLoadIndicator();
    if (m_page)
        m_page->stop();
}

os::ActivityIndicator* LumbrixWebView::loadIndicator() {
    if (!m_loadIndicator) {
        m_loadIndicator = new os::ActivityIndicator(os::ActivityIndicatorStyle::WhiteLarge);
        const os::Rect box = bounds();
        m_loadIndicator->setFrame({box.size.width / 2 - kLoadIndicatorSide / 2, box.size.height / 2 - kLoadIndicatorSide / 2,
                                   kLoadIndicatorSide, kLoadIndicatorSide});
    }
    return m_loadIndicator;
}

void LumbrixWebView::loadStarted(const QUrl& url) {
    // A stored page starts as its data address and ends at its own.
    const bool storedPage = m_storedPageLoad && url.scheme() == QLatin1String("data");
    m_storedPageLoad = false;
    // The engine also reports the starts of the page's messages, navigations
    // the policy refuses: they are no load of the view's and turn nothing.
    if (url != m_current && !storedPage)
        return;
    m_active = true;
    m_superseded.clear();
    // Above the page and everything else in the view.
    os::ActivityIndicator* spinner = loadIndicator();
    addSubview(spinner);
    spinner->startAnimating();
}

std::optional<double> LumbrixWebView::limitedScrollOffset(int mode, double offsetY, double contentHeight,
                                                           double viewHeight, double keyboardAllowance) {
    if (mode == 2 && os::StatusBar::shared().orientation() == os::DeviceOrientation::Portrait)
        return std::nullopt;
    const double last = contentHeight - viewHeight + keyboardAllowance;
    if (offsetY > last)
        return last;
    return std::nullopt;
}

void LumbrixWebView::pageScrolled(const QPointF& position) {
    const std::optional<double> limit =
        limitedScrollOffset(m_mode, position.y(), m_page->contentsSize().height(), bounds().size.height, m_keybroadHeight);
    if (limit)
        runScript(QStringLiteral("window.scrollTo(%1, %2);").arg(position.x()).arg(std::max(0.0, *limit)));
}

bool LumbrixWebView::isOwnLoad(const QUrl& url) const {
    if (url.scheme() == QLatin1String("data"))
        return m_storedPagePending;
    return !m_current.isEmpty() && withoutFragment(url) == withoutFragment(m_current);
}

bool LumbrixWebView::isShownPage(const QUrl& url) const {
    if (m_ended || m_current.isEmpty() || url.isEmpty() || isOwnLoad(url))
        return true;
    const QString shown = withoutFragment(url);
    return std::any_of(m_superseded.cbegin(), m_superseded.cend(),
                       [&shown](const QUrl& earlier) { return withoutFragment(earlier) == shown; });
}

bool LumbrixWebView::isBridgeMessage(const QUrl& current, os::web::NavigationType type, bool isMainFrame) {
    // Typed, reloaded, back-forward and submitted navigations are not a
    // script's message.
    const bool scripted = type == os::web::NavigationType::LinkClicked || type == os::web::NavigationType::Other ||
                          type == os::web::NavigationType::Redirect;
    return isMainFrame && scripted && isPageHost(current);
}

void LumbrixWebView::endPage(const QString& message, const QVariantMap& extra) {
    m_ended = true;
    if (m_retry) {
        m_retry->cancel();
        m_retry.reset();
    }
    stopLoadIndicator();
    postLumbrixError(LumbrixErrorRoomOrAccess, message, extra);
    emit pageEnded(message);
}

void LumbrixWebView::refused(int status, bool errorPage) {
    const QString fallback = QStringLiteral("HTTP %1").arg(status);
    const QVariantMap extra{{QStringLiteral("status"), status}};
    if (errorPage) {  // the engine's own page: the reply had no body
        endPage(fallback, extra);
        return;
    }
    m_page->toPlainText([this, fallback, extra, alive = std::weak_ptr<bool>(m_alive)](const QString& body) {
        if (alive.expired())
            return;
        QString message = errorReplyMessage(body).value_or(body.trimmed().left(kLongestRefusalText));
        endPage(message.isEmpty() ? fallback : message, extra);
    });
}

void LumbrixWebView::pageLost() {
    if (m_ended)
        return;
    const QUrl url = m_current.isEmpty() && !m_superseded.isEmpty() ? m_superseded.last() : m_current;
    if (m_lostReloads > 0 || url.isEmpty()) {
        supersedeCurrent();
        endPage(QStringLiteral("房间页面加载失败"), {{QStringLiteral("reason"), QStringLiteral("lost")}});
        return;
    }
    ++m_lostReloads;
    postLumbrixError(LumbrixErrorRoomOrAccess, QStringLiteral("加载失败！"), {{QStringLiteral("reason"), QStringLiteral("lost")}});
    begin(url.toString(QUrl::FullyEncoded));
}

void LumbrixWebView::loadFinished(bool succeeded, bool cancelled, const QUrl& url, int errorCode, bool refusal,
                                  bool errorPage) {
    // Loads this view replaced or stopped itself end silently, and so do the
    // runs of pages that are not its own.
    if (!m_active || m_superseded.contains(url))
        return;
    m_active = false;
    m_superseded.clear();
    m_storedPagePending = false;
    stopLoadIndicator();
    emit loadEnded(succeeded);
    if (succeeded) {
        m_failures = 0;
        m_page->runJavaScript(QStringLiteral("SDK.verification();"), os::web::ScriptWorld::Main,
                              [this, alive = std::weak_ptr<bool>(m_alive)](const QVariant& answer) {
            if (alive.expired())
                return;
            // A page without the SDK's script may be the provider's error reply.
            if (!answer.isValid() || answer.isNull()) {
                m_page->toPlainText([this, alive](const QString& body) {
                    if (alive.expired())
                        return;
                    if (const std::optional<QString> message = errorReplyMessage(body))
                        endPage(*message, {{QStringLiteral("status"), 200}});
                });
            }
            const bool matches = answer.toString() == LumbrixConfig::verificationCode();
            LUMBRIX_LOG("LumbrixWebView", "SDK.verification string:%s", matches ? "ok" : "wrong");
            if (!matches && m_isPlayback)
                postLumbrixError(LumbrixErrorRoomOrAccess, QStringLiteral("js加载错误"));
            emit verified(matches);
        });
        runScript(QStringLiteral("document.body.style.webkitUserSelect='none';"));
        m_page->setBackgroundColor(kBackground);
        return;
    }
    LUMBRIX_LOG("LumbrixWebView", "webViewLoadError:%d", errorCode);
    if (refusal) {  // the provider answered: trying again cannot help
        refused(errorCode, errorPage);
        return;
    }
    if (m_ended)
        return;
    postLumbrixError(LumbrixErrorRoomOrAccess, cancelled ? QStringLiteral("加载失败！") : QStringLiteral("网络连接失败"),
                     {{QStringLiteral("url"), url.toString()}});
    retryLater();
}

double LumbrixWebView::retryDelaySeconds(int failures) {
    return std::min(kLongestRetrySeconds, kFirstRetrySeconds * std::pow(2.0, std::clamp(failures, 1, 16) - 1));
}

void LumbrixWebView::retryLater() {
    const double delay = retryDelaySeconds(++m_failures);
    QPointer<LumbrixWebView> self(this);
    m_retry = os::Timer::schedule(os::seconds(delay), {}, false, [self] {
        if (!self)
            return;
        self->m_retry.reset();
        // Without a token: the last one, on the other page host.
        self->begin(self->m_isPlayback ? LumbrixUrlManager::getPlaybackApi() : LumbrixUrlManager::getLiveApi());
    });
}

void LumbrixWebView::runScript(const QString& script) {
    if (m_page)
        m_page->runJavaScript(script, os::web::ScriptWorld::Main);
}

void LumbrixWebView::seek(double seconds) { runScript(QString::asprintf("MT.seek(%f);", seconds)); }

void LumbrixWebView::setPlayDuration(double seconds) {
    runScript(QString::asprintf("SDK.setPlayDuration(%f);", seconds));
}

void LumbrixWebView::reload() {
    const QUrl url = m_current.isEmpty() && !m_superseded.isEmpty() ? m_superseded.last() : m_current;
    if (!url.isEmpty())
        start(url.toString());
}
