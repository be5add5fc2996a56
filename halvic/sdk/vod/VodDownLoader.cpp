/*
 * Runs one lecture download at a time through the core's download object and keeps the stored list
 * in step with it. A login result becomes a row in VodDataBase; start() reads the row back,
 * download() prepares the folder and gives the core a sink, and the core's status and progress
 * calls update the row before they reach the delegate. downService_ marks a live download,
 * releasePending_ an object given up but not yet destroyed. coreCallDepth_ decides when it may be
 * destroyed: not while a counted call into or from the core is still running.
 */
#include "halvic/sdk/vod/VodDownLoader.h"

#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/vod/VodDataBase.h"
#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/VodGlobaleConfig.h"
#include "halvic/sdk/vod/VodItem.h"
#include "offlineplay.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/Application.h"

#include <QDir>
#include <QRegularExpression>

#define VOD_LOG(message) hvkit::log(__func__, __LINE__, message)

namespace {

using Method = VodDownLoadDelegate::Method;

// What the core reports to onStatus(). These are not the numbers stored in the list: finished is 2
// here and 3 in the state column.
constexpr int kStatusRefused = 0;
constexpr int kStatusStarted = 1;
constexpr int kStatusFinished = 2;
constexpr int kStatusFailed = 3;

// Values of the state column. The queries in VodDataBase spell the same numbers out in their SQL,
// so a change here must be made there too.
constexpr int kStateDownloading = 1;
constexpr int kStateStopped = 2;
constexpr int kStateFinished = 3;
constexpr int kStateFailed = 4;

std::string utf8(const QString& text) { return text.toStdString(); }

// Counts a call into or from the core's download object while it runs.
class CoreCall {
public:
    // Calls nest: a status reported from inside Downlod() raises the depth from 1 to 2, and it is
    // 0 again only when both have returned. A plain flag would be cleared by the inner call while
    // the outer one still ran.
    explicit CoreCall(int& depth) : depth_(depth) { ++depth_; }
    ~CoreCall() { --depth_; }
    CoreCall(const CoreCall&) = delete;
    CoreCall& operator=(const CoreCall&) = delete;

private:
    int& depth_;
};

}  // namespace

// Callbacks that may run late copy alive_ instead of keeping this. The destructor sets the pointer
// inside to null, and each copy sees that.
VodDownLoader::VodDownLoader() : alive_(std::make_shared<VodDownLoader*>(this))
{
    os::NotificationCenter::defaultCenter().addObserver(
        os::Application::willTerminateNotification, [this](const os::Notification&) { applicationEnterBackground(); },
        this);
}

VodDownLoader::VodDownLoader(QObject* delegate) : VodDownLoader() { delegate_.reset(delegate); }

VodDownLoader::~VodDownLoader()
{
    // Observer and late callbacks are cut off before the core is dealt with; a queued lambda that
    // runs afterwards reads null and does nothing.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    *alive_ = nullptr;
    // A download still running goes with its manager: the core must not
    // call a sink that is gone.
    if (downService_)
        downService_->Stop();  // the core forgets the sink that goes with us
    // Without a service and without a pending release there is no core object left to destroy.
    if (!downService_ && !releasePending_)
        return;
    if (coreCallDepth_ > 0)
        os::dispatchMain([] { OPDestroyDownload(); });  // not inside the core's own call
    else
        OPDestroyDownload();
}

VodDownLoader& VodDownLoader::shareDownLoader()
{
    // Allocated and never deleted, so its destructor does not run at program exit, when the
    // statics it relies on may already be gone.
    static VodDownLoader* loader = new VodDownLoader();
    return *loader;
}

// -- Add ---------------------------------------------------------------------

std::function<void(const VodLoginResult&)> VodDownLoader::addResult(const QString& domain, int downFlag)
{
    // The login answer may come after the loader is gone, hence the copy of alive_; domain and
    // downFlag are copied because the result does not supply them to the item.
    return [alive = alive_, domain, downFlag](const VodLoginResult& result) {
        VodDownLoader* self = *alive;
        if (!self)
            return;
        // Code 1 is the only success. Any other code goes to the host unchanged and without an
        // item, and the list is not touched.
        if (result.code != 1) {
            self->receviceMsg(result.code, std::nullopt);
            return;
        }
        downItem item;
        item.strDownloadID = result.vodId;
        item.strURL = result.streamurl;
        item.name = result.subject;
        item.tid = result.tid;
        item.llUserID = result.userId;
        item.llSiteID = result.siteId;
        item.strAlbAddress = result.albServer;
        item.strUserName = result.loginName;
        item.mDomain = domain;
        item.downFlag = downFlag;
        item.fileSize = result.storage;
        item.starttime = result.starttime;
        item.endtime = result.endtime;
        item.sc = result.sc;
        item.hostID = result.hostId;
        item.cdnList = result.cdnList;
        // Stored before the host is told, so that the host can call start() with the new id from
        // within its callback.
        self->addItemToDataBase(item);
        self->receviceMsg(1, item);
    };
}

