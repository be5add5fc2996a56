/*
 * Builds, fills and lays out the course card. The cover is a child view, the title, price and
 * student count are painted by the cell itself, and the teacher and live views come into being
 * only when something first asks for them. A fill sets texts and hidden flags, and layout derives
 * the frames from the content view's width. The live state takes a longer path: lessons are
 * requested, copied, examined on a background queue and applied on the main thread. A serial
 * number raised by each fill, reuse and new check lets late answers be dropped.
 */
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
    // The comparison is on the text, not the amount: "0.00" reads as free, while "0" gives "0 元"
    // and an empty price gives just " 元".
    if (price == u"0.00")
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

os::ImageView* TLExploreAddCardCover(os::View* content) {
    auto* cover = new os::ImageView();
    cover->setContentMode(os::ContentMode::ScaleAspectFill);
    // Aspect fill can make the picture larger than the view, so the overflow has to be clipped.
    cover->setMasksToBounds(true);
    cover->setFadesInImages(true);
    content->addSubview(cover);
    return cover;
}

TLExploreCardViews TLExploreAddCardViews(os::View* content) {
    TLExploreCardViews views;
    views.cover = TLExploreAddCardCover(content);
    views.title = TLExploreAddCardLabel(content, 13, os::rgb(43, 51, 59));
    views.price = TLExploreAddCardLabel(content, 12, os::rgb(255, 114, 0));
    views.studentNum = TLExploreAddCardLabel(content, 11, os::rgb(113, 119, 125));
    return views;
}

TLExploreCourseCellBase::TLExploreCourseCellBase(const os::Rect& frame)
    : os::CollectionViewCell(frame),
      m_title(os::systemFont(13), os::rgb(43, 51, 59)),
      m_price(os::systemFont(12), os::rgb(255, 114, 0)),
      m_studentNum(os::systemFont(11), os::rgb(113, 119, 125), os::TextAlignment::Right) {
    setBackgroundColor(os::white());
    m_imageView = TLExploreAddCardCover(contentView());
    m_coverPlaceholder = os::Image::named(QStringLiteral("courseDefault"));
}

// The text setters report whether what is drawn has changed, so refilling a cell with the same
// values asks for no repaint.
void TLExploreCourseCellBase::changed(bool drawnTextChanged) {
    if (drawnTextChanged)
        update();
}

void TLExploreCourseCellBase::setTitleText(const QString& text) { changed(m_title.setText(text)); }
void TLExploreCourseCellBase::setPriceText(const QString& text) { changed(m_price.setText(text)); }
void TLExploreCourseCellBase::setPriceHidden(bool hidden) { changed(m_price.setHidden(hidden)); }
void TLExploreCourseCellBase::setStudentNumText(const QString& text) { changed(m_studentNum.setText(text)); }
void TLExploreCourseCellBase::setStudentNumHidden(bool hidden) { changed(m_studentNum.setHidden(hidden)); }

void TLExploreCourseCellBase::draw(QPainter& painter, const os::Rect&) {
    m_title.draw(painter);
    m_price.draw(painter);
    m_studentNum.draw(painter);
}

// Callable from the const outlets, hence the mutable member. Views made here start from the two
// remembered hidden flags, so a fill that ran before they existed still takes effect.
const TLExploreCourseCellBase::LiveViews& TLExploreCourseCellBase::liveViews() const {
    if (m_live)
        return *m_live;
    os::View* content = contentView();
    LiveViews views;
    views.teacherImage = new os::ImageView();
    // Half of the 18-point side set in placeLiveViews, which makes the picture a circle.
    views.teacherImage->setCornerRadius(9);
    views.teacherImage->setMasksToBounds(true);
    views.teacherImage->setFadesInImages(true);
    content->addSubview(views.teacherImage);
    views.teacherName = TLExploreAddCardLabel(content, 11, os::rgb(113, 119, 125));
    views.liveStateTag = TLExploreAddCardLabel(content, 10, os::white());
    views.liveStateTag->setTextAlignment(os::TextAlignment::Center);
    views.liveTime = TLExploreAddCardLabel(content, 10, os::white());
    views.liveTime->setBackgroundColor(os::black(0.5));
    views.teacherImage->setHidden(m_teacherHidden);
    views.teacherName->setHidden(m_teacherHidden);
    // Until a live state is known the layout shows neither.
    views.liveStateTag->setHidden(m_liveStateHidden);
    views.liveTime->setHidden(m_liveStateHidden);
    // Must be stored before placing, since placeLiveViews returns at once while m_live is empty.
    // Placing right away matters because the cell may already have been laid out.
    m_live = views;
    const_cast<TLExploreCourseCellBase*>(this)->placeLiveViews();
    return *m_live;
}

