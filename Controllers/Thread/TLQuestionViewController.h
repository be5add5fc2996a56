#pragma once

#include "ChatKit/QVMessageInputView.h"
#include "Controllers/Thread/TLQuestionViewCell.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>

class TLQuestionData;
class TLQuestionPostData;

// The thread page of a "course" or "classroom" thread: the thread as a
// header row with its rich content, its replies below (a course thread's
// in the reverse of the server's order) and a reply bar that sends text
// replies. The first generation's page; V9TLQuestionViewController is the
// second's (its header cell, origin pages and error text differ).
//
// A failed send puts the typed text back into the bar when the bar is
// still empty, so nothing the user wrote is lost.
class TLQuestionViewController : public os::ViewController,
                                 public os::TableViewDataSource,
                                 public os::TableViewDelegate,
                                 public QVMessageInputViewDelegate {
    Q_OBJECT
public:
    static inline const QString kSendFailedText = QStringLiteral("发送失败,可能发帖过于频繁,请稍后重试");
    static constexpr double kSectionFooterHeight = 15;

    TLQuestionViewController(const QString& questionType, std::shared_ptr<TLQuestionData> question);
    ~TLQuestionViewController() override;

    bool isFirstGeneration() const { return m_firstGeneration; }
    const QString& questionType() const { return m_threadType; }
    const QString& threadType() const { return m_threadType; }
    const std::shared_ptr<TLQuestionData>& question() const { return m_questionData; }
    const QList<std::shared_ptr<TLQuestionPostData>>& questionAnswers() const { return m_questionAnswers; }
    const QMap<int, double>& questionAnswersHeight() const { return m_questionAnswersHeight; }
    TLQuestionViewCell* questionCell() const { return m_questionCell; }
    os::TableView* tableView() const { return m_tableView; }
    QVMessageInputView* messageInputView() const { return m_messageInputView; }
    // Distance of the reply bar from the bottom of the page.
    double inputBottomConstraint() const { return m_inputBottom; }

    // The reply form of this page's thread for `content`.
    QVariantMap replyParameters(const QString& content) const;

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return os::InterfaceOrientationMaskPortrait; }

    void requestQuestionPosts();
    // Content type "image" sends "<img src=...>" of the address; any other the content.
    void sendQuestionPostWithContent(const QString& content, const QString& contentType);
    void keyboardWillShowHide(const QVariantMap& userInfo);

    // The reply bar.
    void didSendTextAction(const QString& text) override;

    int numberOfSectionsInTableView(os::TableView* tableView) override;
    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForFooterInSection(os::TableView* tableView, int section) override;
    os::View* viewForFooterInSection(os::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

protected:
    TLQuestionViewController(bool firstGeneration, const QString& questionType,
                             std::shared_ptr<TLQuestionData> question);

private:
    // The reply bar inputBottomConstraint() above the bottom, the table above it.
    void layoutBar();
    TLQuestionViewCell* makeQuestionCell();
    void showPictures(const QList<os::ImageView*>& images, int index);
    void openOrigin(const QString& identifier);

    bool m_firstGeneration;
    QString m_threadType;
    std::shared_ptr<TLQuestionData> m_questionData;
    QList<std::shared_ptr<TLQuestionPostData>> m_questionAnswers;
    QMap<int, double> m_questionAnswersHeight;
    QPointer<TLQuestionViewCell> m_questionCell;
    QPointer<os::TableView> m_tableView;
    QPointer<QVMessageInputView> m_messageInputView;
    double m_inputBottom = 0;
};

class V9TLQuestionViewController : public TLQuestionViewController {
    Q_OBJECT
public:
    V9TLQuestionViewController(const QString& questionType, std::shared_ptr<TLQuestionData> question)
        : TLQuestionViewController(false, questionType, std::move(question)) {}
};