// The addItem() overloads differ only in what they pass to VodItem::initVod(); each attaches
// addResult(), so storing and reporting are the same for all.
void VodDownLoader::addItem(const QString& domain, const QString& number, const QString& loginName,
                            const QString& nickName, const QString& vodPassword, const QString& loginPassword,
                            int downFlag, const QString& serType, bool isBox, bool oldVersion, const QString& kToken,
                            int64_t customUserID)
{
    VodItem::initVod(domain, number, loginName, nickName, vodPassword, loginPassword, serType, isBox,
                     addResult(domain, downFlag), oldVersion, kToken, customUserID, downFlag, QString());
}

void VodDownLoader::addItem(const QString& domain, const QString& number, const QString& loginName,
                            const QString& vodPassword, const QString& loginPassword, const QString& vodid,
                            int downFlag, const QString& serType, bool oldVersion, const QString& kToken,
                            int64_t customUserID)
{
    VodItem::initVod(domain, number, loginName, vodPassword, loginPassword, serType, vodid,
                     addResult(domain, downFlag), oldVersion, kToken, customUserID, downFlag);
}

void VodDownLoader::addItem(const QString& domain, const QString& number, const QString& loginName,
                            const QString& vodPassword, const QString& loginPassword, int downFlag,
                            const QString& serType, bool oldVersion, const QString& kToken, int64_t customUserID)
{
    VodItem::initVod(domain, number, loginName, vodPassword, loginPassword, serType, addResult(domain, downFlag),
                     oldVersion, kToken, customUserID, downFlag);
}

void VodDownLoader::addItem(const VodParam& param)
{
    VodItem::initVod(param.domain, param.number, param.loginName, param.nickName, param.vodPassword,
                     param.loginPassword, param.serviceType, param.isBox, addResult(param.domain, param.downFlag),
                     param.oldVersion, param.thirdToken, param.customUserID, param.downFlag, param.vodID);
}

bool VodDownLoader::addItemToDataBase(const downItem& item) { return VodDataBase::shareMyDdataBase().insertVodItem(item); }

void VodDownLoader::receviceMsg(int code, const std::optional<downItem>& voditem)
{
    // Delegate methods are optional here, so each call asks respondsTo() first, and a delegate
    // already gone is skipped.
    if (VodDownLoadDelegate* delegate = delegate_.get(); delegate && delegate->respondsTo(Method::onAddItemResult))
        delegate->onAddItemResult(code, voditem);
}

// -- Download ------------------------------------------------------------------

bool VodDownLoader::isPlainLectureId(const QString& downloadId)
{
    // The id becomes a folder name. An empty id fails because at least one character is required,
    // and "a/b" or ".." fail on the slash and the dots.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(downloadId).hasMatch();
}

namespace {

os::Error downloadsError(int code, const QString& message)
{
    // The downloads folder's name serves as the error domain. Code 1 is an unusable id, 2 a folder
    // that cannot be made, 3 a row that cannot be deleted.
    return os::Error(QString::fromLatin1(VodDownLoader::kDownloadsFolder), code, {{QStringLiteral("message"), message}});
}

// The lecture's folder, not made; an error for an id that is no folder name.
std::variant<QString, os::Error> lectureFolder(const QString& downloadId)
{
    if (!VodDownLoader::isPlainLectureId(downloadId))
        return downloadsError(
            1, QStringLiteral("The lecture id \"%1\" is no folder name (letters, digits, \"-\" and \"_\" only).").arg(downloadId));
    return QDir(os::paths::documentsDir())
        .filePath(QStringLiteral("%1/%2").arg(QLatin1String(VodDownLoader::kDownloadsFolder), downloadId));
}

}  // namespace

std::variant<QString, os::Error> VodDownLoader::vodDownloadPath(const QString& downloadId)
{
    auto folder = lectureFolder(downloadId);
    if (std::holds_alternative<os::Error>(folder))
        return folder;
    const QString path = std::get<QString>(folder);
    // mkpath() also succeeds when the folder is already there, so a lecture can be downloaded
    // again into the same place.
    if (!QDir().mkpath(path))
        return downloadsError(2, QStringLiteral("Cannot make the folder %1.").arg(path));
    return path;
}

