#pragma once

#include "Models/TLCourseData.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace os {
class EmptyStateView;
}

// The downloads tab (both root tab generations), titled "课程缓存": the
// courses with cached lessons. Each showing reads the course map again
// and asks the school whether the user still belongs to each course; a
// course the school answers for without a membership loses its cached
// lessons, lists and folder. A failed or unusable answer keeps them.
class V9TLMyDownloadsViewController : public os::ViewController,
                                      protected os::TableViewDataSource,
                                      protected os::TableViewDelegate {
    Q_OBJECT
public:
    V9TLMyDownloadsViewController();

    // Course id -> course record, as read at the last showing.
    const QMap<QString, std::shared_ptr<TLCourseData>>& dataSourceDic() const { return m_dataSourceDic; }
    // The rows' courses, in the dictionary's order.
    QList<std::shared_ptr<TLCourseData>> courses() const { return m_dataSourceDic.values(); }
    // Whether row taps are taken (not while the dictionary is being replaced).
    bool takesRowTaps() const { return m_takesRowTaps; }
    os::TableView* tavleView() const { return m_tableView; }
    os::EmptyStateView* emptyStateView() const { return m_emptyView; }

    void requesetCourseMember(const QString& courseId);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    int numberOfRowsInSection(os::TableView*, int) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    void styleBar();

    QMap<QString, std::shared_ptr<TLCourseData>> m_dataSourceDic;
    bool m_takesRowTaps = true;
    os::TableView* m_tableView = nullptr;
    os::EmptyStateView* m_emptyView = nullptr;
};
