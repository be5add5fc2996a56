#pragma once

#include "halvic/sdk/live/chat/HVPQaData.h"
#include "os/ui/Button.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class DBManager;
class HVPChatInputToolView;
class HVPPlayerManager;

namespace os {
class LoadMoreFooter;
class RefreshHeader;
class Timer;
}

// The live question panel: questions and their answers in order of arrival,
// at most about 20 rows. Records wait for the next tick of its timer, which
// stores them in one transaction, removes withdrawn questions with their
// answers, and shows the result; older and newer pages come back from the
// store. Asks the question bar's questions through the manager. Main thread.
class HVPQaView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
public:
    explicit HVPQaView(const os::Rect& frame = {});
    ~HVPQaView() override;

    virtual void setPlayerManager(HVPPlayerManager* manager) { playerManager_ = manager; }
    // One question event: the question and, when answered, its answer.
    virtual void receiveQuestion(const QList<HVPQaData>& records);
    virtual void setIsQaEnabled(bool enabled) { isQaEnabled_ = enabled; }
    // The live player reconnects: the lists and the store are emptied.
    virtual void clearAllQaData();
    bool isQaEnabled() const { return isQaEnabled_; }

    // Asks the question bar's trimmed text; false after an alert or without
    // a manager.
    bool sendQuestion(const QString& text);
    void switchMyQa();
    void delayDisPlay();
    void loadOlderPage();
    void loadNewerPage();

    void setInputToolView(HVPChatInputToolView* view);
    bool onlyMyQaFlag() const { return onlyMyQaFlag_; }
    const QList<HVPQaData>& qaArrays() const { return qaArrays_; }
    const QList<HVPQaData>& myQaArrays() const { return myQaArrays_; }
    os::TableView* qaTableView() const { return qaTableView_; }
    os::Button* onlyMyQaBtn() const { return onlyMyQaBtn_; }
    os::RefreshHeader* refreshHeader() const { return header_; }
    os::LoadMoreFooter* refreshFooter() const { return footer_; }
    double timerInterval() const { return timerInterval_; }

    // Rows are measured at the table's width: a new width measures them again.
    void layoutSubviews() override;

private:
    int numberOfRowsInSection(os::TableView*, int) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;

    QList<HVPQaData>& shownList() { return onlyMyQaFlag_ ? myQaArrays_ : qaArrays_; }
    int64_t myID() const;
    bool isMine(const HVPQaData& record) const { return record.ownnerID == myID(); }
    std::optional<HVPQaData> newestStored() const;
    bool isReadingOlder(const std::optional<HVPQaData>& newest);
    void startTimer(double seconds);
    // Stops a running timer and runs its tick at once.
    void flushTimer();
    void endRefreshingLater(bool header);

    bool isQaEnabled_ = true;
    bool onlyMyQaFlag_ = false;
    HVPPlayerManager* playerManager_ = nullptr;  // the process-wide manager
    QPointer<HVPChatInputToolView> inputToolView_;
    os::TableView* qaTableView_ = nullptr;
    os::Button* onlyMyQaBtn_ = nullptr;
    os::RefreshHeader* header_ = nullptr;
    os::LoadMoreFooter* footer_ = nullptr;
    QList<HVPQaData> qaArrays_;
    QList<HVPQaData> myQaArrays_;
    std::shared_ptr<os::Timer> timer_;
    double timerInterval_ = 0;
    double measuredWidth_ = -1;
    DBManager& dbManager_;
    QList<HVPQaData> dataToSaveDB_;
    QStringList qaIDsDeleteInDB_;
};
