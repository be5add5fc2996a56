/*
 * Runs a recorded lecture on the process's single core player and lays out the video, document and
 * page image views around it. OnlinePlay() and OfflinePlay() both go through startPlay(), which
 * replaces the core player in a slot shared by all VodPlayer objects. The other playback controls
 * then act on whatever that slot holds. Core callbacks come back through a sink made anew for each
 * play. stop() ends a play but leaves the core player in the slot until the next play or the
 * destructor destroys it.
 */
#include "halvic/sdk/vod/VodPlayer.h"

#include "halvic/sdk/vod/VodEvnManage.h"
#include "halvic/sdk/vod/doc/HVVodDocView.h"
#include "halvic/sdk/vod/doc/VodGLView.h"

#include "halvic/sdk/drawing/VodCreateDoc.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"
#include "halvic/sdk/live/JXOpenALHelper.h"
#include "offlineplay.h"
#include "offlineplayer.h"

#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/ui/Application.h"
#include "os/ui/ImageView.h"
#include "os/ui/ViewController.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The process's one core recorded-lecture player, with the sink it was
// given: the sink (and through it its bridge) lives exactly as long as the
// core player that may call it.
struct CorePlayerSlot {
    IOfflinePlayer* player = nullptr;
    std::shared_ptr<IOfflinePlayerSinkIOS> sink;
    uint64_t generation = 0;  // which play made it
};

CorePlayerSlot& corePlayer()
{
    static CorePlayerSlot slot;
    return slot;
}

// Numbers start at 1, so 0 can mean "no core player". If player A's play gets 1 and player B then
// starts and gets 2, A's destructor compares 1 with 2 and leaves B's play running.
uint64_t nextGeneration()
{
    static uint64_t generation = 0;
    return ++generation;
}

// Leaves the slot empty, so a second call does nothing. The VodPlayer that made the core player
// keeps its old coreGeneration_, which no longer matches the slot.
void destroyCorePlayer()
{
    CorePlayerSlot& slot = corePlayer();
    if (!slot.player)
        return;
    OPDestroyPlayer();
    slot.player = nullptr;
    slot.generation = 0;
    slot.sink.reset();  // the core player that could call it is gone
}

std::string bytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// initFlag_ stays false here, so stop() leaves the host's views alone. The observer captures this,
// so the destructor has to remove it.
VodPlayer::VodPlayer() : docManage_(std::make_unique<VodCreateDoc>())
{
    becameActiveToken_ = os::NotificationCenter::defaultCenter().addObserver(
        os::Application::didBecomeActiveNotification, [this](const os::Notification&) { DidBecomeActive(); }, this);
}

VodPlayer::VodPlayer(os::ViewController* host, const os::Rect& videoViewFrame, const os::Rect& docViewFrame,
                     const downItem& item, QObject* playDelegate)
    : mVideoFrame_(videoViewFrame),
      mDocFrame_(docViewFrame),
      initFlag_(true),
      delegate_(playDelegate),
      playItem_(item),
      mCarriedViewCtl_(host),
      docManage_(std::make_unique<VodCreateDoc>())
{
    os::View* root = hostView();
    mVideoView_ = new VodGLView(videoViewFrame);
    if (root)
        root->addSubview(mVideoView_);
    if (!docSwfView_ && root) {
        docSwfView_ = new HVVodDocView(docViewFrame);
        vodDocShowView_ = new os::View(docViewFrame);
        root->addSubview(vodDocShowView_);
        root->sendSubviewToBack(vodDocShowView_);
        msDocView_ = new os::ImageView(os::Rect());
        vodDocShowView_->addSubview(msDocView_);
        // A child's frame is in its parent's coordinates, hence bounds and not docViewFrame: an
        // area at (0, 300) sized 400 by 200 gives its children (0, 0, 400, 200).
        msDocView_->setFrame(vodDocShowView_->bounds());
        docSwfView_->setFrame(vodDocShowView_->bounds());
        vodDocShowView_->addSubview(docSwfView_);
        // Puts the document view behind the page image view, so image pages show on top of it.
        vodDocShowView_->sendSubviewToBack(docSwfView_);
    }
}

// Deletes no views; stop() is what removes the ones built for the host.
VodPlayer::~VodPlayer()
{
    // Only the core player this one made: another player's play stays.
    if (coreGeneration_ && corePlayer().generation == coreGeneration_)
        destroyCorePlayer();
    os::NotificationCenter::defaultCenter().removeObserver(becameActiveToken_);
    if (mAudioPlay_)
        mAudioPlay_->clean();
}

