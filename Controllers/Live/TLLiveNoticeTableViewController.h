/*
 * Gives a room's announcements a page of their own, built from the room's TLLiveData. The page
 * acts as data source and delegate of its table, so the row methods below are called by the table
 * and answer from the array that requestAllNotices() fills.
 */
#pragma once

#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QJsonArray>

#include <memory>

class TLLiveData;

// The room's announcements in the order the live service lists them,
// scrolled to the last one. Loaded once; portrait only.
class TLLiveNoticeTableViewController : public os::ViewController,
                                        public os::TableViewDataSource,
                                        public os::TableViewDelegate {
    Q_OBJECT
public:
    explicit TLLiveNoticeTableViewController(std::shared_ptr<TLLiveData> liveData);
    ~TLLiveNoticeTableViewController() override;

    const std::shared_ptr<TLLiveData>& liveData() const { return m_liveData; }
    const QJsonArray& noticeArray() const { return m_noticeArray; }
    os::TableView* tableView() const { return m_tableView; }

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void willDisplayCell(os::TableView* tableView, os::TableViewCell* cell, const os::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void requestAllNotices();

    // Not null after construction, whatever the caller passed.
    std::shared_ptr<TLLiveData> m_liveData;
    // Stays empty until a reply with at least one entry arrives; the index of an entry is its row.
    QJsonArray m_noticeArray;
    // Null until viewDidLoad(), and so is what tableView() returns.
    os::TableView* m_tableView = nullptr;
    // Lifetime token: callbacks hold it weakly, so it must have no other strong owner than this
    // object.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
