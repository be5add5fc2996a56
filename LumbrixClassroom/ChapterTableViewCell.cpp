/*
 * Draws one chapter row with thumbnail, course title, page and a badge, and gets the picture from
 * a disk cache or the network. The owner sets number, selectedArray and rotated before setModel,
 * which reads them for the badge, the highlight and the layout. setModel then starts
 * loadThumbnail, which looks in the cache on a queue, returns to the main thread and goes on to
 * showThumbnail or, on a miss, to fetchThumbnail. The picture's address travels through all these
 * steps, because the cell may show another chapter by the time the bytes arrive.
 */
#include "LumbrixClassroom/ChapterTableViewCell.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/ChapterThumbnailCache.h"
#include "LumbrixClassroom/LumbrixColors.h"
#include "LumbrixClassroom/PlaybackTabs.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QLoggingCategory>
#include <QUrl>

namespace {

QColor playingRow() { return os::rgb(200, 200, 200); }
QColor playingBadge() { return os::rgb(68, 135, 255); }
}  // namespace

ChapterTableViewCell::ChapterTableViewCell()
    : os::TableViewCell(os::TableViewCellStyle::Default, reuseIdentifier()) {
    setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // The thumbnail keeps this frame, whereas the label frames below are only starting values that
    // layOutTexts replaces.
    auto* thumbView = new os::ImageView(os::Rect(10, 7.5, 80, 60));
    thumbView->setContentMode(os::ContentMode::ScaleAspectFit);
    thumb = thumbView;
    auto* courseLabel = new os::Label(os::Rect(100, 12, 160, 20));
    courseLabel->setFont(os::systemFont(15));
    course = courseLabel;
    auto* pageLabel = new os::Label(os::Rect(100, 42, 120, 18));
    pageLabel->setFont(os::systemFont(13));
    pageLabel->setTextColor(LumbrixColors::lightGrey());
    page = pageLabel;
    auto* badge = new os::Label(os::Rect(0, 25, 60, 24));
    badge->setFont(os::systemFont(13));
    badge->setTextAlignment(os::TextAlignment::Center);
    chapter = badge;
    for (os::View* view : {static_cast<os::View*>(thumbView), static_cast<os::View*>(courseLabel),
                           static_cast<os::View*>(pageLabel), static_cast<os::View*>(badge)})
        contentView()->addSubview(view);
}

ChapterTableViewCell::~ChapterTableViewCell() = default;

// The label frames depend on the content width, so they are worked out again on each layout pass.
void ChapterTableViewCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    layOutTexts();
}

void ChapterTableViewCell::layOutTexts() {
    const double width = contentView()->bounds().width();
    if (rotated) {
        // The landscape column is too narrow for a badge beside the texts:
        // title, page and badge stack beside the thumbnail.
        const double textWidth = std::max(0.0, width - 110);
        // Of the 110 points taken off, 100 lie left of the text and 10 stay free on the right. The
        // lower limit of 0 keeps the width from going negative while the cell is still narrow.
        course->setFrame(os::Rect(100, 6, textWidth, 20));
        page->setFrame(os::Rect(100, 28, textWidth, 16));
        chapter->setFrame(os::Rect(100, 46, 60, 22));
        return;
    }
    // At a width of 320 the badge starts at 250 and the title runs from 100 to 240, which leaves
    // 10 points between them.
    chapter->setFrame(os::Rect(width - 70, 25, 60, 24));
    course->setFrame(os::Rect(100, 12, std::max(0.0, width - 180), 20));
    page->setFrame(os::Rect(100, 42, 120, 18));
}

// value() returns a default for a number outside the flags, so such a row simply counts as not
// playing.
bool ChapterTableViewCell::isPlaying() const { return selectedArray.value(number) == 1; }

void ChapterTableViewCell::applyPlayingColours() {
    setBackgroundColor(playingRow());
    chapter->setBackgroundColor(playingBadge());
}