void VodDownLoader::download(const downItem& item, bool chatPost)
{
    if (releasePending_) {
        // The last download's object goes first; from inside its own
        // callback that waits until the callback has returned.
        if (coreCallDepth_ > 0) {
            // The item is copied into the lambda because the caller's reference may be gone by the
            // time it runs. The download then begins again from the top, normally after the
            // release posted earlier has been carried out.
            os::dispatchMain([alive = alive_, item, chatPost] {
                if (VodDownLoader* self = *alive)
                    self->download(item, chatPost);
            });
            return;
        }
        destroyReleased();
    }
    // The folder has to exist before the core is given a file to write in it.
    const auto folder = vodDownloadPath(item.strDownloadID);
    if (const os::Error* error = std::get_if<os::Error>(&folder)) {
        VOD_LOG(error->localizedDescription());
        receviceMsg(kDownloadRefused, std::nullopt);
        return;
    }
    VodEvnManage::shareManage().setVodEvn(item);
    // Without chatPost the core gets an empty string in place of the channel address.
    const QString clientApi = chatPost
        ? QStringLiteral("https://%1/clientapi/apichannel?sc=%2").arg(item.mDomain).arg(item.sc)
        : QString();
    IDownloadService* service = OPCreateDownload(item.llSiteID, item.llUserID, utf8(item.strUserName).c_str(),
                                                 utf8(item.strAlbAddress).c_str(), utf8(clientApi).c_str());
    // downService_ is still untouched here, so a download already running goes on undisturbed.
    if (!service) {
        VOD_LOG(QStringLiteral("no download object: another download runs"));
        return;
    }
    // Service and sink are set before Downlod(), because the core may report from inside that call
    // and onStatus() ignores everything while downService_ is null.
    downService_ = service;
    mdownSink_ = std::make_unique<VodDownSink>();
    mdownSink_->delegate = this;
    const QString saveFile = std::get<QString>(folder) + QStringLiteral("/record.xml");
    int result = 0;
    {
        // The block ends the count before the result is looked at, so that a refused object can be
        // destroyed at once when no outer core call is running.
        CoreCall call(coreCallDepth_);
        result = service->Downlod(utf8(item.strURL).c_str(), utf8(saveFile).c_str(),
                                  utf8(item.strDownloadID).c_str(), mdownSink_->psink());
    }
    if (result != 0) {
        VOD_LOG(QStringLiteral("Downlod refused: %1").arg(result));
        // Its object goes, or no later download would get one.
        if (downService_ == service)
            releaseDownload();
        receviceMsg(kDownloadRefused, std::nullopt);
        return;
    }
    // A status reported during Downlod() may already have released the service although the result
    // is 0. Marking it as running then would leave isDownloading_ true with nothing to end it.
    if (downService_ == service) {
        isDownloading_ = true;
        mCurrentDownloadId_ = item.strDownloadID;
    }
}

void VodDownLoader::start(const std::optional<QString>& downloadId, bool chatPost)
{
    if (!downloadId)
        return;
    const std::optional<downItem> item = VodDataBase::shareMyDdataBase().searchVodItem(*downloadId);
    if (!item) {
        VOD_LOG(QStringLiteral("no lecture %1 in the list").arg(*downloadId));
        return;
    }
    download(*item, chatPost);
}

void VodDownLoader::stop(const QString& downloadId)
{
    if (!downService_)
        return;
    isDownloading_ = false;
    // The stopped state is stored before the core is told, so the row is right even for code that
    // runs during Stop().
    stateOf(downloadId, kStateStopped);
    mCurrentDownloadId_ = downloadId;
    {
        // A release asked for by a callback inside Stop() is put off, because the depth is not 0
        // until Stop() has returned.
        CoreCall call(coreCallDepth_);
        downService_->Stop();
    }
    releaseDownload();
    if (VodDownLoadDelegate* delegate = delegate_.get(); delegate && delegate->respondsTo(Method::onDLStop))
        delegate->onDLStop(downloadId);
}

std::optional<os::Error> VodDownLoader::deleteItem(const QString& downloadId)
{
    // The check must come before the recursive removal: an id of ".." would name the Documents
    // folder itself, and an empty one the folder of all lectures. lectureFolder() is used since
    // nothing should be created here.
    const auto folder = lectureFolder(downloadId);
    if (const os::Error* error = std::get_if<os::Error>(&folder))
        return *error;
    // Its files go only once nothing writes them any more.
    if (downService_ && mCurrentDownloadId_ == downloadId)
        stop(downloadId);
    // A folder that was never made is no obstacle; the row is deleted whatever the removal
    // returns.
    QDir(std::get<QString>(folder)).removeRecursively();
    if (!VodDataBase::shareMyDdataBase().deleteVod(downloadId))
        return downloadsError(3, QStringLiteral("The list could not delete %1.").arg(downloadId));
    return std::nullopt;
}

