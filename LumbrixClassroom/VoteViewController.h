#pragma once

#include "os/ui/ViewController.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace os {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class ScrollView;
class View;
}

// The vote page laid over the live class: a ballot (one option, or several
// up to the vote's limit) or the published result with a bar per option.
// It never talks to the session; the screen sends the ballot through
// `voteBlock`.
class VoteViewController : public os::ViewController {
    Q_OBJECT
public:
    // The vote's id and the chosen options, counted from 1.
    using VoteBlock = std::function<void(const QString& vid, const QList<int>& options)>;

    explicit VoteViewController(QObject* owner = nullptr);

    void loadView() override;

    // Shows the ballot of a "vote:new" payload.
    void refreshUIWithParams(const QJsonObject& vote);
    // Shows the counts and shares of a "vote:pub" payload.
    void refreshUIWithResult(const QJsonObject& result);
    void setVoteBlock(VoteBlock block) { m_voteBlock = std::move(block); }

    // The option buttons' action, the submit button's and the close button's.
    void voteVCBtnClicked(os::Button& option);
    void voteBtnClicked();
    void deleteBtnClicked();

    QString vid() const { return m_vid; }
    int btnCount() const { return m_btnCount; }
    int optional() const { return m_optional; }
    QString imageName() const { return m_imageName; }
    QString selectImageName() const { return m_selectImageName; }
    // The limit alert's message ("最多只能选 %d 项").
    QString alertMessage() const { return m_alertMessage; }

    os::Label* vote() const { return m_vote; }
    os::Label* nickName() const { return m_nickName; }
    os::Label* voteTitle() const { return m_voteTitle; }
    os::ScrollView* scrollView() const { return m_scrollView; }
    os::Button* voteBtn() const { return m_voteBtn; }
    os::Button* closeButton() const { return m_closeButton; }
    os::Label* successLabel() const { return m_successLabel; }
    os::ImageView* tick() const { return m_tick; }
    os::ImageView* voteImage() const { return m_voteImage; }
    os::LayoutConstraint* voteTitleHeightConstraint() const { return m_voteTitleHeight.get(); }
    os::LayoutConstraint* scrollViewToBottomConstraint() const { return m_scrollViewToBottom.get(); }
    os::LayoutConstraint* topSpaceConstraint() const { return m_topSpace.get(); }
    // The option button of index i (tag 100 + i), null when there is none.
    os::Button* optionButton(int index) const;
    // The chosen or unchosen picture inside an option button.
    static os::ImageView* markOf(os::Button& option);

private:
    void showWhoAndWhen(const QString& nickname, const QString& rest);
    QString kind() const;
    int chosenCount() const;
    void setSubmitEnabled(bool enabled);

    QString m_vid;
    int m_btnCount = 0;
    int m_optional = 0;
    QString m_imageName;
    QString m_selectImageName;
    QString m_alertMessage;
    VoteBlock m_voteBlock;

    os::View* m_panel = nullptr;
    os::Label* m_vote = nullptr;
    os::Label* m_nickName = nullptr;
    os::Label* m_voteTitle = nullptr;
    os::ScrollView* m_scrollView = nullptr;
    os::Button* m_voteBtn = nullptr;
    os::Button* m_closeButton = nullptr;
    os::Label* m_successLabel = nullptr;
    os::ImageView* m_tick = nullptr;
    os::ImageView* m_voteImage = nullptr;
    std::shared_ptr<os::LayoutConstraint> m_voteTitleHeight;
    std::shared_ptr<os::LayoutConstraint> m_scrollViewToBottom;
    std::shared_ptr<os::LayoutConstraint> m_topSpace;
};
