#pragma once

#include "os/web/HybridViewController.h"

#include <QString>

// "关于网校": the school's own about page, "<school API base>/School/getSchoolInfo",
// loaded once when the view loads in a web view filling the page.
class TLAboutViewController : public os::web::HybridViewController {
    Q_OBJECT
public:
    TLAboutViewController();
    ~TLAboutViewController() override;

    // The about page's address for the configured school.
    static QString schoolInfoAddress();

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }
};
