#include "Controllers/Explore/TLExploreViewCell.h"

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <QCoreApplication>

namespace {
constexpr double kTextInset = 8;
}

QString TLExplorePriceText(const QString& price) {
    if (price == QLatin1String("0.00"))
        return QCoreApplication::translate("TLExplore", "免费");
    return price + QStringLiteral(" 元");
}

os::Label* TLExploreAddCardLabel(os::View* content, double size, const QColor& color) {
    auto* l = new os::Label();
    l->setFont(os::systemFont(size));
    l->setTextColor(color);
    content->addSubview(l);
    return l;
}

TLExploreCardViews TLExploreAddCardViews(os::View* content) {
    TLExploreCardViews views;
    views.cover = new os::ImageView();
    views.cover->setContentMode(os::ContentMode::ScaleAspectFill);
    views.cover->setMasksToBounds(true);
    views.cover->setFadesInImages(true);
    content->addSubview(views.cover);
    views.title = TLExploreAddCardLabel(content, 13, os::rgb(43, 51, 59));
    views.price = TLExploreAddCardLabel(content, 12, os::rgb(255, 114, 0));
    views.studentNum = TLExploreAddCardLabel(content, 11, os::rgb(113, 119, 125));
    return views;
}

TLExploreCourseCellBase::TLExploreCourseCellBase(const os::Rect& frame) : os::CollectionViewCell(frame) {
    setBackgroundColor(os::white());
    auto label = [this](double size, const QColor& color) { return TLExploreAddCardLabel(contentView(), size, color); };
    const TLExploreCardViews card = TLExploreAddCardViews(contentView());
    m_imageView = card.cover;
    m_title = card.title;
    m_price = card.price;
    m_studentNum = card.studentNum;
    m_teacherImage = new os::ImageView();
    m_teacherImage->setCornerRadius(9);
    m_teacherImage->setMasksToBounds(true);
    m_teacherImage->setFadesInImages(true);
    contentView()->addSubview(m_teacherImage);
    m_teacherName = label(11, os::rgb(113, 119, 125));
    m_liveStateTag = label(10, os::white());
    m_liveStateTag->setTextAlignment(os::TextAlignment::Center);
    m_liveTime = label(10, os::white());
    m_liveTime->setBackgroundColor(os::black(0.5));
    // Until a live state is known the layout shows neither.
    m_liveStateTag->setHidden(true);
    m_liveTime->setHidden(true);
}

void TLExploreCourseCellBase::showCover(const QUrl& address) {
    m_imageView->setImageWithURL(address, os::Image::named(QStringLiteral("courseDefault")));
}

void TLExploreCourseCellBase::checkLiveCourseLivingLesson(const QString& courseId) {
    const quint64 serial = ++m_liveCheckSerial;
    QPointer<TLExploreCourseCellBase> cell(this);
    const QVariantMap params{{QStringLiteral("status"), QStringLiteral("published")},
                             {QStringLiteral("courseId"), courseId}};
    TLDownLessonsData::requestLessonsDataByCourseID(
        courseId, params,
        [cell, serial](std::optional<QList<std::shared_ptr<TLDownLessonsData>>> lessons, quint64,
                       std::optional<os::Error>) {
            if (!cell || cell->m_liveCheckSerial != serial)
                return;
            if (!lessons || lessons->isEmpty()) {
                cell->applyLiveState(TLExploreNoLessonsLiveState());
                return;
            }
            QList<TLExploreLiveLesson> examined;
            examined.reserve(lessons->size());
            for (const auto& lesson : *lessons) {
                if (lesson)
                    examined.append({lesson->type, lesson->startTime, lesson->endTime});
            }
            os::globalQueue().async([cell, serial, examined = std::move(examined)] {
                const TLExploreLiveState state = TLExploreLiveStateOfLessons(examined, os::clock::wallNow());
                os::dispatchMain([cell, serial, state] {
                    if (cell && cell->m_liveCheckSerial == serial)
                        cell->applyLiveState(state);
                });
            });
        });
}