// The flag is recorded even when there are no views yet; liveViews reads it when it makes them.
void TLExploreCourseCellBase::setTeacherHidden(bool hidden) {
    m_teacherHidden = hidden;
    if (!m_live)
        return;
    m_live->teacherImage->setHidden(hidden);
    m_live->teacherName->setHidden(hidden);
}

void TLExploreCourseCellBase::setLiveStateHidden(bool hidden) {
    m_liveStateHidden = hidden;
    if (!m_live)
        return;
    m_live->liveStateTag->setHidden(hidden);
    m_live->liveTime->setHidden(hidden);
}

void TLExploreCourseCellBase::showCover(const QUrl& address) {
    // A course without a cover shows the placeholder; a reused cell that
    // already shows it for no address has nothing to load or cancel.
    const bool noAddress = address.isEmpty() || !address.isValid();
    // The address is compared too: if the view still holds the previous course's address, it must
    // be given the new one even though there is nothing to load.
    if (noAddress && m_imageView->imageURL() == address && m_imageView->image() == m_coverPlaceholder)
        return;
    m_imageView->setImageWithURL(address, m_coverPlaceholder);
}

void TLExploreCourseCellBase::checkLiveCourseLivingLesson(const QString& courseId) {
    // The new number also invalidates any earlier check still running for this cell. The guarded
    // pointer covers the other case, a cell deleted before the answer arrives.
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
            // A failed request and a course without lessons are treated alike; the error itself is
            // not looked at.
            if (!lessons || lessons->isEmpty()) {
                cell->applyLiveState(TLExploreNoLessonsLiveState());
                return;
            }
            // Only the three fields the examination needs are copied, so the background work does
            // not touch the shared lesson objects. Null entries are skipped.
            QList<TLExploreLiveLesson> examined;
            examined.reserve(lessons->size());
            for (const auto& lesson : *lessons) {
                if (lesson)
                    examined.append({lesson->type, lesson->startTime, lesson->endTime});
            }
            // The cell is merely passed through the background step. It is tested again on the
            // main thread, because it may have been refilled or deleted in the meantime.
            os::globalQueue().async([cell, serial, examined = std::move(examined)] {
                const TLExploreLiveState state = TLExploreLiveStateOfLessons(examined, os::clock::wallNow());
                os::dispatchMain([cell, serial, state] {
                    if (cell && cell->m_liveCheckSerial == serial)
                        cell->applyLiveState(state);
                });
            });
        });
}

// Tag and time are independent: either may be absent, and its label is then hidden with its old
// text left in place. Calling this makes the live views if they do not exist yet.
void TLExploreCourseCellBase::applyLiveState(const TLExploreLiveState& state) {
    const LiveViews& live = liveViews();
    if (state.status) {
        live.liveStateTag->setText(TLExploreLiveStatusText(*state.status));
        live.liveStateTag->setBackgroundColor(TLExploreLiveStatusColor(*state.status));
    }
    live.liveStateTag->setHidden(!state.status);
    if (state.timeText)
        live.liveTime->setText(*state.timeText);
    live.liveTime->setHidden(!state.timeText);
}

void TLExploreCourseCellBase::prepareForReuse() {
    os::CollectionViewCell::prepareForReuse();
    forgetPendingLiveState();
}