bool VodPlayer::hasCorePlayer() { return corePlayer().player != nullptr; }

void VodPlayer::resetForTesting() { corePlayer() = CorePlayerSlot{}; }

os::View* VodPlayer::hostView() const { return mCarriedViewCtl_ ? mCarriedViewCtl_->view() : nullptr; }

bool VodPlayer::answers(VodPlayDelegate::Method method) const
{
    VodPlayDelegate* d = delegate_.get();
    return d && d->respondsTo(method);
}

// -- Playing -----------------------------------------------------------------

QString VodPlayer::VodOnLinePlayPath(const QString&)
{
    const QString path = os::paths::documentsDir() + QStringLiteral("/onLine");
    os::paths::makePrivateDir(path);
    return path;
}

QString VodPlayer::offlinePlayCachePath()
{
    const QString path = os::paths::temporaryDir() + QStringLiteral("/HalvicOfflinePlay");
    os::paths::makePrivateDir(path);
    return path;
}

// Falls back to the caches folder when the downloads folder has no such directory. The path is
// returned even if neither exists; the log lines tell which case it was.
QString VodPlayer::offlineRecordPath(const QString& downloadID)
{
    QString folder = os::paths::documentsDir() + QStringLiteral("/HalvicVodDownloads/") + downloadID;
    if (!QFileInfo(folder).isDir())
        folder = os::paths::cachesDir() + QLatin1Char('/') + downloadID;
    const QString path = folder + QStringLiteral("/record.xml");
    const QFileInfo info(folder);
    hvkit::log("OfflinePlay", __LINE__, QStringLiteral("record path: %1").arg(path));
    hvkit::log("OfflinePlay", __LINE__, QStringLiteral("%1, %2").arg(int(info.isDir())).arg(int(info.exists())));
    return path;
}

QString VodPlayer::clientApiAddress(const downItem& item)
{
    // https, like the history and the download: the ids are no one else's.
    return QStringLiteral("https://%1/clientapi/apichannel?sc=%2").arg(item.mDomain).arg(item.sc);
}

void VodPlayer::OnlinePlay(bool withChat, bool audioOnly) { startPlay(true, withChat, audioOnly); }

void VodPlayer::OfflinePlay(bool withChat) { startPlay(false, withChat, false); }

void VodPlayer::startPlay(bool online, bool withChat, bool audioOnly)
{
    // pause() clears playing_, so a play started from the paused state skips stop(), keeps its
    // views and goes straight to destroying the old core player.
    if (playing_)
        stop();
    if (online) {
        firstAVData_ = false;
        hvkit::log("OnlinePlay", __LINE__, QStringLiteral("~~~reset firsetAVData"));
    }
    docType_ = 0;  // the new lecture's first page decides where annotations go
    VodEvnManage::shareManage().setVodEvn(playItem_);
    psink_ = VodAVDocSink::create();
    psink_->setDelegate(this);

    QString cachePath;
    if (online) {
        // The argument call creates the folder if needed, this line deletes it with all that an
        // earlier play cached, and the next call makes it again, empty.
        QDir(VodOnLinePlayPath()).removeRecursively();
        cachePath = VodOnLinePlayPath();
    } else {
        cachePath = offlinePlayCachePath();
    }
    // The core has one player at a time and OPDestroyPlayer() takes no handle, so the old one goes
    // before a new one is made.
    destroyCorePlayer();
    // An empty address is what tells the core that chat is not wanted.
    const std::string clientApi = withChat ? bytes(clientApiAddress(playItem_)) : std::string();
    const std::string userName = bytes(playItem_.strUserName);
    const std::string alb = bytes(playItem_.strAlbAddress);
    const std::string cache = bytes(cachePath);
    IOfflinePlayer* player =
        online ? OPCreateOnlinePlayer(playItem_.llSiteID, playItem_.llUserID, userName.c_str(), alb.c_str(),
                                      cache.c_str(), clientApi.c_str())
               : OPCreateOfflinePlayerWithCache(playItem_.llSiteID, playItem_.llUserID, userName.c_str(),
                                                alb.c_str(), cache.c_str(), clientApi.c_str());
    CorePlayerSlot& slot = corePlayer();
    slot.player = player;
    // The slot shares ownership of the core's sink, so it outlives the psink_.reset() in stop()
    // while the core player still exists.
    slot.sink = psink_->takeCoreSink();
    slot.generation = player ? nextGeneration() : 0;
    coreGeneration_ = slot.generation;
    if (!player) {
        // The core made none: the host hears it as a failed initialisation.
        slot.sink.reset();
        tell(VodPlayDelegate::Method::onInit, [](VodPlayDelegate& d) { d.onInit(10001, false, 0, {}); });
        return;
    }
    enableBackgroundMode();
    // Online, the core gets the lecture's URL with its download ID and tid; offline, it gets the
    // local record.xml path and both IDs are empty.
    const std::string file = online ? bytes(playItem_.strURL) : bytes(offlineRecordPath(playItem_.strDownloadID));
    const int result = player->Play(file, psink_->psink(), 1, online ? bytes(playItem_.strDownloadID) : std::string(),
                                    online ? bytes(playItem_.tid) : std::string(), playItem_.hostID, audioOnly ? 1 : 0,
                                    bytes(playItem_.cdnList));
    // A refused play leaves its core player in the slot, so hasCorePlayer() is still true until
    // the next play or the destructor.
    playing_ = result == 0;
    resetAudioPlayer();
    if (result != 0) {
        // A play the core refused at once sends no callback of its own.
        hvkit::log("startPlay", __LINE__, QStringLiteral("Play refused: %1").arg(result));
        // The host hears this before OnlinePlay() or OfflinePlay() returns.
        tell(VodPlayDelegate::Method::onInit, [result](VodPlayDelegate& d) { d.onInit(result, false, 0, {}); });
    }
}

