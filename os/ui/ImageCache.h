#pragma once

#include "os/foundation/Error.h"
#include "os/ui/Image.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace os {

// Images loaded from addresses, kept in memory (a cost-bounded cache) and
// on disk (one file per address under "<caches>/ImageCache", named by the
// SHA-1 of the address). A load looks in memory (answering at once, inside
// the call), then on disk (read on a background queue), then fetches the
// address with the HTTP client; loads of the same address share one
// request. Completions run on the main thread, once each, with the image
// or an error (never both); a cancelled load never completes. Images
// whose address ends in "@2x"/"@3x" (before the extension) get that scale.
// A fetch that failed is remembered for a minute on os::clock: loads of
// that address meanwhile answer with its error at once, inside the
// call, asking neither the disk nor the network (a list that reloads would
// otherwise fetch every missing picture again at each reload).
class ImageCache {
public:
    enum class Source { None, Memory, Disk, Network };
    using Completion = std::function<void(const Image& image, std::optional<Error> error, Source source)>;
    using Token = quint64;

    static ImageCache& shared();
    // Drops the shared cache's memory and running loads and makes it use
    // the current caches folder (tests with their own data root, school change).
    static void resetShared();

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Returns a token for cancel(); 0 when the load already completed.
    Token loadImage(const QUrl& url, Completion completion);
    void cancel(Token token);

    // The image in memory, else null (no disk access).
    Image imageFromMemory(const QUrl& url) const;
    // Memory, then disk (synchronous).
    Image cachedImage(const QUrl& url);
    // Keeps encoded image data under an address (memory and disk); false
    // when the data is not an image.
    bool storeImageData(const QByteArray& data, const QUrl& url);
    void removeImage(const QUrl& url);
    void clearMemory();
    void clearDisk();

    QString diskFolder() const;
    QString diskPathForURL(const QUrl& url) const;
    // The memory limit in bytes of decoded pixels (64 MiB by default).
    void setMemoryLimit(qint64 bytes);
    // Time-out of the fetches in milliseconds (30 s by default).
    void setTimeoutMs(int ms);
    // Number of fetches on the network now (tests).
    int runningFetches() const;

    static double scaleForURL(const QUrl& url);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace os