void TLExploreCourseCellBase::applyLiveState(const TLExploreLiveState& state) {
    if (state.status) {
        m_liveStateTag->setText(TLExploreLiveStatusText(*state.status));
        m_liveStateTag->setBackgroundColor(TLExploreLiveStatusColor(*state.status));
    }
    m_liveStateTag->setHidden(!state.status);
    if (state.timeText)
        m_liveTime->setText(*state.timeText);
    m_liveTime->setHidden(!state.timeText);
}

void TLExploreCourseCellBase::prepareForReuse() {
    os::CollectionViewCell::prepareForReuse();
    forgetPendingLiveState();
}

void TLExploreCourseCellBase::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double w = b.width();
    const double coverHeight = std::floor(w / 16 * 9);
    m_imageView->setFrame(os::Rect(0, 0, w, coverHeight));
    m_liveStateTag->setFrame(os::Rect(0, 0, 44, 18));
    m_liveTime->setFrame(os::Rect(0, coverHeight - 18, w, 18));
    m_title->setFrame(os::Rect(kTextInset, coverHeight + 6, std::max(0.0, w - 2 * kTextInset), 18));
    const double bottomY = coverHeight + 30;
    m_teacherImage->setFrame(os::Rect(kTextInset, bottomY, 18, 18));
    m_teacherName->setFrame(os::Rect(kTextInset + 22, bottomY, std::max(0.0, w / 2 - kTextInset - 22), 18));
    m_price->setFrame(os::Rect(kTextInset, bottomY, std::max(0.0, w / 2 - kTextInset), 18));
    m_studentNum->setFrame(os::Rect(w / 2, bottomY, std::max(0.0, w / 2 - kTextInset), 18));
    m_studentNum->setTextAlignment(os::TextAlignment::Right);
}

void TLExploreCourseFirstGeneration::fill(TLExploreCourseCellBase& cell, const Record& record, unsigned cellType,
                                          bool shouldShowStudentNum) {
    cell.studentNum()->setHidden(!shouldShowStudentNum);
    cell.showCover(QUrl(record.coverLarge));
    cell.title()->setText(record.title);
    cell.studentNum()->setText(QStringLiteral("%1 人在学").arg(record.studentNum));
    cell.price()->setText(TLExplorePriceText(record.minCoursePrice));
    cell.teacherImage()->setHidden(true);
    cell.teacherName()->setHidden(true);
    if (cellType == TLExploreCourseCellBase::CourseColumn) {
        cell.liveStateTag()->setHidden(true);
        cell.liveTime()->setHidden(true);
    }
}

void TLExploreCourseSecondGeneration::fill(TLExploreCourseCellBase& cell, const Record& record, unsigned cellType,
                                           bool shouldShowStudentNum) {
    cell.studentNum()->setHidden(!shouldShowStudentNum);
    if (cellType != TLExploreCourseCellBase::CourseColumn && cellType != TLExploreCourseCellBase::LiveColumn)
        return;
    cell.showCover(record.largePicture);
    cell.title()->setText(record.title);
    cell.studentNum()->setText(QStringLiteral("%1 人参与").arg(record.studentNum));
    if (cellType == TLExploreCourseCellBase::LiveColumn) {
        if (!record.teachers.isEmpty() && record.teachers.first()) {
            const auto& teacher = record.teachers.first();
            cell.teacherImage()->setImageWithURL(teacher->smallAvatar);
            cell.teacherName()->setText(teacher->nickname);
        }
        cell.teacherImage()->setHidden(false);
        cell.teacherName()->setHidden(false);
        cell.price()->setHidden(true);
        return;
    }
    cell.price()->setText(TLExplorePriceText(record.price));
    cell.liveStateTag()->setHidden(true);
    cell.teacherImage()->setHidden(true);
    cell.teacherName()->setHidden(true);
    cell.liveTime()->setHidden(true);
    cell.price()->setHidden(false);
}
