#pragma once

#include "Controllers/Enter/TLSearchBar.h"
#include "Controllers/Enter/TLSearchBarDelegate.h"
#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/LayoutConstraint.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>

class TLSchoolResultData;

// The screen on which the user chooses the school to enter: from the
// schools entered before, by searching the maker's directory, by typing a
// school's address or by scanning a school's QR code. Entering is handed
// to TLTools::requestSchoolSiteData / TLTools::qrViewController.
//
// Two modes: the start mode (tall top view, history, the middle search
// field) and the search mode (short top view, the top search bar with the
// keyboard, the directory results).
class TLEnterViewController : public os::ViewController,
                              public TLSearchBarDelegate,
                              public os::TableViewDataSource,
                              public os::TableViewDelegate {
    Q_OBJECT
public:
    TLEnterViewController();
    ~TLEnterViewController() override;

    // Outlets (views owned by the view tree).
    os::View* topView() const { return m_topView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* versionLabel() const { return m_versionLabel; }
    os::Button* helpButton() const { return m_helpButton; }
    os::Button* backButton() const { return m_backButton; }
    os::View* searchBar() const { return m_searchBar; }
    os::Button* searchButton() const { return m_searchButton; }
    os::Button* qrIconButton() const { return m_qrIconButton; }
    os::Label* schoolHistoryLabel() const { return m_schoolHistoryLabel; }
    os::TableView* tableView() const { return m_tableView; }
    TLSearchBar* topSearchBar() const { return m_topSearchBar; }
    os::Button* topSearchButton() const { return m_topSearchButton; }
    os::Button* topCancelButton() const { return m_topCancelButton; }
    os::TableView* searchTableView() const { return m_searchTableView; }
    const os::LayoutConstraintPtr& searhbarWidthConstraint() const { return m_searhbarWidthConstraint; }
    const os::LayoutConstraintPtr& searhbarHeightConstraint() const { return m_searhbarHeightConstraint; }

    // State.
    // The school history, read once from the user defaults on first use.
    QVariantList& schoolArray();
    QList<std::shared_ptr<TLSchoolResultData>> searchResultArray() const { return m_searchResultArray; }
    // Reloads the result table.
    void setSearchResultArray(const QList<std::shared_ptr<TLSchoolResultData>>& results);
    bool shouldBeSearchButton() const { return m_shouldBeSearchButton; }
    // Shows the search button (true) or the cancel button (false) at the
    // right of the top search bar.
    void setShouldBeSearchButton(bool shouldBeSearchButton);

    // Button actions.
    void backButtonClicked();
    void qrIconButtonClicked(os::Button* sender = nullptr);
    void searchSchoolButtonClicked();
    void topSearchButtonClicked();
    void cancelButtonClicked();
    void helpButtonClicked();
    void popToViewController();

    // The two mode changes.
    void startSearchAnimation();
    void startCancelSearchAnimation();

    // TLSearchBarDelegate.
    void searchBarSearchButtonClicked(TLSearchBar* searchBar) override;
    void searchBarCancelButtonClicked(TLSearchBar* searchBar) override;
    void searchBarTextDidBeginEditing(TLSearchBar* searchBar) override;
    void searchBarTextDidChange(TLSearchBar* searchBar, const QString& searchText) override;

    // Tables.
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // View life cycle.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    os::StatusBarStyle preferredStatusBarStyle() const override { return os::StatusBarStyle::LightContent; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

private:
    bool isPushedOnStack() const;
    bool hasHistory();
    void searchKeyword(const QString& keyword);
    void hideSearchStatus();

    QPointer<os::View> m_topView;
    QPointer<os::Label> m_titleLabel;
    QPointer<os::Label> m_versionLabel;
    QPointer<os::Button> m_helpButton;
    QPointer<os::Button> m_backButton;
    QPointer<os::View> m_searchBar;
    QPointer<os::Button> m_searchButton;
    QPointer<os::Button> m_qrIconButton;
    QPointer<os::Label> m_searchPlaceholderLabel;
    QPointer<os::Label> m_schoolHistoryLabel;
    QPointer<os::TableView> m_tableView;
    QPointer<TLSearchBar> m_topSearchBar;
    QPointer<os::Button> m_topSearchButton;
    QPointer<os::Button> m_topCancelButton;
    QPointer<os::TableView> m_searchTableView;
    os::LayoutConstraintPtr m_searhbarWidthConstraint;
    os::LayoutConstraintPtr m_searhbarHeightConstraint;

    std::optional<QVariantList> m_schoolArray;
    QList<std::shared_ptr<TLSchoolResultData>> m_searchResultArray;
    bool m_shouldBeSearchButton = false;
    // The "搜索中" status shown while the directory answers.
    QPointer<os::ProgressHUD> m_searchStatus;
};