void VodPlayer::pause()
{
    if (IOfflinePlayer* player = corePlayer().player) {
        player->Pause();
        playing_ = false;
    }
}

void VodPlayer::resume()
{
    if (IOfflinePlayer* player = corePlayer().player) {
        player->Resume();
        playing_ = true;
    }
}

int32_t VodPlayer::seekTo(int32_t positionMs)
{
    IOfflinePlayer* player = corePlayer().player;
    return player ? player->Seek1(uint32_t(positionMs)) : -1;
}

void VodPlayer::SpeedPlay(int32_t index)
{
    IOfflinePlayer* player = corePlayer().player;
    // The range is checked before the cast, since -1 would turn into 4294967295.
    if (player && index >= 0 && index <= 8)
        player->SpeedPlay(uint32_t(index));
}

void VodPlayer::closeVideo(bool close)
{
    if (IOfflinePlayer* player = corePlayer().player)
        player->CloseVideo(close ? 1 : 0);
}

void VodPlayer::reconnect() { OPNetChange(); }

void VodPlayer::stop()
{
    if (mAudioPlay_) {
        mAudioPlay_->clean();
        mAudioPlay_.reset();
    }
    playing_ = false;
    if (IOfflinePlayer* player = corePlayer().player)
        player->Stop();
    psink_.reset();
    // Only views built by the host constructor or put in their place are deleted. The pointers are
    // QPointers and turn null by themselves, so a second stop() deletes nothing.
    if (initFlag_) {
        delete mVideoView_.data();
        delete msDocView_.data();
    }
}

// -- Views -------------------------------------------------------------------

void VodPlayer::setMVideoView(VodGLView* view)
{
    std::lock_guard lock(mlock_);
    mVideoView_ = view;
}

void VodPlayer::setDocSwfView(HVVodDocView* view)
{
    docSwfView_ = view;
    // Image pages show in an image view of their own: without one a host's
    // document view would never show them.
    if (view && !msDocView_) {
        // Starts hidden because, as a subview, it would lie over the document view's own content.
        msDocView_ = new os::ImageView(os::Rect(os::Point{}, view->bounds().size));
        msDocView_->setHidden(true);
        view->addSubview(msDocView_);
    }
}

// Mixes a frame with bounds, so the origin depends on the case. adjustMovieGLView() and
// placePageImage() use just the width and height.
os::Rect VodPlayer::docArea() const
{
    if (vodDocShowView_)
        return vodDocShowView_->frame();
    if (docSwfView_)
        return docSwfView_->bounds();
    return mDocFrame_;
}

