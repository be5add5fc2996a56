/*
 * Works through a list of addresses one at a time, going back and forth between two threads.
 * downloadUrlList sets the state and calls beginRequest, which skips stored addresses on the
 * serial queue and sends the next request from the main thread; requestFinished stores the answer
 * on the queue and calls beginRequest again. The loop ends in finishDownload when the list is
 * empty, or in the failure handler. The blocks that carry the run on hold weak references, so
 * dropping the downloader ends the chain.
 */
#include "Lumbrix/LumbrixDeficiencyDownload.h"

#include "Lumbrix/LumbrixLogger.h"
#include "os/foundation/NotificationCenter.h"

namespace {

// Hands the last reference back to the main thread, where the downloader
// (and its HTTP client) must end.
void releaseOnMain(std::shared_ptr<LumbrixDeficiencyDownload> self) {
    os::dispatchMain([self = std::move(self)] {});
}

}  // namespace

// The constructor is private, which rules out make_shared; the object must belong to a shared_ptr
// before weak_from_this gives a usable reference.
std::shared_ptr<LumbrixDeficiencyDownload> LumbrixDeficiencyDownload::create() {
    return std::shared_ptr<LumbrixDeficiencyDownload>(new LumbrixDeficiencyDownload());
}

LumbrixDeficiencyDownload::LumbrixDeficiencyDownload()
    : queue_(os::makeSerialQueue(QStringLiteral("LumbrixDeficiencyDownload"))) {}

LumbrixDeficiencyDownload::~LumbrixDeficiencyDownload() {
    LUMBRIX_LOG("LumbrixDeficiencyDownload", "_________deficiency_________");
}

QString LumbrixDeficiencyDownload::key() const {
    std::lock_guard guard(lock_);
    return key_;
}

QStringList LumbrixDeficiencyDownload::urlStringsArray() const {
    std::lock_guard guard(lock_);
    return urlStringsArray_;
}

bool LumbrixDeficiencyDownload::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

bool LumbrixDeficiencyDownload::failed() const {
    std::lock_guard guard(lock_);
    return failed_;
}

// Made on first use under key_ as it then stands, so downloadUrlList must have set the key before.
// The callers below already hold lock_, which is recursive, and keep it while they use the
// returned reference.
LumbrixSaveData& LumbrixDeficiencyDownload::dataManager() {
    std::lock_guard guard(lock_);
    if (!dataManager_) {
        dataManager_ = std::make_unique<LumbrixSaveData>();
        dataManager_->setKey(key_);
        dataManager_->setDownload(true);
    }
    return *dataManager_;
}

void LumbrixDeficiencyDownload::setFailureHandler(std::function<void(const QString& playbackID)> handler) {
    std::lock_guard guard(lock_);
    failureHandler_ = std::move(handler);
}

void LumbrixDeficiencyDownload::downloadUrlList(const QStringList& urls, const QString& playbackID) {
    if (urls.isEmpty() || playbackID.isEmpty())
        return;
    {
        std::lock_guard guard(lock_);
        key_ = playbackID;
        downloadUrlIndex_ = 0;
        urlStringsArray_ = urls;
        running_ = true;
        failed_ = false;
    }
    beginRequest();
}

void LumbrixDeficiencyDownload::beginRequest() {
    // The store is read on the downloader's queue, never on the main thread.
    queue_->async([weak = weak_from_this()] {
        std::shared_ptr<LumbrixDeficiencyDownload> self = weak.lock();
        if (!self)
            return;
        QString next;
        {
            std::lock_guard guard(self->lock_);
            while (!self->urlStringsArray_.isEmpty()) {
                // Fetched by an earlier run: no request.
                if (!self->dataManager().getModelWithUrlString(self->urlStringsArray_.first())) {
                    // The address stays in the list until its answer is handled, so a failed
                    // transfer leaves it there. With [a, b] and a already stored, a is removed and
                    // b is requested.
                    next = self->urlStringsArray_.first();
                    break;
                }
                self->urlStringsArray_.removeFirst();
            }
        }
        os::dispatchMain([weak, next] {
            std::shared_ptr<LumbrixDeficiencyDownload> strong = weak.lock();
            if (!strong)
                return;
            // An empty address means that the loop above used up the list.
            if (next.isEmpty()) {
                strong->finishDownload();
                return;
            }
            if (!strong->session_) {
                strong->session_ = std::make_unique<os::net::HttpClient>();
                strong->session_->setIdleTimeoutMs(kTimeoutMs);
                strong->session_->setHeader("Cache-Control", "no-cache");
            }
            // The callback holds only a weak reference: the client belongs to the downloader, and
            // a strong one could have it keep its own owner alive.
            strong->downloadTask_ = strong->session_->request(
                os::net::Method::Get, next, {},
                [weak, next](const os::net::Response& response, std::optional<os::Error> error) {
                    if (std::shared_ptr<LumbrixDeficiencyDownload> again = weak.lock())
                        again->requestFinished(next, response, std::move(error));
                });
        });
        releaseOnMain(std::move(self));
    });
}

void LumbrixDeficiencyDownload::requestFinished(const QString& url, const os::net::Response& response,
                                                std::optional<os::Error> error) {
    downloadTask_.reset();
    // An HTTP answer of any status goes on (only a 200 is stored); a failed
    // transfer ends the run and keeps what is left for the next one.
    if (error && response.status <= 0) {
        LUMBRIX_LOG("LumbrixDeficiencyDownload", "%s", qUtf8Printable(error->localizedDescription()));
        std::function<void(const QString&)> handler;
        {
            std::lock_guard guard(lock_);
            running_ = false;
            failed_ = true;
            handler = failureHandler_;
        }
        // Not from inside the client's completion: the handler may drop this downloader.
        if (handler)
            os::dispatchMain([handler, playbackID = key()] { handler(playbackID); });
        return;
    }
    queue_->async([weak = weak_from_this(), url, response] {
        std::shared_ptr<LumbrixDeficiencyDownload> self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard guard(self->lock_);
            LumbrixSaveData& store = self->dataManager();
            // saveModelWithUrlString gets only the address, so body and response have to be set
            // first.
            store.setMutableData(response.body);
            store.setResponse(response);
            // Under the listed address: a redirect is the provider's, the page asks for this one.
            store.saveModelWithUrlString(url);
            // Removed whatever the status: an address answered with 404 is not stored, so left in
            // the list it would be requested again without end.
            self->urlStringsArray_.removeOne(url);
        }
        self->beginRequest();
        releaseOnMain(std::move(self));
    });
}

// The id is copied under the lock and the notice is posted after its release; running_ is already
// false when observers hear of the end.
void LumbrixDeficiencyDownload::finishDownload() {
    QString playbackID;
    {
        std::lock_guard guard(lock_);
        downloadTask_.reset();
        running_ = false;
        playbackID = key_;
    }
    os::NotificationCenter::defaultCenter().post(LBDeficiencyDownloadFinish, {},
                                                 {{QStringLiteral("downloadKey"), playbackID}});
}
