#pragma once

#include "LumbrixClassroom/RootTableViewController.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantHash>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace os {
class View;
}

// The base of the recorded class screen's lists (chat, questions, chapters,
// albums): a spacer row 0 above the rows, the emoji code table, the
// highlight of the play position's row, and the pages of rows on disk that
// the pull-down header pages in (older) and the pull-up footer pages out.
class BaseTableViewController : public os::ViewController,
                                public os::TableViewDataSource,
                                public os::TableViewDelegate {
    Q_OBJECT
public:
    BaseTableViewController();
    ~BaseTableViewController() override;

    os::TableView* tableView();
    void loadView() override;
    void viewDidLoad() override;

    // "deleteData": rows, lookups and heights emptied; the highlight flags,
    // the rows on screen, the paging count and the page name stay.
    virtual void removeAllData();
    // Separators to single lines; a list rebuilds its heights and reloads.
    virtual void recalculateCellHeight();
    // The play position in seconds (a list highlights its row).
    virtual void refreshUIWithDuration(double seconds) { (void)seconds; }
    virtual void onUIApplicationDidEnterBackgroundNotification(const os::Notification&) {}
    // Highlights table row `row` (nothing on an empty list or a row out of
    // range) and, when it is on screen, scrolls it to the middle.
    void refreshUIWithIndex(qint32 row);

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void willDisplayCell(os::TableView* tableView, os::TableViewCell* cell, const os::IndexPath& indexPath) override;
    void didEndDisplayingCell(os::TableView* tableView, os::TableViewCell* cell,
                              const os::IndexPath& indexPath) override;

    // "nickname:(HH:MM:SS)" from "starttime", else "startTime", in whole seconds.
    static QString getUserNameAndTimeWith(const QJsonObject& row);
    static void getImageRange(const QString& text, QStringList& pieces);
    // The emoji message view at (20, 22), wrapping at the list's width,
    // characters centred; the caller owns it.
    os::View* assembleMessageAtIndex(const QString& text);

    // The page cache (LumbrixPageCache): save, modification time, fresh read.
    bool saveData(const QByteArray& data, const QString& pageName, const QString& folder);
    std::optional<std::chrono::system_clock::time_point> calculateTimeIntervalWithString(const QString& pageName,
                                                                                         const QString& folder);
    std::optional<QByteArray> getDataWithUrlStringAndParams(const QString& pageName, std::chrono::seconds maxAge,
                                                            const QString& folder);
    // Shows the page of a play position: the last page not after it (the
    // first when it comes before all); nothing when that page shows already.
    void dataWithDuration(double seconds, const QString& folder);
    // Prepends the page before the first row's page (the newest when the
    // first row names no page) and ends the header's refreshing.
    void getDataWithFilePath(const QString& folder, const QString& timeKey);
    // Drops the prepended pages and ends the footer's loading.
    void removeExtraData();
    // Wires the pull-down header and the pull-up footer to the paging above.
    void attachPaging(const QString& folder, const QString& timeKey);
    os::RefreshHeader* refreshHeader() const { return m_header; }
    os::LoadMoreFooter* loadMoreFooter() const { return m_footer; }

    bool rotated = false;
    qint32 cellNum = 0;
    const std::shared_ptr<LumbrixRows>& dataSource() const { return m_dataSource; }
    QList<double>& heightArray() { return m_heightArray; }
    QHash<qint64, QList<double>>& answerHeightDict() { return m_answerHeightDict; }
    QVariantHash& dataDict() { return m_dataDict; }
    // One flag per table row, the spacer's included: 1 for the highlighted row.
    QList<int>& selectedArray() { return m_selectedArray; }
    const QHash<QString, QString>& expressionDict() const { return m_expressionDict; }
    std::function<void(float seconds)> setDurationBlock;
    std::function<void(const QString& accessToken)> setAlbumBlock;
    // Rows prepended from older pages since the list showed only its page.
    qint64 sum = 0;
    // The page shown.
    QString numberStr;
    QString playbackID;
    const QList<os::IndexPath>& displayCellArray() const { return m_displayCellArray; }

protected:
    template <class List>
    void observe(const QString& name, void (List::*handler)(const os::Notification&)) {
        List* self = static_cast<List*>(this);
        os::NotificationCenter::defaultCenter().addObserver(
            name, [self, handler](const os::Notification& n) { (self->*handler)(n); }, this);
    }

private:
    void removeAllDataOnNotice(const os::Notification&);

    QPointer<os::TableView> m_tableView;
    QPointer<os::RefreshHeader> m_header;
    QPointer<os::LoadMoreFooter> m_footer;
    std::shared_ptr<LumbrixRows> m_dataSource;
    QList<double> m_heightArray;
    QHash<qint64, QList<double>> m_answerHeightDict;
    QVariantHash m_dataDict;
    QList<int> m_selectedArray;
    QHash<QString, QString> m_expressionDict;
    QList<os::IndexPath> m_displayCellArray;
};
