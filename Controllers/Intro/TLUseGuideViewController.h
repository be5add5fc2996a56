#pragma once

#include "os/ui/ViewController.h"

#include <QList>
#include <QString>

namespace os {
class ScrollView;
}

// The usage guide opened from the school entry screen's help button:
// how to find a school, log in and study, in a few short sections. Created
// with the default constructor and pushed; portrait only.
class TLUseGuideViewController : public os::ViewController {
    Q_OBJECT
public:
    TLUseGuideViewController();

    struct Section {
        QString title;
        QString text;
    };
    // The guide's sections, in the order shown.
    static QList<Section> sections();

    // The scrolling content (for tests and the gallery).
    os::ScrollView* contentView() const { return m_contentView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    os::ScrollView* m_contentView = nullptr;
};
