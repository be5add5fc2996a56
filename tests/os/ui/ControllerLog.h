/*
 * Records appearance and parent changes of a controller as entries in a list, so that a test can
 * compare the order of calls across several controllers sharing it. Tests set the public fields to
 * choose the answers about orientation, rotation and status bar.
 */
#pragma once

#include "os/ui/ViewController.h"

#include <QString>
#include <QStringList>

// A controller that writes its life-cycle calls into a shared log as
// "<name>.<call>", for tests of appearance order.
class LoggingController : public os::ViewController {
public:
    LoggingController(QString name, QStringList* log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }

    void viewDidLoad() override { add("didLoad"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    // Only a non-null parent is logged here and only a null one in didMove, so joining and leaving
    // give different entries.
    void willMoveToParentViewController(os::ViewController* parent) override {
        if (parent)
            add("willMoveTo");
    }
    void didMoveToParentViewController(os::ViewController* parent) override {
        if (!parent)
            add("didLeaveParent");
    }

    unsigned orientations = os::InterfaceOrientationMaskPortrait;
    bool rotates = false;
    os::StatusBarStyle statusBar = os::StatusBarStyle::Default;
    unsigned supportedInterfaceOrientations() const override { return orientations; }
    bool shouldAutorotate() const override { return rotates; }
    os::StatusBarStyle preferredStatusBarStyle() const override { return statusBar; }

private:
    // A null log is allowed and records nothing; otherwise the list must outlive the controller's
    // calls.
    void add(const char* call) {
        if (m_log)
            m_log->append(m_name + QLatin1Char('.') + QLatin1String(call));
    }
    QString m_name;
    QStringList* m_log;
};
