/*
 * Drives the running app through the registered stages in ascending order and writes numbered
 * pictures of its screens. run() asks a stage for its steps when it gets there and hands them to
 * runStep(), which acts, waits, takes the picture and then cleans up. Waiting is polling:
 * waitFor() and settle() run Qt's event loop from the calling code until the app has moved on.
 * What goes wrong is thrown as WalkFailure through fail(), so the rest of the walk is skipped. The
 * helpers below find the app's controllers afresh from its window, and the steps build on them.
 */
#include "app/walk/Walk.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Web/TLBaseWebviewController.h"
#include "Models/TLCProjectData.h"
#include "app/AppDelegate.h"
#include "os/foundation/Clock.h"
#include "os/ui/AlertController.h"
#include "os/ui/Application.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TableView.h"
#include "os/ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <optional>

namespace walk {

namespace {

// Real-time bound of one step (the demo school answers on loopback at once;
// this only ends a walk that is stuck, and leaves a web engine starting on a
// busy machine its time).
constexpr int kStepTimeoutMs = 60000;
// Longest time a HUD message stays (TLHUDView: at most 5 s), plus a margin.
constexpr double kSettleSeconds = 6.0;
// The demo school's page that calls the app's native commands.
const QString kSchoolWebPagePath = QStringLiteral("web/native.html");

struct Stage {
    QString name;
    StageSteps steps;
};

// By order; filled by the features' static initialisers.
std::multimap<int, Stage>& stages() {
    // Built on first use, because the static initialisers that call addStage() run in no fixed
    // order across source files, and a namespace-scope map might not exist yet. Being a multimap,
    // it keeps two stages of equal order, in the order they were added.
    static std::multimap<int, Stage> registered;
    return registered;
}

// The text of the HUD message on screen, if any (a spinner's status is no message).
QString hudMessage() {
    os::Window* hudWindow = TLHUDView::chooseWindow();
    os::ProgressHUD* hud = hudWindow ? os::ProgressHUD::HUDForView(hudWindow) : nullptr;
    if (!hud || !hud->isShowing() || hud->mode() == os::ProgressHUD::Mode::Indeterminate)
        return {};
    return hud->labelText();
}

}  // namespace

bool addStage(int order, const QString& name, StageSteps steps) {
    stages().emplace(order, Stage{name, std::move(steps)});
    return true;
}

void fail(const QString& text) { throw WalkFailure(text.toStdString()); }

void print(const QString& line) {
    QTextStream out(stdout);
    // Qt::endl also flushes, so the log is complete up to the last picture if the walk ends early.
    out << line << Qt::endl;
}

QString className(const QObject* object) {
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("nothing");
}

bool isBlank(const QImage& image) {
    // A null image counts as blank, and must be caught before pixel(0, 0) is read below.
    if (image.isNull())
        return true;
    // With 32 bits per pixel, a scan line can be read as an array of QRgb. The comparison includes
    // alpha, and the first pixel that differs settles the answer.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

Walk::Walk(os::Application& application, QDir shots, QUrl school)
    : m_application(application), m_shots(std::move(shots)), m_school(std::move(school)) {}

void Walk::run(const QString& lastPicture) {
    for (const auto& [order, stage] : stages()) {
        // The steps are made here, after the earlier stages have run, so a stage can look at the
        // state the app is in by now.
        for (const WalkStep& step : stage.steps(*this)) {
            // The step's `then` has already run when the walk ends here. A step skipped by
            // `applies` returns false, so its picture's name does not end the walk.
            if (runStep(step) && !lastPicture.isEmpty() && step.picture == lastPicture)
                return;
        }
    }
    if (!lastPicture.isEmpty())
        fail(QStringLiteral("no step of the walk takes the picture %1").arg(lastPicture));
}

bool Walk::runStep(const WalkStep& step) {
    // A step that does not apply is left out whole: no action, no wait, no picture and no `then`.
    if (step.applies && !step.applies())
        return false;
    if (step.action)
        step.action();
    // Without `reached`, the action must have done its own waiting, and `screen` and
    // `messageFails` have no effect.
    if (step.reached)
        waitFor(step.screen, step.reached, step.messageFails);
    if (!step.picture.isEmpty()) {
        // Settling moves the clock on far enough to clear a HUD message, so a step that wants the
        // message in its picture sets `settles` to false.
        if (step.settles)
            settle();
        shoot(step.picture, step.caption);
    }
    // Runs after the picture, so closing a page does not show in it. When the wait or the picture
    // fails, the exception passes this by.
    if (step.then)
        step.then();
    return !step.picture.isEmpty();
}

void Walk::shoot(const QString& name, const QString& what) {
    // The number is padded to two digits: with m_number at 6, the name "web-page" gives
    // "07-web-page.png". From 100 on it takes three digits.
    const QString file = QStringLiteral("%1-%2.png").arg(m_number + 1, 2, 10, QLatin1Char('0')).arg(name);
    const QImage picture = m_application.snapshotScreen();
    if (isBlank(picture))
        fail(QStringLiteral("%1: the screen is blank").arg(what));
    const QString path = m_shots.filePath(file);
    if (!picture.save(path, "PNG"))
        fail(QStringLiteral("%1: cannot write %2").arg(what, path));
    // Raised only once the file is written, so the numbers have no gaps and written() counts saved
    // pictures.
    ++m_number;
    print(QStringLiteral("%1  %2").arg(file, what));
}

os::ViewController* Walk::root() const {
    AppDelegate* delegate = AppDelegate::current();
    os::Window* window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

os::ViewController* Walk::frontmost() const {
    os::ViewController* r = root();
    return r ? r->frontmostPresentedViewController() : nullptr;
}

void Walk::waitFor(const QString& what, const std::function<bool()>& condition, bool messageFails) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested first, so one that already holds returns without running an event.
    // The time limit is looked at only between rounds; it cannot interrupt a handler or a
    // condition that blocks.
    while (!condition()) {
        if (const QString message = hudMessage(); messageFails && !message.isEmpty())
            fail(QStringLiteral("%1 did not happen: the app says \"%2\"").arg(what, message));
        if (elapsed.elapsed() > kStepTimeoutMs)
            fail(QStringLiteral("%1 did not happen within %2 s (the window shows %3)")
                     .arg(what)
                     .arg(kStepTimeoutMs / 1000)
                     .arg(className(frontmost())));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() alone may leave deleteLater() objects waiting for an outer event loop,
        // so their deletion is asked for explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void Walk::settle() {
    // 6.0 s makes 60 rounds of 0.1 s on the app's clock, with no sleeping. Small steps let the
    // events set off by one advance run before the next.
    for (int step = 0; step < int(kSettleSeconds * 10); ++step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        os::clock::advance(os::seconds(0.1));
    }
    // The loop ends with an advance, so what that one set off still has to run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

os::TabBarController* Walk::tabs(const QString& what) const {
    auto* tabs = rootAs<os::TabBarController>();
    if (!tabs)
        fail(QStringLiteral("%1: the root is not a tab bar").arg(what));
    return tabs;
}

void Walk::tapTab(os::TabBarController* tabs, int index) {
    const QList<os::ViewController*> controllers = tabs->viewControllers();
    // Tabs count from 0: with four tabs, index 4 fails here. A caller must not pass a negative
    // index.
    if (index >= controllers.size())
        fail(QStringLiteral("the tab bar has %1 tabs, no tab %2").arg(controllers.size()).arg(index));
    os::View* slot = tabs->tabBar()->viewForItem(controllers[index]->tabBarItem());
    if (!slot || !os::synth::tap(slot))
        fail(QStringLiteral("tab %1 cannot be tapped").arg(index));
    // Runs what the tap has posted before callers such as exploreStack() read the selected
    // controller.
    QCoreApplication::processEvents();
}

os::NavigationController* Walk::exploreStack(const QString& what, bool keepPages) {
    os::TabBarController* bar = tabs(what);
    tapTab(bar, 0);
    auto* navigation = dynamic_cast<os::NavigationController*>(bar->selectedViewController());
    if (!navigation)
        fail(QStringLiteral("%1: the explore tab has no navigation stack").arg(what));
    // With `keepPages`, the pages already open stay, and a new one is pushed on top of them.
    if (!keepPages)
        navigation->popToRootViewControllerAnimated(false);
    return navigation;
}

void Walk::popToRoot(os::NavigationController* navigation) {
    navigation->popToRootViewControllerAnimated(false);
    settle();
}

void Walk::tapAlertButton(const QString& alertTitle, const QString& button) {
    os::AlertController* alert = nullptr;
    // The condition stores the alert it finds through the reference, so after the wait `alert` is
    // the one that matched and is not null.
    waitFor(QStringLiteral("the alert \"%1\"").arg(alertTitle), [this, &alert, &alertTitle] {
        alert = dynamic_cast<os::AlertController*>(frontmost());
        return alert && alert->isAppeared() && alert->alertTitle() == alertTitle;
    });
    const QList<os::AlertAction> actions = alert->actions();
    for (int index = 0; index < actions.size(); ++index) {
        if (actions[index].title == button) {
            alert->tapAction(index);
            QCoreApplication::processEvents();
            // Return at once: the tap and the events after it may have dismissed the alert, so it
            // is not touched again.
            return;
        }
    }
    fail(QStringLiteral("the alert \"%1\" has no button \"%2\"").arg(alertTitle, button));
}

TLMLoginViewController* Walk::loginPage() const {
    auto* navigation = dynamic_cast<os::NavigationController*>(frontmost());
    // Null until the navigation controller has appeared, so the result can also serve as a wait's
    // condition.
    return navigation && navigation->isAppeared()
               ? dynamic_cast<TLMLoginViewController*>(navigation->topViewController())
               : nullptr;
}

TLBaseWebviewController* Walk::pushSchoolWebPage(os::NavigationController* navigation, const QString& what) {
    // The path is resolved as a relative URL: a school path of "/demo/" gives
    // "/demo/web/native.html", but "/demo" without the slash gives "/web/native.html".
    auto* host = new TLBaseWebviewController(m_school.resolved(QUrl(kSchoolWebPagePath)).toString());
    // Three states: empty while loading, then true or false. It is shared with the handler, which
    // may be called again after this method has returned or thrown.
    auto loaded = std::make_shared<std::optional<bool>>();
    // Connected before the push, so that a load which finishes early is not missed.
    QObject::connect(host, &os::web::HybridViewController::loadFinished, host, [loaded](bool ok) { *loaded = ok; });
    navigation->pushViewController(host, false);
    waitFor(QStringLiteral("the school's web page"), [loaded] { return loaded->has_value(); });
    if (!**loaded)
        fail(QStringLiteral("%1: %2 did not load").arg(what, kSchoolWebPagePath));
    waitFor(QStringLiteral("the web page's title"), [host] { return !host->title().isEmpty(); });
    return host;
}

QList<std::shared_ptr<TLCProjectData>> Walk::plansOfCourseSet(const QString& courseSetId) {
    auto plans = std::make_shared<std::optional<QList<std::shared_ptr<TLCProjectData>>>>();
    TLCProjectData::requestCourseProjectsById(courseSetId, QString(), [plans](auto list, auto) {
        *plans = list.value_or(QList<std::shared_ptr<TLCProjectData>>());
    });
    waitFor(QStringLiteral("the course set's plans"), [plans] { return plans->has_value(); });
    return **plans;
}

// This and topControllerOf() are kept out of the header's templates, so the header needs only
// forward declarations of the table and navigation classes.
QList<os::TableViewCell*> Walk::visibleCellsOf(os::TableView* table) {
    return table ? table->visibleCells() : QList<os::TableViewCell*>();
}

os::ViewController* Walk::topControllerOf(os::NavigationController* navigation) {
    return navigation ? navigation->topViewController() : nullptr;
}

}  // namespace walk
