#pragma once

#include "LumbrixClassroom/ChatCell.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <memory>

namespace os {
class Label;
class View;
}

// The rows of a classroom list: dictionaries as the room delivered them, in
// display order. Shared where two lists show the same rows (an open group
// chat shows its group's very message list).
using LumbrixRows = QList<QJsonObject>;

// The base of the live class screen's lists (chat, questions, notice,
// groups): a plain one-section table that is the controller's view, the rows
// with their heights computed in advance, the room's "clear", and the text
// routines of the classroom's message-text engine with the live constants.
class RootTableViewController : public os::ViewController,
                                public os::TableViewDataSource,
                                public os::TableViewDelegate {
    Q_OBJECT
public:
    RootTableViewController();
    ~RootTableViewController() override;

    // The table (loads the view).
    os::TableView* tableView();

    void loadView() override;
    void viewDidLoad() override;
    // The set-up of the rows and the "clear" observer; a list that replaces
    // it replaces all of it.
    virtual void createArrayAndOther();
    // "clear": every collection emptied and the table reloaded.
    virtual void clearData(const os::Notification& notification);
    // Rebuilds the heights from the rows and reloads (nothing here).
    virtual void recalculateCellHeight() {}

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

    // "nickname:(HH:mm)" from the row's "nickname" and its "time" (seconds
    // since 1970, a number or a text) in the device's time zone.
    static QString getUserNameAndTimeWith(const QJsonObject& row);
    static void getImageRange(const QString& text, QStringList& pieces);
    // The emoji message view at (20, 27), wrapping at the list's width,
    // characters left-aligned; the caller owns it.
    os::View* assembleMessageAtIndex(const QString& text);

    // The rows and their heights (one per row).
    const std::shared_ptr<LumbrixRows>& dataSource() const { return m_dataSource; }
    void setDataSource(std::shared_ptr<LumbrixRows> rows) { m_dataSource = std::move(rows); }
    QList<double>& heightArray() { return m_heightArray; }
    const ChatCell::ButtonBlock& btnBlock() const { return m_btnBlock; }
    void setBtnBlock(ChatCell::ButtonBlock block) { m_btnBlock = std::move(block); }
    // The question list's order of ids, reply heights by row, row by id.
    QStringList& rankArray() { return m_rankArray; }
    QHash<qint64, QList<double>>& answerHeightDict() { return m_answerHeightDict; }
    QVariantHash& dataDict() { return m_dataDict; }
    // The current user (question list).
    QString xid;
    QJsonObject me;

    // A row carried in a notification: a dictionary as a map or a JSON object.
    static QJsonObject rowOf(const QVariant& value);
    // Posts a named notification on the default centre with no object.
    static void postNotification(const QString& name, const QVariantMap& userInfo = {});

protected:
    // Observes `name` on the default centre until this list is destroyed.
    template <class List>
    void observe(const QString& name, void (List::*handler)(const os::Notification&)) {
        List* self = static_cast<List*>(this);
        os::NotificationCenter::defaultCenter().addObserver(
            name, [self, handler](const os::Notification& n) { (self->*handler)(n); }, this);
    }
    // The list view's width.
    double listWidth();
    // The height of a text measured in the 14-point system font at `width`
    // (box 9999 high).
    static double measuredHeight(const QString& text, double width);
    // Shows a row just appended to the rows and scrolls it to the bottom,
    // animated.
    void showAppendedRow();

    // The three labels of the notice list.
    QPointer<os::Label> timeLabel;
    QPointer<os::Label> gongGaoLabel;
    QPointer<os::Label> content;

private:
    QPointer<os::TableView> m_tableView;
    std::shared_ptr<LumbrixRows> m_dataSource;
    QList<double> m_heightArray;
    ChatCell::ButtonBlock m_btnBlock;
    QStringList m_rankArray;
    QHash<qint64, QList<double>> m_answerHeightDict;
    QVariantHash m_dataDict;
};
