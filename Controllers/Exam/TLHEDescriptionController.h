#pragma once

#include "os/ui/Button.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QPointer>
#include <QString>

#include <memory>

class TLDescriptionData;
class TLPTaskData;
class V9TLDescriptionData;

// What the description page shows of a homework or exercise and what it
// hands to the answering page: the same texts in both screen generations.
struct TLHEDescriptionTexts {
    QString Id;
    QString lessonId;
    QString lessonTitle;
    QString descriptionText;
    QString courseTitle;
};

// The page before answering a homework or an exercise: its name, its
// description and its course in three sections, and a start button that
// opens the answering page. The two generations differ only in where the
// description comes from: TLHEDescriptionController loads it for a course
// task, V9TLHEDescriptionController is given it.
class TLHEDescriptionPage : public os::ViewController,
                            private os::TableViewDataSource,
                            private os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kCellIdentifier = QStringLiteral("tableViewCell");
    static constexpr double kButtonHeight = 50;

    ~TLHEDescriptionPage() override;

    unsigned type() const { return m_type; }
    QString typeString() const { return m_typeString; }
    const TLHEDescriptionTexts& shownTexts() const { return m_texts; }

    // The start button's action: the answering page, pushed.
    void begainAskProblemButtonClick();

    os::TableView* tableView() const { return m_tableView; }
    os::Button* enterButton() const { return m_enterButton; }
    // A section's header text (" %@名称" ...).
    QString headerText(int section) const;
    // A section's row text.
    QString rowText(int section) const;

    void loadView() override;
    void viewDidLoad() override;

protected:
    TLHEDescriptionPage(unsigned type, QObject* owner = nullptr);
    void showTexts(const TLHEDescriptionTexts& texts);

private:
    int numberOfSectionsInTableView(os::TableView*) override { return 3; }
    int numberOfRowsInSection(os::TableView*, int) override { return 1; }
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int) override { return 44; }
    std::optional<double> heightForFooterInSection(os::TableView*, int) override { return 1; }
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;

    unsigned m_type = 0;
    QString m_typeString;
    TLHEDescriptionTexts m_texts;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_enterButton;
};

// First generation: loads the description of a course task's homework or
// exercise. Its start button waits for the description (without it there
// is nothing to answer).
class TLHEDescriptionController : public TLHEDescriptionPage {
    Q_OBJECT
public:
    explicit TLHEDescriptionController(const std::shared_ptr<TLPTaskData>& taskData);

    const std::shared_ptr<TLPTaskData>& taskData() const { return m_taskData; }
    const std::shared_ptr<TLDescriptionData>& descriptionData() const { return m_descriptionData; }

    void requestDescriptionData();

    void viewDidLoad() override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override;

private:
    std::shared_ptr<TLPTaskData> m_taskData;
    std::shared_ptr<TLDescriptionData> m_descriptionData;
};

// Second generation: shows the description its opener loaded by lesson.
class V9TLHEDescriptionController : public TLHEDescriptionPage {
    Q_OBJECT
public:
    V9TLHEDescriptionController(const std::shared_ptr<V9TLDescriptionData>& descriptionData, unsigned type);

    const std::shared_ptr<V9TLDescriptionData>& descriptionData() const { return m_descriptionData; }

private:
    std::shared_ptr<V9TLDescriptionData> m_descriptionData;
};
