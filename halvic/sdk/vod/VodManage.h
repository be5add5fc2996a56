#pragma once

#include "halvic/sdk/vod/downItem.h"

#include <QList>
#include <QString>

#include <optional>

// The download list as the app and the players use it: the store's rows
// and the lecture folders on disk. Main thread.
class VodManage {
public:
    static VodManage& shareManage();

    std::optional<downItem> findDownItem(const std::optional<QString>& downloadID);
    QList<downItem> getListDownItem();
    QList<downItem> getListOfUnDownloadedItem();
    QList<downItem> searchAllNeedDownloadItems();
    QList<downItem> searchNeedDownloadAndUnFinishedItems();
    QList<downItem> searchUnNeedDownloadItems();
    QList<downItem> searchFinishedItems();
    bool updateAllItemState(int fromState, int toState);
    bool updateItem(const std::optional<downItem>& item);
    // Removes Documents/HalvicVodDownloads/<id> and Documents/<id>, then the
    // row. An id that is not one plain path component ("", ".", "..", or
    // holding "/") removes no folder.
    bool deleteItem(const QString& downloadID);
    // Removes Documents/HalvicVodDownloads whole, then every row.
    bool deleteAllItem();

private:
    VodManage() = default;
};