void VodDownLoader::releaseDownload()
{
    // Cleared at once, so late status and progress calls are ignored, while the core object and
    // its sink live on until destroyReleased().
    downService_ = nullptr;
    isDownloading_ = false;
    releasePending_ = true;
    if (coreCallDepth_ == 0) {
        destroyReleased();
        return;
    }
    // Never inside the core's own call: once it has returned.
    os::dispatchMain([alive = alive_] {
        if (VodDownLoader* self = *alive)
            self->destroyReleased();
    });
}

void VodDownLoader::destroyReleased()
{
    // Several requests can be queued for one object. The first that runs at depth 0 does the work,
    // and the others find the flag cleared and return.
    if (!releasePending_ || coreCallDepth_ > 0)
        return;
    releasePending_ = false;
    // The core object goes before the sink, because it was given the sink's address in Downlod().
    OPDestroyDownload();
    mdownSink_.reset();
}

void VodDownLoader::stateOf(const QString& downloadId, int state)
{
    VodDataBase::shareMyDdataBase().updataVodState(downloadId, state);
}

// -- Settings ------------------------------------------------------------------

bool VodDownLoader::isAutoDownloading() const
{
    // The setting is stored inverted, so a missing key, which reads as false, means automatic
    // downloading is on.
    return !os::UserDefaults::standard().value(QLatin1String(kAutoDownloadKey)).toBool();
}

void VodDownLoader::setAutoDownloading(bool on)
{
    os::UserDefaults::standard().setValue(QLatin1String(kAutoDownloadKey), !on);
    os::UserDefaults::standard().synchronize();
}

void VodDownLoader::setVodTimeFlag(bool flag)
{
    vodTimeFlag_ = flag;
    VodGlobaleConfig::sharedInstance().setVodTimeFlag(flag);
}

void VodDownLoader::applicationEnterBackground()
{
    // Called by the termination notification: the row would otherwise stay in the downloading
    // state with nothing running at the next start.
    if (isDownloading_)
        stateOf(mCurrentDownloadId_, kStateStopped);
}

// -- The core's calls ----------------------------------------------------------

void VodDownLoader::onStatus(const QString& downloadId, int status)
{
    // An ended download's late calls have nothing to change.
    if (!downService_)
        return;
    // Counted for the whole handler, host callbacks included. A host that calls stop() or
    // download() from one of them therefore has the old object destroyed only after the core's
    // call has returned.
    CoreCall call(coreCallDepth_);
    VodDownLoadDelegate* delegate = delegate_.get();
    switch (status) {
    case kStatusStarted:
        stateOf(downloadId, kStateDownloading);
        if (delegate && delegate->respondsTo(Method::onDLStart))
            delegate->onDLStart(downloadId);
        mCurrentDownloadId_ = downloadId;
        break;
    case kStatusFinished:
        stateOf(downloadId, kStateFinished);
        // Released before the host hears of it, so that a download() started from onDLFinish()
        // sees the pending release and queues itself instead of meeting the old object.
        releaseDownload();
        if (delegate && delegate->respondsTo(Method::onDLFinish))
            delegate->onDLFinish(downloadId);
        break;
    case kStatusRefused:
    case kStatusFailed:
        // A refusal is a failure the host hears of too, and its object goes.
        stateOf(downloadId, kStateFailed);
        releaseDownload();
        // The host always gets 0 as the error code, so it cannot tell a refusal from a failure.
        if (delegate && delegate->respondsTo(Method::onDLError))
            delegate->onDLError(downloadId, 0);
        break;
    default:
        break;
    }
}

void VodDownLoader::OnProcess(const char* downloadId, uint8_t nPercent)
{
    if (!downService_)
        return;
    CoreCall call(coreCallDepth_);
    const QString id = QString::fromUtf8(downloadId);
    // The downsize column receives the percentage as text, not a byte count: 42 percent is stored
    // as "42".
    VodDataBase::shareMyDdataBase().updataVodDownLoadSize(id, QString::number(nPercent));
    if (VodDownLoadDelegate* delegate = delegate_.get(); delegate && delegate->respondsTo(Method::onDLPosition))
        delegate->onDLPosition(id, static_cast<float>(nPercent));
}
