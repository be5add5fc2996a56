#pragma once

// The demo's screen walk: a runner and the steps of each feature. A feature
// adds a stage (its steps, at a place in the walk's order) from its own
// file with addStage(); the runner takes the stages in order and, for each
// step, does its action, waits for the screen it must reach and writes its
// picture.

#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

class QImage;
class QObject;
class TLBaseWebviewController;
class TLCProjectData;
class TLMLoginViewController;

namespace os {
class Application;
class NavigationController;
class TabBarController;
class TableView;
class TableViewCell;
class ViewController;
}  // namespace os

namespace walk {

// One screen of the walk: what it does, the screen it must reach, and the
// picture taken there.
struct WalkStep {
    // The picture's name ("" for a step that only moves the app on).
    QString picture{};
    // What the picture shows, for the walk's log.
    QString caption{};
    // What the step does to get there (it may wait on the way).
    std::function<void()> action{};
    // The screen it must reach, and whether it is there (none: there at once).
    QString screen{};
    std::function<bool()> reached{};
    // What the step does after the picture (closing what it opened).
    std::function<void()> then{};
    // A message of the app's (its errors) while waiting ends the walk.
    bool messageFails = false;
    // Pending events run and the HUD's messages time out before the picture.
    bool settles = true;
    // Whether the step applies to this walk (none: always).
    std::function<bool()> applies{};
};

class Walk;

// A stage's steps, made when the walk comes to the stage (so they may share
// what the stage makes).
using StageSteps = std::function<QList<WalkStep>(Walk&)>;

// Adds a stage at `order` (lower first; each stage's own number); returns
// true, for a static initialiser in the feature's file.
bool addStage(int order, const QString& name, StageSteps steps);

// The login page, which the Me tab's login gate brings up (unless it is up
// already), filled in with the demo student's account; and its submission,
// waited for.
void fillInLogin(Walk& walk, os::TabBarController* tabs);
void submitLogin(Walk& walk, os::TabBarController* tabs);

// Ends the walk with what was not reached.
struct WalkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const QString& text);

void print(const QString& line);
QString className(const QObject* object);
// A picture with one colour only shows nothing.
bool isBlank(const QImage& image);

// What the steps share: the app's window and root, waiting, tapping, and the
// pages several features open.
class Walk {
public:
    Walk(os::Application& application, QDir shots, QUrl school);

    // Every stage in order; throws WalkFailure at a screen not reached.
    // With `lastPicture`, the walk ends after the picture of that name (and
    // fails when no step takes it).
    void run(const QString& lastPicture = {});
    int written() const { return m_number; }

    const QUrl& school() const { return m_school; }

    os::ViewController* root() const;
    template <class T>
    T* rootAs() const {
        return dynamic_cast<T*>(root());
    }
    // The controller shown on top of the root (a presented one, else the root).
    os::ViewController* frontmost() const;

    // Processes events until `condition` holds; a condition that never holds
    // ends the walk, and so does a message of the app's when `messageFails`.
    void waitFor(const QString& what, const std::function<bool()>& condition, bool messageFails = false);
    // Lets pending events run and the HUD's messages time out, so that the
    // picture shows the screen as it stays.
    void settle();

    // The root as a tab bar (the walk ends when it is none).
    os::TabBarController* tabs(const QString& what) const;
    // A finger on the tab's slot in the bar, as a user selects it.
    void tapTab(os::TabBarController* tabs, int index);
    // The explore tab's navigation stack, selected, and back at its root
    // unless `keepPages`.
    os::NavigationController* exploreStack(const QString& what, bool keepPages = false);
    // Back to the stack's root, settled.
    void popToRoot(os::NavigationController* navigation);
    // The button of the alert with that title, once it shows.
    void tapAlertButton(const QString& alertTitle, const QString& button);
    // The login page on top of the tab bar, null when none is shown.
    TLMLoginViewController* loginPage() const;
    // The school's page with the native commands pushed on `navigation`, once
    // it has loaded and shows its title.
    TLBaseWebviewController* pushSchoolWebPage(os::NavigationController* navigation, const QString& what);
    // The plans of a course set, as the school lists them.
    QList<std::shared_ptr<TLCProjectData>> plansOfCourseSet(const QString& courseSetId);

    template <class T>
    static T* topOf(os::NavigationController* navigation);
    // A visible cell of the table of type T, if any.
    template <class T>
    static T* visibleCell(os::TableView* table);

private:
    // Whether the step took its picture.
    bool runStep(const WalkStep& step);
    void shoot(const QString& name, const QString& what);
    static QList<os::TableViewCell*> visibleCellsOf(os::TableView* table);
    static os::ViewController* topControllerOf(os::NavigationController* navigation);

    os::Application& m_application;
    QDir m_shots;
    QUrl m_school;
    int m_number = 0;
};

template <class T>
T* Walk::topOf(os::NavigationController* navigation) {
    return dynamic_cast<T*>(topControllerOf(navigation));
}

template <class T>
T* Walk::visibleCell(os::TableView* table) {
    for (os::TableViewCell* cell : visibleCellsOf(table))
        if (auto* found = dynamic_cast<T*>(cell))
            return found;
    return nullptr;
}

}  // namespace walk
