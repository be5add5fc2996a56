#pragma once

#include "halvic/sdk/kit/WeakDelegate.h"
#include "halvic/sdk/vod/VodDownSink.h"
#include "halvic/sdk/vod/VodParam.h"
#include "halvic/sdk/vod/downItem.h"
#include "os/foundation/Error.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

class IDownloadService;
class VodDownLoader;
struct VodLoginResult;

// What a download manager reports to its host. Every method is optional:
// the manager calls one only when respondsTo() answers yes for it. Held
// weakly. Main thread.
class VodDownLoadDelegate : public QObject {
public:
    enum class Method { onAddItemResult, onDLStart, onDLPosition, onDLFinish, onDLError, onDLStop };
    virtual bool respondsTo(Method method) const = 0;

    // An add's result (1 with the stored item; a login failure's code), or
    // 13 when the core refused to start a download.
    virtual void onAddItemResult(int /*code*/, const std::optional<downItem>& /*voditem*/) {}
    virtual void onDLStart(const QString& /*downloadId*/) {}
    virtual void onDLPosition(const QString& /*downloadId*/, float /*percent*/) {}
    virtual void onDLFinish(const QString& /*downloadId*/) {}
    // A download failed or was refused; status is always 0.
    virtual void onDLError(const QString& /*downloadId*/, int /*status*/) {}
    virtual void onDLStop(const QString& /*downloadId*/) {}
};

// The recorded lectures' front end: logs in to a lecture and registers it
// in the download list (VodDataBase), and downloads a registered lecture
// into Documents/"HalvicVodDownloads"/<id> through the core's download
// service, one at a time. The core's download object is released once the
// download ends (finished, failed, refused, not started or stopped), never
// inside the core's own callback. Main thread.
class VodDownLoader : public VodDownSinkDelegate {
public:
    static constexpr const char* kDownloadsFolder = "HalvicVodDownloads";
    static constexpr const char* kAutoDownloadKey = "autodownload";
    // The code of a download the core refused to start.
    static constexpr int kDownloadRefused = 13;

    VodDownLoader();
    explicit VodDownLoader(QObject* delegate);
    ~VodDownLoader();
    VodDownLoader(const VodDownLoader&) = delete;
    VodDownLoader& operator=(const VodDownLoader&) = delete;

    static VodDownLoader& shareDownLoader();

    void setDelegate(QObject* delegate) { delegate_.reset(delegate); }
    QObject* delegate() const { return delegate_.object(); }

    // Add: logs in (the chain starts at once) and answers onAddItemResult().
    // With nick name and box flag, no lecture id: the access request first.
    void addItem(const QString& domain, const QString& number, const QString& loginName, const QString& nickName,
                 const QString& vodPassword, const QString& loginPassword, int downFlag, const QString& serType,
                 bool isBox, bool oldVersion, const QString& kToken, int64_t customUserID);
    // With a lecture id: a non-empty one logs in directly.
    void addItem(const QString& domain, const QString& number, const QString& loginName, const QString& vodPassword,
                 const QString& loginPassword, const QString& vodid, int downFlag, const QString& serType,
                 bool oldVersion, const QString& kToken, int64_t customUserID);
    // Without lecture id and nick name.
    void addItem(const QString& domain, const QString& number, const QString& loginName, const QString& vodPassword,
                 const QString& loginPassword, int downFlag, const QString& serType, bool oldVersion,
                 const QString& kToken, int64_t customUserID);
    void addItem(const VodParam& param);
    bool addItemToDataBase(const downItem& item);

    // Downloads the item: "record.xml" and its media into the lecture's
    // folder. With chatPost the core also downloads the lecture's chat. An
    // id that is not a plain folder name is refused (13) before any file is
    // touched; while another download runs nothing starts and nothing is
    // reported.
    void download(const downItem& item, bool chatPost);
    // The list's item of that id; none, or an id the list lacks, does nothing.
    void start(const std::optional<QString>& downloadId, bool chatPost);
    // Stops the running download (state 2, onDLStop); nothing without one.
    void stop(const QString& downloadId);
    // Stops that id's download first, then removes its folder and its row.
    // An id that is not a plain folder name removes nothing: an error.
    std::optional<os::Error> deleteItem(const QString& downloadId);

    // <documents>/HalvicVodDownloads/<id>, made with its parents; an error,
    // touching nothing, for an id that is not a plain folder name (letters,
    // digits, "-" and "_").
    static std::variant<QString, os::Error> vodDownloadPath(const QString& downloadId);
    static bool isPlainLectureId(const QString& downloadId);

    // "autodownload" holds the negation: absent or NO means on.
    bool isAutoDownloading() const;
    void setAutoDownloading(bool on);
    // Also the configuration's flag: the login chain then reads the record XML.
    void setVodTimeFlag(bool flag);
    bool vodTimeFlag() const { return vodTimeFlag_; }

    bool isDownloading() const { return isDownloading_; }
    const QString& mCurrentDownloadId() const { return mCurrentDownloadId_; }

    // The app is about to end: a running download's item becomes stopped.
    void applicationEnterBackground();

    // VodDownSinkDelegate: the core's calls, inside its heartbeat.
    void onStatus(const QString& downloadId, int status) override;
    void OnProcess(const char* downloadId, uint8_t nPercent) override;
    void receviceMsg(int code, const std::optional<downItem>& voditem);

private:
    std::function<void(const VodLoginResult&)> addResult(const QString& domain, int downFlag);
    // Ends the current download: the core's download object is destroyed at
    // once, or once the core's call in progress has returned.
    void releaseDownload();
    void destroyReleased();
    void stateOf(const QString& downloadId, int state);

    IDownloadService* downService_ = nullptr;
    std::unique_ptr<VodDownSink> mdownSink_;
    bool isDownloading_ = false;
    bool vodTimeFlag_ = false;
    hvkit::WeakDelegate<VodDownLoadDelegate> delegate_;
    QString mCurrentDownloadId_;
    int coreCallDepth_ = 0;        // inside a call into or from the core's download object
    bool releasePending_ = false;  // an ended download's object still to destroy
    std::shared_ptr<VodDownLoader*> alive_;  // cleared on destruction: late steps do nothing
};
