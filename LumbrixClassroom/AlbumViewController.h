#pragma once

#include "LumbrixClassroom/AlbumModel.h"
#include "LumbrixClassroom/BaseTableViewController.h"

#include <QList>

#include <memory>

// The recorded class's album tab: the classes of the album the playing
// class belongs to, 70-point rows without a spacer, the playing class lit.
// Picking a row opens its class (setAlbumBlock); at the end of a class
// ("VodStop") the next one opens. The list survives "deleteData" and the
// class information of any class of the same album.
class AlbumViewController : public BaseTableViewController {
    Q_OBJECT
public:
    AlbumViewController();
    ~AlbumViewController() override;

    void viewDidLoad() override;
    // Keeps the album: "deleteData" leaves it alone.
    void removeAllData() override;
    // "GetPlayAlbum": "mess" is the class information with "album" and "liveid".
    void chapter(const os::Notification& notification);
    // "VodStop": the class after the lit one opens.
    void vodStop(const os::Notification& notification);
    // Lights row `row` alone, reloads and scrolls it to the middle.
    void refreshUIWithIndex(qint32 row);

    // The album's classes, in row order.
    const QList<std::shared_ptr<AlbumModel>>& albums() const { return m_albums; }

    int numberOfRowsInSection(os::TableView* tableView, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;

private:
    void open(qsizetype row);

    QList<std::shared_ptr<AlbumModel>> m_albums;
};
