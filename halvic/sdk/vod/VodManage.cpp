#include "halvic/sdk/vod/VodManage.h"

#include "halvic/sdk/vod/VodDataBase.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

VodDataBase& store() { return VodDataBase::shareMyDdataBase(); }

// Only a plain folder name may name a lecture's folder: nothing outside the
// documents folder is ever removed.
bool isOneComponent(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QLatin1Char('\0'));
}

void removeFolder(const QString& path)
{
    QDir folder(path);
    if (folder.exists())
        folder.removeRecursively();
}

QString downloadsFolder() { return QDir(os::paths::documentsDir()).filePath(QStringLiteral("HalvicVodDownloads")); }

}  // namespace

VodManage& VodManage::shareManage()
{
    static VodManage* manage = new VodManage();
    return *manage;
}

std::optional<downItem> VodManage::findDownItem(const std::optional<QString>& downloadID)
{
    return downloadID ? store().searchVodItem(*downloadID) : std::nullopt;
}

QList<downItem> VodManage::getListDownItem() { return store().searchAllFiles(); }
QList<downItem> VodManage::getListOfUnDownloadedItem() { return store().searchUnDownloadItems(); }
QList<downItem> VodManage::searchAllNeedDownloadItems() { return store().searchAllNeedDownloadItems(); }
QList<downItem> VodManage::searchNeedDownloadAndUnFinishedItems() { return store().searchNeedDownloadItems(); }
QList<downItem> VodManage::searchUnNeedDownloadItems() { return store().searchUnNeedDownloadItems(); }
QList<downItem> VodManage::searchFinishedItems() { return store().searchFinishedItems(); }

bool VodManage::updateAllItemState(int fromState, int toState) { return store().updateAllItemState(fromState, toState); }

bool VodManage::updateItem(const std::optional<downItem>& item)
{
    return item && store().updataVodItem(*item);
}

bool VodManage::deleteItem(const QString& downloadID)
{
    if (isOneComponent(downloadID)) {
        removeFolder(QDir(downloadsFolder()).filePath(downloadID));
        // A lecture folder straight in the documents folder (an older
        // layout) holds its record; any other folder there is someone
        // else's ("Diagnosis", "onLine", the app's own) and stays.
        const QDir older(QDir(os::paths::documentsDir()).filePath(downloadID));
        if (QFileInfo(older.filePath(QStringLiteral("record.xml"))).isFile())
            removeFolder(older.path());
    }
    return store().deleteVod(downloadID);
}

bool VodManage::deleteAllItem()
{
    removeFolder(downloadsFolder());
    return store().deleteAllItems();
}
