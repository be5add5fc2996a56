#pragma once

#include "os/ui/Button.h"
#include "os/ui/Label.h"
#include "os/ui/TableView.h"
#include "os/ui/TableViewCell.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class TLLessonData;
class TLTPInfoData;

// A row of the testpaper information: a name over its text.
class TLTestpaperInfoCell : public os::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("testpaperInfoCell");

    explicit TLTestpaperInfoCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = kIdentifier);

    QString infoName() const { return m_infoName; }
    void setInfoName(const QString& name);
    QString infoDetail() const { return m_infoDetail; }
    void setInfoDetail(const QString& detail);

    os::Label* title() const { return m_title; }
    os::Label* detail() const { return m_detail; }

    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;

private:
    QString m_infoName;
    QString m_infoDetail;
    QPointer<os::Label> m_title;
    QPointer<os::Label> m_detail;
};

// The first screen of a testpaper lesson: the paper's description and an
// overview of its questions, score and time limit, over a toolbar whose
// buttons start the paper, retake it or show the last result, by the state
// of the user's last attempt that the lesson record carries.
class TLTestpaperInfoController : public os::ViewController,
                                  private os::TableViewDataSource,
                                  private os::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kToolBarHeight = 60;

    explicit TLTestpaperInfoController(const std::shared_ptr<TLLessonData>& lessonData);
    ~TLTestpaperInfoController() override;

    const std::shared_ptr<TLLessonData>& lessonData() const { return m_lessonData; }
    const std::shared_ptr<TLTPInfoData>& testpaperInfo() const { return m_testpaperInfo; }

    // Start (the start button: mode 0) and retake (mode 2).
    void enterTestpaper(os::Button* sender);
    void showTPResult(os::Button* sender);
    // Closes the page: dismissed when presented, else popped.
    void dismissTestpaper();

    // The rows' texts.
    QString detailOfRow(int row) const;

    os::TableView* tableView() const { return m_tableView; }
    os::View* toolBarView() const { return m_toolBarView; }
    os::Button* enterTP() const { return m_enterTP; }
    os::Button* redoTP() const { return m_redoTP; }
    os::Button* showTPResultButton() const { return m_showTPResult; }

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

private:
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    void summaryLoaded(const std::shared_ptr<TLTPInfoData>& info);
    QString lessonContentValue(const QString& key) const;

    std::shared_ptr<TLLessonData> m_lessonData;
    std::shared_ptr<TLTPInfoData> m_testpaperInfo;
    QPointer<os::TableView> m_tableView;
    QPointer<os::View> m_toolBarView;
    QPointer<os::Button> m_enterTP;
    QPointer<os::Button> m_redoTP;
    QPointer<os::Button> m_showTPResult;
};
