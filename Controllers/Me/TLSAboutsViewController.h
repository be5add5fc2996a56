#pragma once

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

// "关于": two rows, the entry to the school's about page ("关于网校",
// which pushes TLAboutViewController) and the app's version ("当前版本",
// the user-defaults value "appVersion" recorded at start-up).
class TLSAboutsViewController : public os::ViewController,
                                public os::TableViewDataSource,
                                public os::TableViewDelegate {
    Q_OBJECT
public:
    // Reuse identifiers of the two rows.
    static inline const QString kAboutsCellIdentifier = QStringLiteral("aboutsCell");
    static inline const QString kAboutsDetailCellIdentifier = QStringLiteral("aboutsDetailCell");

    TLSAboutsViewController();
    ~TLSAboutsViewController() override;

    os::TableView* tableView() const { return m_tableView; }
    // The row titles: "关于网校", "当前版本".
    const QStringList& aboutsArray() const { return m_aboutsArray; }

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    QPointer<os::TableView> m_tableView;
    QStringList m_aboutsArray;
};