// Replaces the view instead of resizing it, deleting even one given through setMVideoView().
// Pointers taken earlier from mVideoView() are invalid afterwards. The lock covers both steps, so
// a frame being drawn under it never meets a deleted view.
void VodPlayer::setVideoFrame(const os::Rect& frame)
{
    std::lock_guard lock(mlock_);
    mVideoFrame_ = frame;
    delete mVideoView_.data();
    mVideoView_ = new VodGLView(frame);
    if (os::View* root = hostView()) {
        root->addSubview(mVideoView_);
        root->sendSubviewToBack(mVideoView_);
    }
}

// Without a host view the area is still built, but attached to nothing.
void VodPlayer::buildDocArea(const os::Rect& frame)
{
    os::View* root = hostView();
    vodDocShowView_ = new os::View(frame);
    if (root) {
        root->addSubview(vodDocShowView_);
        root->sendSubviewToBack(vodDocShowView_);
    }
    docSwfView_ = new HVVodDocView(frame);
    docSwfView_->setFrame(vodDocShowView_->bounds());
    vodDocShowView_->addSubview(docSwfView_);
    vodDocShowView_->sendSubviewToBack(docSwfView_);
    msDocView_ = new os::ImageView(frame);
    vodDocShowView_->addSubview(msDocView_);
    vodDocShowView_->bringSubviewToFront(msDocView_);
}

void VodPlayer::setDocFrame(const os::Rect& frame)
{
    mDocFrame_ = frame;
    if (!docSwfView_)
        buildDocArea(frame);
    // Resized before the fit below is worked out, because adjustMovieGLView() reads this view's
    // size through docArea().
    if (vodDocShowView_)
        vodDocShowView_->setFrame(frame);
    const os::Rect area = vodDocShowView_ ? vodDocShowView_->frame() : frame;
    docSwfView_->setFrame(vodDocShowView_ ? vodDocShowView_->bounds() : frame);
    if (msDocView_) {
        const os::Size fit = adjustMovieGLView(currentPngRatio_).size;
        msDocView_->setFrame(os::Rect(area.x() + (area.width() - fit.width) / 2,
                                      area.y() + (area.height() - fit.height) / 2, fit.width, fit.height));
    }
}

void VodPlayer::placePageImage()
{
    if (!msDocView_)
        return;
    const os::Rect area = docArea();
    // Mode 2 keeps the page's shape and centres it: a page of ratio 2 in a 400 by 300 area becomes
    // 400 by 200 at (0, 50). Other modes give the image view the whole area.
    if (hVDocModeType_ == 2) {
        const os::Size fit = adjustMovieGLView(currentPngRatio_).size;
        msDocView_->setFrame(
            os::Rect((area.width() - fit.width) / 2, (area.height() - fit.height) / 2, fit.width, fit.height));
    } else {
        msDocView_->setFrame(os::Rect(0, 0, area.width(), area.height()));
    }
}

void VodPlayer::setHVDocModeType(int64_t mode)
{
    hVDocModeType_ = mode;
    if (docSwfView_)
        docSwfView_->setHVDocModeType(mode);
    // With another docType_ the mode is only stored, and placePageImage() reads it when it next
    // runs.
    if (docType_ == 1)
        placePageImage();
}

// The narrower limit wins. In a 400 by 300 area, ratio 1 is below 1.33, so height decides and
// gives 300 by 300; ratio 2 is above it, so width decides and gives 400 by 200. A ratio under
// 0.001 or an area without height returns the full area, which also avoids dividing by zero.
os::Rect VodPlayer::adjustMovieGLView(double ratio) const
{
    const os::Rect area = docArea();
    const double w = area.width(), h = area.height();
    if (ratio < 0.001 || h <= 0)
        return os::Rect(0.001, 0.001, w, h);
    if (ratio < w / h)
        return os::Rect(0.001, 0.001, h * ratio, h);
    return os::Rect(0.001, 0.001, w, w / ratio);
}

// What is added here is not carried over when setVideoFrame() replaces the video view, so it must
// be added again.
void VodPlayer::addSubViewOnVideoView(os::View* view)
{
    if (view && mVideoView_)
        mVideoView_->addSubview(view);
}

// -- Audio -------------------------------------------------------------------

void VodPlayer::enableBackgroundMode() { HVPPlayerManager::enableBackgroundMode(); }

// Drops the helper instead of restarting it, so mAudioPlay() returns null until another is made.
// Runs after each accepted or refused Play and when the app becomes active.
void VodPlayer::resetAudioPlayer()
{
    if (mAudioPlay_) {
        mAudioPlay_->clean();
        mAudioPlay_.reset();
    }
}
