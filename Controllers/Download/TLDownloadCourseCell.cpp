/*
 * Draws a course row of the downloads list and fills in its cached lesson count and disk size
 * after the rest. Setting a course updates cover, title and badge at once and resets both figures
 * to zero; the lists are then read, the lesson folders summed, and the figures written back. A
 * generation counter ties both asynchronous steps to the request that began them, so a reused row
 * ignores answers meant for the course it showed before.
 */
#include "Controllers/Download/TLDownloadCourseCell.h"

#include "Controllers/Download/TLDownloadSizes.h"
#include "Controllers/Download/TLDownloadStyle.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/TLTools.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QPointer>

namespace {
// Leaves (103 - 72) / 2 = 15.5 above and below the cover, which is 72 high.
constexpr double kCourseRowHeight = 103;
}  // namespace

TLDownloadCourseCell::TLDownloadCourseCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_headImageView = new os::ImageView;
    m_headImageView->setMasksToBounds(true);
    contentView()->addSubview(m_headImageView);
    m_titleLabel = new os::Label;
    m_titleLabel->setFont(os::systemFont(15));
    m_titleLabel->setTextColor(tl_download_style::text());
    m_titleLabel->setNumberOfLines(2);
    contentView()->addSubview(m_titleLabel);
    m_cacheCountLabel = new os::Label;
    m_cacheCountLabel->setFont(os::systemFont(12));
    m_cacheCountLabel->setTextColor(tl_download_style::secondaryText());
    contentView()->addSubview(m_cacheCountLabel);
    m_cacheSize = new os::Button;
    m_cacheSize->setTitleColor(tl_download_style::secondaryText());
    m_cacheSize->setUserInteractionEnabled(false);
    m_cacheSize->setContentHorizontalAlignment(os::ContentHorizontalAlignment::Left);
    if (m_cacheSize->titleLabel())
        m_cacheSize->titleLabel()->setFont(os::systemFont(12));
    contentView()->addSubview(m_cacheSize);
    m_classRoomView = new os::View;
    m_classRoomView->setBorderColor(tl_download_style::accent());
    m_classRoomView->setBorderWidth(0.5);
    m_classRoomView->setCornerRadius(2);
    m_classRoomLabel = new os::Label;
    m_classRoomLabel->setFont(os::systemFont(10));
    m_classRoomLabel->setTextColor(tl_download_style::accent());
    m_classRoomView->addSubview(m_classRoomLabel);
    contentView()->addSubview(m_classRoomView);
}

void TLDownloadCourseCell::setCourseData(std::shared_ptr<TLCourseData> course) {
    m_courseData = std::move(course);
    const os::Image placeholder = os::Image::named(QStringLiteral("courseDefault"));
    if (m_courseData && m_courseData->largePicture.isValid())
        m_headImageView->setImageWithURL(m_courseData->largePicture, placeholder);
    else
        m_headImageView->setImage(placeholder);
    m_titleLabel->setText(m_courseData ? m_courseData->title : QString());
    const QString classroom = m_courseData ? m_courseData->classroomTitle : QString();
    m_classRoomLabel->setText(classroom);
    m_classRoomView->setHidden(classroom.isEmpty());
    // Runs for a null course too, since the new generation it takes drops a sum still pending for
    // the previous course.
    getFileSizeWithCourseId(m_courseData ? m_courseData->courseId : QString());
    setNeedsLayout();
}

void TLDownloadCourseCell::getFileSizeWithCourseId(const QString& courseId) {
    // Each request takes a new number, so a second call for the same course also makes the first
    // one's answer stale.
    const quint64 generation = ++m_generation;
    // Nothing of the course the row showed before.
    m_cacheSize->setTitle(QStringLiteral("/ ") + tl_download_sizes::megabytes(0) + QStringLiteral("M"));
    m_cacheCountLabel->setText(QString::asprintf("已缓存%lu课", 0ul));
    QPointer<TLDownloadCourseCell> self(this);
    TLDownloadCacheLists::current().readLists([self, generation, courseId](TLDownloadCacheLists::Lists lists) {
        // The row may be gone, or may have been given another course, by the time the lists
        // arrive.
        if (!self || self->m_generation != generation)
            return;
        const QList<std::shared_ptr<TLBaseModel>> list = lists.downloaded.value(courseId);
        // Entry 0 is not counted as a lesson: 5 entries give 4, while 0 or 1 entries give 0.
        // Without the test, an empty list would turn -1 into a huge unsigned number.
        const unsigned long count = list.size() < 2 ? 0ul : static_cast<unsigned long>(list.size() - 1);
        QStringList folders;
        for (qsizetype i = 1; i < list.size(); ++i) {
            // A null entry or one of another type fails the cast and adds no folder, though the
            // count above still includes it.
            const auto* lesson = dynamic_cast<const TLDownLessonsData*>(list.at(i).get());
            // A record without ids names no folder of its own.
            if (lesson && !lesson->Id.isEmpty() && !courseId.isEmpty())
                folders.append(TLTools::getDownloadPathWithLessonId(lesson->Id, courseId, false));
        }
        // Count and size are written together once the sum is ready. The generation is tested
        // again because the row can change course while the folders are being summed.
        tl_download_sizes::sumFoldersLater(folders, self, [self, generation, count](qint64 bytes) {
            if (!self || self->m_generation != generation)
                return;
            self->m_cacheSize->setTitle(QStringLiteral("/ ") + tl_download_sizes::megabytes(bytes) +
                                        QStringLiteral("M"));
            self->m_cacheCountLabel->setText(QString::asprintf("已缓存%lu课", count));
        });
    });
}

void TLDownloadCourseCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double imageWidth = 128, imageHeight = 72;
    m_headImageView->setFrame({15, (b.height() - imageHeight) / 2, imageWidth, imageHeight});
    // With a content width of 375 the text starts at 15 + 128 + 10 = 153 and gets 375 - 153 - 15 =
    // 207. A row that is too narrow gets 0, not a negative width.
    const double left = 15 + imageWidth + 10;
    const double width = std::max(0.0, b.width() - left - 15);
    const double top = (b.height() - imageHeight) / 2;
    m_titleLabel->setFrame({left, top, width, 40});
    m_classRoomView->setFrame({left, top + 42, std::min(width, 120.0), 16});
    m_classRoomLabel->setFrame(m_classRoomView->bounds().insetBy(3, 0));
    m_cacheCountLabel->setFrame({left, top + imageHeight - 16, 80, 16});
    m_cacheSize->setFrame({left + 80, top + imageHeight - 16, std::max(0.0, width - 80), 16});
}

os::Size TLDownloadCourseCell::sizeThatFits(os::Size size) const { return {size.width, kCourseRowHeight}; }
