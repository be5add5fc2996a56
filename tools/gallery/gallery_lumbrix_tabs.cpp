/*
 * Registers pictures of the chapter tab and the album tab with their thumbnails and covers already
 * cached. Both builders run inside lumbrixTabsInOwnRoot, which points the data root at a temporary
 * folder while they draw sample pictures, store them under made-up addresses and post the list to
 * the tab as a notification. The address in a list entry must be the one its picture was stored
 * under, or the row won't find it. The chapter tab then waits for its thumbnails, whereas the
 * album tab is returned at once.
 */
#include "tools/gallery/Gallery.h"

#include "LumbrixClassroom/AlbumViewController.h"
#include "LumbrixClassroom/ChapterTableViewCell.h"
#include "LumbrixClassroom/ChapterThumbnailCache.h"
#include "LumbrixClassroom/ChapterViewController.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/TableView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Addresses nobody serves: the pictures come from the caches filled below.
QString lumbrixTabsAddress(const char* kind, int i) {
    // Kind and index together make the address unique, so it can serve as the cache key.
    return QStringLiteral("http://127.0.0.1:9/%1/%2.png").arg(QLatin1String(kind)).arg(i);
}

// A slide-like picture: a tinted page with a title bar and a few lines.
QByteArray lumbrixTabsPicture(int i, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    // Steps of 67 degrees keep neighbouring pictures apart in colour: indexes 0, 1 and 2 get hues
    // 0, 67 and 134, and index 6 wraps round from 402 to 42.
    image.fill(QColor::fromHsv((i * 67) % 360, 40, 250));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 5), QColor::fromHsv((i * 67) % 360, 160, 200));
    painter.setPen(QColor(90, 90, 90));
    for (int line = 0; line < 3; ++line) {
        // The lines grow longer downwards. At 160 by 120 they lie at y 40, 60 and 80, below the 24
        // high title bar, and run from x 20 to 100, 120 and 140.
        const int y = size.height() * (2 + line) / 6;
        painter.drawLine(size.width() / 8, y, size.width() * (5 + line) / 8, y);
    }
    // Painting ends before the image is encoded, so the PNG holds the finished picture.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs `build` with a private data root of its own (the caches it fills
// stay there), the previous root back after.
template <class Build>
gallery::Built lumbrixTabsInOwnRoot(Build build) {
    // Static, so the folder outlasts the call and files in it can still be read after the builder
    // returns. Both tabs share it, and it is removed when the program ends normally.
    static QTemporaryDir root;
    const QString previous = os::paths::dataRoot();
    os::paths::setDataRoot(root.path());
    gallery::Built built = build();
    // The root is put back before the shared cache is reset; the other way round, a cache made in
    // between would still belong to the temporary folder.
    os::paths::setDataRoot(previous);
    // The shared image cache goes back to the previous root's folder.
    os::ImageCache::resetShared();
    return built;
}

const bool lumbrixTabsChapters = gallery::add(QStringLiteral("lumbrix-tabs/chapter-list-playing"), [] {
    return lumbrixTabsInOwnRoot([] {
        const char* titles[] = {"函数的概念", "定义域与值域", "函数的单调性", "奇偶性", "课堂小结"};
        QJsonArray chapters;
        for (int i = 0; i < int(std::size(titles)); ++i) {
            const QString thumb = lumbrixTabsAddress("thumbs", i);
            // folder() is asked for here, while the private root is set, so the thumbnails land in
            // the temporary folder.
            ChapterThumbnailCache::save(lumbrixTabsPicture(i, {160, 120}), thumb, ChapterThumbnailCache::folder());
            // Chapters start 60 seconds apart, at 0, 60, 120, 180 and 240, so the position of 130
            // given below falls in the third. Page and start time are strings in this packet, not
            // numbers.
            chapters.append(QJsonObject{{"course", QString::fromUtf8(titles[i])},
                                        {"page", QString::number(i * 3 + 1)},
                                        {"starttime", QString::number(i * 60)},
                                        {"thumb", thumb},
                                        {"title", QString::fromUtf8(titles[i])}});
        }
        auto* tab = new ChapterViewController;
        // Loaded before the post, so the tab's table is there when the list arrives.
        tab->loadViewIfNeeded();
        os::NotificationCenter::defaultCenter().post(QStringLiteral("chapterList"), {},
                                                     {{QStringLiteral("mess"), chapters.toVariantList()}});
        // The third chapter plays.
        tab->refreshUIWithDuration(130);
        gallery::Built built = gallery::ofController(tab);
        const QDeadlineTimer deadline(5000);
        // True once none of the visible chapter rows lacks a picture. Rows of another type are
        // passed over, and a table without visible rows counts as shown.
        const auto shown = [tab] {
            for (os::TableViewCell* cell : tab->tableView()->visibleCells()) {
                auto* row = qobject_cast<ChapterTableViewCell*>(cell);
                if (row && row->thumb->image().isNull())
                    return false;
            }
            return true;
        };
        // Events are processed in slices of up to 20 ms, because work finished in the background
        // needs the event loop to reach the rows. Waiting for the blocks in flight as well keeps
        // late work from running after the root is switched back. After five seconds it gives up
        // and the tab is returned as it stands.
        while ((!shown() || os::backgroundBlocksInFlight() > 0) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return built;
    });
});

const bool lumbrixTabsAlbum = gallery::add(QStringLiteral("lumbrix-tabs/album-tab"), [] {
    return lumbrixTabsInOwnRoot([] {
        // Drops a shared cache made under the previous root, so the covers are stored in one that
        // belongs to the private root.
        os::ImageCache::resetShared();
        const char* titles[] = {"第一讲 集合与逻辑", "第二讲 函数的概念", "第三讲 指数函数", "第四讲 对数函数"};
        const int durations[] = {2710, 3725, 3380, 4105};
        QJsonArray album;
        for (int i = 0; i < int(std::size(titles)); ++i) {
            const QString cover = lumbrixTabsAddress("covers", i);
            // The index is shifted by 2, which starts the covers at hue 134 rather than at the
            // first thumbnail's 0.
            os::ImageCache::shared().storeImageData(lumbrixTabsPicture(i + 2, {140, 100}), QUrl(cover));
            album.append(QJsonObject{{"id", QStringLiteral("lbdemo-%1").arg(i)},
                                     {"access_token", QStringLiteral("token-%1").arg(i)},
                                     {"title", QString::fromUtf8(titles[i])},
                                     {"duration", durations[i]},
                                     {"img_small", cover}});
        }
        auto* tab = new AlbumViewController;
        tab->loadViewIfNeeded();
        // The second class plays.
        os::NotificationCenter::defaultCenter().post(
            QStringLiteral("GetPlayAlbum"), {},
            {{QStringLiteral("mess"), QVariantMap{{QStringLiteral("liveid"), QStringLiteral("lbdemo-1")},
                                                  {QStringLiteral("album"), album.toVariantList()}}}});
        // Covers are answered from memory while the rows are laid out.
        return gallery::ofController(tab);
    });
});

}  // namespace
