#pragma once

#include "halvic/sdk/live/vote/HVPInvestigation.h"
#include "os/ui/Button.h"
#include "os/ui/TableView.h"
#include "os/ui/View.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

class HVPPlayerManager;
class VoteThemeView;
class VoteThemesListView;

namespace os {
class TapGestureRecognizer;
class TextView;
}

// The votes of a live class: keeps every vote received, shows one at a time
// with its questions, takes the user's choices and essay answers, submits
// them through the player manager and, once a result is published, shows
// each option's share and the right answers. A forced vote takes the panel
// over and holds it until it is answered or its result comes. Main thread.
class HVPInvestigationView : public os::View, private os::TableViewDataSource, private os::TableViewDelegate {
public:
    explicit HVPInvestigationView(const os::Rect& frame = {});
    ~HVPInvestigationView() override;

    virtual void setPlayerManager(HVPPlayerManager* manager);
    // One parsed vote message.
    virtual void receiveVote(const HVPInvestigationList& votes);

    // The submit button's action.
    void submit();
    bool hasAllQuestionsBeenAnswered() const;
    bool isCurrentInvestigationDisabled() const;
    void updateSendButtonStatus();
    // Whether a forced vote still waits for the user.
    bool hasForceInvestigation() const { return !forceInvestigationDic_.isEmpty(); }
    // Closes the theme list and the keyboard.
    void voteTableViewTapHandler();

    os::TableView* voteTableView() const { return voteTableView_; }
    VoteThemeView* voteThemeView() const { return voteThemeView_; }
    VoteThemesListView* voteThemeListView() const { return voteThemeListView_; }
    os::Button* sendButton() const { return sendButton_; }
    std::shared_ptr<HVPInvestigation> currentInvestigation() const { return currentInvestigation_; }
    const QStringList& investigationsThemesArray() const { return investigationsThemesArray_; }
    const QStringList& submittedInvestigationArray() const { return submittedInvestigationArray_; }
    bool hasTableTapRecognizer() const { return tapGes_ != nullptr; }

private:
    // Table content.
    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    os::View* viewForHeaderInSection(os::TableView*, int section) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int) override { return 50; }
    os::View* viewForFooterInSection(os::TableView*, int section) override;
    std::optional<double> heightForFooterInSection(os::TableView*, int section) override;
    void didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView*) override;

    void makeCurrent(const std::shared_ptr<HVPInvestigation>& vote);
    void setSendButton(bool submitted);
    bool isDisabled(const HVPInvestigation& vote) const;
    bool hasResultFooter(int section) const;
    void toggleThemeList();
    void chooseTheme(int row);
    void closeThemeList();
    void installTapRecognizer();
    void removeTapRecognizer();
    void essayDidBegin();
    void essayDidChange(os::TextView* textView);
    void showAlert(const QString& text);

    os::TableView* voteTableView_ = nullptr;
    VoteThemeView* voteThemeView_ = nullptr;
    VoteThemesListView* voteThemeListView_ = nullptr;
    os::Button* sendButton_ = nullptr;
    QHash<QString, std::shared_ptr<HVPInvestigation>> investigationsDic_;
    QStringList investigationsThemesArray_;
    QStringList investigationsIDArray_;
    QStringList submittedInvestigationArray_;
    std::shared_ptr<HVPInvestigation> currentInvestigation_;
    os::TapGestureRecognizer* tapGes_ = nullptr;
    QHash<QString, int> forceInvestigationDic_;
    HVPPlayerManager* playerManager_ = nullptr;  // the process-wide manager, which outlives the panel
};