void ChapterTableViewCell::setModel(std::shared_ptr<ChapterModel> model) {
    m_model = std::move(model);
    // Stands in for a missing model so that the texts come out without its data. It must live as
    // long as the reference below, which may point to it.
    const ChapterModel empty;
    const ChapterModel& shown = m_model ? *m_model : empty;
    course->setText(shown.course);
    page->setText(QStringLiteral("第%1页").arg(shown.page));
    // A reused cell may still have the playing colours, so the plain look is restored first and
    // the highlight put on top only if this row is playing.
    chapter->setBackgroundColor(os::clearColor());
    chapter->setTextColor(LumbrixColors::lightGrey());
    chapter->setText(QStringLiteral("第%1章").arg(number));
    chapter->setCornerRadius(5);
    chapter->setMasksToBounds(true);
    setBackgroundColor(os::clearColor());
    if (isPlaying()) {
        applyPlayingColours();
        chapter->setText(QStringLiteral("播放中"));
        chapter->setTextColor(os::white());
    }
    // The last chapter's picture never stands in for this one's.
    thumb->setImage({});
    loadThumbnail(shown.thumb);
    // rotated may have changed since the last layout pass, so the labels are placed again here.
    layOutTexts();
}

void ChapterTableViewCell::loadThumbnail(const QString& address) {
    // An empty address is normal for a chapter without a picture and ends quietly; any other
    // address that is refused leaves a warning.
    if (!PlaybackTabs::isWebAddress(QUrl(address))) {
        if (!address.isEmpty())
            qCWarning(lcClassroom) << "thumbnail address refused: not http(s)";
        return;
    }
    const QString folder = ChapterThumbnailCache::folder();
    QPointer<ChapterTableViewCell> self(this);
    std::shared_ptr<os::Queue> queue = os::makeSerialQueue(QStringLiteral("chapter"));
    // The cache is read away from the main thread. self is only passed along here and is tested
    // and used back on the main thread, since the cell may be deleted in the meantime.
    queue->async([self, address, folder] {
        std::optional<QByteArray> cached =
            ChapterThumbnailCache::freshData(address, ChapterThumbnailCache::kFreshness, folder);
        os::dispatchMain([self, address, cached = std::move(cached)] {
            if (!self)
                return;
            if (cached)
                self->showThumbnail(address, *cached);
            else
                self->fetchThumbnail(address);
        });
    });
}

void ChapterTableViewCell::fetchThumbnail(const QString& address) {
    // The client is made at the first cache miss and kept for later requests of this cell.
    if (!m_http)
        m_http = std::make_unique<os::net::HttpClient>();
    QPointer<ChapterTableViewCell> self(this);
    m_http->request(os::net::Method::Get, address, {},
                    [self, address](const os::net::Response& response, std::optional<os::Error> error) {
                        // After an error nothing is saved, and the thumbnail stays as setModel
                        // left it.
                        if (error) {
                            qCWarning(lcClassroom) << "thumbnail not loaded:" << error->code();
                            return;
                        }
                        // The response is only a reference, so the body is copied out for the
                        // save, which runs later on the queue.
                        const QByteArray bytes = response.body;
                        const QString folder = ChapterThumbnailCache::folder();
                        // The save does not depend on the cell, so the bytes are stored for next
                        // time even if the cell is gone or shows another chapter.
                        os::makeSerialQueue(QStringLiteral("chapter"))->async([bytes, address, folder] {
                            ChapterThumbnailCache::save(bytes, address, folder);
                        });
                        if (self)
                            self->showThumbnail(address, bytes);
                    });
}

void ChapterTableViewCell::showThumbnail(const QString& address, const QByteArray& bytes) {
    // A cell that went on to another chapter keeps that chapter's picture.
    if (!m_model || m_model->thumb != address)
        return;
    thumb->setImage(os::Image::fromData(bytes));
    if (isPlaying())
        applyPlayingColours();
}

// This method and the two below use the same cache as loadThumbnail, where the key is the
// picture's address.
bool ChapterTableViewCell::saveData(const QByteArray& data, const QString& key, const QString& folder) {
    return ChapterThumbnailCache::save(data, key, folder);
}

std::optional<QByteArray> ChapterTableViewCell::getDataWithUrlStringAndParams(const QString& key,
                                                                             std::chrono::seconds maxAge,
                                                                             const QString& folder) {
    return ChapterThumbnailCache::freshData(key, maxAge, folder);
}

std::optional<std::chrono::system_clock::time_point> ChapterTableViewCell::calculateTimeIntervalWithString(
    const QString& key, const QString& folder) {
    return ChapterThumbnailCache::modificationTime(key, folder);
}
