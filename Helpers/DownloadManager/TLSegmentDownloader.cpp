/*
 * Runs one file transfer on the shared download session and passes its outcome to the caller's
 * blocks. Starting an attempt stores its task, which stop() cancels. The session's callbacks hold
 * the downloader weakly, so its owner must keep it until a block has run.
 */
#include "Helpers/DownloadManager/TLSegmentDownloader.h"

#include "os/net/PercentEncoding.h"

#include <QUrl>

std::shared_ptr<TLSegmentDownloader> TLSegmentDownloader::initWithUrl(const QString& urlString,
                                                                      const QString& fileName, const QString& path) {
    return std::make_shared<TLSegmentDownloader>(urlString, fileName, path);
}

// The two parts are joined with no separator, so the folder must end in one: "/a/b/" and "0.ts"
// give "/a/b/0.ts".
TLSegmentDownloader::TLSegmentDownloader(QString urlString, const QString& fileName, const QString& folder)
    : urlString_(std::move(urlString)), path_(folder + fileName) {}

void TLSegmentDownloader::startsuccessBlock(SuccessBlock success, FailBlock fail, ReceivedBlock received) {
    // The address text escaped as UTF-8; its URL syntax and existing escapes stay.
    const QUrl url = QUrl::fromEncoded(os::net::percentEscape(urlString_, "-._~:/?#[]@!$&'()*+,;=%"));
    os::net::DownloadSession::Received whole;
    if (received) {
        whole = [weak = weak_from_this(), received = std::move(received)] {
            if (const std::shared_ptr<TLSegmentDownloader> self = weak.lock())
                received(self.get());
        };
    }
    // A new attempt replaces the stored task, so stop() reaches the latest one only.
    task_ = os::net::DownloadSession::shared().download(
        url, path_,
        [weak = weak_from_this(), success = std::move(success), fail = std::move(fail)](std::optional<os::Error> error) {
            const std::shared_ptr<TLSegmentDownloader> self = weak.lock();
            if (!self)
                return;
            if (error) {
                if (fail)
                    fail(std::move(error));
            } else if (success) {
                // The locked `self` keeps the downloader alive through the block, even if the
                // block drops the owner's reference.
                success(self.get());
            }
        },
        std::move(whole));
}

void TLSegmentDownloader::stop() {
    // There is no task before the first attempt, and stopping then does nothing.
    if (task_)
        task_->cancel();
}