void TLExploreCourseCellBase::layoutSubviews() {
    os::CollectionViewCell::layoutSubviews();
    const os::Rect b = contentView()->bounds();
    const double w = b.width();
    // A 16:9 cover rounded down to whole points. For a width of 170, 95.625 becomes 95, the title
    // starts at 101 and the bottom row at 125.
    const double coverHeight = std::floor(w / 16 * 9);
    m_imageView->setFrame(os::Rect(0, 0, w, coverHeight));
    // The content view fills the cell: its coordinates are the cell's.
    bool moved = m_title.setFrame(os::Rect(kTextInset, coverHeight + 6, std::max(0.0, w - 2 * kTextInset), 18));
    const double bottomY = coverHeight + 30;
    // The non-short-circuiting |= is needed: with || a moved title would keep the later frames
    // from being set.
    moved |= m_price.setFrame(os::Rect(kTextInset, bottomY, std::max(0.0, w / 2 - kTextInset), 18));
    moved |= m_studentNum.setFrame(os::Rect(w / 2, bottomY, std::max(0.0, w / 2 - kTextInset), 18));
    changed(moved);
    placeLiveViews();
}

// Runs from layout and again when the views are made. Its cover height and bottom row must match
// layoutSubviews: at width 170 the time strip covers the cover's last 18 points, from 77 to 95.
// The teacher sits where the price is drawn, so a fill should show only one of them.
void TLExploreCourseCellBase::placeLiveViews() {
    if (!m_live)
        return;
    const double w = contentView()->bounds().width();
    const double coverHeight = std::floor(w / 16 * 9);
    const double bottomY = coverHeight + 30;
    m_live->liveStateTag->setFrame(os::Rect(0, 0, 44, 18));
    m_live->liveTime->setFrame(os::Rect(0, coverHeight - 18, w, 18));
    m_live->teacherImage->setFrame(os::Rect(kTextInset, bottomY, 18, 18));
    m_live->teacherName->setFrame(os::Rect(kTextInset + 22, bottomY, std::max(0.0, w / 2 - kTextInset - 22), 18));
}

// The teacher is hidden for every column type here. The live tag and time are hidden only for the
// course column; elsewhere they are left to the live check.
void TLExploreCourseFirstGeneration::fill(TLExploreCourseCellBase& cell, const Record& record, unsigned cellType,
                                          bool shouldShowStudentNum) {
    cell.setStudentNumHidden(!shouldShowStudentNum);
    cell.showCover(QUrl(record.coverLarge));
    cell.setTitleText(record.title);
    cell.setStudentNumText(record.studentNum + QStringLiteral(" 人在学"));
    cell.setPriceText(TLExplorePriceText(record.minCoursePrice));
    cell.setTeacherHidden(true);
    if (cellType == TLExploreCourseCellBase::CourseColumn)
        cell.setLiveStateHidden(true);
}

void TLExploreCourseSecondGeneration::fill(TLExploreCourseCellBase& cell, const Record& record, unsigned cellType,
                                           bool shouldShowStudentNum) {
    cell.setStudentNumHidden(!shouldShowStudentNum);
    // Any other column type changes nothing but the student count's visibility.
    if (cellType != TLExploreCourseCellBase::CourseColumn && cellType != TLExploreCourseCellBase::LiveColumn)
        return;
    cell.showCover(record.largePicture);
    cell.setTitleText(record.title);
    cell.setStudentNumText(record.studentNum + QStringLiteral(" 人参与"));
    if (cellType == TLExploreCourseCellBase::LiveColumn) {
        if (!record.teachers.isEmpty() && record.teachers.first()) {
            const auto& teacher = record.teachers.first();
            // Asking for these outlets makes the live views, so a cell used only for course
            // columns never pays for them.
            cell.teacherImage()->setImageWithURL(teacher->smallAvatar);
            cell.teacherName()->setText(teacher->nickname);
        }
        cell.setTeacherHidden(false);
        cell.setPriceHidden(true);
        return;
    }
    cell.setPriceText(TLExplorePriceText(record.price));
    cell.setLiveStateHidden(true);
    cell.setTeacherHidden(true);
    // A cell that last showed a live course has its price hidden, so the course column has to
    // bring it back.
    cell.setPriceHidden(false);
}
