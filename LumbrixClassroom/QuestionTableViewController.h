#pragma once

#include "LumbrixClassroom/RootTableViewController.h"

#include <QJsonObject>

// The live class's question tab: the room's questions in order of their
// ids, each followed by its replies. Fed only by the screen's "questionList",
// "ask", "reply" and "deleteQuestion" notifications (and "clear"); posts
// "askMessageCome" when a question becomes visible or a reply comes. A
// question the user may not see stays in the rows with height 0.
class QuestionTableViewController : public RootTableViewController {
    Q_OBJECT
public:
    QuestionTableViewController();

    void viewDidLoad() override;

    void questionList(const os::Notification& notification);
    void ask(const os::Notification& notification);
    void reply(const os::Notification& notification);
    void deleteQuestion(const os::Notification& notification);
    // Rebuilds heights, reply heights and the id index from the rows.
    void recalculateCellHeight() override;

    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // A record's id (or any id value) as text: numbers in decimal.
    static QString idText(const QJsonValue& value);

private:
    // The question part's height: its content measured at the list's width
    // less 20, plus `extra` (40 for a whole rebuild, 30 for one arrival).
    double questionHeight(const QJsonObject& record, double extra);
    QList<double> replyHeights(const QJsonArray& replies);
    bool visibleWithoutReplies(const QJsonObject& record) const;
    // Appends a record's heights; true when the question shows.
    bool appendHeights(const QJsonObject& record, double extra);
    // Every row drawn again, the last one shown at the bottom (animated).
    void reloadAndScrollToLastRow();
};
